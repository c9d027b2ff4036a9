#include "vim/vim_binding.h"

#include <cstring>

#include "plugin/destination.h"
#include "base/module_state.h"
#include "base/wait_cursor.h"
#include "resources/resource.h"
#include "vim/logon.h"
#include "vim/vim_library.h"

VimEntryPoints Vim = {};
uint32_t CcMailFlag = 0;

std::span<const char* const> AddressBookOrder() {
    static const char* const kNotesBooks[] = {"VIM_PUBLIC", "VIM_PRIVATE"};
    static const char* const kCcMailBooks[] = {"", "VIM_PRIVATE", "VIM_PUBLIC"};
    if (CcMailFlag) return kCcMailBooks;
    return kNotesBooks;
}

namespace {

// A missing library or DLL must fail the call quietly, not stop the host with a
// system dialog.
class QuietErrorMode {
public:
    QuietErrorMode() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)) {}
    ~QuietErrorMode() { SetErrorMode(previous_); }
    QuietErrorMode(const QuietErrorMode&) = delete;
    QuietErrorMode& operator=(const QuietErrorMode&) = delete;

private:
    UINT previous_;
};

// Binds the seventeen functions in table order; stops at the first missing one.
// boundFunctions tells the destructor how far the table is this destination's.
ResultCode BindEntryPoints(VIMDestination* destination) {
    destination->boundFunctions = BindVimFunctions(destination->vimLibrary, Vim);
    if (destination->boundFunctions < VIM_FUNCTION_COUNT)
        return destination->ReportMissingFunction(kVimFunctionNames[destination->boundFunctions]);
    return UXD_OK;
}

// The destination's binding stored VIMTerminate and VIMCloseSession once
// boundFunctions reaches these counts.
constexpr int kTerminateBound = BoundThrough(VimFunction::VIMTerminate);
constexpr int kCloseSessionBound = BoundThrough(VimFunction::VIMCloseSession);

}  // namespace

void ReleaseVimLibrary(VIMDestination* destination) {
    // The process-wide table is valid only as far as this destination's own
    // binding filled it.
    if (destination->sessionOpen == 1 && destination->boundFunctions >= kCloseSessionBound && Vim.VIMCloseSession)
        Vim.VIMCloseSession(destination->session);
    if (destination->boundFunctions >= kTerminateBound && Vim.VIMTerminate) Vim.VIMTerminate();
    if (destination->vimLibrary) FreeLibrary(destination->vimLibrary);
}

ResultCode LoadVimLibrary(VIMDestination* destination) {
    {
        QuietErrorMode quiet;
        WaitCursor wait;
        destination->vimLibrary = LoadVimLibraryFile();
    }
    if (!destination->vimLibrary) {
        char text[kLoadedStringSize];
        LoadLocalizedString(destination->localeId, IDS_CANNOT_LOAD_VIM, text);
        return destination->SetError(UXD_DESCRIBED_ERROR, text);
    }
    if (int32_t code = BindEntryPoints(destination)) return code;

    if (VIMSTATUS status = Vim.VIMInitialize())
        return destination->ReportVimError(0, status, "VIMInitialize");
    char product[256] = {};
    if (VIMSTATUS status = Vim.VIMQueryCapability(VIM_CAP_PRODUCT_NAME, sizeof product, product))
        return destination->ReportVimError(0, status, "VIMQueryCapability");
    product[sizeof product - 1] = '\0';  // the mail system's text, ended within its buffer
    if (std::strcmp(product, "CCMAIL") == 0) CcMailFlag = 1;
    return UXD_OK;
}

ResultCode BindVimLibrary(VIMDestination* destination) {
    if (int32_t code = LoadVimLibrary(destination)) return code;
    return OpenVimSession(destination);
}
