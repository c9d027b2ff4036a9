// Building and sending the one mail message of a destination.
#pragma once
#include <cstdint>

#include "base/result_code.h"
#include "contracts/uxd.h"

class VIMDestination;

ResultCode SendReport(VIMDestination* destination, const ExportFileList* files);
