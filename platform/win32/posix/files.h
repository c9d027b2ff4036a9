// Placeholder: filled in with the code-page/registry/file functions as the code needs them.
#pragma once
#include "types.h"
