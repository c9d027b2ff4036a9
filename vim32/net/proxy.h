// The HTTP proxy that the token request goes through, and the CONNECT tunnel
// (RFC 9110, 9.3.6) it is made with. The tunnel carries the TLS of the
// endpoint end to end: the proxy sees the endpoint's name and port, never the
// form, and the endpoint's certificate is checked as without a proxy.
//
// Where the proxy comes from, first match wins:
//   - the configuration's "proxy" ("host:port", or "none" to connect directly);
//   - Windows: the machine's WinHTTP proxy (netsh winhttp set proxy) and its
//     bypass list; natively: https_proxy / HTTPS_PROXY and no_proxy / NO_PROXY
//     as curl reads them.
// The proxy is spoken to in plain HTTP, without credentials: a proxy that asks
// for them (407) is refused with words that say so.
#pragma once
#include <memory>
#include <string>

#include "net/connection.h"

namespace vim32 {

struct Proxy {
    std::string host;    // empty: connect directly
    unsigned port = 0;
    std::string source;  // where the setting came from, for the words of a failure
};

// "host:port", "[v6]:port", optionally after "http://" and with a trailing
// "/": false for anything else. A port left out is 1080, as curl takes it.
bool ParseProxyAddress(const std::string& text, std::string& host, unsigned& port);

// Whether `host` is named by the bypass list `list` (entries separated by
// ",", ";" or blanks): "*" names every host; "name" the host and the hosts
// under it; ".name" and "*.name" the hosts under it and the name itself;
// "<local>" a name without a dot. Case does not matter.
bool BypassNames(const std::string& list, const std::string& host);

// The proxy for `host` by the configured setting (empty: the system's).
// False, with `error`, when the system's setting does not read.
bool ProxyFor(const std::string& configured, const std::string& host, Proxy& proxy, std::string& error);

// The system's proxy setting and its bypass list (proxy_posix.cpp,
// proxy_win.cpp); `source` names it for an administrator.
void SystemProxySetting(std::string& address, std::string& bypass, std::string& source);

// Connects to the proxy (within `connectSeconds`) and asks it for a tunnel to
// host:port; `deadline` starts anew once connected, with `requestSeconds`,
// and bounds the CONNECT exchange and what follows it. On success
// `out` is the tunnel, ready for TLS with the endpoint. `error` names the
// proxy, says what it answered and what to change.
NetResult OpenTunnel(const Proxy& proxy, const std::string& host, unsigned port, unsigned connectSeconds,
                     unsigned requestSeconds, Deadline& deadline, std::unique_ptr<Connection>& out, std::string& error,
                     Connector connect = Connect);

}  // namespace vim32
