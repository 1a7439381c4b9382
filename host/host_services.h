// The host side of the plug-in interface: host handles with accounting,
// worlds with padded rows, sprintf and math, progress with cancel.
//
// One HostServices per process (the callbacks are plain C function
// pointers without a context). Used by vvhost and by the tests.
#ifndef VV_HOST_HOST_SERVICES_H
#define VV_HOST_HOST_SERVICES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host_api.h"

namespace vvhost {

struct HandleStats {
    uint64_t live = 0;        // handles not yet disposed
    uint64_t allocated = 0;   // ever handed out
    uint64_t liveBytes = 0;
    int64_t locks = 0;        // locks minus unlocks of live handles
};

// Host handles: every handle is tracked until disposed.
HandleStats GetHandleStats();
// Writes one line per handle not yet disposed (its size and the order in
// which it was made) to `stream`; returns how many there are.
uint64_t ReportLiveHandles(std::FILE* stream);
// Frees every handle still live: the host taking its memory back once the
// module is done (after the report).
void ReclaimLiveHandles();
// Makes the k-th host_new_handle from now fail (1 = the next); 0 = off.
void FailHostHandleAt(uint64_t k);
uint64_t HostHandleAllocationsSinceArmed();
bool IsLiveHostHandle(PF_Handle h);

// Worlds: rows padded beyond width * 4 so nothing may assume tight rows.
constexpr int kWorldRowPadding = 64;
PF_Err NewWorld(PF_ProgPtr, A_long width, A_long height, A_long flags, PF_EffectWorld* world);
PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld* world);
uint64_t LiveWorldCount();
// Row y of a world (rows are rowbytes apart, not width * 4).
inline PF_Pixel* WorldRow(const PF_EffectWorld& world, A_long y) {
    return reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes);
}
// Makes the k-th new_world from now fail; 0 = off.
void FailNewWorldAt(uint64_t k);

// Progress: counts calls; answers cancel from the n-th call on (0 = never).
void CancelProgressAt(uint64_t n);
uint64_t ProgressCalls();
// From now on progress answers cancel (the user pressed Ctrl+C). Safe to
// call from a signal handler or another thread.
void RequestCancel();
bool CancelRequested();

// The utility callbacks (handles, worlds, sprintf, math).
PF_UtilCallbacks* UtilCallbacks();

// A fresh in-data wired to the host's callbacks (no suites, no params).
PF_InData MakeInData();

}  // namespace vvhost

#endif
