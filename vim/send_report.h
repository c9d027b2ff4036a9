// Building and sending the one mail message of a destination.
#pragma once
#include <cstdint>

#include "plugin/uxd.h"

class VIMDestination;

int32_t SendReport(VIMDestination* destination, const ExportFileList* files);
