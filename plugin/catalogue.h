// The catalogue of destinations that the plug-in offers, per locale.
#pragma once
#include <cstdint>

#include "base/result_code.h"

// Loads the destination's default name and description (locale 1024) into the
// catalogue template: 0, 7 when a string does not load, 2 when a copy cannot be
// allocated. Called by the first UXDInitialize while the resource session is open.
ResultCode LoadDefaultDestinationTexts();
// Frees the default texts again; the template's name and description are null.
void FreeDefaultDestinationTexts();
const char* DefaultDestinationName();
const char* DefaultDestinationDescription();

// Frees every catalogue handed out, cached or not. Called when the library is
// unloaded: no catalogue pointer may be used after that.
void FreeCatalogueCache();
