// The proxy setting of the token request as an administrator writes it: the
// address forms taken, and which hosts a bypass list names.
#include <gtest/gtest.h>

#include "net/proxy.h"

namespace {

// The scheme is matched without regard to case, and a missing port means 1080. An IPv6 address
// needs brackets, which are dropped from the host: in "::1:3128" the port could not be told from
// the address. Ports run from 1 to 65535, so 0 and 65536 are the nearest refused values, and an
// empty port after the colon is refused rather than defaulted.
TEST(ProxyAddress, TakesHostPortWithOrWithoutHttpAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool ok;
        // In refused rows the host and port are only fillers and are not compared.
        const char* host;
        unsigned port;
    };
    const Case cases[] = {
        {"proxy.example.com:3128", true, "proxy.example.com", 3128},
        {"http://proxy.example.com:3128/", true, "proxy.example.com", 3128},
        {"HTTP://10.0.0.1:8080", true, "10.0.0.1", 8080},
        {"proxy.example.com", true, "proxy.example.com", 1080},
        {"[::1]:3128", true, "::1", 3128},
        {"https://proxy.example.com:443", false, "", 0},  // a TLS proxy is not spoken to
        {"socks5://proxy.example.com:1080", false, "", 0},
        {"user:secret@proxy.example.com:3128", false, "", 0},
        {"proxy.example.com:0", false, "", 0},
        {"proxy.example.com:65536", false, "", 0},
        {"proxy.example.com:", false, "", 0},
        {"proxy.example.com:31a", false, "", 0},
        {"::1:3128", false, "", 0},
        {"[::1", false, "", 0},
        {"", false, "", 0},
        {"proxy example:3128", false, "", 0},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a result left by an earlier row cannot make a later one pass.
        std::string host;
        unsigned port = 0;
        const bool ok = vim32::ParseProxyAddress(c.text, host, port);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The outputs are compared only after an expected success; nothing is required of them
        // when the address is refused.
        if (ok && c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// A name matches whole labels from the right, so "badexample.com" is not under "example.com", and
// "example.com.evil" does not name "example.com". A leading dot still covers the bare domain,
// `<local>` names hosts without a dot, and one trailing dot on the host makes no difference. An
// empty list bypasses nothing.
TEST(ProxyBypass, NamesExactHostsSuffixesLocalNamesAndAll) {
    struct Case {
        // May hold several entries, and one match is enough wherever it stands: in
        // "intranet;*.example.com" the second entry decides.
        const char* list;
        const char* host;
        bool bypassed;
    };
    const Case cases[] = {
        {"login.example.com", "login.example.com", true},
        {"LOGIN.example.com", "login.EXAMPLE.com", true},
        {"example.com", "login.example.com", true},  // curl: a name covers the hosts under it
        {"example.com", "badexample.com", false},
        {".example.com", "login.example.com", true},
        {".example.com", "example.com", true},
        {"*.example.com", "login.example.com", true},
        {"*.example.com", "login.example.net", false},
        {"intranet, example.com", "login.example.com", true},
        {"intranet;*.example.com", "login.example.com", true},
        {"intranet *.corp", "login.example.com", false},
        {"*", "login.example.com", true},
        {"<local>", "tokenhost", true},
        {"<local>", "login.example.com", false},
        {"", "login.example.com", false},
        {"login.example.com", "login.example.com.", true},
        {"example.com.evil", "example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vim32::BypassNames(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
}

}  // namespace
