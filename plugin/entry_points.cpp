// The exported entry points of the plug-in, and the use count of
// UXDInitialize and UXDTerminate.
#include <cstring>
#include <utility>

#include "dialogs/send_mail_dialog.h"
#include "options/options.h"
#include "plugin/catalogue.h"
#include "destination/destination.h"
#include "base/owned.h"
#include "base/module_state.h"
#include "contracts/uxd.h"
#include "recipients/name_resolution.h"
#include "vim/send_report.h"
#include "vim/vim_binding.h"

namespace {
int32_t useCount = 0;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        AttachModuleState(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Our own memory only: another library may be gone already. The
        // default texts are still here when a host unloads without terminating.
        FreeCatalogueCache();
        FreeDefaultDestinationTexts();
    }
    return TRUE;
}

extern "C" {

// A failed first call lowers the use count again: the library is then as if
// never initialized, the session is closed, and the host's next UXDInitialize
// tries again instead of counting on a closed session.
int32_t UXDInitialize(uint32_t) {
    if (++useCount > 1) return UXD_OK;
    OpenResourceSession();
    int32_t code = LoadDefaultDestinationTexts();
    if (code != UXD_OK) {
        CloseResourceSession();
        --useCount;
    }
    return code;
}

// A call without a matching UXDInitialize (the count is already 0) does nothing.
int32_t UXDTerminate() {
    if (useCount <= 0) return UXD_OK;
    if (--useCount > 0) return UXD_OK;
    CloseResourceSession();
    FreeDefaultDestinationTexts();
    return UXD_OK;
}

uint16_t UXDGetVersion() { return 0x0100; }

int32_t UXDInitExportDestination(HWND parentWindow, uint32_t, const VIMMailOptions* options,
                                 const ExportJobInfo* jobInfo, UXDHandle* handleOut, UXDHostRecord** recordOut) {
    if (!handleOut) return UXD_INVALID_ARGUMENT;
    *handleOut = nullptr;
    if (!jobInfo) return UXD_INVALID_ARGUMENT;
    if (jobInfo->structSize >= offsetof(ExportJobInfo, files) + sizeof jobInfo->files && jobInfo->fileCount > 0 &&
        !jobInfo->files)
        return UXD_INVALID_ARGUMENT;

    // Held here until the opening succeeds; then the host holds it, until
    // UXDTermExportDestination.
    Owned<VIMDestination> opening = MakeOwned<VIMDestination>(parentWindow, jobInfo);
    VIMDestination* destination = opening.get();
    if (!destination) return UXD_OUT_OF_MEMORY;
    if (!destination->attachments.Complete()) return AbandonOpening(std::move(opening), UXD_OUT_OF_MEMORY);

    int32_t code = destination->AllocateTextBuffers();
    if (code == UXD_OK && options) code = CopyDestinationOptions(destination, options);
    if (code == UXD_OK) code = BindVimLibrary(destination);
    if (code == UXD_OK) code = options ? ResolveOptionRecipients(destination) : ShowSendMailDialog(destination);
    if (code != UXD_OK) return AbandonOpening(std::move(opening), code);

    *handleOut = opening.release();
    if (recordOut) *recordOut = &destination->hostRecord;
    return UXD_OK;
}

int32_t UXDExportToDestination(UXDHandle handle, const ExportFileList* files) {
    if (!IsLiveDestination(handle) || !files) return UXD_INVALID_ARGUMENT;
    VIMDestination* destination = static_cast<VIMDestination*>(handle);
    if (destination->attachments.fileCount() > 0 && !files->paths) return UXD_INVALID_ARGUMENT;
    return SendReport(destination, files);
}

const char* UXDGetErrorText(UXDHandle handle) {
    if (!handle) return ModuleErrorText();
    if (!IsLiveDestination(handle)) return nullptr;
    return static_cast<VIMDestination*>(handle)->error.errorText();
}

// Null closes nothing and succeeds; a handle that is not open (closed already,
// or never given out) is refused and nothing is touched.
int32_t UXDTermExportDestination(UXDHandle handle, uint32_t) {
    if (!handle) return UXD_OK;
    if (!IsLiveDestination(handle)) return UXD_INVALID_ARGUMENT;
    delete static_cast<VIMDestination*>(handle);
    return UXD_OK;
}

}  // extern "C"
