// An attachment is learnt once before its mail is written (its size, its time,
// a text's charset over a bounded pass), and the mail is written against what
// was learnt: a file that changed between is refused, never sent with a SIZE
// or a charset that does not fit it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mail/mail_writer.h"
#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;

class StringSink : public vim32::MailSink {
public:
    void Write(std::string_view text) override { written += text; }
    bool ok() const override { return true; }
    std::string written;
};

vim32::Mail MailWith(const fs::path& file) {
    vim32::Mail mail;
    mail.from = {"Sender", "sender@example.com"};
    mail.to = {{"To", "to@example.com"}};
    mail.subject = "s";
    vim32::MailPart text;
    text.text = "t";
    vim32::MailPart attachment;
    attachment.isFile = true;
    attachment.file = file;
    attachment.attachmentName = "summary.txt";
    attachment.filePathText = file.string();
    attachment.callerCodePage = 1252;
    mail.parts = {text, attachment};
    return mail;
}

TEST(MailFiles, AFileThatChangedAfterItWasLearntIsRefused) {
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "summary.txt";
    struct Row {
        const char* name;
        void (*change)(const fs::path&);
        bool refused;
    } rows[] = {
        {"unchanged", [](const fs::path&) {}, false},
        {"grown", [](const fs::path& f) { testing_support::WriteFile(f, "plain words, and more of them"); }, true},
        {"shrunk", [](const fs::path& f) { testing_support::WriteFile(f, "plain"); }, true},
        // The same length, no longer ASCII: the charset learnt would be wrong.
        {"rewritten", [](const fs::path& f) {
             const auto before = fs::last_write_time(f);
             testing_support::WriteFile(f, "plain w\xF6rds");
             fs::last_write_time(f, before + std::chrono::seconds(1));
         }, true},
    };
    for (const Row& row : rows) {
        testing_support::WriteFile(file, "plain words");
        const vim32::Mail mail = MailWith(file);
        vim32::MailFiles files;
        std::string error;
        ASSERT_TRUE(vim32::LearnFiles(mail, files, error)) << error;
        EXPECT_EQ(files[1].charset, "US-ASCII") << row.name;
        row.change(file);
        StringSink sink;
        const bool written = vim32::WriteMail(sink, mail, files, "unique", error);
        EXPECT_EQ(written, !row.refused) << row.name << ": " << error;
        if (row.refused) {
            EXPECT_NE(error.find("changed while the mail was made"), std::string::npos) << error;
        } else {
            EXPECT_EQ(sink.written.size(), vim32::MailSize(mail, files, "unique")) << row.name;
            EXPECT_NE(sink.written.find("charset=US-ASCII"), std::string::npos);
        }
    }
}

// The charset pass reads a text up to its bound, not to its end: a text of
// ASCII that long is taken as ASCII whatever follows.
TEST(MailFiles, TheCharsetPassIsBounded) {
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "long.txt";
    testing_support::WriteFile(file, "");
    fs::resize_file(file, vim32::kCharsetPassBytes);  // zeros, sparse
    {
        std::FILE* f = std::fopen(file.string().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("\xE9t\xE9", f);  // beyond the bound: not UTF-8
        std::fclose(f);
    }
    const vim32::Mail mail = MailWith(file);
    vim32::MailFiles files;
    std::string error;
    ASSERT_TRUE(vim32::LearnFiles(mail, files, error)) << error;
    EXPECT_EQ(files[1].size, vim32::kCharsetPassBytes + 3);
    EXPECT_EQ(files[1].charset, "US-ASCII");
}

}  // namespace
