#include "core/sequence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/globals.h"
#include "core/report.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/mem_handle.h"
#include "model/undo.h"

namespace {

// The bytes of flat drawings the reader refused, by the empty live drawing
// that stands in for each; and the host blocks handed back with such bytes
// on saving, which the host gives back to the next render unchanged.
// Module-wide, and rarely more than empty.
struct UnreadBytes {
    MemHandle drawing;
    MemHandle bytes;
};
struct HandedBack {
    PF_Handle block;
    MemHandle bytes;
};
std::vector<UnreadBytes> gUnread;
std::vector<HandedBack> gHandedBack;
// A block forgotten is only read and refused again, with its message.
constexpr size_t kMaxHandedBack = 64;

std::vector<UnreadBytes>::iterator FindUnread(MemHandle drawing) {
    return std::find_if(gUnread.begin(), gUnread.end(), [drawing](const UnreadBytes& u) { return u.drawing == drawing; });
}

std::vector<HandedBack>::iterator FindHandedBack(PF_Handle block) {
    return std::find_if(gHandedBack.begin(), gHandedBack.end(), [block](const HandedBack& h) { return h.block == block; });
}

// An empty live drawing that keeps `bytes` (taking them over), or 0 when
// memory is short (the bytes are then still the caller's).
MemHandle KeepUnread(MemHandle bytes) {
    const MemHandle empty = NewDrawing();
    if (empty == 0) return 0;
    try {
        gUnread.push_back(UnreadBytes{empty, bytes});
    } catch (const std::bad_alloc&) {
        DisposeMemHandle(empty);
        return 0;
    }
    return empty;
}

bool SameBytes(PF_InData* in_data, PF_Handle block, MemHandle bytes) {
    const uint32_t size = GetMemHandleSize(bytes);
    if (in_data->utils->host_get_handle_size(block) != size) return false;
    const void* p = in_data->utils->host_lock_handle(block);
    const bool same = p != nullptr && (size == 0 || std::memcmp(p, MemHandleData(bytes), size) == 0);
    in_data->utils->host_unlock_handle(block);
    return same;
}

}  // namespace

MemHandle NewDrawing() {
    MemHandle h = NewMemHandle(kDrawingBytes);
    if (h == 0) return 0;
    InitDrawingHeader(MemPtr<Drawing>(h));
    return h;
}

DrawingRef FreeDrawing(PF_InData* in_data, DrawingRef drawing) {
    if (drawing.IsFlat()) {
        auto handed = FindHandedBack(drawing.flat);
        if (handed != gHandedBack.end()) {
            DisposeMemHandle(handed->bytes);
            gHandedBack.erase(handed);
        }
        if (in_data == nullptr) in_data = CurrentInData;
        if (in_data != nullptr) in_data->utils->host_dispose_handle(drawing.flat);
        return DrawingRef{};
    }
    MemHandle h = drawing.live;
    if (!IsDrawing(h)) return DrawingRef{};
    auto unread = FindUnread(h);
    if (unread != gUnread.end()) {
        if (unread->bytes != 0) DisposeMemHandle(unread->bytes);
        gUnread.erase(unread);
    }
    LockMemHandle(h);
    ClearOrder(h);
    BeginUndoStep(h);  // frees everything the undo state owns
    Drawing* d = MemPtr<Drawing>(h);
    if (auto* strokes = MemPtr<Stroke>(d->strokes)) {
        // Only the counted records own samples; a spare one past them is zero.
        uint32_t records = GetMemHandleSize(d->strokes) / kStrokeBytes;
        uint32_t owned = d->strokeCount < 0 ? 0u : static_cast<uint32_t>(d->strokeCount);
        for (uint32_t i = 0; i < records && i < owned; ++i) DisposeMemHandle(strokes[i].samples);
    }
    DisposeMemHandle(d->strokes);
    DisposeMemHandle(h);
    return DrawingRef{};
}

PF_Err EnsureDrawing(PF_InData* in_data, PF_OutData* out_data) {
    CurrentDrawing = DrawingRef::Live(NewDrawing());
    if (CurrentDrawing.IsLive()) {
        out_data->flat_sdata_size = kDrawingBytes;
        return PF_Err_NONE;
    }
    ReportError(in_data, out_data, "Not enough memory. VA Voriv");
    return PF_Err_OUT_OF_MEMORY;
}

DrawingRef ReadDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef flat, bool* refused) {
    *refused = false;
    if (!flat.IsFlat()) {
        const DrawingRef live = UnflattenDrawing(in_data, out_data, flat);
        *refused = !live.IsLive();
        return live;
    }
    // A block this module handed back on saving, unchanged: the reader
    // refused it before and said so.
    auto handed = FindHandedBack(flat.flat);
    if (handed != gHandedBack.end()) {
        const MemHandle bytes = handed->bytes;
        gHandedBack.erase(handed);
        if (SameBytes(in_data, flat.flat, bytes)) {
            if (const MemHandle kept = KeepUnread(bytes)) {
                in_data->utils->host_dispose_handle(flat.flat);
                return DrawingRef::Live(kept);
            }
        }
        DisposeMemHandle(bytes);  // read it afresh
    }
    // The copy comes first: the reader consumes the host's block, and may
    // have byte-swapped it before refusing it.
    MemHandle bytes = 0;
    const uint64_t size = in_data->utils->host_get_handle_size(flat.flat);
    if (size > 0 && size <= UINT32_MAX) {
        if (const void* p = in_data->utils->host_lock_handle(flat.flat)) {
            PtrToMemHandle(p, &bytes, static_cast<uint32_t>(size));  // none: nothing is kept
            in_data->utils->host_unlock_handle(flat.flat);
        }
    }
    LastMemError = kMemNoError;  // the copy is not the reader's
    const DrawingRef live = UnflattenDrawing(in_data, out_data, flat);
    const int16_t reader_error = LastMemError;
    *refused = !live.IsLive();
    DrawingRef kept;
    if (*refused && bytes != 0) {
        const MemHandle empty = KeepUnread(bytes);
        if (empty != 0) kept = DrawingRef::Live(empty);
    }
    if (bytes != 0 && kept.IsNull()) DisposeMemHandle(bytes);
    LastMemError = reader_error;
    return *refused ? kept : live;
}

bool KeepsUnreadBytes(DrawingRef drawing) {
    return drawing.IsLive() && GetStrokeCount(drawing.live) == 0 && FindUnread(drawing.live) != gUnread.end();
}

DrawingRef UnreadBytesAsFlat(PF_InData* in_data, DrawingRef drawing) {
    if (!KeepsUnreadBytes(drawing)) return DrawingRef{};
    auto unread = FindUnread(drawing.live);
    const MemHandle bytes = unread->bytes;
    const uint32_t size = GetMemHandleSize(bytes);
    PF_Handle block = in_data->utils->host_new_handle(size);
    if (block == nullptr) return DrawingRef{};
    void* p = in_data->utils->host_lock_handle(block);
    if (p == nullptr) {
        in_data->utils->host_dispose_handle(block);
        return DrawingRef{};
    }
    if (size > 0) std::memcpy(p, MemHandleData(bytes), size);
    in_data->utils->host_unlock_handle(block);
    // The bytes go with the block, so that it is known when it comes back;
    // without room for that, it will be read (and refused) again.
    try {
        if (gHandedBack.size() == kMaxHandedBack) {
            DisposeMemHandle(gHandedBack.front().bytes);
            gHandedBack.erase(gHandedBack.begin());
        }
        gHandedBack.push_back(HandedBack{block, bytes});
        unread->bytes = 0;
    } catch (const std::bad_alloc&) {
    }
    FreeDrawing(in_data, drawing);
    return DrawingRef::Flat(block);
}

void ForgetHandedBackBlocks() {
    for (const HandedBack& h : gHandedBack) DisposeMemHandle(h.bytes);
    gHandedBack.clear();
}
