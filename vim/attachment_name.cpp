// The name under which each report file travels.
#include <cstring>

#include "plugin/destination.h"
#include "plugin/memory.h"

namespace {
// The longest file name Windows allows: no real file has a longer name, and a
// longer source text is shortened to it before the extension, so that the
// attachment keeps its type.
constexpr size_t kMaxAttachmentName = 255;

// The file name and extension of a path, as _splitpath splits it and _makepath
// joins the two without drive and directory: what follows the drive ("C:") and
// the last '\' or '/'.
const char* FileNamePart(const char* path) {
    const char* start = path[0] && path[1] == ':' ? path + 2 : path;
    for (const char* p = start; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    return start;
}

// A heap copy of `name`, at most kMaxAttachmentName characters: a longer file
// name part is cut before its extension (from its last '.'), and an extension
// longer than the whole limit is cut at its end.
char* BoundedNameCopy(const char* name) {
    size_t length = std::strlen(name);
    if (length <= kMaxAttachmentName) return CopyText(name);
    const char* dot = std::strrchr(name, '.');
    size_t extension = dot ? length - static_cast<size_t>(dot - name) : 0;
    if (extension > kMaxAttachmentName) extension = kMaxAttachmentName;
    size_t stem = kMaxAttachmentName - extension;
    char* copy = static_cast<char*>(AllocateBytes(kMaxAttachmentName + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, name, stem);
    if (extension) std::memcpy(copy + stem, dot, extension);
    copy[kMaxAttachmentName] = '\0';
    return copy;
}
}  // namespace

int32_t VIMDestination::SetAttachmentName(const ExportJobInfo* jobInfo, uint16_t index) {
    if (!jobInfo || !jobInfo->files || !attachmentNames || index >= fileCount) return 0;
    const ExportFileEntry* entry = jobInfo->files[index];
    const char* name;
    if (!entry)
        name = "untitled.txt";
    else if (entry->useFileName)
        name = entry->fileName ? FileNamePart(entry->fileName) : "";
    else
        name = entry->filePath ? FileNamePart(entry->filePath) : "untitled.txt";

    FreeBytes(attachmentNames[index]);
    attachmentNames[index] = BoundedNameCopy(name);
    return attachmentNames[index] ? 1 : 0;
}
