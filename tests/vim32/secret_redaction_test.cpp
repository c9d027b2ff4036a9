// The rule that keeps a server's echo of a secret out of vim32's texts: every
// form in which a server may repeat a password is seen, in the code page whose
// ANSI form it may take; texts that do not hold it are not; and through the
// SMTP transport, in every reply a send reads, an echo withholds the reply's
// words while a reply without one is quoted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "mail/smtp.h"
#include "tests/common/code_pages.h"
#include "text/secret_redaction.h"

namespace {

using testing_support::CodePageTest;

// Checks that the password guard knows a secret in the shapes a server may echo it, first directly
// and then through a whole SMTP send. The direct tests hand tables of texts to SecretGuard and
// Unrevealing. The SMTP tests go through SendWith, which resets the global script, picks the reply
// that carries the echo and calls SendBySmtp with ConnectToScript as its way to connect. The
// connection runs in the same thread: Send cuts the client's bytes into commands, Answer queues
// the replies and Receive hands them back. As the script is global, one send must end before the
// next begins.
struct Form {
    const char* name;
    std::string text;
};

// The ANSI texts of a row are bytes in its codePage (in 1252, 0xEB is ë and 0x80 is €), so they
// spell the secret only when read in that page.
struct GuardRow {
    UINT codePage;
    std::string secret;    // UTF-8
    std::vector<Form> revealing;
    std::vector<Form> innocent;
};

// Appends value by value, so a 0 in the list stays in the string; a literal converted to
// std::string would end at its first NUL.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// A hex escape takes in every hex digit that follows it, so literals are split where the next
// character is one: "\x82" "55" would otherwise be read as \x8255. Keep the splits when editing a
// row. Symbols may differ from the secret in a revealing text: the fullwidth form has - in place
// of €, and a Cyrillic one has a tab in place of -.
const std::vector<GuardRow>& GuardTable() {
    static const std::vector<GuardRow> table = {
        {1252, "Geh\xC3\xABim\xE2\x82\xACPa55w\xC3\xB6rd",  // Gehëim€Pa55wörd
         {{"verbatim", "535 5.7.8 Geh\xC3\xABim\xE2\x82\xACPa55w\xC3\xB6rd is wrong"},
          {"upper-cased", "GEH\xC3\x8BIM\xE2\x82\xACPA55W\xC3\x96RD"},
          {"ANSI form", "x " + Bytes({0x47, 0x65, 0x68, 0xEB, 0x69, 0x6D, 0x80, 0x50, 0x61, 0x35, 0x35, 0x77, 0xF6, 0x72, 0x64})},
          {"ANSI form upper-cased",
           Bytes({0x47, 0x45, 0x48, 0xCB, 0x49, 0x4D, 0x80, 0x50, 0x41, 0x35, 0x35, 0x57, 0xD6, 0x52, 0x44})},
          {"ANSI form with a NUL and a stray byte",
           Bytes({0x47, 0x65, 0x68, 0xEB, 0x69, 0x00, 0x6D, 0x80, 0x50, 0xC3, 0x61, 0x35, 0x35, 0x77, 0xF6, 0x72, 0x64})},
          {"a blank between every character", "G e h \xC3\xAB i m \xE2\x82\xAC P a 5 5 w \xC3\xB6 r d"},
          {"fullwidth", "\xEF\xBC\xA7\xEF\xBD\x85\xEF\xBD\x88\xC3\xABim-Pa55w\xC3\xB6rd"}},
         {{"an ordinary reply", "550 5.1.1 <mary@example.com>: Recipient address rejected"},
          {"half of it", "Geh\xC3\xABim"},
          {"the other letters", "Gehxim Pa55word"}}},
        {1251, "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-\xD0\xA1\xD0\xB5\xD0\xBA\xD1\x80\xD0\xB5\xD1\x82" "55",
         // Пароль-Секрет55
         {{"upper-cased", "\xD0\x9F\xD0\x90\xD0\xA0\xD0\x9E\xD0\x9B\xD0\xAC-\xD0\xA1\xD0\x95\xD0\x9A\xD0\xA0\xD0\x95\xD0\xA2" "55"},
          {"ANSI form", Bytes({0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC, 0x2D, 0xD1, 0xE5, 0xEA, 0xF0, 0xE5, 0xF2, 0x35, 0x35})},
          {"ANSI form upper-cased over a tab",
           Bytes({0xCF, 0xC0, 0xD0, 0xCE, 0xCB, 0xDC, 0x09, 0xD1, 0xC5, 0xCA, 0xD0, 0xC5, 0xD2, 0x35, 0x35})}},
         {{"an ordinary reply", "250 2.0.0 Ok: queued as 4F1A2B"},
          {"ANSI form of another word", Bytes({0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC, 0x2D, 0xEC, 0xEE, 0xE9})}}},
        {1250, "\xC5\xB9" "d\xC5\xBA" "b\xC5\x82o-\xC5\xBB\xC3\xB3\xC5\x82w77",  // Źdźbło-Żółw77
         {{"ANSI form", Bytes({0x8F, 0x64, 0x9F, 0x62, 0xB3, 0x6F, 0x2D, 0xAF, 0xF3, 0xB3, 0x77, 0x37, 0x37})},
          {"ANSI form upper-cased", Bytes({0x8F, 0x44, 0x8F, 0x42, 0xA3, 0x4F, 0x2D, 0xAF, 0xD3, 0xA3, 0x57, 0x37, 0x37})},
          {"upper-cased", "\xC5\xB9" "D\xC5\xB9" "B\xC5\x81O-\xC5\xBB\xC3\x93\xC5\x81W77"}},
         {{"an ordinary reply", "421 4.3.2 Service shutting down"}}},
        {932, "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89\xE7\xA7\x98\xE5\xAF\x86" "12",  // パスワード秘密12
         {{"verbatim inside a sentence", "554 5.7.1 \xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE3\x83\xBC\xE3\x83\x89\xE7\xA7\x98"
                                        "\xE5\xAF\x86" "12 \xE3\x81\xAF"},
          {"ANSI form", Bytes({0x83, 0x70, 0x83, 0x58, 0x83, 0x8F, 0x81, 0x5B, 0x83, 0x68, 0x94, 0xE9, 0x96, 0xA7, 0x31, 0x32})},
          {"over a zero-width space", "\xE3\x83\x91\xE3\x82\xB9\xE3\x83\xAF\xE2\x80\x8B\xE3\x83\xBC\xE3\x83\x89\xE7\xA7\x98"
                                      "\xE5\xAF\x86" "12"}},
         {{"an ordinary reply", "550 5.1.1 \xE5\xAE\x9B\xE5\x85\x88\xE4\xB8\x8D\xE6\x98\x8E"}}},
    };
    return table;
}

class SecretGuardTest : public CodePageTest<> {};

// Both loops are needed: a guard that answered true to everything would pass the first, and one
// that answered false would pass the second.
TEST_P(SecretGuardTest, SeesEveryFormOfTheSecretAndNothingElse) {
    for (const GuardRow& row : RowsOfThisCodePage(GuardTable())) {
        vim32::SecretGuard guard;
        guard.Add(row.secret);
        for (const Form& f : row.revealing) EXPECT_TRUE(guard.Reveals(f.text)) << row.codePage << ": " << f.name;
        for (const Form& f : row.innocent) EXPECT_FALSE(guard.Reveals(f.text)) << row.codePage << ": " << f.name;
    }
}

// These are the code pages of GuardTable's rows; a row for another page needs its number here to
// get a test instance of its own.
INSTANTIATE_TEST_SUITE_P(CodePages, SecretGuardTest, ::testing::Values(932u, 1250u, 1251u, 1252u),
                         testing_support::CodePageTestName);

// A short secret withholds the texts that hold its letters and digits and no
// others; one of no letter or digit withholds every text; no secret, none.
TEST(SecretGuard, ShortSecretsWithholdOnlyTheTextsThatHoldThem) {
    // Worked through: "ab-1!?" counts as ab1. "A B 1 refused" holds that once the blanks are gone,
    // while "queued as Q2A25N1" has an a but no b after it.
    struct Row {
        const char* secret;
        const char* text;
        bool revealing;
    } rows[] = {
        {"ab-1!?", "250 2.0.0 Ok: queued as Q2A25N1", false},
        {"ab-1!?", "535 5.7.8 A B 1 refused", true},
        {"pw-7", "535 5.7.8 PW\t7", true},
        {"!?-*", "250 2.0.0 Ok", true},
        {"a1b2c3", "250 2.0.0 Ok", false},
        {"", "250 2.0.0 Ok", false},
    };
    for (const Row& r : rows) {
        vim32::SecretGuard guard;
        guard.Add(r.secret);
        EXPECT_EQ(guard.Reveals(r.text), r.revealing) << '"' << r.secret << '"';
    }
    // Unrevealing returns the text unchanged, or an empty string if the text holds the secret
    // given second; AB matches ab, so case does not count here either.
    EXPECT_EQ(vim32::Unrevealing("no such object", "ab"), "no such object");
    EXPECT_EQ(vim32::Unrevealing("no such object: AB", "ab"), "");
    EXPECT_EQ(vim32::Unrevealing("no such object", "Bind-Pa55word"), "no such object");
}

// An SMTP server in the process, answering each command from a script: one
// reply may echo the password in one of its forms.
constexpr const char* kPassword = "Geh\xC3\xABim-Pa55w\xC3\xB6rd";  // Gehëim-Pa55wörd
// EchoForms echoes this as the login's token and the next constant as the password's base64. Both
// are literals and not computed, so a new kPassword, or another user in SendWith, means writing
// them anew.
constexpr const char* kPlainToken = "AGFubgBHZWjDq2ltLVBhNTV3w7ZyZA==";
constexpr const char* kPasswordBase64 = "R2Ygi3buhQ5KWAE7y8R0jpE=";

// Names the reply that carries the echo. DotRefused and DotAccepted both answer the end of the
// message, with 554 and 250; NotSmtp answers MAIL with a reply whose last line has no code.
enum class Place { Ehlo, Mail, Rcpt, Data, DotRefused, DotAccepted, NotSmtp };

// Global because the connect function handed to SendBySmtp has no parameter through which a script
// could reach it.
struct Script {
    Place place = Place::Mail;
    std::vector<std::string> echo;  // the reply's texts after code and status, one a line
    // Bytes from the client that do not yet make a whole command or message.
    std::string received;
    // Reply bytes the client has not read yet.
    std::string pending;
    // Set between the 354 and the final dot, while what arrives is the message and not commands.
    bool inData = false;
} script;

// The reply of `code` and status 5.7.1 (2.0.0 for 250) carrying the echo.
std::string ReplyWith(const char* code) {
    const std::string status = code[0] == '2' ? "2.0.0 " : "5.7.1 ";
    // With no echo lines this stays empty, and Receive would then report a closed connection;
    // callers therefore pass at least one line.
    std::string reply;
    for (size_t i = 0; i < script.echo.size(); ++i) {
        // In SMTP a hyphen after the code says that more lines follow, and a blank marks the last.
        // Code 550 with the texts a and b gives "550-5.7.1 a" and then "550 5.7.1 b".
        const bool last = i + 1 == script.echo.size();
        if (last && script.place == Place::NotSmtp) {
            reply += script.echo[i] + "\r\n";  // a line without any code
        } else {
            reply += std::string(code) + (last ? " " : "-") + status + script.echo[i] + "\r\n";
        }
    }
    return reply;
}

// Gets one command without its CRLF and appends the reply, so the replies to several commands in
// one Send queue up in order.
void Answer(const std::string& line) {
    // Searching backwards from position 0 can match only at the start, so this is a case-sensitive
    // "starts with".
    const auto is = [&](const char* command) { return line.rfind(command, 0) == 0; };
    std::string& out = script.pending;
    if (is("EHLO")) out += script.place == Place::Ehlo ? ReplyWith("550") : "250-localhost\r\n250 AUTH PLAIN\r\n";
    else if (is("AUTH")) out += "235 2.7.0 ok\r\n";
    else if (is("MAIL")) out += script.place == Place::Mail || script.place == Place::NotSmtp ? ReplyWith("550") : "250 ok\r\n";
    else if (is("RCPT")) out += script.place == Place::Rcpt ? ReplyWith("550") : "250 ok\r\n";
    else if (is("DATA")) {
        out += script.place == Place::Data ? ReplyWith("554") : "354 go on\r\n";
        // A refused DATA leaves the server reading commands; otherwise the client's next command
        // would be swallowed as message text.
        script.inData = script.place != Place::Data;
    } else if (is("QUIT")) out += "221 bye\r\n";
    else out += "250 ok\r\n";
}

// There is no socket and no second thread: the reply to a command is already queued when Send
// returns.
class ScriptedServer : public vim32::Connection {
public:
    // SendWith asks for SmtpSecurity::None, so no scripted exchange is meant to come here.
    vim32::NetResult StartTls(const std::string&, const std::string&, const vim32::Deadline&, std::string&) override {
        return vim32::NetResult::Tls;
    }
    // One call may bring part of a command or several at once. The loop uses up each whole one and
    // leaves the rest in received for the next call.
    vim32::NetResult Send(const char* data, size_t size, const vim32::Deadline&, std::string&) override {
        script.received.append(data, size);
        for (;;) {
            if (script.inData) {
                const size_t end = script.received.find("\r\n.\r\n");
                if (end == std::string::npos) return vim32::NetResult::Ok;
                // Removes the message together with the five octets of its end mark; what follows,
                // such as a QUIT sent along with it, is read as a command on the next turn.
                script.received.erase(0, end + 5);
                script.inData = false;
                script.pending += script.place == Place::DotRefused    ? ReplyWith("554")
                                  : script.place == Place::DotAccepted ? ReplyWith("250")
                                                                       : "250 2.0.0 queued\r\n";
                continue;
            }
            const size_t end = script.received.find("\r\n");
            if (end == std::string::npos) return vim32::NetResult::Ok;
            const std::string line = script.received.substr(0, end);
            script.received.erase(0, end + 2);
            // This may set inData, which is why the loop looks at the flag again before it cuts
            // the next piece.
            Answer(line);
        }
    }
    vim32::NetResult Receive(char* data, size_t size, size_t& received, const vim32::Deadline&,
                             std::string& error) override {
        // Nothing can arrive later in a single thread, so an empty queue ends the connection; a
        // client that expects one reply too many fails at once and does not hang.
        if (script.pending.empty()) {
            error = "the server closed the connection";
            return vim32::NetResult::Closed;
        }
        // A small buffer gets the front of the queue and the next call the rest, so a reply may
        // reach the client in pieces.
        received = std::min(size, script.pending.size());
        script.pending.copy(data, received);
        script.pending.erase(0, received);
        return vim32::NetResult::Ok;
    }
    std::string LocalAddressLiteral() const override { return "[127.0.0.1]"; }
};

vim32::NetResult ConnectToScript(const std::string&, unsigned, unsigned, bool, std::unique_ptr<vim32::Connection>& out,
                                 std::string&) {
    // The server speaks first in SMTP, so the greeting must be queued before the client's first
    // read.
    script.pending = "220 localhost ESMTP\r\n";
    out.reset(new ScriptedServer);
    return vim32::NetResult::Ok;
}

// The ASCII letters and digits of a text, in lower case: what a reader would
// still make out of an echo once vim32 has made it printable.
std::string Letters(const std::string& text) {
    std::string out;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Sent {
    vim32::SmtpFailure failure;
    std::string text;  // the error, or the reply to the final dot
};

Sent SendWith(Place place, std::vector<std::string> echo) {
    // Clears what an earlier send left behind: one refused at RCPT, for instance, may leave unread
    // replies. It has to come before place and echo are set.
    script = Script();
    script.place = place;
    script.echo = std::move(echo);
    vim32::SmtpConfig config;
    config.host = "127.0.0.1";
    config.security = vim32::SmtpSecurity::None;
    config.user = "ann";
    config.password = kPassword;
    vim32::Mail mail;
    mail.from = {"Sender", "sender@example.com"};
    mail.to = {{"To", "to@example.com"}};
    mail.subject = "s";
    vim32::MailPart text;
    text.text = "t";
    mail.parts.push_back(text);
    Sent sent;
    std::string error, finalReply;
    sent.failure = vim32::SendBySmtp(config, "sender@example.com", mail, "u", error, ConnectToScript, &finalReply);
    // An accepted mail has no error text, so an echo in the reply to the final dot can show only
    // in finalReply.
    sent.text = sent.failure == vim32::SmtpFailure::None ? finalReply : error;
    return sent;
}

struct PlaceRow {
    const char* name;
    Place place;
    vim32::SmtpFailure failure;
    const char* code;  // what the text keeps of the reply
};

// The kind of failure depends on the place: a refused RCPT is a Recipient failure, a line without
// a code a Connection failure, and an accepted dot no failure at all, though its echo must still
// be withheld. The NotSmtp row has no code to keep and looks for the client's own words.
const PlaceRow kPlaces[] = {
    {"EHLO", Place::Ehlo, vim32::SmtpFailure::Refused, "550 5.7.1"},
    {"MAIL", Place::Mail, vim32::SmtpFailure::Refused, "550 5.7.1"},
    {"RCPT", Place::Rcpt, vim32::SmtpFailure::Recipient, "550 5.7.1"},
    {"DATA", Place::Data, vim32::SmtpFailure::Refused, "554 5.7.1"},
    {"the final dot refused", Place::DotRefused, vim32::SmtpFailure::Refused, "554 5.7.1"},
    {"the final dot accepted", Place::DotAccepted, vim32::SmtpFailure::None, "250 2.0.0"},
    {"a line that is not SMTP", Place::NotSmtp, vim32::SmtpFailure::Connection, "does not speak SMTP"},
};

// The twenty forms of the echo, each as the lines of a reply.
std::vector<Form> EchoForms() {
    const std::string p = kPassword, token = kPlainToken, b64 = kPasswordBase64;
    // The cuts below count bytes: ë takes two in UTF-8 and one in Latin-1, so 7 in p and 6 in
    // latin1 both fall just before the hyphen, and 3 in p falls between h and ë.
    const std::string latin1 = "Geh\xEBim-Pa55w\xF6rd", latin1Upper = "GEH\xCBIM-PA55W\xD6RD";
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const auto spaced = [](const std::string& s) {
        std::string out;
        // Bytes of the form 10xxxxxx continue a UTF-8 character and get no blank before them, so ë
        // stays whole: "G e h ë i m".
        for (char c : s) out += (out.empty() || (static_cast<unsigned char>(c) & 0xC0) == 0x80) ? std::string(1, c) : " " + std::string(1, c);
        return out;
    };
    // Built by count, since appending the literal "\0" would add nothing.
    const std::string nul(1, '\0');
    return {
        {"verbatim", "ann / " + p + " is wrong"},
        {"upper-cased", "GEH\xC3\x8BIM-PA55W\xC3\x96RD"},
        {"lower-cased", "geh\xC3\xABim-pa55w\xC3\xB6rd"},
        {"over continuation lines", p.substr(0, 7) + "\n" + p.substr(7)},
        {"with a NUL", p.substr(0, 7) + nul + p.substr(7)},
        {"with a tab", p.substr(0, 7) + "\t" + p.substr(7)},
        {"a blank between the characters", spaced(p)},
        {"with a CR", p.substr(0, 7) + "\r" + p.substr(7)},
        {"with a stray byte", p.substr(0, 3) + "\xFF" + p.substr(3)},
        {"with a zero-width space", p.substr(0, 7) + "\xE2\x80\x8B" + p.substr(7)},
        {"with a soft hyphen", p.substr(0, 3) + "\xC2\xAD" + p.substr(3)},
        {"in Latin-1", latin1},
        {"in Latin-1, upper-cased", latin1Upper},
        {"in Latin-1 over continuation lines", latin1.substr(0, 6) + "\n" + latin1.substr(6)},
        {"in fullwidth letters", "\xEF\xBC\xA7\xEF\xBD\x85\xEF\xBD\x88\xC3\xAB\xEF\xBD\x89\xEF\xBD\x8D-Pa55w\xC3\xB6rd"},
        {"the login's token", token},
        {"the login's token without its =", token.substr(0, token.find('='))},
        {"the login's token lower-cased", lower(token)},
        {"the password's base64", b64},
        {"the password's base64 over continuation lines", b64.substr(0, 10) + "\n" + b64.substr(10)},
    };
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each LF ends an entry and the remainder is always added, so "a\nb" gives two entries and an
    // empty text gives one. A CR does not split and stays in the reply line.
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) lines.push_back(text.substr(start, lf - start));
    lines.push_back(text.substr(start));
    return lines;
}

// 7 places, 20 forms: none of the password's letters, nor a piece of its
// base64, is in the text; the reply is still named by its code.
TEST(SecretRedactionOverSmtp, NoEchoOfThePasswordReachesATextWhereverTheServerPutsIt) {
    // The pieces are in the form Letters yields, lower case and without ë, because they are looked
    // for in its output. pa55w is there apart from gehim because the fullwidth form has no ASCII
    // letters before the hyphen.
    const std::vector<std::string> pieces = {"pa55w", "gehim", Letters(kPlainToken).substr(8, 10),
                                             Letters(kPasswordBase64).substr(6, 10)};
    const std::vector<Form> forms = EchoForms();
    // 20 forms by 7 places; a row lost from either list fails here, where the loops would only
    // test less.
    ASSERT_EQ(forms.size() * std::size(kPlaces), 140u);
    for (const PlaceRow& place : kPlaces) {
        for (const Form& form : forms) {
            const Sent sent = SendWith(place.place, Lines(form.text));
            const std::string where = std::string(place.name) + ", " + form.name + ": " + sent.text;
            EXPECT_EQ(sent.failure, place.failure) << where;
            // Withholding the whole text would also hide the password, so the part that names the
            // reply is required to survive.
            EXPECT_NE(sent.text.find(place.code), std::string::npos) << where;
            const std::string letters = Letters(sent.text);
            for (const std::string& piece : pieces) EXPECT_EQ(letters.find(piece), std::string::npos) << where;
        }
    }
}

// The same places with words that do not hold the password: they are quoted,
// so the withholding above is the echo's doing.
TEST(SecretRedactionOverSmtp, RepliesWithoutTheSecretAreQuoted) {
    for (const PlaceRow& place : kPlaces) {
        // The words looked for are in the second line, so the quote has to reach the end of a
        // reply of several lines; for NotSmtp that is the line without a code.
        const Sent sent = SendWith(place.place, {"mailbox is", "not known here"});
        EXPECT_EQ(sent.failure, place.failure) << place.name;
        EXPECT_NE(sent.text.find("not known here"), std::string::npos) << place.name << ": " << sent.text;
    }
}

}  // namespace
