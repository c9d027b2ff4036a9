// The match of a certificate's DNS names with the host, which the Windows
// connection makes itself (Wine's certificate policy takes "*.test" for
// "example.test").
#include <gtest/gtest.h>

#include "net/socket_address.h"

namespace {

TEST(DnsNameMatches, WildcardsStandForOneLeftmostLabelAboveTwoLabels) {
    struct Case {
        const char* pattern;
        const char* host;
        bool matches;
    };
    const Case cases[] = {
        {"mail.example.test", "mail.example.test", true},
        {"MAIL.Example.TEST", "mail.example.test", true},
        {"mail.example.test", "mail.example.tes", false},
        {"mail.example.test", "xmail.example.test", false},
        {"*.example.test", "mail.example.test", true},
        {"*.example.test", "example.test", false},
        {"*.example.test", "a.mail.example.test", false},
        {"*.example.test", ".example.test", false},
        {"*.test", "example.test", false},
        {"*", "localhost", false},
        {"m*.example.test", "mail.example.test", false},
        {"mail.*.test", "mail.example.test", false},
        {"*.*.test", "a.b.test", false},
        {"*.example.test", "*.example.test", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vim32::DnsNameMatches(c.pattern, c.host), c.matches) << c.pattern << " for " << c.host;
}

}  // namespace
