// Built beside the vim32 that lacks VIMGetABEntryAttributes, the last of the
// seventeen: the binding names it, after sixteen were bound, and VIM is never
// initialized.
#include <gtest/gtest.h>

#include "tests/vim/logon_fixture.h"
#include "vim/vim_binding.h"

namespace {

class PartialLibrary : public LogonTest {};

TEST_F(PartialLibrary, TheMissingFunctionIsNamedBeforeAnyCall) {
    UseMailSystem();
    MakeDestination(1);
    EXPECT_EQ(BindVimLibrary(destination), UXD_DESCRIBED_ERROR);
    EXPECT_STREQ(destination->error.errorText(), "Function <VIMGetABEntryAttributes> is missing from <VIM.DLL>");
    EXPECT_EQ(destination->vim.BoundFunctions(), VIM_FUNCTION_COUNT - 1);
    EXPECT_NE(destination->vim.Library(), nullptr);
    // vim32 reads its configuration, call log included, at VIMInitialize: an
    // empty log after the destructor's VIMTerminate says it never ran.
    DestroyDestination();
    EXPECT_EQ(mail->CalledFunctions(), std::vector<std::string>{});
}

}  // namespace
