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
    bool refusedForMemory;  // worth reading again, even unchanged
};
struct HandedBack {
    PF_Handle block;
    MemHandle bytes;
};
std::vector<UnreadBytes> gUnread;
std::vector<HandedBack> gHandedBack;
// A block forgotten is only read and refused again, with its message.
constexpr size_t kMaxHandedBack = 16;

std::vector<UnreadBytes>::iterator FindUnread(MemHandle drawing) {
    return std::find_if(gUnread.begin(), gUnread.end(), [drawing](const UnreadBytes& u) { return u.drawing == drawing; });
}

std::vector<HandedBack>::iterator FindHandedBack(PF_Handle block) {
    return std::find_if(gHandedBack.begin(), gHandedBack.end(), [block](const HandedBack& h) { return h.block == block; });
}

void ForgetHandedBack(PF_Handle block) {
    auto handed = FindHandedBack(block);
    if (handed == gHandedBack.end()) return;
    DisposeMemHandle(handed->bytes);
    gHandedBack.erase(handed);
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
        ForgetHandedBack(drawing.flat);
        if (in_data == nullptr) in_data = CurrentInData;
        if (in_data != nullptr) in_data->utils->host_dispose_handle(drawing.flat);
        return DrawingRef{};
    }
    MemHandle h = drawing.live;
    auto unread = FindUnread(h);
    if (unread != gUnread.end()) {
        if (unread->bytes != 0) DisposeMemHandle(unread->bytes);
        gUnread.erase(unread);
    }
    if (!IsDrawing(h)) return DrawingRef{};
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
    const uint64_t size = in_data->utils->host_get_handle_size(flat.flat);
    const bool keepable = size > 0 && size <= UINT32_MAX;
    // Room first: a copy of the bytes (the reader consumes the host's
    // block, and may byte-swap it before refusing it), the empty drawing
    // that would keep them, and its entry.
    MemHandle bytes = 0;
    MemHandle stand_in = 0;
    bool room = false;
    if (keepable) {
        if (const void* p = in_data->utils->host_lock_handle(flat.flat)) {
            PtrToMemHandle(p, &bytes, static_cast<uint32_t>(size));
            in_data->utils->host_unlock_handle(flat.flat);
        }
        if (bytes != 0) stand_in = NewDrawing();
        try {
            if (stand_in != 0) gUnread.reserve(gUnread.size() + 1);
            room = stand_in != 0;
        } catch (const std::bad_alloc&) {
        }
    }
    auto release = [&] {
        if (stand_in != 0) DisposeMemHandle(stand_in);
        if (bytes != 0) DisposeMemHandle(bytes);
    };

    // A block this module handed back on saving, unchanged: the reader
    // refused it before and said so.
    auto handed = FindHandedBack(flat.flat);
    if (handed != gHandedBack.end()) {
        const bool same = SameBytes(in_data, flat.flat, handed->bytes);
        // Kept while the block stays with the host (no room now), so that it
        // is still known next time.
        if (!same || room) ForgetHandedBack(flat.flat);
        if (same && room) {
            gUnread.push_back(UnreadBytes{stand_in, bytes, false});
            in_data->utils->host_dispose_handle(flat.flat);
            return DrawingRef::Live(stand_in);
        }
    }
    if (keepable && !room) {
        // Without room to keep it, the block is not read at all: the host
        // keeps it, and a later render tries again.
        release();
        ReportError(in_data, out_data, "Not enough memory to open drawing. : (VA Voriv)");
        LastMemError = kMemFullErr;
        *refused = true;
        return flat;
    }

    LastMemError = kMemNoError;  // the copy is not the reader's
    const DrawingRef live = UnflattenDrawing(in_data, out_data, flat);
    const int16_t reader_error = LastMemError;
    *refused = !live.IsLive();
    if (*refused && room) {
        gUnread.push_back(UnreadBytes{stand_in, bytes, reader_error == kMemFullErr});
        LastMemError = reader_error;
        return DrawingRef::Live(stand_in);
    }
    release();
    LastMemError = reader_error;
    return live;
}

bool KeepsUnreadBytes(DrawingRef drawing) {
    return drawing.IsLive() && GetStrokeCount(drawing.live) == 0 && FindUnread(drawing.live) != gUnread.end();
}

DrawingRef UnreadBytesAsFlat(PF_InData* in_data, DrawingRef drawing) {
    if (!KeepsUnreadBytes(drawing)) return DrawingRef{};
    auto unread = FindUnread(drawing.live);
    const MemHandle bytes = unread->bytes;
    const PF_Handle block = CopyToHostHandle(in_data, bytes);
    if (block == nullptr) return DrawingRef{};
    // The bytes go with the block, so that it is known when it comes back;
    // without room for that, it will be read (and refused) again. Bytes
    // refused for lack of memory are always read again.
    ForgetHandedBack(block);  // a block the host disposed of, now reused
    if (!unread->refusedForMemory) {
        try {
            if (gHandedBack.size() == kMaxHandedBack) ForgetHandedBack(gHandedBack.front().block);
            gHandedBack.push_back(HandedBack{block, bytes});
            unread->bytes = 0;
        } catch (const std::bad_alloc&) {
        }
    }
    FreeDrawing(in_data, drawing);
    return DrawingRef::Flat(block);
}

void ForgetHandedBackBlocks() {
    for (const HandedBack& h : gHandedBack) DisposeMemHandle(h.bytes);
    gHandedBack.clear();
}
