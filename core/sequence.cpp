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
// that stands in for each. Module-wide and rarely more than empty.
struct UnreadBytes {
    MemHandle drawing;
    MemHandle bytes;
};
std::vector<UnreadBytes> gUnread;

std::vector<UnreadBytes>::iterator FindUnread(MemHandle drawing) {
    return std::find_if(gUnread.begin(), gUnread.end(), [drawing](const UnreadBytes& u) { return u.drawing == drawing; });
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
        if (in_data == nullptr) in_data = CurrentInData;
        if (in_data != nullptr) in_data->utils->host_dispose_handle(drawing.flat);
        return DrawingRef{};
    }
    MemHandle h = drawing.live;
    if (!IsDrawing(h)) return DrawingRef{};
    auto unread = FindUnread(h);
    if (unread != gUnread.end()) {
        DisposeMemHandle(unread->bytes);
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

DrawingRef ReadDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef flat, bool* read) {
    if (!flat.IsFlat()) {
        const DrawingRef live = UnflattenDrawing(in_data, out_data, flat);
        *read = live.IsLive();
        return live;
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
    *read = live.IsLive();
    DrawingRef kept;
    if (!*read && bytes != 0) {
        const MemHandle empty = NewDrawing();
        if (empty != 0) {
            try {
                gUnread.push_back(UnreadBytes{empty, bytes});
                kept = DrawingRef::Live(empty);
            } catch (const std::bad_alloc&) {
                DisposeMemHandle(empty);
            }
        }
    }
    if (bytes != 0 && kept.IsNull()) DisposeMemHandle(bytes);
    LastMemError = reader_error;
    return *read ? live : kept;
}

DrawingRef UnreadBytesAsFlat(PF_InData* in_data, DrawingRef drawing) {
    if (!drawing.IsLive() || GetStrokeCount(drawing.live) != 0) return DrawingRef{};
    auto unread = FindUnread(drawing.live);
    if (unread == gUnread.end()) return DrawingRef{};
    const uint32_t size = GetMemHandleSize(unread->bytes);
    PF_Handle host = in_data->utils->host_new_handle(size);
    if (host == nullptr) return DrawingRef{};
    void* p = in_data->utils->host_lock_handle(host);
    if (p == nullptr) {
        in_data->utils->host_dispose_handle(host);
        return DrawingRef{};
    }
    if (size > 0) std::memcpy(p, MemHandleData(unread->bytes), size);
    in_data->utils->host_unlock_handle(host);
    FreeDrawing(in_data, drawing);
    return DrawingRef::Flat(host);
}
