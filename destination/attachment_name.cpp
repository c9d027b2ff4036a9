// The name under which each report file travels.
#include "destination/attachment_name.h"

#include <cstring>

#include "base/ansi_text.h"
#include "base/memory.h"

namespace {
// The longest file name Windows allows: no real file has a longer name, and a
// longer source text is shortened to it before the extension, so that the
// attachment keeps its type.
constexpr size_t kMaxAttachmentName = 255;

// The file name and extension of a path, as _splitpath splits it and _makepath
// joins the two without drive and directory: what follows the drive ("C:") and
// the last '\\' or '/'. The path is read by characters, so that a trail byte
// 0x5C (the second byte of "表" in code page 932) is no separator.
const char* FileNamePart(const char* path) {
    const char* start = NextCharacter(path) == path + 1 && path[1] == ':' ? path + 2 : path;
    for (const char* p = start; *p; p = NextCharacter(p))
        if (IsCharacter(p, '\\') || IsCharacter(p, '/')) start = p + 1;
    return start;
}

// A heap copy of `name`, at most kMaxAttachmentName bytes: a longer file name
// part is cut before its extension (from its last '.'), and an extension longer
// than the whole limit is cut at its end. Both cuts fall between characters,
// so a name may come out a few bytes shorter than the limit.
char* BoundedNameCopy(const char* name) {
    size_t length = std::strlen(name);
    if (length <= kMaxAttachmentName) return CopyText(name);
    const char* dot = FindLastCharacter(name, '.');
    const char* extension = dot ? dot : name + length;
    size_t extensionLength = std::strlen(extension);
    size_t stemLength = 0;
    if (extensionLength > kMaxAttachmentName)
        extensionLength = CharacterCut(extension, kMaxAttachmentName);
    else
        stemLength = CharacterCut(name, kMaxAttachmentName - extensionLength);
    char* copy = static_cast<char*>(AllocateBytes(stemLength + extensionLength + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, name, stemLength);
    std::memcpy(copy + stemLength, extension, extensionLength);
    return copy;
}
}  // namespace

AttachmentNames::~AttachmentNames() {
    if (!names_) return;
    for (uint16_t i = 0; i < fileCount_; ++i) FreeBytes(names_.get()[i]);
}

void AttachmentNames::Allocate(uint16_t count) {
    fileCount_ = count;
    if (count > 0) names_.reset(static_cast<char**>(AllocateBytes(count * sizeof(char*))));
}

bool AttachmentNames::Complete() const {
    if (fileCount_ == 0) return true;
    if (!names_) return false;
    for (uint16_t i = 0; i < fileCount_; ++i)
        if (!names_.get()[i]) return false;
    return true;
}

ResultCode AttachmentNames::Set(const ExportJobInfo* jobInfo, uint16_t index) {
    if (!jobInfo || !jobInfo->files || !names_ || index >= fileCount_) return 0;
    const ExportFileEntry* entry = jobInfo->files[index];
    const char* name;
    if (!entry)
        name = "untitled.txt";
    else if (entry->useFileName)
        name = entry->fileName ? FileNamePart(entry->fileName) : "";
    else
        name = entry->filePath ? FileNamePart(entry->filePath) : "untitled.txt";

    char*& slot = names_.get()[index];
    FreeBytes(slot);
    slot = BoundedNameCopy(name);
    return slot ? 1 : 0;
}
