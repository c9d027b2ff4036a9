// The client's side of SASL GSSAPI (RFC 4752) over a scripted security
// context: which tokens go out in which round, how the server's offer of
// security layers is read, and what the exchange refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/kerberos.h"

namespace {

using vim32::KerberosFault;
using vim32::SecretString;

// A context that is established after `rounds` steps; its tokens are "T1",
// "T2"...; a wrapped message is "W" before the bytes, and unwrapping takes the
// "W" off (a message without one fails, as a forged token would).
class ScriptedContext : public vim32::KerberosContext {
public:
    ScriptedContext(int rounds, std::vector<std::string>& seen) : rounds_(rounds), seen_(seen) {}
    KerberosFault Step(const SecretString& in, SecretString& out, bool& complete, std::string&) override {
        seen_.push_back("step " + std::string(in.data(), in.size()));
        ++steps_;
        out = SecretString("T") + SecretString(std::to_string(steps_).c_str());
        complete = steps_ >= rounds_;
        return KerberosFault::None;
    }
    KerberosFault Unwrap(const SecretString& in, SecretString& out, std::string& error) override {
        if (in.empty() || in[0] != 'W') {
            error = "bad token";
            return KerberosFault::Failed;
        }
        out = in.substr(1);
        return KerberosFault::None;
    }
    KerberosFault Wrap(const SecretString& in, SecretString& out, std::string&) override {
        out = SecretString("W") + in;
        return KerberosFault::None;
    }
    std::string ClientName() override { return "reporter@VIMDEST.TEST"; }

private:
    int rounds_;
    int steps_ = 0;
    std::vector<std::string>& seen_;
};

SecretString Bytes(std::initializer_list<int> bytes) {
    SecretString s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

const SecretString kAnswer = SecretString("W") + Bytes({1, 0, 0, 0});  // "none", no buffer, wrapped

TEST(SaslGssapi, TheContextsTokensThenTheChosenLayer) {
    struct Row {
        const char* what;
        int rounds;                             // steps until the context is established
        std::vector<SecretString> challenges;   // the server's, in turn
        std::vector<SecretString> responses;    // the client's to each
        std::vector<std::string> steps;         // what the context was given
    };
    const SecretString offerNone = SecretString("W") + Bytes({1, 0, 0x10, 0});
    const SecretString offerAll = SecretString("W") + Bytes({7, 0, 0x10, 0});
    const Row rows[] = {
        // Mutual authentication: the server's token completes the context,
        // whose last token goes back, then comes the offer.
        {"mutual", 2, {"S1", offerNone}, {"T2", kAnswer}, {"step ", "step S1"}},
        {"mutual, every layer offered", 2, {"S1", offerAll}, {"T2", kAnswer}, {"step ", "step S1"}},
        // Without it the first challenge is the offer.
        {"no mutual", 1, {offerNone}, {kAnswer}, {"step "}},
        // A carrier that lost the server's data: the answer all the same.
        {"offer lost", 1, {SecretString()}, {kAnswer}, {"step "}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> seen;
        vim32::SaslGssapi sasl(std::make_unique<ScriptedContext>(row.rounds, seen));
        SecretString response;
        std::string error;
        ASSERT_EQ(sasl.Start(response, error), KerberosFault::None) << error;
        EXPECT_EQ(response, "T1");
        ASSERT_EQ(row.challenges.size(), row.responses.size());
        for (size_t i = 0; i < row.challenges.size(); ++i) {
            ASSERT_EQ(sasl.Respond(row.challenges[i], response, error), KerberosFault::None) << error;
            EXPECT_EQ(response, row.responses[i]) << "round " << i;
        }
        EXPECT_EQ(seen, row.steps);
    }
}

TEST(SaslGssapi, AnOfferItCannotTakeIsRefusedWithWords) {
    struct Row {
        const char* what;
        SecretString offer;
        const char* words;
    };
    const Row rows[] = {
        {"signing or sealing demanded", SecretString("W") + Bytes({6, 0, 0x10, 0}), "demands a SASL security layer"},
        {"too short", SecretString("W") + Bytes({1, 0, 0}), "not the 4 octets"},
        {"too long", SecretString("W") + Bytes({1, 0, 0, 0, 0}), "not the 4 octets"},
        {"not the context's", Bytes({1, 0, 0, 0}), "bad token"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> seen;
        vim32::SaslGssapi sasl(std::make_unique<ScriptedContext>(1, seen));
        SecretString response;
        std::string error;
        ASSERT_EQ(sasl.Start(response, error), KerberosFault::None);
        EXPECT_EQ(sasl.Respond(row.offer, response, error), KerberosFault::Failed);
        EXPECT_NE(error.find(row.words), std::string::npos) << error;
        EXPECT_TRUE(response.empty()) << "nothing to send after a refusal";
    }
}

}  // namespace
