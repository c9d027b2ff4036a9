// The logon's credentials and what the mail system proposes for them: the
// login name and password tried (from the options, or typed), the password as
// typed into a logon dialog, and the post-office path and login name from
// VIMGetDefaultSessionInfo. Written by the logon (logon.cpp, logon_dialogs.cpp)
// and by the copy of an options record, through the functions here and those
// of the two text buffers. Every copy of a password is wiped when it goes.
#pragma once
#include <cstddef>

#include "destination/text_buffer.h"

// The login name and the password tried: 257 bytes each, NUL included.
constexpr int kCredentialBufferSize = 257;
// The typed password, the post-office path and the proposed login name.
constexpr int kLogonFieldSize = 256;

struct LogonSecrets {
    LogonSecrets() = default;
    LogonSecrets(const LogonSecrets&) = delete;
    LogonSecrets& operator=(const LogonSecrets&) = delete;
    ~LogonSecrets() { WipeTypedPassword(); }

    // The password typed into a logon dialog becomes the one tried, and the
    // dialog's copy is wiped, so that the secret is held in one buffer only.
    void TakeTypedPassword();
    // The proposed login name becomes the one tried.
    void TakeDefaultLoginName() { loginName.Set(defaultLoginName); }
    // Wipes the dialog's copy of the password (before a dialog, and at the end).
    void WipeTypedPassword();

    // Allocated with the destination's other texts.
    TextBuffer loginName{kCredentialBufferSize, false};
    TextBuffer password{kCredentialBufferSize, true};
    char typedPassword[kLogonFieldSize] = {};
    char postOfficePath[kLogonFieldSize] = {};
    char defaultLoginName[kLogonFieldSize] = {};
};
