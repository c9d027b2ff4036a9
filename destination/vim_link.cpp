#include "destination/vim_link.h"

#include "base/vim_entry_points.h"

namespace {
// The destination's binding stored VIMTerminate and VIMCloseSession once
// boundFunctions_ reaches these counts.
constexpr int kTerminateBound = BoundThrough(VimFunction::VIMTerminate);
constexpr int kCloseSessionBound = BoundThrough(VimFunction::VIMCloseSession);
}  // namespace

int VimLink::Bind(HMODULE library) {
    library_ = library;
    boundFunctions_ = BindVimFunctions(library_, Vim);
    return boundFunctions_;
}

VIMSTATUS VimLink::OpenSession(const char* postOfficePath, const char* loginName, const char* password) {
    const VIMSTATUS status =
        Vim.VIMOpenSession(postOfficePath, loginName, password, VIM_SESSION_VERSION, VIM_SESSION_CHARSET, &session_);
    if (status == VIM_STATUS_SUCCESS) sessionOpen_ = true;
    return status;
}

void VimLink::Release() {
    // The process-wide table is valid only as far as this destination's own
    // binding filled it.
    if (sessionOpen_ && boundFunctions_ >= kCloseSessionBound && Vim.VIMCloseSession) Vim.VIMCloseSession(session_);
    if (boundFunctions_ >= kTerminateBound && Vim.VIMTerminate) Vim.VIMTerminate();
    if (library_) FreeLibrary(library_);
    sessionOpen_ = false;
    boundFunctions_ = 0;
    library_ = nullptr;
}

bool VimLink::StatusTexts(uint16_t status, char* text, char* extendedText, int size) const {
    const int max = size - 1;
    if (!sessionOpen_ || !Vim.VIMStatusText || Vim.VIMStatusText(session_, status, max, text, max, extendedText) != 0)
        return false;
    // The mail system is trusted with the sizes, not with the NULs.
    text[max] = '\0';
    extendedText[max] = '\0';
    return true;
}
