// The few operating-system services the portable core needs.
#ifndef VV_CORE_PLATFORM_H
#define VV_CORE_PLATFORM_H

#include <cstdint>

// The system's simple beep (MessageBeep(0xFFFFFFFF) on Windows).
void PlatformBeep();
// Beeps since the process started; tests read it.
uint32_t PlatformBeepCount();

// Monotonic microsecond clock for stroke and sample times.
uint64_t PlatformMicroseconds();

#endif
