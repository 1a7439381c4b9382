#include "model/flatten.h"

#include <cmath>
#include <cstring>

#include "core/platform.h"
#include "core/report.h"
#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "model/undo.h"

namespace {

constexpr uint32_t kOtherOrderMark = 0x11111111;

uint32_t SwapWord(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Reverses the byte order of every whole 32-bit word; trailing bytes stay.
void SwapWords(uint8_t* bytes, uint64_t size) {
    for (uint64_t at = 0; at + 4 <= size; at += 4) {
        uint32_t w;
        std::memcpy(&w, bytes + at, 4);
        w = SwapWord(w);
        std::memcpy(bytes + at, &w, 4);
    }
}

// ---- writer ----------------------------------------------------------------------

// Appends every stroke's samples, then the stroke array, to F.
bool AppendStrokeData(MemHandle drawing, MemHandle flat) {
    Drawing* d = DrawingHeader(drawing);
    if (d->strokes == 0) return true;
    LockMemHandle(d->strokes);
    bool ok = true;
    for (int32_t i = 0; ok && i < d->strokeCount; ++i) {
        Stroke* s = StrokeAt(drawing, i);
        s->sampleBytes = static_cast<int32_t>(GetMemHandleSize(s->samples));
        s->sampleOffset = static_cast<int32_t>(GetMemHandleSize(flat));
        if (s->samples != 0) ok = AppendMemHandle(s->samples, flat) == kMemNoError;
    }
    UnlockMemHandle(d->strokes);
    if (!ok) return false;

    Drawing* header = MemPtr<Drawing>(flat);
    header->strokeBytes = static_cast<int32_t>(GetMemHandleSize(d->strokes));
    header->strokeOffset = static_cast<int32_t>(GetMemHandleSize(flat));
    uint32_t array_at = GetMemHandleSize(flat);
    if (AppendMemHandle(d->strokes, flat) != kMemNoError) return false;
    // Block ids mean nothing outside this process: store "present" and
    // "replaced on reading", so equal drawings flatten to equal bytes.
    auto* written = reinterpret_cast<Stroke*>(static_cast<uint8_t*>(MemHandleData(flat)) + array_at);
    for (int32_t i = 0; i < d->strokeCount; ++i) written[i].samples = 0;
    MemPtr<Drawing>(flat)->strokes = 1;
    return true;
}

// ---- reader -----------------------------------------------------------------------

// Every count, size and offset of the block checked against its real size,
// so a damaged project can never make the reader step outside it.
bool StrokeTableFits(const uint8_t* block, uint64_t size, const Drawing& h) {
    if (h.strokeCount < 0) return false;
    if (h.strokes == 0) return h.strokeCount == 0;
    if (h.strokeCount == 0) return h.strokeBytes == 0;
    if (static_cast<int64_t>(h.strokeBytes) != static_cast<int64_t>(h.strokeCount) * kStrokeBytes) return false;
    if (h.strokeOffset < 0 || static_cast<uint64_t>(h.strokeOffset) + static_cast<uint64_t>(h.strokeBytes) > size)
        return false;
    for (int32_t i = 0; i < h.strokeCount; ++i) {
        Stroke s;
        std::memcpy(&s, block + h.strokeOffset + static_cast<size_t>(i) * kStrokeBytes, sizeof s);
        if (s.sampleCount < 0) return false;
        if (static_cast<int64_t>(s.sampleBytes) != static_cast<int64_t>(s.sampleCount) * kSampleBytes) return false;
        if (s.sampleOffset < 0 || static_cast<uint64_t>(s.sampleOffset) + static_cast<uint64_t>(s.sampleBytes) > size)
            return false;
    }
    return true;
}

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Damaged numbers must not reach the renderer as NaN or infinity; the
// start time may stay NaN (the draw order places such strokes last).
void SanitizeStroke(Stroke* s) {
    s->duration = Finite(s->duration);
    s->brush.colorR = Finite(s->brush.colorR);
    s->brush.colorG = Finite(s->brush.colorG);
    s->brush.colorB = Finite(s->brush.colorB);
    s->brush.opacity = ClampOpacity(s->brush.opacity);
    s->brush.radius = ClampRadius(s->brush.radius);
    s->brush.feather = ClampFeather(s->brush.feather);
    if (auto* samples = MemPtr<StrokeSample>(s->samples)) {
        for (int32_t k = 0; k < s->sampleCount; ++k) {
            samples[k].time = Finite(samples[k].time);
            samples[k].x = Finite(samples[k].x);
            samples[k].y = Finite(samples[k].y);
            samples[k].pressure = Finite(samples[k].pressure);
        }
    }
}

void FreePartial(MemHandle drawing, int32_t built) {
    Drawing* d = MemPtr<Drawing>(drawing);
    if (auto* strokes = MemPtr<Stroke>(d->strokes))
        for (int32_t i = 0; i < built; ++i) DisposeMemHandle(strokes[i].samples);
    DisposeMemHandle(d->strokes);
    DisposeMemHandle(drawing);
}

struct HostBlock {
    PF_InData* in_data;
    PF_Handle handle;
    void Release() {
        in_data->utils->host_unlock_handle(handle);
        in_data->utils->host_dispose_handle(handle);
    }
};

}  // namespace

DrawingRef FlattenDrawing(PF_InData* in_data, DrawingRef drawing) {
    if (drawing.IsNull()) {
        PlatformBeep();
        return DrawingRef{};
    }
    if (drawing.IsFlat()) return drawing;
    MemHandle live = drawing.live;
    if (!IsDrawing(live)) {
        PlatformBeep();
        return DrawingRef{};
    }
    MemHandle flat = 0;
    if (PtrToMemHandle(MemHandleData(live), &flat, kDrawingBytes) != kMemNoError) {
        PlatformBeep();
        return DrawingRef{};  // the live drawing is kept: nothing is lost
    }
    LockMemHandle(live);
    ClearOrder(live);
    BeginUndoStep(live);
    Drawing* header = MemPtr<Drawing>(flat);
    header->strokes = 0;
    header->strokeBytes = 0;
    header->strokeOffset = 0;
    header->orderValid = header->orderCount = 0;
    header->order = 0;
    std::memset(&header->undo, 0, sizeof header->undo);
    if (!AppendStrokeData(live, flat)) {
        PlatformBeep();
        DisposeMemHandle(flat);
        UnlockMemHandle(live);
        return DrawingRef{};
    }
    MemPtr<Drawing>(flat)->flatSize = kDrawingBytes;
    PF_Handle host = MemHandleToHostHandle(flat);
    UnlockMemHandle(live);
    if (host == nullptr) return DrawingRef{};  // still live: the painting survives
    FreeDrawing(in_data, drawing);
    return DrawingRef::Flat(host);
}

DrawingRef UnflattenDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef drawing) {
    if (!drawing.IsFlat()) return drawing;
    HostBlock host{in_data, drawing.flat};
    const uint64_t size = in_data->utils->host_get_handle_size(host.handle);
    auto* block = static_cast<uint8_t*>(in_data->utils->host_lock_handle(host.handle));

    // A block shorter than the header, or one that claims to be live, is no
    // drawing we can read.
    uint32_t flat_word = 0;
    if (block != nullptr && size >= 12) std::memcpy(&flat_word, block + 8, 4);
    if (block == nullptr || size < static_cast<uint64_t>(kDrawingBytes) || flat_word == 0) {
        host.Release();
        ReportError(in_data, out_data, "Drawing damaged, can not open it. : (VA Voriv)");
        return DrawingRef{};
    }

    MemHandle h = 0;
    if (PtrToMemHandle(block, &h, kDrawingBytes) != kMemNoError) {
        host.Release();
        ReportError(in_data, out_data, "Not enough memory to open drawing. : (VA Voriv)");
        return DrawingRef{};
    }

    // ---- byte order
    Drawing* d = MemPtr<Drawing>(h);
    if (d->byteOrderMark == kOtherOrderMark) {
        uint32_t one = 1;
        std::memcpy(block + 4, &one, 4);
        d->byteOrderMark = 1;
    }
    if (block[4] != 0) {
        DisposeMemHandle(h);
        SwapWords(block, size);
        if (PtrToMemHandle(block, &h, kDrawingBytes) != kMemNoError) {
            PlatformBeep();
            host.Release();
            return DrawingRef{};
        }
        d = MemPtr<Drawing>(h);
        if ((d->byteOrderMark >> 24) == 0) {  // not a drawing in either order
            PlatformBeep();
            DisposeMemHandle(h);
            host.Release();
            return DrawingRef{};
        }
    }

    // ---- version
    if (d->version < 262) {
        DisposeMemHandle(h);
        host.Release();
        ReportError(in_data, out_data, "Can not convert old drawing. : (VA Voriv)");
        return DrawingRef{};
    }
    if (d->strokeRecordSize != kStrokeBytes || d->sampleRecordSize != kSampleBytes) {
        DisposeMemHandle(h);
        host.Release();
        ReportError(in_data, out_data, "Can not convert this paint version. : (VA Voriv)");
        return DrawingRef{};
    }
    if (!StrokeTableFits(block, size, *d)) {
        DisposeMemHandle(h);
        host.Release();
        ReportError(in_data, out_data, "Drawing damaged, can not open it. : (VA Voriv)");
        return DrawingRef{};
    }
    if (d->version != kDrawingVersion) {
        Drawing old = *d;
        DisposeMemHandle(h);
        h = NewDrawing();
        if (h == 0) {
            host.Release();
            ReportError(in_data, out_data, "Not enough memory to open drawing. : (VA Voriv)");
            return DrawingRef{};
        }
        d = MemPtr<Drawing>(h);
        d->strokeCount = old.strokeCount;
        d->lastStrokeId = old.lastStrokeId;
        d->strokeBytes = old.strokeBytes;
        d->strokeOffset = old.strokeOffset;
        d->strokes = old.strokes;
        ReportError(in_data, out_data,
                    "Some settings could not be converted. They have been reset to default. : (VA Voriv)");
    }

    // ---- strokes and samples
    if (d->strokes != 0 && d->strokeCount > 0) {
        MemHandle strokes = 0;
        if (PtrToMemHandle(block + d->strokeOffset, &strokes, static_cast<uint32_t>(d->strokeBytes)) !=
            kMemNoError) {
            PlatformBeep();
            DisposeMemHandle(h);
            host.Release();
            ReportError(in_data, out_data,
                        "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)");
            return DrawingRef{};
        }
        d = MemPtr<Drawing>(h);
        d->strokes = strokes;
        LockMemHandle(strokes);
        for (int32_t i = 0; i < d->strokeCount; ++i) {
            Stroke* s = MemPtr<Stroke>(strokes) + i;
            s->samples = 0;
            if (s->sampleCount == 0) continue;
            MemHandle samples = 0;
            if (PtrToMemHandle(block + s->sampleOffset, &samples, static_cast<uint32_t>(s->sampleBytes)) !=
                kMemNoError) {
                FreePartial(h, i);
                host.Release();
                ReportError(in_data, out_data,
                            "Not enough memory to open paths. Do NOT save this project!. : (VA Voriv)");
                return DrawingRef{};
            }
            s = MemPtr<Stroke>(strokes) + i;
            s->samples = samples;
            SanitizeStroke(s);
        }
        UnlockMemHandle(strokes);
    } else {
        d->strokes = 0;
        d->strokeCount = 0;
    }

    host.Release();
    d = MemPtr<Drawing>(h);
    d->order = 0;
    d->orderValid = 0;
    std::memset(&d->undo, 0, sizeof d->undo);
    d->flatSize = 0;
    d->strokeBytes = 0;
    d->strokeOffset = 0;
    d->brush.opacity = ClampOpacity(d->brush.opacity);
    d->brush.radius = ClampRadius(d->brush.radius);
    d->brush.feather = ClampFeather(d->brush.feather);
    InvalidateOrder(h);
    return DrawingRef::Live(h);
}
