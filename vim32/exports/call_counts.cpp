/*
 * Restores per-function call counters from a process environment variable on construction and
 * writes them back on destruction, so counting continues across instances.
 */
#include "exports/call_counts.h"

#include <cstdlib>
#include <string>

#include "system/system.h"

namespace vim32 {

namespace {
std::string VariableName() { return "VIM32_CALLS_" + std::to_string(ProcessId()); }
}  // namespace

CallCounts::CallCounts() {
    std::string saved;
    if (!GetEnvironment(VariableName().c_str(), saved)) return;
    // "n0,n1,...,n16" in the order of VIM_FUNCTIONS.
    const char* p = saved.c_str();
    for (int i = 0; i < VIM_FUNCTION_COUNT && *p; ++i) {
        char* end = nullptr;
        counts_[i] = std::strtoull(p, &end, 10);
        // No digits here ends the restore: "3,,5" gives the first counter 3 and leaves the later
        // ones at zero, rather than shifting 5 into a wrong slot.
        if (end == p) break;
        p = *end == ',' ? end + 1 : end;
    }
}

CallCounts::~CallCounts() { Save(); }

uint64_t CallCounts::Next(Fn function) { return ++counts_[static_cast<int>(function)]; }

void CallCounts::Save() const {
    std::string text;
    for (int i = 0; i < VIM_FUNCTION_COUNT; ++i) {
        if (i) text += ',';
        text += std::to_string(counts_[i]);
    }
    SetEnvironment(VariableName().c_str(), text);
}

}  // namespace vim32
