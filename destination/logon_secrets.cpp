/*
 * Moves a typed password into the buffer to be tried, and fetches the mail system's proposed path
 * and login name into fixed-size fields.
 */
#include "destination/logon_secrets.h"

#include "base/vim_entry_points.h"
#include "platform/win32/wipe.h"

void LogonSecrets::TakeTypedPassword() {
    // Copy first: the wipe clears the very field this reads.
    password.Set(Text(LogonField::typedPassword));
    WipeTypedPassword();
}

void LogonSecrets::WipeTypedPassword() {
    SecureZeroMemory(Field(LogonField::typedPassword), kLogonFieldSize);
}

VIMSTATUS LogonSecrets::ReadDefaultSessionInfo() {
    char* path = Field(LogonField::postOfficePath);
    char* name = Field(LogonField::defaultLoginName);
    const VIMSTATUS status = Vim.VIMGetDefaultSessionInfo(kLogonFieldSize, path, kLogonFieldSize, name);
    path[kLogonFieldSize - 1] = '\0';
    name[kLogonFieldSize - 1] = '\0';
    return status;
}
