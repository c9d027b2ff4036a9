// The peak resident memory of a benchmark's or a test program's process. Linux can reset it
// (through /proc/self/clear_refs) and read it (VmHWM); Windows can only read
// the peak of the whole process.
#pragma once
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

// Starts a new peak (Linux; nothing on Windows).
inline void ResetPeak() {
#ifndef _WIN32
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

// The peak in KiB since the last ResetPeak (Linux); -1 where it cannot be
// reset (Windows) or read.
inline long PeakKiBSinceReset() {
#ifdef _WIN32
    return -1;
#else
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
    return -1;
#endif
}

// The peak in KiB since the last ResetPeak (Linux) or of the whole process
// (Windows: link psapi); -1 where it cannot be read.
inline long PeakKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    return PeakKiBSinceReset();
#endif
}
