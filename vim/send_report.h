// Building and sending the one mail message of a destination.
#pragma once
#include <cstdint>

#include "plugin/result_code.h"
#include "plugin/uxd.h"

class VIMDestination;

ResultCode SendReport(VIMDestination* destination, const ExportFileList* files);
