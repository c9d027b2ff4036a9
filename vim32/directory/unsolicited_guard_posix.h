// A layer of libldap's socket buffer that ends the connection at the first
// unsolicited notification (an LDAP message with messageID 0) instead of
// handing it to libldap.
//
// RFC 4511 defines one such message, the notice of disconnection, after which
// the server closes the connection anyway. libldap parses these itself and
// asserts on some of their forms (an extended response whose responseName is
// present but empty aborts the process in Debian's build): a server could end
// the host process with one message. Seen by the layer, the notice ends the
// connection as a read error (errno ECONNABORTED), which the search reports
// as a lost connection.
//
// The layer reads each message's header (its SEQUENCE and messageID) before
// it passes any of its bytes on; the rest of the message passes as it comes.
// Bytes that start no message RFC 4511 allows (no SEQUENCE, an indefinite
// length, a messageID that is no INTEGER of at most four bytes) end the
// connection too (errno EPROTO): libldap reads a messageID of any tag as an
// INTEGER, so they could reach it as a notification.
#pragma once
#include <lber.h>

#include <cstddef>
#include <cstdint>

namespace vim32 {

// Adds the layer above whatever the buffer holds (TCP, TLS); false if the
// library refuses it.
bool GuardAgainstUnsolicited(Sockbuf* socket);

// What the first bytes of a message say, for the layer: how many more bytes
// its header needs, or that it is whole (the message's length and messageID),
// or that they start no message the layer can read.
struct MessageHead {
    enum class State { NeedMore, Whole, NotAMessage } state = State::NeedMore;
    size_t more = 0;       // NeedMore: bytes still to read
    size_t headBytes = 0;  // Whole: the bytes of the header (SEQUENCE's tag and length, the messageID)
    uint64_t length = 0;   // Whole: the whole message's bytes, its tag and length included
    uint32_t messageId = 0;
};
MessageHead ReadMessageHead(const unsigned char* bytes, size_t size);

}  // namespace vim32
