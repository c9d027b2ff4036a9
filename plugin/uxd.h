// The plug-in's boundary with its host: the records that cross it and the
// exported UXD functions. Records are plain structures with their layout fixed
// by static_asserts; integers are little-endian, pointers 64-bit.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

// Return codes of every UXD function and every internal operation.
enum UXDCode : int32_t {
    UXD_OK = 0,
    UXD_VIM_FAILURE = 1,        // a VIM function returned status 16
    UXD_OUT_OF_MEMORY = 2,
    UXD_INVALID_ARGUMENT = 5,
    UXD_NOT_COMPLETED = 6,      // cancelled, or a name could not be settled
    UXD_STRING_NOT_LOADED = 7,
    UXD_DESCRIBED_ERROR = -1,   // described by the destination's error text
};

typedef void* UXDHandle;

// One exported report file, as far as the plug-in reads it.
struct ExportFileEntry {
    uint32_t reserved0;
    uint32_t useFileName;  // not 0: the attachment name comes from fileName
    const char* fileName;
    uint8_t reserved16[32];
    const char* filePath;
};
static_assert(offsetof(ExportFileEntry, useFileName) == 4);
static_assert(offsetof(ExportFileEntry, fileName) == 8);
static_assert(offsetof(ExportFileEntry, filePath) == 48);
static_assert(sizeof(ExportFileEntry) == 56);

// The host's description of an exported report. A field is read only when
// structSize covers it.
struct ExportJobInfo {
    uint16_t structSize;
    uint8_t reserved2[14];
    uint16_t fileCount;
    uint8_t reserved18[6];
    ExportFileEntry** files;  // fileCount pointers, each may be null
    uint8_t reserved32[24];
    uint32_t allowDialogs;  // read when structSize >= 60
    uint32_t localeId;      // read when structSize > 60
};
static_assert(offsetof(ExportJobInfo, fileCount) == 16);
static_assert(offsetof(ExportJobInfo, files) == 24);
static_assert(offsetof(ExportJobInfo, allowDialogs) == 56);
static_assert(offsetof(ExportJobInfo, localeId) == 60);
static_assert(sizeof(ExportJobInfo) == 64);

// The paths of the report files at delivery, one per file of the job info.
struct ExportFileList {
    uint8_t reserved0[8];
    const char* const* paths;
};
static_assert(offsetof(ExportFileList, paths) == 8);

// The record handed to the host at opening: size 112, everything else 0.
struct UXDHostRecord {
    uint16_t structSize;
    uint8_t reserved2[6];
    uint64_t values8[5];  // offsets 8 to 40
    uint16_t value48;
    uint8_t reserved50[6];
    uint64_t values56[7];  // offsets 56 to 104
};
static_assert(offsetof(UXDHostRecord, values8) == 8);
static_assert(offsetof(UXDHostRecord, value48) == 48);
static_assert(offsetof(UXDHostRecord, values56) == 56);
static_assert(sizeof(UXDHostRecord) == 112);

struct DestinationEntry {
    uint16_t structSize;  // 32
    uint8_t reserved2[6];
    char* name;
    uint32_t entryFlags;
    uint8_t reserved20[4];
    char* description;
};
static_assert(offsetof(DestinationEntry, name) == 8);
static_assert(offsetof(DestinationEntry, entryFlags) == 16);
static_assert(offsetof(DestinationEntry, description) == 24);
static_assert(sizeof(DestinationEntry) == 32);

struct DestinationCatalogue {
    uint16_t structSize;  // 24
    uint16_t destinationCount;
    uint8_t reserved4[4];
    DestinationEntry** destinations;
    char destinationId[8];  // "veru", NUL-padded
};
static_assert(offsetof(DestinationCatalogue, destinationCount) == 2);
static_assert(offsetof(DestinationCatalogue, destinations) == 8);
static_assert(offsetof(DestinationCatalogue, destinationId) == 16);
static_assert(sizeof(DestinationCatalogue) == 24);

// The destination options record, ANSI. Packed. In the pointer form each text
// field is an address (0: absent); in the flat form (encodedSize not 0) it is the
// byte offset of the string from the start of the block, low 32 bits read.
#pragma pack(push, 1)
struct VIMMailOptions {
    uint16_t structSize;  // 60
    uint64_t toNames;
    uint64_t ccNames;
    uint64_t bccNames;
    uint64_t subject;
    uint64_t message;
    uint64_t userName;
    uint64_t password;
    uint16_t encodedSize;  // 0: pointer form; else the flat block's size
};
// The wide twin: the same layout with UTF-16 texts.
struct VIMMailOptionsW {
    uint16_t structSize;
    uint64_t toNames;
    uint64_t ccNames;
    uint64_t bccNames;
    uint64_t subject;
    uint64_t message;
    uint64_t userName;
    uint64_t password;
    uint16_t encodedSize;
};
#pragma pack(pop)
static_assert(sizeof(VIMMailOptions) == 60);
static_assert(offsetof(VIMMailOptions, toNames) == 2);
static_assert(offsetof(VIMMailOptions, ccNames) == 10);
static_assert(offsetof(VIMMailOptions, bccNames) == 18);
static_assert(offsetof(VIMMailOptions, subject) == 26);
static_assert(offsetof(VIMMailOptions, message) == 34);
static_assert(offsetof(VIMMailOptions, userName) == 42);
static_assert(offsetof(VIMMailOptions, password) == 50);
static_assert(offsetof(VIMMailOptions, encodedSize) == 58);
static_assert(sizeof(VIMMailOptionsW) == 60);
static_assert(offsetof(VIMMailOptionsW, encodedSize) == 58);

// The flat form: the record, a 16-bit count of string bytes at offset 60, the
// strings from offset 62.
constexpr size_t kFlatCountOffset = 60;
constexpr size_t kFlatStringsOffset = 62;

extern "C" {
int32_t UXDInitialize(uint32_t unused);
int32_t UXDTerminate();
uint16_t UXDGetVersion();
DestinationCatalogue* UXDGetExportDestinations();
DestinationCatalogue* UXDGetExportDestinationsEx(uint32_t localeId);
int32_t UXDInitExportDestination(HWND parentWindow, uint32_t unused, const VIMMailOptions* options,
                                 const ExportJobInfo* jobInfo, UXDHandle* handleOut,
                                 UXDHostRecord** recordOut);
int32_t UXDExportToDestination(UXDHandle handle, const ExportFileList* files);
const char* UXDGetErrorText(UXDHandle handle);
int32_t UXDTermExportDestination(UXDHandle handle, uint32_t unused);

int32_t UXDEncodeDestinationOptions(UXDHandle handle, VIMMailOptions** blockOut, uint16_t* sizeOut);
int32_t UXDDecodeDestinationOptions(UXDHandle handle, VIMMailOptions** recordOut);
int32_t UXDFreeDestinationOptions(uint32_t unused, void* record);
int32_t UXDDestinationOptionsA2W(const VIMMailOptions* in, VIMMailOptionsW** out, uint16_t* sizeOut);
int32_t UXDA2WDestinationOptions(const VIMMailOptions* in, VIMMailOptionsW** out, uint16_t* sizeOut);
int32_t UXDDestinationOptionsW2A(const VIMMailOptionsW* in, VIMMailOptions** out, uint16_t* sizeOut);
int32_t UXDW2ADestinationOptions(const VIMMailOptionsW* in, VIMMailOptions** out, uint16_t* sizeOut);
}

// Function pointer types for hosts that bind the exports at run time.
typedef decltype(&UXDInitialize) UXDInitializeFn;
typedef decltype(&UXDTerminate) UXDTerminateFn;
typedef decltype(&UXDGetVersion) UXDGetVersionFn;
typedef decltype(&UXDGetExportDestinations) UXDGetExportDestinationsFn;
typedef decltype(&UXDGetExportDestinationsEx) UXDGetExportDestinationsExFn;
typedef decltype(&UXDInitExportDestination) UXDInitExportDestinationFn;
typedef decltype(&UXDExportToDestination) UXDExportToDestinationFn;
typedef decltype(&UXDGetErrorText) UXDGetErrorTextFn;
typedef decltype(&UXDTermExportDestination) UXDTermExportDestinationFn;
typedef decltype(&UXDEncodeDestinationOptions) UXDEncodeDestinationOptionsFn;
typedef decltype(&UXDDecodeDestinationOptions) UXDDecodeDestinationOptionsFn;
typedef decltype(&UXDFreeDestinationOptions) UXDFreeDestinationOptionsFn;
typedef decltype(&UXDDestinationOptionsA2W) UXDDestinationOptionsA2WFn;
typedef decltype(&UXDA2WDestinationOptions) UXDA2WDestinationOptionsFn;
typedef decltype(&UXDDestinationOptionsW2A) UXDDestinationOptionsW2AFn;
typedef decltype(&UXDW2ADestinationOptions) UXDW2ADestinationOptionsFn;
