// The name under which each report file travels: one per file of the job info,
// derived when the destination is built and kept until it goes.
#pragma once
#include <cstdint>

#include "base/owned.h"
#include "base/result_code.h"
#include "contracts/uxd.h"

class AttachmentNames {
public:
    AttachmentNames() = default;
    AttachmentNames(const AttachmentNames&) = delete;
    AttachmentNames& operator=(const AttachmentNames&) = delete;
    ~AttachmentNames();

    // Room for `count` names, each null; without the array (it could not be
    // allocated) no name can be stored, and Complete says so.
    void Allocate(uint16_t count);
    // Derives the name of file `index` from its entry of the job info: its
    // file name, or that of its path, "untitled.txt" for a file without an
    // entry, cut to the longest file name Windows allows before its extension.
    // 1 when the name was stored.
    ResultCode Set(const ExportJobInfo* jobInfo, uint16_t index);
    // Every report file has its name (one that could not be allocated would
    // send the file under no name at all).
    bool Complete() const;

    uint16_t fileCount() const { return fileCount_; }
    // Null until Allocate, or when the array could not be had; an element is
    // null where its name could not be stored.
    const char* const* attachmentNames() const { return names_.get(); }

private:
    uint16_t fileCount_ = 0;
    // The names stay plain pointers, so that the array reads as the texts'
    // array above; the destructor frees them.
    OwnedBytes<char*> names_;
};
