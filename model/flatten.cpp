#include "model/flatten.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/globals.h"
#include "core/platform.h"
#include "core/report.h"
#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/mem_handle.h"

namespace {

constexpr uint32_t kOtherOrderMark = 0x11111111;
constexpr int32_t kOldestReadableVersion = 262;
// Samples lie on or near the layer; far beyond it no pixel is reached, and
// a bounded position keeps pixel arithmetic downstream inside 32 bits.
constexpr float kPositionLimit = 10000.0f;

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

// The strokes the writer can stand behind: the counted records that the
// array really holds.
int32_t WritableStrokes(const Drawing& d) {
    if (d.strokeCount <= 0 || MemHandleData(d.strokes) == nullptr) return 0;
    uint32_t records = GetMemHandleSize(d.strokes) / kStrokeBytes;
    return static_cast<uint32_t>(d.strokeCount) < records ? d.strokeCount : static_cast<int32_t>(records);
}

// Samples of `s` that its block really holds.
uint32_t WritableSamples(const Stroke& s) {
    if (s.sampleCount <= 0 || MemHandleData(s.samples) == nullptr) return 0;
    uint32_t records = GetMemHandleSize(s.samples) / kSampleBytes;
    return static_cast<uint32_t>(s.sampleCount) < records ? static_cast<uint32_t>(s.sampleCount) : records;
}

// ---- reader -----------------------------------------------------------------------

// Every count, size and offset checked against the block's real size, in
// 64 bits, so a damaged project can never make the reader step outside it.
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
float Between(float v, float lo, float hi) { return v >= lo ? (v > hi ? hi : v) : lo; }  // NaN gives lo

// Damaged numbers must not reach the renderer or the editors: no NaN or
// infinity anywhere, and the brush inside the ranges the interface allows.
void SanitizeBrush(BrushSettings* b) {
    b->colorR = Between(b->colorR, 0.0f, 1.0f);
    b->colorG = Between(b->colorG, 0.0f, 1.0f);
    b->colorB = Between(b->colorB, 0.0f, 1.0f);
    b->opacity = ClampOpacity(b->opacity);
    b->radius = ClampRadius(b->radius);
    b->brushType = ClampBrushType(b->brushType);
    b->feather = ClampFeather(b->feather);
}

// A stroke's radius may lie outside the interface's range (scaling the
// selection does not clamp it) and is kept as stored; only a non-finite
// one takes the clamp.
void SanitizeStrokeBrush(BrushSettings* b) {
    const float radius = b->radius;
    SanitizeBrush(b);
    if (std::isfinite(radius)) b->radius = radius;
}

void SanitizeStroke(Stroke* s) {
    s->startTime = Finite(s->startTime);
    s->duration = Finite(s->duration);
    SanitizeStrokeBrush(&s->brush);
    // Some operations ask for 1, others for not 0.
    s->selected = s->selected != 0 ? 1 : 0;
    if (auto* samples = MemPtr<StrokeSample>(s->samples)) {
        for (int32_t k = 0; k < s->sampleCount; ++k) {
            samples[k].time = Finite(samples[k].time);
            samples[k].x = Between(samples[k].x, -kPositionLimit, kPositionLimit);
            samples[k].y = Between(samples[k].y, -kPositionLimit, kPositionLimit);
            samples[k].pressure = Between(samples[k].pressure, 0.0f, 1.0f);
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

// The host's flat block: consumed (unlocked and disposed) in every outcome.
struct HostBlock {
    PF_InData* in_data;
    PF_Handle handle;
    void Release() {
        in_data->utils->host_unlock_handle(handle);
        in_data->utils->host_dispose_handle(handle);
    }
};

DrawingRef Refuse(HostBlock* host, PF_InData* in_data, PF_OutData* out_data, const char* message) {
    host->Release();
    if (message != nullptr) ReportError(in_data, out_data, message);
    return DrawingRef{};
}

// Freeing what was built clears LastMemError, by which the caller tells a
// shortage of memory from a damaged block: it is set again last.
DrawingRef RefuseForMemory(HostBlock* host, PF_InData* in_data, PF_OutData* out_data, const char* message) {
    Refuse(host, in_data, out_data, message);
    LastMemError = kMemFullErr;
    return DrawingRef{};
}

// Ids must be unique within a drawing (undo finds strokes by id), and no
// later stroke may get one in use. A damaged block may repeat an id: each
// repeat after the first, in index order, gets a fresh one. Fails when
// memory or ids run out.
enum class IdCheck { kUnique, kNoMemory, kNoIds };
IdCheck MakeIdsUnique(MemHandle h) {
    Drawing* d = MemPtr<Drawing>(h);
    int32_t highest = d->lastStrokeId < 1 ? 1 : d->lastStrokeId;
    for (int32_t i = 0; i < d->strokeCount; ++i) {
        const Stroke& s = MemPtr<Stroke>(d->strokes)[i];
        if (s.id > highest) highest = s.id;
    }
    d->lastStrokeId = highest;
    const int32_t n = d->strokeCount;
    if (n < 2) return IdCheck::kUnique;
    MemHandle scratch = StrokeIndicesById(h);
    if (scratch == 0) return IdCheck::kNoMemory;
    d = MemPtr<Drawing>(h);
    Stroke* strokes = MemPtr<Stroke>(d->strokes);
    const StrokeIdIndex* by_id = MemPtr<StrokeIdIndex>(scratch);
    IdCheck result = IdCheck::kUnique;
    int32_t run = by_id[0].id;
    for (int32_t k = 1; k < n && result == IdCheck::kUnique; ++k) {
        Stroke& s = strokes[by_id[k].index];
        if (by_id[k].id != run) {
            run = by_id[k].id;
        } else if (d->lastStrokeId == INT32_MAX) {
            result = IdCheck::kNoIds;
        } else {
            s.id = ++d->lastStrokeId;
        }
    }
    DisposeMemHandle(scratch);
    return result;
}

// The drawing-wide words of a drawing just read: nothing of the flat form,
// the order cache or undo survives.
void SettleHeader(MemHandle h) {
    Drawing* d = MemPtr<Drawing>(h);
    d->byteOrderMark = kByteOrderMark;
    d->flatSize = 0;
    d->strokeBytes = 0;
    d->strokeOffset = 0;
    d->order = 0;
    d->orderValid = 0;
    std::memset(&d->undo, 0, sizeof d->undo);
    SanitizeBrush(&d->brush);
    SanitizeStrokeBrush(&d->selectionBrush);  // a stroke's brush
    // Flags: the summary's merge and-s them bit by bit.
    for (int32_t& shared : d->selectionCommon) shared = shared != 0 ? 1 : 0;
    InvalidateOrder(h);
}

}  // namespace

DrawingRef FlattenDrawing(PF_InData* in_data, DrawingRef drawing) {
    if (drawing.IsNull()) {
        PlatformBeep();
        return DrawingRef{};
    }
    if (drawing.IsFlat()) return drawing;
    if (in_data == nullptr) in_data = CurrentInData;
    const Drawing* d = DrawingHeader(drawing.live);
    if (d == nullptr || in_data == nullptr) {
        PlatformBeep();
        return DrawingRef{};
    }

    // ---- layout: header, every stroke's samples in index order, the strokes
    const int32_t count = WritableStrokes(*d);
    const Stroke* strokes = MemPtr<Stroke>(d->strokes);
    uint64_t total = kDrawingBytes;
    for (int32_t i = 0; i < count; ++i) total += static_cast<uint64_t>(WritableSamples(strokes[i])) * kSampleBytes;
    const uint64_t stroke_offset = total;
    total += static_cast<uint64_t>(count) * kStrokeBytes;
    if (total > INT32_MAX) {  // offsets are 32-bit words and the host's size a signed one
        PlatformBeep();
        return DrawingRef{};
    }

    // One host block, written in place. Until it exists nothing is touched,
    // so a failure keeps the live drawing whole.
    PF_Handle host = in_data->utils->host_new_handle(total);
    if (host == nullptr) {
        PlatformBeep();
        return DrawingRef{};
    }
    auto* out = static_cast<uint8_t*>(in_data->utils->host_lock_handle(host));
    if (out == nullptr) {
        in_data->utils->host_dispose_handle(host);
        PlatformBeep();
        return DrawingRef{};
    }

    // Block ids and the order cache and undo words mean nothing outside
    // this process: store "present" and zeroes, so equal drawings flatten
    // to equal bytes.
    Drawing header = *d;
    header.flatSize = kDrawingBytes;
    header.strokeCount = count;
    header.strokes = count > 0 ? 1 : 0;
    header.strokeBytes = count * kStrokeBytes;
    header.strokeOffset = count > 0 ? static_cast<int32_t>(stroke_offset) : 0;
    header.orderValid = 0;
    header.orderCount = 0;
    header.order = 0;
    std::memset(&header.undo, 0, sizeof header.undo);
    std::memcpy(out, &header, sizeof header);

    uint64_t at = kDrawingBytes;
    for (int32_t i = 0; i < count; ++i) {
        Stroke record = strokes[i];
        const uint32_t samples = WritableSamples(record);
        const uint32_t bytes = samples * kSampleBytes;
        if (bytes > 0) std::memcpy(out + at, MemHandleData(record.samples), bytes);
        record.sampleCount = static_cast<int32_t>(samples);
        record.samples = 0;
        record.sampleBytes = static_cast<int32_t>(bytes);
        record.sampleOffset = static_cast<int32_t>(at);
        std::memcpy(out + stroke_offset + static_cast<uint64_t>(i) * kStrokeBytes, &record, sizeof record);
        at += bytes;
    }
    in_data->utils->host_unlock_handle(host);

    FreeDrawing(in_data, drawing);
    return DrawingRef::Flat(host);
}

DrawingRef UnflattenDrawing(PF_InData* in_data, PF_OutData* out_data, DrawingRef drawing) {
    // A live reference that is no drawing of ours is treated as none.
    if (drawing.IsLive()) return IsDrawing(drawing.live) ? drawing : DrawingRef{};
    if (!drawing.IsFlat()) return drawing;
    HostBlock host{in_data, drawing.flat};
    const uint64_t size = in_data->utils->host_get_handle_size(host.handle);
    auto* block = static_cast<uint8_t*>(in_data->utils->host_lock_handle(host.handle));

    // A block shorter than the header, or one that claims to be live (the
    // host is never given a live drawing), is no drawing we can read.
    uint32_t flat_word = 0;
    if (block != nullptr && size >= 12) std::memcpy(&flat_word, block + 8, 4);
    if (block == nullptr || size < static_cast<uint64_t>(kDrawingBytes) || flat_word == 0)
        return Refuse(&host, in_data, out_data, "Drawing damaged, can not open it. : (VA Voriv)");

    // ---- byte order
    Drawing h;
    std::memcpy(&h, block, sizeof h);
    if (h.byteOrderMark == kOtherOrderMark) {
        uint32_t one = 1;
        std::memcpy(block + 4, &one, 4);
    }
    if (block[4] != 0) {
        SwapWords(block, size);
        std::memcpy(&h, block, sizeof h);
        if ((h.byteOrderMark >> 24) == 0) {  // not a drawing in either order
            PlatformBeep();
            return Refuse(&host, in_data, out_data, nullptr);
        }
    }

    // ---- version, record sizes, and the table of contents
    if (h.version < kOldestReadableVersion)
        return Refuse(&host, in_data, out_data, "Can not convert old drawing. : (VA Voriv)");
    // At the current version too: records of another size would be read
    // at the wrong offsets.
    if (h.strokeRecordSize != kStrokeBytes || h.sampleRecordSize != kSampleBytes)
        return Refuse(&host, in_data, out_data, "Can not convert this paint version. : (VA Voriv)");
    if (!StrokeTableFits(block, size, h))
        return Refuse(&host, in_data, out_data, "Drawing damaged, can not open it. : (VA Voriv)");

    MemHandle drawing_handle = 0;
    if (h.version == kDrawingVersion) {
        PtrToMemHandle(&h, &drawing_handle, kDrawingBytes);
    } else {
        // Older settings are not understood: the strokes keep theirs, the
        // drawing takes the defaults.
        drawing_handle = NewDrawing();
        if (drawing_handle != 0) {
            Drawing* d = MemPtr<Drawing>(drawing_handle);
            d->strokeCount = h.strokeCount;
            d->lastStrokeId = h.lastStrokeId;
            d->strokes = h.strokes;
            ReportError(in_data, out_data,
                        "Some settings could not be converted. They have been reset to default. : (VA Voriv)");
        }
    }
    if (drawing_handle == 0)
        return RefuseForMemory(&host, in_data, out_data, "Not enough memory to open drawing. : (VA Voriv)");

    // ---- strokes and samples
    Drawing* d = MemPtr<Drawing>(drawing_handle);
    if (h.strokes != 0 && h.strokeCount > 0) {
        MemHandle strokes = 0;
        if (PtrToMemHandle(block + h.strokeOffset, &strokes, static_cast<uint32_t>(h.strokeBytes)) != kMemNoError) {
            PlatformBeep();
            DisposeMemHandle(drawing_handle);
            return RefuseForMemory(&host, in_data, out_data,
                                   "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)");
        }
        d = MemPtr<Drawing>(drawing_handle);
        d->strokes = strokes;
        for (int32_t i = 0; i < h.strokeCount; ++i) {
            Stroke* s = MemPtr<Stroke>(strokes) + i;
            const int32_t offset = s->sampleOffset;
            const uint32_t bytes = static_cast<uint32_t>(s->sampleBytes);
            s->samples = 0;
            s->sampleBytes = 0;
            s->sampleOffset = 0;
            if (s->sampleCount > 0) {
                MemHandle samples = 0;
                if (PtrToMemHandle(block + offset, &samples, bytes) != kMemNoError) {
                    FreePartial(drawing_handle, i);
                    return RefuseForMemory(&host, in_data, out_data,
                                           "Not enough memory to open paths. Do NOT save this project!. : (VA Voriv)");
                }
                s = MemPtr<Stroke>(strokes) + i;
                s->samples = samples;
            }
            SanitizeStroke(s);
        }
    } else {
        d->strokes = 0;
        d->strokeCount = 0;
    }

    const IdCheck ids = MakeIdsUnique(drawing_handle);
    if (ids != IdCheck::kUnique) {
        d = MemPtr<Drawing>(drawing_handle);
        FreePartial(drawing_handle, d->strokeCount);
        if (ids == IdCheck::kNoMemory)
            return RefuseForMemory(&host, in_data, out_data,
                                   "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)");
        return Refuse(&host, in_data, out_data, "Drawing damaged, can not open it. : (VA Voriv)");
    }
    host.Release();
    SettleHeader(drawing_handle);
    return DrawingRef::Live(drawing_handle);
}
