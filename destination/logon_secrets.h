// The logon's credentials and what the mail system proposes for them: the
// login name and password tried (from the options, or typed), the password as
// typed into a logon dialog, and the post-office path and login name from
// VIMGetDefaultSessionInfo. Written only through the functions here and those
// of the two text buffers: by the logon (logon.cpp), its dialogs
// (logon_dialogs.cpp) and the copy of an options record. Every copy of a
// password is wiped when it goes.
#pragma once
#include <cstddef>

#include "contracts/vim_api.h"
#include "destination/text_buffer.h"

// The login name and the password tried: 257 bytes each, NUL included.
constexpr int kCredentialBufferSize = 257;
// The typed password, the post-office path and the proposed login name.
constexpr int kLogonFieldSize = 256;

// The three texts of the logon dialogs, kLogonFieldSize bytes each.
enum class LogonField { typedPassword, postOfficePath, defaultLoginName };
constexpr int kLogonFieldCount = 3;

class LogonSecrets {
public:
    LogonSecrets() = default;
    LogonSecrets(const LogonSecrets&) = delete;
    LogonSecrets& operator=(const LogonSecrets&) = delete;
    ~LogonSecrets() { WipeTypedPassword(); }

    // The password typed into a logon dialog becomes the one tried, and the
    // dialog's copy is wiped, so that the secret is held in one buffer only.
    void TakeTypedPassword();
    // The proposed login name becomes the one tried.
    void TakeDefaultLoginName() { loginName.Set(Text(LogonField::defaultLoginName)); }
    // Wipes the dialog's copy of the password (before a dialog, and at the end).
    void WipeTypedPassword();
    // Wipes the password tried, once the mail system refused it: the next try
    // asks for another.
    void WipePassword() { password.Wipe(); }

    // The mail system's proposal (VIMGetDefaultSessionInfo) becomes the
    // post-office path and the proposed login name, each ended within its
    // buffer, as the mail system is trusted with the sizes only; its status.
    VIMSTATUS ReadDefaultSessionInfo();

    const char* Text(LogonField field) const { return fields_[static_cast<int>(field)]; }
    // The field becomes what `write(buffer, kLogonFieldSize)` writes into it
    // (a dialog's control, read whole, or left as it was when it does not
    // fit); the writer's result is returned.
    template <typename Writer>
    auto Write(LogonField field, Writer&& write) {
        return write(fields_[static_cast<int>(field)], static_cast<size_t>(kLogonFieldSize));
    }

    // Allocated with the destination's other texts.
    TextBuffer loginName{kCredentialBufferSize, false};
    TextBuffer password{kCredentialBufferSize, true};

private:
    char* Field(LogonField field) { return fields_[static_cast<int>(field)]; }

    char fields_[kLogonFieldCount][kLogonFieldSize] = {};
};
