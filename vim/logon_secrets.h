// The logon's credentials and what the mail system proposes for them: the
// login name and password tried (from the options, or typed), the password as
// typed into a logon dialog, and the post-office path and login name from
// VIMGetDefaultSessionInfo. Written by the logon (logon.cpp, logon_dialogs.cpp)
// and by the copy of an options record. The login name and password buffers
// are two of the destination's text buffers, allocated and freed with the
// others; the destination wipes both passwords before it frees them.
#pragma once
#include <cstddef>

// The login name and the password tried: 257 bytes each, NUL included.
constexpr int kCredentialBufferSize = 257;
// The typed password, the post-office path and the proposed login name.
constexpr int kLogonFieldSize = 256;

struct LogonSecrets {
    LogonSecrets() = default;
    LogonSecrets(const LogonSecrets&) = delete;
    LogonSecrets& operator=(const LogonSecrets&) = delete;

    // The password typed into a logon dialog becomes the one tried, and the
    // dialog's copy is wiped, so that the secret is held in one buffer only.
    void TakeTypedPassword();
    // Wipes the password tried (one the mail system refused, or at the end),
    // and the dialog's copy (before a dialog, and at the end).
    void WipePassword();
    void WipeTypedPassword();

    char* loginName = nullptr;  // kCredentialBufferSize bytes, or null before they are allocated
    char* password = nullptr;   // kCredentialBufferSize bytes, or null before they are allocated
    char typedPassword[kLogonFieldSize] = {};
    char postOfficePath[kLogonFieldSize] = {};
    char defaultLoginName[kLogonFieldSize] = {};
};
