#include "vim/vim_binding.h"

#include <cstring>

#include "destination/destination.h"
#include "base/module_state.h"
#include "base/wait_cursor.h"
#include "resources/resource.h"
#include "vim/logon.h"
#include "vim/vim_library.h"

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
// The link keeps how far the table is this destination's, for its release.
ResultCode BindEntryPoints(VIMDestination* destination, HMODULE library) {
    const int bound = destination->vim.Bind(library);
    if (bound < VIM_FUNCTION_COUNT) return destination->ReportMissingFunction(kVimFunctionNames[bound]);
    return UXD_OK;
}

}  // namespace

ResultCode LoadVimLibrary(VIMDestination* destination) {
    HMODULE library;
    {
        QuietErrorMode quiet;
        WaitCursor wait;
        library = LoadVimLibraryFile();
    }
    if (!library) {
        char text[kLoadedStringSize];
        LoadLocalizedString(destination->localeId, IDS_CANNOT_LOAD_VIM, text);
        return destination->SetError(UXD_DESCRIBED_ERROR, text);
    }
    if (int32_t code = BindEntryPoints(destination, library)) return code;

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
