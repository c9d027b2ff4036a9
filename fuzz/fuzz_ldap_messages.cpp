// What a directory sends back to vim32's search is outside input, parsed
// whole by libldap before vim32 sees it: whatever bytes a server on loopback
// answers with (whole LDAP messages, a flood, a notice of disconnection, cut
// or malformed BER), a directory book reads them without a crash, a leak or a
// hang, shows at most its window, and every word of its failure is printable.
// The input's first byte picks the request (a window by offset, a step back,
// a name search); the rest is what the server sends after it read the
// request, then it closes the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "books/directory_book.h"
#include "text/failure_words.h"
#include "text/utf8.h"
#include "ldap_suppressions.h"

// libldap's leak of a request whose answer it cannot read
// (tests/common/libldap_lost_request.supp), whose suppressions match whole
// allocation stacks: liblber's frames give them only to the slow unwinder.
extern "C" const char* __lsan_default_suppressions() { return kLdapSuppressions; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int listener = -1;
uint16_t port = 0;

void Listen() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 4) == 0);
    timeval wait{2, 0};  // a client that never connects does not hold the server
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    socklen_t size = sizeof address;
    Check(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0);
    port = ntohs(address.sin_port);
}

// One connection: reads what the client sends first (its search request),
// answers with the input, and closes.
void Serve(const uint8_t* data, size_t size) {
    const int peer = accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    timeval wait{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char request[4096];
    if (recv(peer, request, sizeof request, 0) > 0) {
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = send(peer, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }
    shutdown(peer, SHUT_RDWR);
    close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (listener < 0) Listen();
    vim32::DirectorySettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.security = vim32::DirectorySecurity::None;
    settings.base = "ou=people,dc=example,dc=com";
    settings.connectSeconds = 1;
    settings.searchSeconds = 1;
    vim32::DirectoryRecipients recipients;
    std::thread server(Serve, data + 1, size - 1);
    std::unique_ptr<vim32::BookView> view;
    vim32::failureWords = vim32::FailureWords();
    VIMSTATUS status = vim32::OpenDirectoryBook(settings, 0, recipients, view);
    if (status == VIM_STATUS_SUCCESS) {
        VIMPosition position{};
        vim32::ShownEntry entry;
        bool delivered = false, more = false;
        switch (data[0] % 3) {
        case 0: status = view->Step(position, 1, delivered, more, entry); break;
        case 1: {
            std::memcpy(position.bytes, "V32P", 4);
            position.bytes[8] = 200;  // the entry at index 199, read backwards
            status = view->Step(position, -1, delivered, more, entry);
            break;
        }
        default: status = view->Match(73, "Person", true, nullptr, false, position); break;
        }
        if (status == VIM_STATUS_SUCCESS && delivered) Check(!entry.name.empty());
    }
    server.join();
    if (status != VIM_STATUS_SUCCESS) Check(vim32::PrintableText(vim32::failureWords.detail) == vim32::failureWords.detail);
    return 0;
}
