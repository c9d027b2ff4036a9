// The plug-in's boundary with its host: the records that cross it and the
// exported UXD functions. A host written in C or C++ includes this header.
// Records are plain structures with their layout fixed by static asserts;
// integers are little-endian, pointers 64-bit.
#pragma once
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define UXD_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#include <stddef.h>
#include <stdint.h>
#define UXD_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

#if defined(_WIN32) || defined(__cplusplus)
#include "platform/win32/win32.h"
#else
typedef struct HWND__* HWND;
#endif

// Return codes of every UXD function and every internal operation.
enum UXDCode {
    UXD_OK = 0,
    UXD_VIM_FAILURE = 1,        // a VIM function returned status 16
    UXD_OUT_OF_MEMORY = 2,
    UXD_INVALID_ARGUMENT = 5,
    UXD_NOT_COMPLETED = 6,      // cancelled, or a name could not be settled
    UXD_STRING_NOT_LOADED = 7,
    UXD_DESCRIBED_ERROR = -1    // described by the destination's error text
};

typedef void* UXDHandle;

// One exported report file, as far as the plug-in reads it.
typedef struct ExportFileEntry {
    uint32_t reserved0;
    uint32_t useFileName;  // not 0: the attachment name comes from fileName
    const char* fileName;
    uint8_t reserved16[32];
    const char* filePath;
} ExportFileEntry;
UXD_STATIC_ASSERT(offsetof(ExportFileEntry, useFileName) == 4);
UXD_STATIC_ASSERT(offsetof(ExportFileEntry, fileName) == 8);
UXD_STATIC_ASSERT(offsetof(ExportFileEntry, filePath) == 48);
UXD_STATIC_ASSERT(sizeof(ExportFileEntry) == 56);

// The host's description of an exported report. A field is read only when
// structSize covers it.
typedef struct ExportJobInfo {
    uint16_t structSize;
    uint8_t reserved2[14];
    uint16_t fileCount;
    uint8_t reserved18[6];
    ExportFileEntry** files;  // fileCount pointers, each may be null
    uint8_t reserved32[24];
    uint32_t allowDialogs;  // read when structSize >= 60
    uint32_t localeId;      // read when structSize > 60
} ExportJobInfo;
UXD_STATIC_ASSERT(offsetof(ExportJobInfo, fileCount) == 16);
UXD_STATIC_ASSERT(offsetof(ExportJobInfo, files) == 24);
UXD_STATIC_ASSERT(offsetof(ExportJobInfo, allowDialogs) == 56);
UXD_STATIC_ASSERT(offsetof(ExportJobInfo, localeId) == 60);
UXD_STATIC_ASSERT(sizeof(ExportJobInfo) == 64);

// The paths of the report files at delivery, one per file of the job info.
typedef struct ExportFileList {
    uint8_t reserved0[8];
    const char* const* paths;
} ExportFileList;
UXD_STATIC_ASSERT(offsetof(ExportFileList, paths) == 8);

// The record handed to the host at opening: size 112, everything else 0.
typedef struct UXDHostRecord {
    uint16_t structSize;
    uint8_t reserved2[6];
    uint64_t values8[5];  // offsets 8 to 40
    uint16_t value48;
    uint8_t reserved50[6];
    uint64_t values56[7];  // offsets 56 to 104
} UXDHostRecord;
UXD_STATIC_ASSERT(offsetof(UXDHostRecord, values8) == 8);
UXD_STATIC_ASSERT(offsetof(UXDHostRecord, value48) == 48);
UXD_STATIC_ASSERT(offsetof(UXDHostRecord, values56) == 56);
UXD_STATIC_ASSERT(sizeof(UXDHostRecord) == 112);

typedef struct DestinationEntry {
    uint16_t structSize;  // 32
    uint8_t reserved2[6];
    char* name;
    uint32_t entryFlags;
    uint8_t reserved20[4];
    char* description;
} DestinationEntry;
UXD_STATIC_ASSERT(offsetof(DestinationEntry, name) == 8);
UXD_STATIC_ASSERT(offsetof(DestinationEntry, entryFlags) == 16);
UXD_STATIC_ASSERT(offsetof(DestinationEntry, description) == 24);
UXD_STATIC_ASSERT(sizeof(DestinationEntry) == 32);

typedef struct DestinationCatalogue {
    uint16_t structSize;  // 24
    uint16_t destinationCount;
    uint8_t reserved4[4];
    DestinationEntry** destinations;
    char destinationId[8];  // "veru", NUL-padded
} DestinationCatalogue;
UXD_STATIC_ASSERT(offsetof(DestinationCatalogue, destinationCount) == 2);
UXD_STATIC_ASSERT(offsetof(DestinationCatalogue, destinations) == 8);
UXD_STATIC_ASSERT(offsetof(DestinationCatalogue, destinationId) == 16);
UXD_STATIC_ASSERT(sizeof(DestinationCatalogue) == 24);

// The destination options record, ANSI. Packed. In the pointer form each text
// field is an address (0: absent); in the flat form (encodedSize not 0) it is the
// byte offset of the string from the start of the block, low 32 bits read.
#pragma pack(push, 1)
typedef struct VIMMailOptions {
    uint16_t structSize;  // 60
    uint64_t toNames;
    uint64_t ccNames;
    uint64_t bccNames;
    uint64_t subject;
    uint64_t message;
    uint64_t userName;
    uint64_t password;
    uint16_t encodedSize;  // 0: pointer form; else the flat block's size
} VIMMailOptions;
// The wide twin: the same layout with UTF-16 texts.
typedef struct VIMMailOptionsW {
    uint16_t structSize;
    uint64_t toNames;
    uint64_t ccNames;
    uint64_t bccNames;
    uint64_t subject;
    uint64_t message;
    uint64_t userName;
    uint64_t password;
    uint16_t encodedSize;
} VIMMailOptionsW;
#pragma pack(pop)
UXD_STATIC_ASSERT(sizeof(VIMMailOptions) == 60);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, toNames) == 2);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, ccNames) == 10);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, bccNames) == 18);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, subject) == 26);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, message) == 34);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, userName) == 42);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, password) == 50);
UXD_STATIC_ASSERT(offsetof(VIMMailOptions, encodedSize) == 58);
// The conversions copy field by field between the twins: every offset agrees.
UXD_STATIC_ASSERT(sizeof(VIMMailOptionsW) == sizeof(VIMMailOptions));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, toNames) == offsetof(VIMMailOptions, toNames));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, ccNames) == offsetof(VIMMailOptions, ccNames));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, bccNames) == offsetof(VIMMailOptions, bccNames));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, subject) == offsetof(VIMMailOptions, subject));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, message) == offsetof(VIMMailOptions, message));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, userName) == offsetof(VIMMailOptions, userName));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, password) == offsetof(VIMMailOptions, password));
UXD_STATIC_ASSERT(offsetof(VIMMailOptionsW, encodedSize) == offsetof(VIMMailOptions, encodedSize));

// X(result, name, parameters) for the sixteen exports, in the order of the
// module definition file. Declares the functions and, for hosts that bind them
// at run time, their pointer types (UXDInitializeFn and so on).
#define UXD_EXPORTS(X)                                                                                 \
    X(int32_t, UXDInitialize, (uint32_t unused))                                                       \
    X(int32_t, UXDTerminate, (void))                                                                   \
    X(uint16_t, UXDGetVersion, (void))                                                                 \
    X(DestinationCatalogue*, UXDGetExportDestinations, (void))                                         \
    X(DestinationCatalogue*, UXDGetExportDestinationsEx, (uint32_t localeId))                          \
    X(int32_t, UXDInitExportDestination, (HWND parentWindow, uint32_t unused,                          \
                                          const VIMMailOptions* options, const ExportJobInfo* jobInfo, \
                                          UXDHandle* handleOut, UXDHostRecord** recordOut))            \
    X(int32_t, UXDExportToDestination, (UXDHandle handle, const ExportFileList* files))                 \
    X(const char*, UXDGetErrorText, (UXDHandle handle))                                                \
    X(int32_t, UXDTermExportDestination, (UXDHandle handle, uint32_t unused))                          \
    X(int32_t, UXDEncodeDestinationOptions, (UXDHandle handle, VIMMailOptions** blockOut,              \
                                             uint16_t* sizeOut))                                       \
    X(int32_t, UXDDecodeDestinationOptions, (UXDHandle handle, VIMMailOptions** recordOut))            \
    X(int32_t, UXDFreeDestinationOptions, (uint32_t unused, void* record))                             \
    X(int32_t, UXDDestinationOptionsA2W, (const VIMMailOptions* in, VIMMailOptionsW** out,             \
                                          uint16_t* sizeOut))                                          \
    X(int32_t, UXDA2WDestinationOptions, (const VIMMailOptions* in, VIMMailOptionsW** out,             \
                                          uint16_t* sizeOut))                                          \
    X(int32_t, UXDDestinationOptionsW2A, (const VIMMailOptionsW* in, VIMMailOptions** out,             \
                                          uint16_t* sizeOut))                                          \
    X(int32_t, UXDW2ADestinationOptions, (const VIMMailOptionsW* in, VIMMailOptions** out,             \
                                          uint16_t* sizeOut))

#ifdef __cplusplus
extern "C" {
#endif
#define UXD_DECLARE_EXPORT(result, name, parameters) result name parameters;
UXD_EXPORTS(UXD_DECLARE_EXPORT)
#undef UXD_DECLARE_EXPORT
#ifdef __cplusplus
}
#endif

#define UXD_DECLARE_POINTER(result, name, parameters) typedef result(*name##Fn) parameters;
UXD_EXPORTS(UXD_DECLARE_POINTER)
#undef UXD_DECLARE_POINTER
