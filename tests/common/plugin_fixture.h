// Shared by the tests that link the plug-in's static library: bring the plug-in
// up as its loader would (DllMain with the program's own module, UXDInitialize)
// and describe report files to it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "base/module_state.h"
#include "contracts/uxd.h"

inline HMODULE ProgramModule() {
#ifdef _WIN32
    return GetModuleHandleA(nullptr);
#else
    return Win32ModuleOfAddress(reinterpret_cast<const void*>(&ProgramModule));
#endif
}

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        DllMain(ProgramModule(), DLL_PROCESS_ATTACH, nullptr);
        ASSERT_EQ(UXDInitialize(0), UXD_OK) << "the resource modules must be beside the test";
    }
    void TearDown() override {
        FailAllocationAt(0);
        UXDTerminate();
        DllMain(ProgramModule(), DLL_PROCESS_DETACH, nullptr);
    }
};

// One report file as the host describes it; a null pointer entry when `present`
// is false.
struct FileRow {
    bool present;
    uint32_t useFileName;
    const char* fileName;
    const char* filePath;
};

// An ExportJobInfo over its own file entries.
class JobInfo {
public:
    explicit JobInfo(std::vector<FileRow> rows, uint16_t structSize = sizeof(ExportJobInfo)) {
        entries_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            entries_[i].useFileName = rows[i].useFileName;
            entries_[i].fileName = rows[i].fileName;
            entries_[i].filePath = rows[i].filePath;
            pointers_.push_back(rows[i].present ? &entries_[i] : nullptr);
        }
        info_.structSize = structSize;
        info_.fileCount = static_cast<uint16_t>(rows.size());
        info_.files = pointers_.empty() ? nullptr : pointers_.data();
        info_.localeId = 1033;
    }
    ExportJobInfo* get() { return &info_; }
    ExportJobInfo* operator->() { return &info_; }

private:
    ExportJobInfo info_{};
    std::vector<ExportFileEntry> entries_;
    std::vector<ExportFileEntry*> pointers_;
};
