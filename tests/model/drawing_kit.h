// Drawings for tests, generators and the fuzzer: painting strokes with
// chosen samples through the real recording path, and checking a drawing's
// invariants. Header-only so that the fuzz and bench targets can use it.
#ifndef VV_TESTS_MODEL_DRAWING_KIT_H
#define VV_TESTS_MODEL_DRAWING_KIT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "model/records.h"

namespace vvtest {

// A small deterministic generator (xorshift32), the same on every platform.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
};

// `count` samples of a wavy path with times 1/60 s apart.
inline std::vector<StrokeSample> WavySamples(int count, uint32_t seed) {
    Rng rng(seed);
    std::vector<StrokeSample> samples;
    float x = rng.Unit(), y = rng.Unit();
    for (int i = 0; i < count; ++i) {
        samples.push_back(StrokeSample{static_cast<float>(i) / 60.0f, x, y, rng.Unit()});
        x += (rng.Unit() - 0.5f) * 0.05f;
        y += (rng.Unit() - 0.5f) * 0.05f;
    }
    return samples;
}

inline BrushSettings SomeBrush(uint32_t seed) {
    Rng rng(seed);
    return BrushSettings{rng.Unit(), rng.Unit(), rng.Unit(), 0.25f + rng.Unit() * 0.75f, 1.0f + rng.Unit() * 40.0f,
                         static_cast<int32_t>(1 + rng.Below(12)), rng.Unit(), static_cast<int32_t>(rng.Below(4))};
}

// Records a stroke sample by sample and commits it; the recorded times and
// the duration are then replaced by the given ones, so that a drawing does
// not depend on the clock. Returns the new id, 0 when nothing was added
// (fewer than 2 samples), -1 when a step failed.
inline int32_t PaintStroke(MemHandle drawing, float startTime, const BrushSettings& brush,
                           const std::vector<StrokeSample>& samples) {
    MemHandle stroke = 0;
    if (!NewStroke(&stroke, startTime, brush)) return -1;
    for (const StrokeSample& s : samples) {
        if (!AddSample(stroke, s.pressure, s.x * 100.0f, s.y * 50.0f, 0.01f, 0.02f)) {
            DiscardStroke(&stroke);
            return -1;
        }
    }
    if (auto* recorded = MemPtr<StrokeSample>(MemPtr<Stroke>(stroke)->samples)) {
        for (size_t i = 0; i < samples.size(); ++i) recorded[i] = samples[i];
    }
    int32_t before = GetLastStrokeId(drawing);
    if (!CommitStroke(drawing, &stroke)) return -1;
    int32_t id = GetLastStrokeId(drawing);
    if (id == before) return 0;
    StrokeAt(drawing, FindStrokeIndexById(drawing, id))->duration = samples.back().time;
    return id;
}

// Paints `count` strokes with start times from `times` (cycled) and seeded
// samples; returns the ids.
inline std::vector<int32_t> PaintStrokes(MemHandle drawing, int count, const std::vector<float>& times,
                                         uint32_t seed) {
    std::vector<int32_t> ids;
    for (int i = 0; i < count; ++i) {
        uint32_t s = seed * 7919u + static_cast<uint32_t>(i);
        ids.push_back(PaintStroke(drawing, times[static_cast<size_t>(i) % times.size()], SomeBrush(s),
                                  WavySamples(2 + static_cast<int>(s % 7u), s)));
    }
    return ids;
}

struct InvariantOptions {
    bool committedStrokes = true;  // every stroke has >= 2 samples (false for drawings read from a file)
    bool finiteValues = false;     // no NaN or infinity in strokes and samples
};

// The first broken invariant of a live drawing, or "" when it is sound.
inline std::string DrawingProblem(MemHandle h, InvariantOptions options = {}) {
    if (!IsDrawing(h)) return "not a drawing";
    const Drawing& d = *MemPtr<Drawing>(h);
    if (d.flatSize != 0) return "live drawing with flatSize " + std::to_string(d.flatSize);
    if (d.strokeCount < 0) return "negative stroke count";
    if ((d.strokes == 0) != (d.strokeCount == 0)) return "strokes null but count non-zero, or the reverse";
    if (d.strokeCount > 0 && GetMemHandleSize(d.strokes) != static_cast<uint32_t>(d.strokeCount) * kStrokeBytes)
        return "stroke array of " + std::to_string(GetMemHandleSize(d.strokes)) + " bytes for " +
               std::to_string(d.strokeCount) + " strokes";
    std::set<int32_t> ids;
    std::set<MemHandle> blocks;
    for (int32_t i = 0; i < d.strokeCount; ++i) {
        const Stroke& s = MemPtr<Stroke>(d.strokes)[i];
        std::string at = "stroke " + std::to_string(i) + ": ";
        if (!ids.insert(s.id).second) return at + "id " + std::to_string(s.id) + " twice";
        if (s.id > d.lastStrokeId) return at + "id above lastStrokeId";
        if (s.sampleCount < 0) return at + "negative sample count";
        if (options.committedStrokes && s.sampleCount < 2) return at + "fewer than 2 samples";
        if ((s.samples == 0) != (s.sampleCount == 0)) return at + "samples null but count non-zero, or the reverse";
        if (s.samples != 0) {
            if (MemHandleData(s.samples) == nullptr) return at + "dead samples block";
            if (GetMemHandleSize(s.samples) != static_cast<uint32_t>(s.sampleCount) * kSampleBytes)
                return at + "samples block of " + std::to_string(GetMemHandleSize(s.samples)) + " bytes for " +
                       std::to_string(s.sampleCount) + " samples";
            if (!blocks.insert(s.samples).second) return at + "samples block shared with another stroke";
        }
        if (options.finiteValues) {
            const float brush[] = {s.brush.colorR, s.brush.colorG, s.brush.colorB, s.brush.opacity, s.brush.radius,
                                   s.brush.feather, s.startTime, s.duration};
            for (float v : brush)
                if (!std::isfinite(v)) return at + "non-finite value";
            for (int32_t k = 0; k < s.sampleCount; ++k) {
                const StrokeSample& p = MemPtr<StrokeSample>(s.samples)[k];
                if (!std::isfinite(p.time) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.pressure))
                    return at + "non-finite sample";
            }
        }
    }
    const UndoState& u = d.undo;
    if (u.addedCount > 0 && GetMemHandleSize(u.addedIds) < static_cast<uint32_t>(u.addedCount) * 4u)
        return "undo: fewer ids stored than counted";
    if (u.savedCount > 0) {
        if (GetMemHandleSize(u.savedStrokes) < static_cast<uint32_t>(u.savedCount) * kStrokeBytes)
            return "undo: fewer records stored than counted";
        for (int32_t i = 0; i < u.savedCount; ++i) {
            const Stroke& s = MemPtr<Stroke>(u.savedStrokes)[i];
            if (s.samples == 0) continue;
            if (MemHandleData(s.samples) == nullptr) return "undo: saved record with a dead samples block";
            if (!blocks.insert(s.samples).second) return "undo: saved samples also owned by a stroke";
        }
    }
    if (d.orderValid != 0) {
        if (d.orderCount != d.strokeCount) return "valid order cache of another stroke count";
        if (GetMemHandleSize(d.order) != static_cast<uint32_t>(d.orderCount) * 4u) return "order cache size";
        std::vector<bool> seen(static_cast<size_t>(d.orderCount), false);
        for (int32_t i = 0; i < d.orderCount; ++i) {
            int32_t index = MemPtr<int32_t>(d.order)[i];
            if (index < 0 || index >= d.strokeCount || seen[static_cast<size_t>(index)])
                return "order cache is not a permutation";
            seen[static_cast<size_t>(index)] = true;
        }
    }
    return "";
}

// A drawing's strokes as values, for comparing drawings: every record with
// its samples block id cleared, and the bytes of its samples, in index order.
struct StrokeContent {
    std::vector<Stroke> strokes;
    std::vector<std::vector<uint8_t>> samples;
};

inline StrokeContent StrokeContentOf(MemHandle d) {
    StrokeContent c;
    for (int32_t i = 0; i < GetStrokeCount(d); ++i) {
        Stroke r = *StrokeAt(d, i);
        auto* p = MemPtr<uint8_t>(r.samples);
        c.samples.emplace_back(p, p + GetMemHandleSize(r.samples));
        r.samples = 0;
        c.strokes.push_back(r);
    }
    return c;
}

// The bytes of a host handle.
inline std::vector<uint8_t> HostBytes(PF_InData* in_data, PF_Handle h) {
    uint64_t size = in_data->utils->host_get_handle_size(h);
    auto* p = static_cast<const uint8_t*>(in_data->utils->host_lock_handle(h));
    std::vector<uint8_t> bytes(p, p + size);
    in_data->utils->host_unlock_handle(h);
    return bytes;
}

// A host handle of exactly these bytes (so that a read past its end is
// caught by the address sanitizer).
inline PF_Handle NewHostBlock(PF_InData* in_data, const std::vector<uint8_t>& bytes) {
    PF_Handle h = in_data->utils->host_new_handle(bytes.size());
    if (h != nullptr && !bytes.empty()) std::memcpy(in_data->utils->host_lock_handle(h), bytes.data(), bytes.size());
    if (h != nullptr) in_data->utils->host_unlock_handle(h);
    return h;
}

inline uint32_t Word(const std::vector<uint8_t>& bytes, size_t index) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + index * 4, 4);
    return w;
}

inline void SetWord(std::vector<uint8_t>* bytes, size_t index, uint32_t value) {
    std::memcpy(bytes->data() + index * 4, &value, 4);
}

// The block with the byte order of every word reversed, as a machine of the
// other byte order would have written it.
inline std::vector<uint8_t> OtherByteOrder(std::vector<uint8_t> bytes) {
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        std::swap(bytes[at], bytes[at + 3]);
        std::swap(bytes[at + 1], bytes[at + 2]);
    }
    return bytes;
}

}  // namespace vvtest

#endif
