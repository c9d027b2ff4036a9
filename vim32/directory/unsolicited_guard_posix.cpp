#include "directory/unsolicited_guard_posix.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace vim32 {

MessageHead ReadMessageHead(const unsigned char* bytes, size_t size) {
    MessageHead head;
    auto needs = [&head, size](size_t bytesNeeded) {
        if (size >= bytesNeeded) return false;
        head.more = bytesNeeded - size;
        return true;
    };
    auto notAMessage = [&head] {
        head.state = MessageHead::State::NotAMessage;
        return head;
    };
    if (needs(2)) return head;
    if (bytes[0] != 0x30) return notAMessage();  // LDAPMessage ::= SEQUENCE
    size_t lengthBytes = 0;
    uint64_t content = bytes[1];
    if (bytes[1] & 0x80) {
        lengthBytes = bytes[1] & 0x7F;
        if (lengthBytes == 0 || lengthBytes > 4) return notAMessage();  // indefinite, or beyond any limit
        if (needs(2 + lengthBytes)) return head;
        content = 0;
        for (size_t i = 0; i < lengthBytes; ++i) content = content << 8 | bytes[2 + i];
    }
    const size_t id = 2 + lengthBytes;
    if (needs(id + 2)) return head;
    const size_t idBytes = bytes[id + 1];
    if (bytes[id] != 0x02 || idBytes == 0 || idBytes > 4) return notAMessage();  // MessageID ::= INTEGER (0..maxInt)
    if (needs(id + 2 + idBytes)) return head;
    head.headBytes = id + 2 + idBytes;
    head.length = 2 + lengthBytes + content;
    if (head.length < head.headBytes) return notAMessage();
    for (size_t i = 0; i < idBytes; ++i) head.messageId = head.messageId << 8 | bytes[id + 2 + i];
    head.state = MessageHead::State::Whole;
    return head;
}

namespace {

struct Guard {
    unsigned char head[16];  // a header being read, or read and not yet passed on
    size_t have = 0;         // its bytes read
    size_t passed = 0;       // of those, passed on
    uint64_t bodyLeft = 0;   // bytes of the current message after its header
    int ended = 0;           // the errno that ended the connection, once it ended
};

ber_slen_t End(Guard& g, int error) {
    g.ended = error;
    errno = error;
    return -1;
}

ber_slen_t GuardRead(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length) {
    Guard& g = *static_cast<Guard*>(sbiod->sbiod_pvt);
    if (g.ended) return End(g, g.ended);
    for (;;) {
        if (g.passed < g.have) {  // a header read whole: passed on first
            const size_t n = std::min<size_t>(length, g.have - g.passed);
            std::memcpy(buffer, g.head + g.passed, n);
            g.passed += n;
            if (g.passed == g.have) g.have = g.passed = 0;
            return static_cast<ber_slen_t>(n);
        }
        if (g.bodyLeft > 0) {
            const ber_slen_t n =
                LBER_SBIOD_READ_NEXT(sbiod, buffer, static_cast<ber_len_t>(std::min<uint64_t>(length, g.bodyLeft)));
            if (n > 0) g.bodyLeft -= static_cast<uint64_t>(n);
            return n;
        }
        // The start of a message: its header is read whole before any of it
        // is passed on.
        MessageHead head = ReadMessageHead(g.head, g.have);
        while (head.state == MessageHead::State::NeedMore) {
            const ber_slen_t n = LBER_SBIOD_READ_NEXT(sbiod, g.head + g.have, head.more);
            if (n <= 0) return n;  // the end, an error, or nothing yet: the bytes read so far stay
            g.have += static_cast<size_t>(n);
            head = ReadMessageHead(g.head, g.have);
        }
        // libldap reads a messageID of any tag as an INTEGER, so bytes that
        // are no message could still be a notification to it.
        if (head.state == MessageHead::State::NotAMessage) return End(g, EPROTO);
        if (head.messageId == 0) return End(g, ECONNABORTED);
        g.bodyLeft = head.length - head.headBytes;
    }
}

ber_slen_t GuardWrite(Sockbuf_IO_Desc* sbiod, void* buffer, ber_len_t length) {
    return LBER_SBIOD_WRITE_NEXT(sbiod, buffer, length);
}

int GuardControl(Sockbuf_IO_Desc* sbiod, int option, void* argument) {
    const Guard& g = *static_cast<const Guard*>(sbiod->sbiod_pvt);
    // A header read whole and not yet passed on is data the library can read
    // without waiting for the socket.
    if (option == LBER_SB_OPT_DATA_READY && g.passed < g.have && !g.ended) {
        MessageHead head = ReadMessageHead(g.head, g.have);
        if (head.state != MessageHead::State::NeedMore) return 1;
    }
    return LBER_SBIOD_CTRL_NEXT(sbiod, option, argument);
}

int GuardSetup(Sockbuf_IO_Desc* sbiod, void*) {
    sbiod->sbiod_pvt = new Guard();
    return 0;
}

int GuardRemove(Sockbuf_IO_Desc* sbiod) {
    delete static_cast<Guard*>(sbiod->sbiod_pvt);
    sbiod->sbiod_pvt = nullptr;
    return 0;
}

Sockbuf_IO guardIo = {GuardSetup, GuardRemove, GuardControl, GuardRead, GuardWrite, nullptr};

}  // namespace

bool GuardAgainstUnsolicited(Sockbuf* socket) {
    return ber_sockbuf_add_io(socket, &guardIo, LBER_SBIOD_LEVEL_APPLICATION, nullptr) == 0;
}

}  // namespace vim32
