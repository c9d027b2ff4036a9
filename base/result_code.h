// What the plug-in's own functions answer: a code of the UXD table (contracts/uxd.h).
// It is [[nodiscard]]: a code nobody looks at is a failure that goes unnoticed,
// so a caller that means to drop one says so with a cast to void. It converts
// to and from int32_t, the type the exports hand the host.
#pragma once
#include <cstdint>

class [[nodiscard]] ResultCode {
public:
    constexpr ResultCode(int32_t code) : code_(code) {}
    constexpr operator int32_t() const { return code_; }

private:
    int32_t code_;
};
