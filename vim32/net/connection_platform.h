// What each platform's connections (connection_posix.cpp, connection_win.cpp)
// give Connect, which is the same on both (connection.cpp).
#pragma once
#include <memory>
#include <string>

struct addrinfo;

namespace vim32 {

// Of connection.h, which every file that includes this one includes first:
// declared here without it, so that the platforms' interface does not lean
// on connection.cpp, the file that uses it.
enum class NetResult;
class Connection;

// Makes the system's sockets ready; false, with the error, when they cannot be.
bool StartSockets(std::string& error);

// A failure code of getaddrinfo in words.
std::string ResolveError(int code);

// Connects to one address that getaddrinfo gave, without blocking longer than
// the timeout; on success `out` holds the connection.
NetResult ConnectTo(const addrinfo* address, unsigned timeoutSeconds, std::unique_ptr<Connection>& out,
                    std::string& error);

}  // namespace vim32
