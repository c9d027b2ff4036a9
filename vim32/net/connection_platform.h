// What each platform's connections (connection_posix.cpp, connection_win.cpp)
// give Connect, which is the same on both (connection.cpp).
#pragma once
#include <memory>
#include <string>

#include "net/connection.h"

struct addrinfo;

namespace vim32 {

// Makes the system's sockets ready; false, with the error, when they cannot be.
bool StartSockets(std::string& error);

// A failure code of getaddrinfo in words.
std::string ResolveError(int code);

// Connects to one address that getaddrinfo gave, without blocking longer than
// the timeout; on success `out` holds the connection.
NetResult ConnectTo(const addrinfo* address, unsigned timeoutSeconds, std::unique_ptr<Connection>& out,
                    std::string& error);

}  // namespace vim32
