// How often each VIM function was called in this process, counted from 1 for
// failure injection. The counts live in the process environment
// (VIM32_CALLS_<process id>) while the library is not loaded, so that they go on
// over the process when the plug-in unloads vim32 and loads it again; the
// process id keeps a child process, which inherits the environment, from
// taking its parent's counts.
#pragma once
#include <cstdint>

#include "config/vim32_functions.h"

namespace vim32 {

class CallCounts {
public:
    CallCounts();
    ~CallCounts();
    CallCounts(const CallCounts&) = delete;
    CallCounts& operator=(const CallCounts&) = delete;

    // Counts one more call of the function and returns its number.
    uint64_t Next(Fn function);
    void Save() const;

private:
    uint64_t counts_[VIM_FUNCTION_COUNT] = {};
};

}  // namespace vim32
