// The ANSI code page of a test case, on both targets.
#pragma once
#include "platform/win32/win32.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

// Makes `codePage` the ANSI code page for one case where the target allows it:
// natively always, under Wine only when it already is (it cannot change in a
// running process). The code page before is restored afterwards.
class AnsiCodePage {
public:
    explicit AnsiCodePage(UINT codePage) : previous_(GetACP()) {
#ifdef _WIN32
        active_ = previous_ == codePage;
#else
        active_ = Win32SetAnsiCodePage(codePage);
#endif
    }
    ~AnsiCodePage() {
#ifndef _WIN32
        Win32SetAnsiCodePage(previous_);
#endif
    }
    bool active() const { return active_; }

private:
    UINT previous_;
    bool active_;
};
