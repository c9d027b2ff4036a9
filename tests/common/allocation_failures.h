// Runs an operation once for every allocation it makes, with that allocation
// failing, and once more with none failing.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/memory.h"

// Runs `operation` with allocation `failAt` failing (0: none); returns how many
// allocations it made.
template <typename Operation>
long WithFailingAllocation(long failAt, Operation operation) {
    FailAllocationAt(failAt);
    operation();
    const long made = AllocationsCounted();
    FailAllocationAt(0);
    return made;
}

// `attempt(k)` builds its fixture, performs the operation through
// WithFailingAllocation(k, ...) and checks what must be left behind; it
// returns what WithFailingAllocation returned. k is 0 first, then every
// allocation that the run without failures made.
template <typename Attempt>
void ForEachFailingAllocation(Attempt attempt) {
    const long needed = attempt(0L);
    ASSERT_GT(needed, 0) << "the operation allocates nothing";
    for (long k = 1; k <= needed; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(needed) + " fails");
        attempt(k);
    }
}
