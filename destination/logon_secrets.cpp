#include "destination/logon_secrets.h"

#include "platform/win32/wipe.h"

void LogonSecrets::TakeTypedPassword() {
    password.Set(typedPassword);
    WipeTypedPassword();
}

void LogonSecrets::WipeTypedPassword() { SecureZeroMemory(typedPassword, sizeof typedPassword); }
