// The options record that the host stores between runs (VIMMailOptions and
// VIMMailOptionsW, contracts/uxd.h): its seven text fields, where each lies,
// the longest text each takes, and the layout of the flat form.
#pragma once
#include <cstddef>

#include "contracts/uxd.h"

// The flat form: the record, a 16-bit count of string bytes at offset 60, the
// strings from offset 62.
constexpr size_t kFlatCountOffset = 60;
constexpr size_t kFlatStringsOffset = 62;

// The seven text fields, in the order in which they lie in the record.
enum OptionField : int {
    kToField,
    kCcField,
    kBccField,
    kSubjectField,
    kMessageField,
    kUserNameField,
    kPasswordField,
    kOptionFieldCount
};

// The flat form stores its strings in this order, which is not the order of the
// fields: Bcc comes after Message.
inline constexpr OptionField kFlatStringOrder[kOptionFieldCount] = {
    kToField,      kCcField,       kSubjectField, kMessageField,
    kBccField,     kUserNameField, kPasswordField,
};

// Byte offset of each field in VIMMailOptions and VIMMailOptionsW.
inline constexpr size_t kFieldOffset[kOptionFieldCount] = {
    offsetof(VIMMailOptions, toNames), offsetof(VIMMailOptions, ccNames),
    offsetof(VIMMailOptions, bccNames), offsetof(VIMMailOptions, subject),
    offsetof(VIMMailOptions, message), offsetof(VIMMailOptions, userName),
    offsetof(VIMMailOptions, password),
};

// Longest text each field accepts when a record is copied into a destination.
inline constexpr size_t kFieldLimit[kOptionFieldCount] = {1023, 1023, 1023, 1023, 28395, 256, 256};

// The largest flat block: the 16-bit size field must be able to hold it.
inline constexpr size_t kMaxFlatBlockSize = 0xFFFF;
