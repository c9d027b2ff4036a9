#include "destination/vim_link.h"

#include "base/vim_entry_points.h"

namespace {
// The destination's binding stored VIMTerminate and VIMCloseSession once
// boundFunctions reaches these counts.
constexpr int kTerminateBound = BoundThrough(VimFunction::VIMTerminate);
constexpr int kCloseSessionBound = BoundThrough(VimFunction::VIMCloseSession);
}  // namespace

void VimLink::Release() {
    // The process-wide table is valid only as far as this destination's own
    // binding filled it.
    if (sessionOpen == 1 && boundFunctions >= kCloseSessionBound && Vim.VIMCloseSession) Vim.VIMCloseSession(session);
    if (boundFunctions >= kTerminateBound && Vim.VIMTerminate) Vim.VIMTerminate();
    if (vimLibrary) FreeLibrary(vimLibrary);
    sessionOpen = 0;
    boundFunctions = 0;
    vimLibrary = nullptr;
}

bool VimLink::StatusTexts(uint16_t status, char* text, char* extendedText, int size) const {
    const int max = size - 1;
    if (!sessionOpen || !Vim.VIMStatusText || Vim.VIMStatusText(session, status, max, text, max, extendedText) != 0)
        return false;
    // The mail system is trusted with the sizes, not with the NULs.
    text[max] = '\0';
    extendedText[max] = '\0';
    return true;
}
