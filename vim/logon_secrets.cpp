#include "vim/logon_secrets.h"

#include "platform/win32/wipe.h"

void LogonSecrets::TakeTypedPassword() {
    lstrcpynA(password, typedPassword, kCredentialBufferSize);
    WipeTypedPassword();
}

void LogonSecrets::WipePassword() {
    if (password) SecureZeroMemory(password, kCredentialBufferSize);
}

void LogonSecrets::WipeTypedPassword() { SecureZeroMemory(typedPassword, sizeof typedPassword); }
