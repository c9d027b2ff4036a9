#!/bin/sh
# Runs one Windows program under Wine with the test prefix that ./run prepares.
# WINEPREFIX, DISPLAY and the wineserver are set up by ./run before CTest starts.
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Debian's wine64 is a fixed-address executable at 0x7d000000 without Wine's
# preloader, so the kernel puts its heap (brk) at a random place above it:
# within 32 MiB on older kernels, within 1 GiB on newer ones, which can reach
# 0x7ffe0000, the page every Windows process has its shared user data at.
# Wine then ends at start-up ("failed to map the shared user data: c0000018",
# an err of the "virtual" channel that the default WINEDEBUG hides), before
# the program has written anything. Without address randomization the heap
# starts right after the executable. Where the personality cannot be set (a
# container that forbids it) Wine runs as before.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R wine "$@"
fi
exec wine "$@"
