#include "core/sequence.h"

#include "core/globals.h"
#include "core/report.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "model/undo.h"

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
