// Binding vim32: all seventeen functions in table order, VIMInitialize and the
// capability query with their failures, the cc:Mail flag, the error mode and
// cursor given back, and the library unloaded with the destination.
#include <gtest/gtest.h>

#include "tests/vim/logon_fixture.h"
#include "vim/vim_binding.h"

namespace {

class Binding : public LogonTest {};

TEST_F(Binding, EverySlotHoldsTheFunctionOfItsName) {
    UseMailSystem();
    MakeDestination(0);
    UINT modeBefore = SetErrorMode(0);
    HCURSOR cursorBefore = GetCursor();
    ASSERT_EQ(BindVimLibrary(destination), UXD_OK);
    EXPECT_EQ(SetErrorMode(modeBefore), 0u) << "the error mode was not given back";
    EXPECT_EQ(GetCursor(), cursorBefore);

    EXPECT_EQ(destination->vim.BoundFunctions(), VIM_FUNCTION_COUNT);
    EXPECT_TRUE(destination->vim.SessionOpen());
    int slot = 0;
#define VIM_CHECK_SLOT(name, params)                                                        \
    EXPECT_EQ(reinterpret_cast<void*>(Vim.name),                                            \
              reinterpret_cast<void*>(GetProcAddress(destination->vim.Library(), #name)))      \
        << "slot " << slot << " " #name;                                                    \
    ++slot;
    VIM_FUNCTIONS(VIM_CHECK_SLOT)
#undef VIM_CHECK_SLOT
    EXPECT_EQ(mail->CalledFunctions(),
              (std::vector<std::string>{"VIMInitialize", "VIMQueryCapability", "VIMOpenSession"}));
    std::vector<std::string> query = mail->Calls("VIMQueryCapability");
    ASSERT_EQ(query.size(), 1u);
    EXPECT_NE(query[0].find("72"), std::string::npos) << query[0];
}

TEST_F(Binding, OnlyCCMAILInCapitalsIsCcMail) {
    // The flag is never cleared in a process: the rows end with the one that sets it.
    struct Row {
        const char* product;
        uint32_t flag;
    } rows[] = {{"ccmail", 0}, {"NOTES", 0}, {"CCMAIL ", 0}, {"CCMAIL", 1}};
    for (const Row& row : rows) {
        UseMailSystem(std::string(R"({"product": ")") + row.product + "\"}");
        MakeDestination(0);
        ASSERT_EQ(BindVimLibrary(destination), UXD_OK) << row.product;
        EXPECT_EQ(CcMailFlag, row.flag) << row.product;
        DestroyDestination();
    }
}

TEST_F(Binding, InitializeAndCapabilityFailures) {
    struct Row {
        const char* function;
        int status;
        int32_t code;
        const char* errorText;
    } rows[] = {
        {"VIMInitialize", 12, UXD_DESCRIBED_ERROR, "Error 12 returned by function <VIMInitialize>."},
        {"VIMInitialize", 16, UXD_VIM_FAILURE, ""},
        {"VIMQueryCapability", 8, UXD_OUT_OF_MEMORY, ""},
        {"VIMQueryCapability", 12, UXD_DESCRIBED_ERROR, "Error 12 returned by function <VIMQueryCapability>."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + " status " + std::to_string(row.status));
        // vim32 counts calls over its life in the process, which on one target
        // ends with each unloading and on the other not: the first few calls
        // all fail, whichever of them this binding makes.
        std::string failures;
        for (int call = 1; call <= 8; ++call)
            failures += std::string(call > 1 ? ", " : "") + R"({"function": ")" + row.function +
                        R"(", "call": )" + std::to_string(call) + R"(, "status": )" + std::to_string(row.status) + "}";
        UseMailSystem(R"({"failures": [)" + failures + "]}");
        MakeDestination(0);
        EXPECT_EQ(BindVimLibrary(destination), row.code) << row.function << " " << row.status;
        EXPECT_STREQ(destination->error.errorText(), row.errorText) << row.function << " " << row.status;
        EXPECT_FALSE(destination->vim.SessionOpen());
        EXPECT_TRUE(mail->Calls("VIMOpenSession").empty()) << "no logon after a failed binding";
        DestroyDestination();
    }
}

TEST_F(Binding, TheDestinationUnloadsTheLibraryAndTerminatesVim) {
    UseMailSystem();
    MakeDestination(0);
    ASSERT_EQ(BindVimLibrary(destination), UXD_OK);
    EXPECT_NE(GetModuleHandleA("vim32.dll"), nullptr);
    DestroyDestination();
    EXPECT_EQ(GetModuleHandleA("vim32.dll"), nullptr);
    std::vector<std::string> called = mail->CalledFunctions();
    ASSERT_GE(called.size(), 2u);
    EXPECT_EQ(called[called.size() - 2], "VIMCloseSession");
    EXPECT_EQ(called.back(), "VIMTerminate");
}

}  // namespace
