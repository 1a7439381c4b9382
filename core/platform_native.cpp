/*
 * Provides the platform services without Windows: a beep only increments the counter, and time
 * reads CLOCK_MONOTONIC.
 */
#include <time.h>

#include "core/platform.h"

namespace {
uint32_t gBeeps = 0;
}

void PlatformBeep() { ++gBeeps; }

uint32_t PlatformBeepCount() { return gBeeps; }

uint64_t PlatformMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}
