// The layer on libldap's socket that ends a connection at an unsolicited
// notification: the headers it reads (whole, in part, or none of a message),
// and the layer itself under liblber, which reads messages through it from a
// socket: messages pass, a notice or bytes that are no message end the
// connection.
#include <gtest/gtest.h>
#include <errno.h>
#include <lber.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "directory/unsolicited_guard_posix.h"

namespace {

using vim32::MessageHead;
using State = MessageHead::State;
using Bytes = std::vector<unsigned char>;

TEST(UnsolicitedGuard, ReadsAMessagesHeader) {
    struct Row {
        const char* what;
        Bytes bytes;
        State state;
        size_t more;
        uint64_t length;
        uint32_t messageId;
    } rows[] = {
        {"nothing yet", {}, State::NeedMore, 2, 0, 0},
        {"the tag alone", {0x30}, State::NeedMore, 1, 0, 0},
        {"a short length, no ID yet", {0x30, 0x0C}, State::NeedMore, 2, 0, 0},
        {"an ID of two bytes, one come", {0x30, 0x0C, 0x02, 0x02, 0x01}, State::NeedMore, 1, 0, 0},
        {"whole, short length", {0x30, 0x0C, 0x02, 0x01, 0x07}, State::Whole, 0, 14, 7},
        {"a long length, its bytes to come", {0x30, 0x82, 0x01}, State::NeedMore, 1, 0, 0},
        {"whole, long length", {0x30, 0x82, 0x01, 0x00, 0x02, 0x02, 0x01, 0x02}, State::Whole, 0, 260, 0x0102},
        {"the notice's ID", {0x30, 0x31, 0x02, 0x01, 0x00}, State::Whole, 0, 51, 0},
        {"no SEQUENCE", {0x31, 0x03}, State::NotAMessage, 0, 0, 0},
        {"an indefinite length", {0x30, 0x80}, State::NotAMessage, 0, 0, 0},
        {"a length of five bytes", {0x30, 0x85}, State::NotAMessage, 0, 0, 0},
        {"an ID that is no INTEGER", {0x30, 0x05, 0x04, 0x01, 0x00}, State::NotAMessage, 0, 0, 0},
        {"an ID of five bytes", {0x30, 0x09, 0x02, 0x05}, State::NotAMessage, 0, 0, 0},
        {"shorter than its own ID", {0x30, 0x01, 0x02, 0x01, 0x05}, State::NotAMessage, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const MessageHead head = vim32::ReadMessageHead(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(head.state, row.state);
        if (row.state == State::NeedMore) EXPECT_EQ(head.more, row.more);
        if (row.state == State::Whole) {
            EXPECT_EQ(head.headBytes, row.bytes.size());
            EXPECT_EQ(head.length, row.length);
            EXPECT_EQ(head.messageId, row.messageId);
        }
    }
}

// liblber reads from one end of a socket pair through the layer; the test
// writes to the other.
class GuardedSocket : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        sb = ber_sockbuf_alloc();
        ASSERT_NE(sb, nullptr);
        ASSERT_EQ(ber_sockbuf_add_io(sb, &ber_sockbuf_io_fd, LBER_SBIOD_LEVEL_PROVIDER, &ends[0]), 0);
        ASSERT_TRUE(vim32::GuardAgainstUnsolicited(sb));
    }
    void TearDown() override {
        if (sb) ber_sockbuf_free(sb);  // closes ends[0]
        close(ends[1]);
    }
    void Send(const Bytes& bytes) { ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The messageID of the next message as liblber reads it, or -1 with errno.
    int NextMessageId(int& error) {
        BerElement* ber = ber_alloc_t(0);
        ber_len_t length = 0;
        errno = 0;
        ber_int_t id = -1;
        if (ber_get_next(sb, &length, ber) == LBER_DEFAULT || ber_scanf(ber, "i", &id) == LBER_ERROR) id = -1;
        error = errno;
        ber_free(ber, 1);
        return id;
    }

    int ends[2] = {-1, -1};
    Sockbuf* sb = nullptr;
};

TEST_F(GuardedSocket, PassesMessagesAndEndsAtANotice) {
    // A search result done (messageID 5), a long-form one (messageID 6,
    // length in two bytes), then a notice of disconnection (messageID 0).
    const Bytes done = {0x30, 0x0C, 0x02, 0x01, 0x05, 0x65, 0x07, 0x0A, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
    const Bytes padded = {0x30, 0x82, 0x00, 0x0C, 0x02, 0x01, 0x06, 0x65, 0x07, 0x0A, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
    const Bytes notice = {0x30, 0x0C, 0x02, 0x01, 0x00, 0x78, 0x07, 0x0A, 0x01, 0x34, 0x04, 0x00, 0x04, 0x00};
    Bytes all = done;
    all.insert(all.end(), padded.begin(), padded.end());
    all.insert(all.end(), notice.begin(), notice.end());
    Send(all);
    int error = 0;
    EXPECT_EQ(NextMessageId(error), 5);
    EXPECT_EQ(NextMessageId(error), 6);
    EXPECT_EQ(NextMessageId(error), -1);
    EXPECT_EQ(error, ECONNABORTED);
    EXPECT_EQ(NextMessageId(error), -1) << "the connection stays ended";
    EXPECT_EQ(error, ECONNABORTED);
}

// libldap would read the messageID of any tag as an INTEGER (here 0, a
// notification): a message whose ID is no INTEGER ends the connection.
TEST_F(GuardedSocket, EndsAtBytesThatAreNoMessage) {
    Send({0x30, 0x0C, 0x02, 0x01, 0x05, 0x65, 0x07, 0x0A, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00,
          0x30, 0x0C, 0x04, 0x01, 0x00, 0x78, 0x07, 0x0A, 0x01, 0x34, 0x04, 0x00, 0x04, 0x00});
    int error = 0;
    EXPECT_EQ(NextMessageId(error), 5);
    EXPECT_EQ(NextMessageId(error), -1);
    EXPECT_EQ(error, EPROTO);
}

}  // namespace
