#include "base/module_state.h"

namespace {
HINSTANCE moduleInstance = nullptr;
RMSession resourceSession = nullptr;
char moduleErrorText[kErrorTextSize] = "";
}  // namespace

void AttachModuleState(HINSTANCE instance) {
    moduleErrorText[0] = '\0';
    moduleInstance = instance;
}

HINSTANCE ModuleInstance() { return moduleInstance; }

void OpenResourceSession() { resourceSession = RMInitResMgrSession(moduleInstance, 0, WSTR("qolra%L.%X"), 1); }

void CloseResourceSession() {
    if (resourceSession) RMTermResMgrSession(resourceSession);
    resourceSession = nullptr;
}

RMSession ResourceSession() { return resourceSession; }

int LoadLocalizedString(uint32_t localeId, UINT id, char* buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = '\0';
    int loaded = 0;
    if (resourceSession) loaded = RMLoadStringA(resourceSession, static_cast<WORD>(localeId), id, buffer, maxCount);
    // The library does not settle the buffer when a load fails.
    if (!loaded) buffer[0] = '\0';
    buffer[maxCount] = '\0';
    return loaded;
}

const char* ModuleErrorText() { return moduleErrorText; }

void KeepModuleErrorText(const char* text) { lstrcpynA(moduleErrorText, text ? text : "", kErrorTextSize); }
