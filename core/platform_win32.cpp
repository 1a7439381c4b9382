#include <windows.h>

#include "core/platform.h"

namespace {
uint32_t gBeeps = 0;
}

void PlatformBeep() {
    ++gBeeps;
    MessageBeep(0xFFFFFFFF);
}

uint32_t PlatformBeepCount() { return gBeeps; }

uint64_t PlatformMicroseconds() {
    // Computed once, on the first call; 0.0 marks a counter that cannot be used. A 10 MHz
    // frequency gives 0.1 microseconds per count.
    static const double micros_per_count = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? 1e6 / static_cast<double>(f.QuadPart)
                                                               : 0.0;
    }();
    LARGE_INTEGER now;
    // The fallback counts whole milliseconds, so its results advance in steps of 1000.
    if (micros_per_count == 0.0 || !QueryPerformanceCounter(&now))
        return static_cast<uint64_t>(GetTickCount64()) * 1000u;  // no high-resolution counter
    return static_cast<uint64_t>(static_cast<double>(now.QuadPart) * micros_per_count);
}
