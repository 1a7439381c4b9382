#include "model/draw_order.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/platform.h"
#include "model/drawing.h"
#include "model/mem_handle.h"

namespace {

constexpr int32_t kProgressEvery = 256;

// 2n - n²/16384 computed in 64 bits (n² overflows 32 bits above 46,340
// strokes) and kept within what the host's progress call can show.
A_long ProgressTotal(int32_t n) {
    int64_t total = 2 * static_cast<int64_t>(n) - static_cast<int64_t>(n) * n / 16384;
    // Above 16,384 strokes the formula falls below the count reported (above
    // 32,768 below zero); a host's progress bar needs total >= current.
    return static_cast<A_long>(std::clamp<int64_t>(total, n, INT32_MAX));
}

// Ascending start time, then ascending id; NaN start times (damaged data)
// go last, by id, so the comparison stays a strict weak order. A sort, not
// a selection that starts from time 0: strokes painted at negative layer
// times are drawn too, and none twice.
struct DrawOrderLess {
    const Stroke* strokes;
    bool operator()(int32_t a, int32_t b) const {
        const Stroke& sa = strokes[a];
        const Stroke& sb = strokes[b];
        bool nan_a = std::isnan(sa.startTime);
        bool nan_b = std::isnan(sb.startTime);
        if (nan_a != nan_b) return nan_b;
        if (!nan_a && sa.startTime != sb.startTime) return sa.startTime < sb.startTime;
        return sa.id < sb.id;
    }
};

}  // namespace

void InvalidateOrder(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr) return;
    d->orderValid = 0;
    d->orderCount = d->strokeCount;
}

bool OrderNeedsRebuild(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    return d != nullptr && (d->orderValid == 0 || d->orderCount != d->strokeCount || d->order == 0);
}

PF_Err BuildOrder(PF_InData* in_data, MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr) return PF_Err_OUT_OF_MEMORY;
    if (d->orderCount != d->strokeCount) {
        d->orderValid = 0;
        d->orderCount = d->strokeCount;
        PlatformBeep();
    }
    if (d->orderCount < 1) return PF_Err_OUT_OF_MEMORY;
    const int32_t n = d->orderCount;
    // Every index the order hands out must name a record of the array.
    if (MemHandleData(d->strokes) == nullptr ||
        GetMemHandleSize(d->strokes) / kStrokeBytes < static_cast<uint32_t>(n))
        return PF_Err_OUT_OF_MEMORY;
    const uint32_t bytes = static_cast<uint32_t>(n) * 4u;
    if (d->order == 0) {
        d->order = NewMemHandle(bytes);
    } else if (!SetMemHandleSize(d->order, bytes)) {
        DisposeMemHandle(d->order);
        d->order = 0;
    }
    if (d->order == 0) return PF_Err_OUT_OF_MEMORY;

    int32_t* order = MemPtr<int32_t>(d->order);
    const Stroke* strokes = MemPtr<Stroke>(d->strokes);
    // Progress is reported while the slots are laid out, every 256 strokes;
    // the sort that follows is O(n log n) and short beside a render.
    const bool reports = in_data != nullptr && in_data->inter.progress != nullptr;
    const A_long total = ProgressTotal(n);
    for (int32_t i = 0; i < n; ++i) {
        order[i] = i;
        int32_t filled = i + 1;
        if (reports && filled % kProgressEvery == 0) {
            PF_Err err = in_data->inter.progress(in_data->effect_ref, filled, total);
            if (err != PF_Err_NONE) return err;  // the cache stays invalid
        }
    }
    std::sort(order, order + n, DrawOrderLess{strokes});
    d->orderValid = 1;
    return PF_Err_NONE;
}

int32_t StrokeAtOrder(MemHandle drawing, int32_t i) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr || i < 0 || i > d->orderCount - 1) return 0;
    if (d->orderValid == 0 || d->order == 0) return i;
    uint32_t entries = GetMemHandleSize(d->order) / 4u;
    if (static_cast<uint32_t>(i) >= entries) return i;
    return MemPtr<int32_t>(d->order)[i];
}

void ClearOrder(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr) return;
    DisposeMemHandle(d->order);
    d->order = 0;
    d->orderValid = 0;
    d->orderCount = 0;
}
