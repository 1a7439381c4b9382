/*
 * Implements the host callbacks handed to the module as plain function pointers, so all state
 * lives at file level. That state is a map from handle to block, the counters in gStats, and test
 * switches that make the k-th handle or world allocation fail or the n-th progress call cancel. A
 * handle is a malloc'd master pointer to a calloc'd block. Disposing a handle frees its block but
 * retires the master pointer. UtilCallbacks builds the callback table once, and MakeInData wires
 * it, together with progress and abort, into each fresh in-data.
 */
#include "host/host_services.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vvhost {
namespace {

// A host handle points at a master pointer that points at the block.
struct HandleBlock {
    // The calloc'd block that the master pointer points to, and the pointer that lock returns.
    void* data;
    // The size that was asked for, which may be 0 even though one byte was allocated.
    uint64_t size;
    uint64_t serial;  // 1 for the first handle the process made
};

// A function-local static, so the map exists before the first callback whatever the order in which
// statics are initialised.
std::unordered_map<PF_Handle, HandleBlock>& Handles() {
    static std::unordered_map<PF_Handle, HandleBlock> handles;
    return handles;
}
// Never destroyed, so the retired blocks stay reachable until the very end.
std::vector<PF_Handle>& RetiredMasters() {
    static auto* retired = new std::vector<PF_Handle>;
    return *retired;
}
HandleStats gStats;
// Test switches: a value of 0 for a *At switch turns it off, and each counter restarts when its
// switch is set.
uint64_t gFailHandleAt = 0, gHandleAllocs = 0;
uint64_t gFailWorldAt = 0, gWorldAllocs = 0, gLiveWorlds = 0;
uint64_t gCancelAt = 0, gProgressCalls = 0;
// Atomic because RequestCancel may run in a signal handler or on a console thread while the module
// is working.
std::atomic<bool> gCancelRequested{false};

PF_Handle HostNewHandle(uint64_t size) {
    // Counts only while armed. After FailHostHandleAt(3), the third call returns null. Later calls
    // succeed again because the counter has moved past 3.
    if (gFailHandleAt != 0 && ++gHandleAllocs == gFailHandleAt) return nullptr;
    // A zero-size request still gets one zeroed byte, so locking it returns a real pointer.
    void* data = std::calloc(1, size == 0 ? 1 : size);
    auto* master = static_cast<void**>(std::malloc(sizeof(void*)));
    if (data == nullptr || master == nullptr) {
        std::free(data);
        std::free(master);
        return nullptr;
    }
    *master = data;
    ++gStats.allocated;
    // The serial is the running total of allocations, so sorting by serial gives creation order,
    // and the first handle gets 1.
    Handles()[master] = HandleBlock{data, size, gStats.allocated};
    ++gStats.live;
    gStats.liveBytes += size;
    return master;
}

// Returns null for an unknown handle. No callback here resizes or moves a block, so the pointer
// stays valid until dispose.
void* HostLockHandle(PF_Handle h) {
    auto it = Handles().find(h);
    if (it == Handles().end()) return nullptr;
    ++gStats.locks;
    return it->second.data;
}

void HostUnlockHandle(PF_Handle h) {
    // Unlocks of unknown or disposed handles are ignored, so locks counts only live handles.
    if (Handles().count(h) != 0) --gStats.locks;
}

void HostDisposeHandle(PF_Handle h) {
    auto it = Handles().find(h);
    // Disposing a handle the map does not hold, including one already disposed, ends the process
    // at once.
    if (it == Handles().end()) {
        std::fprintf(stderr, "vvhost: the module disposed a handle it does not hold (%p)\n",
                     static_cast<void*>(h));
        std::abort();
    }
    gStats.liveBytes -= it->second.size;
    --gStats.live;
    std::free(it->second.data);
    // The master pointer is kept, never handed out again: a disposed handle
    // must not come back as a new one, or a second dispose of it, or a
    // test of whether it is still live, would hit an unrelated block.
    *h = nullptr;
    RetiredMasters().push_back(h);
    Handles().erase(it);
}

uint64_t HostGetHandleSize(PF_Handle h) {
    auto it = Handles().find(h);
    return it == Handles().end() ? 0 : it->second.size;
}

A_long HostSprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Writes at most 256 bytes including the terminator. The return value is the length vsnprintf
    // reports for the full output, which can exceed what was written.
    int n = std::vsnprintf(buffer, 256, format, args);
    va_end(args);
    return n;
}

double HostSin(double x) { return std::sin(x); }
double HostCos(double x) { return std::cos(x); }
double HostSqrt(double x) { return std::sqrt(x); }

PF_Err HostFill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
    PF_Pixel c = color != nullptr ? *color : PF_Pixel{0, 0, 0, 0};
    // A null rect means the whole world. The rect is then clipped to the world, with right and
    // bottom exclusive.
    PF_Rect r = rect != nullptr ? *rect : PF_Rect{0, 0, world->width, world->height};
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > world->width) r.right = world->width;
    if (r.bottom > world->height) r.bottom = world->height;
    // A rect empty in width after clipping writes nothing; one empty in height simply skips the
    // row loop.
    if (r.right <= r.left) return PF_Err_NONE;
    // The host's own fill is a block operation; a pixel loop here would make
    // the module's renders look slower than they are in the host.
    const size_t count = static_cast<size_t>(r.right - r.left);
    // A colour with all four channels zero is all-zero bytes, so memset can fill it.
    const bool clear = c.alpha == 0 && c.red == 0 && c.green == 0 && c.blue == 0;
    for (A_long y = r.top; y < r.bottom; ++y) {
        PF_Pixel* row = WorldRow(*world, y) + r.left;
        if (clear) std::memset(row, 0, count * sizeof(PF_Pixel));
        else std::fill_n(row, count, c);
    }
    return PF_Err_NONE;
}

PF_Err HostCopy(PF_ProgPtr, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect*, const PF_Rect*) {
    // Copies the overlapping top-left area, w × 4 bytes per row. Rows go one at a time because the
    // two worlds' rowbytes may differ.
    A_long w = src->width < dst->width ? src->width : dst->width;
    A_long h = src->height < dst->height ? src->height : dst->height;
    for (A_long y = 0; y < h; ++y)
        std::memcpy(WorldRow(*dst, y), WorldRow(*src, y), static_cast<size_t>(w) * 4);
    return PF_Err_NONE;
}

PF_Err HostPlatformData(PF_ProgPtr, A_long, void* data) {
    if (data != nullptr) *static_cast<void**>(data) = nullptr;  // no main window without a UI
    return PF_Err_NONE;
}

PF_Err HostCGrafData(PF_ContextH, A_long, void*) { return PF_Err_BAD_CALLBACK_PARAM; }

PF_Err HostProgress(PF_ProgPtr, A_long, A_long) {
    ++gProgressCalls;
    if (gCancelRequested.load()) return PF_Interrupt_CANCEL;
    // Once the call count reaches gCancelAt, that call and every later one answer cancel.
    return gCancelAt != 0 && gProgressCalls >= gCancelAt ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// Asked by the module inside long work between progress calls: only a
// cancel request (Ctrl+C) answers it.
PF_Err HostAbort(PF_ProgPtr) { return gCancelRequested.load() ? PF_Interrupt_CANCEL : PF_Err_NONE; }

}  // namespace

HandleStats GetHandleStats() { return gStats; }

// Copied and sorted by serial, so the report lists handles in creation order whatever the order of
// the hash map.
uint64_t ReportLiveHandles(std::FILE* stream) {
    std::vector<HandleBlock> live;
    for (const auto& entry : Handles()) live.push_back(entry.second);
    std::sort(live.begin(), live.end(), [](const HandleBlock& a, const HandleBlock& b) { return a.serial < b.serial; });
    for (const HandleBlock& b : live)
        std::fprintf(stream, "  host handle #%llu of %llu bytes\n", static_cast<unsigned long long>(b.serial),
                     static_cast<unsigned long long>(b.size));
    return live.size();
}

void ReclaimLiveHandles() {
    for (const auto& entry : Handles()) {
        std::free(entry.second.data);
        // Unlike dispose, this frees the master pointers too and keeps no retired record.
        // Afterwards IsLiveHostHandle is false for all of them.
        std::free(entry.first);
    }
    Handles().clear();
    gStats.live = 0;
    gStats.liveBytes = 0;
}

void FailHostHandleAt(uint64_t k) {
    gFailHandleAt = k;
    gHandleAllocs = 0;
}

uint64_t HostHandleAllocationsSinceArmed() { return gHandleAllocs; }

bool IsLiveHostHandle(PF_Handle h) { return Handles().count(h) != 0; }

PF_Err NewWorld(PF_ProgPtr, A_long width, A_long height, A_long flags, PF_EffectWorld* world) {
    std::memset(world, 0, sizeof *world);
    // The width limit keeps width * 4 + padding within INT32_MAX. For example, the largest allowed
    // width, 536870895, gives rowbytes 2147483644. The world was zeroed first, so a refused call
    // leaves null data.
    if (width < 0 || height < 0 || width > (INT32_MAX - kWorldRowPadding) / 4) return PF_Err_BAD_CALLBACK_PARAM;
    if (gFailWorldAt != 0 && ++gWorldAllocs == gFailWorldAt) return PF_Err_OUT_OF_MEMORY;
    A_long rowbytes = width * 4 + kWorldRowPadding;
    // A height of 0 still gets one row, so data is non-null and the world counts as live until it
    // is disposed.
    void* data = std::calloc(static_cast<size_t>(rowbytes) * (height > 0 ? height : 1), 1);
    if (data == nullptr) return PF_Err_OUT_OF_MEMORY;
    world->world_flags = flags;
    world->data = static_cast<PF_Pixel*>(data);
    world->rowbytes = rowbytes;
    world->width = width;
    world->height = height;
    world->extent_hint = PF_Rect{0, 0, width, height};
    ++gLiveWorlds;
    return PF_Err_NONE;
}

PF_Err DisposeWorld(PF_ProgPtr, PF_EffectWorld* world) {
    // A world with null data, never made or already disposed, leaves the count alone. Zeroing
    // makes a second dispose of the same world change nothing.
    if (world->data != nullptr) {
        std::free(world->data);
        --gLiveWorlds;
    }
    std::memset(world, 0, sizeof *world);
    return PF_Err_NONE;
}

uint64_t LiveWorldCount() { return gLiveWorlds; }

void FailNewWorldAt(uint64_t k) {
    gFailWorldAt = k;
    gWorldAllocs = 0;
}

void CancelProgressAt(uint64_t n) {
    gCancelAt = n;
    gProgressCalls = 0;
}

uint64_t ProgressCalls() { return gProgressCalls; }

void RequestCancel() { gCancelRequested.store(true); }

bool CancelRequested() { return gCancelRequested.load(); }

PF_UtilCallbacks* UtilCallbacks() {
    // Built once on the first call. The memset leaves every callback not set here null.
    static PF_UtilCallbacks utils = [] {
        PF_UtilCallbacks u;
        std::memset(&u, 0, sizeof u);
        u.host_new_handle = HostNewHandle;
        u.host_lock_handle = HostLockHandle;
        u.host_unlock_handle = HostUnlockHandle;
        u.host_dispose_handle = HostDisposeHandle;
        u.host_get_handle_size = HostGetHandleSize;
        u.copy = HostCopy;
        u.fill = HostFill;
        u.new_world = NewWorld;
        u.dispose_world = DisposeWorld;
        u.get_platform_data = HostPlatformData;
        u.get_cgraf_data = HostCGrafData;
        u.ansi.sin = HostSin;
        u.ansi.cos = HostCos;
        u.ansi.sqrt = HostSqrt;
        u.ansi.sprintf = HostSprintf;
        return u;
    }();
    return &utils;
}

PF_InData MakeInData() {
    PF_InData in;
    std::memset(&in, 0, sizeof in);
    in.utils = UtilCallbacks();
    in.inter.progress = HostProgress;
    in.inter.abort = HostAbort;
    in.version.major = 13;
    in.version.minor = 0;
    in.time_scale = 30;
    in.time_step = 1;
    in.local_time_step = 1;
    // A rational scale of 1/1 on both axes means full resolution.
    in.downsample_x = PF_RationalScale{1, 1};
    in.downsample_y = PF_RationalScale{1, 1};
    return in;
}

}  // namespace vvhost
