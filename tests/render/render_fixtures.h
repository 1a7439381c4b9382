// Small fixtures for the renderer's tests: worlds with padded rows, span
// arrays, drawings built stroke by stroke, and a parameter set with
// time-varying values for the in-process frame render.
#ifndef VV_TESTS_RENDER_FIXTURES_H
#define VV_TESTS_RENDER_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/globals.h"
#include "core/host_api.h"
#include "core/params.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "render/brush.h"

namespace rt {

// A host world (rows padded beyond width * 4), freed with the object.
struct World {
    PF_EffectWorld w{};
    World(int32_t width, int32_t height) { vvhost::NewWorld(nullptr, width, height, 0, &w); }
    ~World() { vvhost::DisposeWorld(nullptr, &w); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    PF_Pixel& At(int32_t x, int32_t y) {
        return reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(w.data) + y * w.rowbytes)[x];
    }
    void Fill(PF_Pixel p) {
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x) At(x, y) = p;
    }
    bool SameAs(World& o) {
        for (int32_t y = 0; y < w.height; ++y)
            if (std::memcmp(&At(0, y), &o.At(0, y), static_cast<size_t>(w.width) * 4) != 0) return false;
        return true;
    }
    bool AllZero() {
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x) {
                PF_Pixel p = At(x, y);
                if (p.alpha || p.red || p.green || p.blue) return false;
            }
        return true;
    }
    // Largest per-channel difference to another world of the same size.
    int MaxDifference(World& o) {
        int worst = 0;
        for (int32_t y = 0; y < w.height; ++y)
            for (int32_t x = 0; x < w.width; ++x) {
                const uint8_t* a = &At(x, y).alpha;
                const uint8_t* b = &o.At(x, y).alpha;
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
            }
        return worst;
    }
};

// Row spans as the frame render passes them.
struct Spans {
    std::vector<RowSpan> rows;
    SpanRecord record{};
    explicit Spans(int32_t height) : rows(static_cast<size_t>(height), RowSpan{kNoSpanLeft, -1}) {
        record.bufferHeight = height;
        record.dirtyTop = height - 1;
        record.dirtyBottom = 0;
        record.rows = rows.data();
    }
};

inline PF_Pixel Px(int a, int r, int g, int b) {
    return PF_Pixel{static_cast<A_u_char>(a), static_cast<A_u_char>(r), static_cast<A_u_char>(g),
                    static_cast<A_u_char>(b)};
}

inline bool operator==(PF_Pixel a, PF_Pixel b) { return std::memcmp(&a, &b, 4) == 0; }

inline BrushSettings Brush(int32_t type, float radius, float opacity = 1.0f, int32_t stylus = 0,
                           float feather = 0.5f) {
    BrushSettings b = DefaultBrush();
    b.colorR = 1.0f;
    b.colorG = 0.5f;
    b.colorB = 0.25f;
    b.brushType = type;
    b.radius = radius;
    b.opacity = opacity;
    b.stylusFlags = stylus;
    b.feather = feather;
    return b;
}

// Appends a stroke with exactly these samples (times as given) to a live
// drawing; returns its index.
inline int32_t AddStroke(MemHandle drawing, float startTime, const BrushSettings& brush,
                         const std::vector<StrokeSample>& samples) {
    Stroke s{};
    s.id = GetLastStrokeId(drawing) + 1;
    DrawingHeader(drawing)->lastStrokeId = s.id;
    s.startTime = startTime;
    s.brush = brush;
    s.sampleCount = static_cast<int32_t>(samples.size());
    if (!samples.empty()) PtrToMemHandle(samples.data(), &s.samples, static_cast<uint32_t>(samples.size() * 16));
    MemHandle record = 0;
    PtrToMemHandle(&s, &record, sizeof s);
    AppendStroke(drawing, &record);
    return GetStrokeCount(drawing) - 1;
}

// A horizontal line of samples at row fraction y, from x0 to x1, over
// `duration` seconds, pressure 1.
inline std::vector<StrokeSample> Line(float x0, float x1, float y, int n = 5, float duration = 1.0f) {
    std::vector<StrokeSample> v;
    for (int i = 0; i < n; ++i) {
        float f = n > 1 ? static_cast<float>(i) / (n - 1) : 0.0f;
        v.push_back(StrokeSample{duration * f, x0 + (x1 - x0) * f, y, 1.0f});
    }
    return v;
}

// The effect's parameters with their defaults and an input layer; values
// of "Playback Speed" and "Wiggles/sec" may vary with time.
struct FrameParams {
    PF_ParamDef defs[kParamCount];
    PF_ParamDef* list[kParamCount];
    FrameParams(PF_EffectWorld* input) {
        std::memset(defs, 0, sizeof defs);
        for (int i = 0; i < kParamCount; ++i) list[i] = &defs[i];
        defs[kParamInput].u.ld.world = *input;
        defs[kParamPlaybackMode].u.pd.value = kPlayAll;
        defs[kParamPlaybackSpeed].u.fd.value = 65536;
        defs[kParamEnableWiggle].u.bd.value = 0;
        defs[kParamWigglesPerSec].u.fd.value = 30 * 65536;
        defs[kParamDisplacementVariation].u.fd.value = 5 * 65536;
        defs[kParamDisplacementDetail].u.fd.value = 100 * 65536;
        defs[kParamPressureVariation].u.fd.value = 70 * 65536;
        defs[kParamPressureDetail].u.fd.value = 50 * 65536;
        defs[kParamIndividualSeeds].u.bd.value = 1;
        defs[kParamCompositeMode].u.pd.value = kCompOnly;
    }
};

// A host abort callback that counts its calls and answers cancel at call
// number gCancelAtAbort (never when 0). Tests reset both.
extern int gAbortCalls;
extern int gCancelAtAbort;
PF_Err CountingAbort(PF_ProgPtr);

// One dab of a shape (kBrushSolid .. kBrushSquare) with the kernels of the
// given path, whichever path is selected.
void DrawDab(RasterPath path, int32_t shape, float radius, float feather, float x, float y, PF_Pixel color,
             PF_EffectWorld* buffer, SpanRecord* spans);

// Value of a slider at a time; empty: the definition's value.
extern std::function<PF_Fixed(PF_ParamIndex, A_long)> gSliderAt;
extern std::vector<std::pair<PF_ParamIndex, A_long>> gCheckouts;
extern FrameParams* gParams;

// In-data wired to the host's services with a check-out that reads gParams.
PF_InData FrameInData(A_long current_time, A_long step, A_u_long scale, int32_t width, int32_t height);

}  // namespace rt

#endif
