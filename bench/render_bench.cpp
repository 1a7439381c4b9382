// Frame render throughput: the module's render path on paint workloads,
// beside libmypaint stamping the same dabs, cairo stroking the same
// smoothed paths, and a copy of one frame (the physical floor), all in one
// run. Single-threaded. Prints ms per frame, the ratio to each peer and the
// cost in frame copies.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/params.h"
#include "core/sequence.h"
#include "host/effect_host.h"
#include "host/host_services.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/mem_handle.h"
#include "render/brush.h"
#include "render/render_frame.h"

namespace {

// Frame size for everything in the run: both worlds, the libmypaint and cairo surfaces, the frame
// copy, and the pixel scale of the normalized curve samples; the summary's "1920x1080x4 bytes"
// label matches these values.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// ---- workloads -----------------------------------------------------------------------

struct PlannedStroke {
    // Brush the stroke is drawn with; Make later overwrites its brushType, so one set of curves
    // serves every brush type.
    BrushSettings brush;
    // Positions are fractions of the frame (Curves keeps them near 0.15..0.85); the cairo peer
    // multiplies them by kWidth and kHeight, and WalkStrokePath receives the frame size to do the
    // same.
    std::vector<StrokeSample> samples;
};

// One named case. Its name keys the registrations in main ("Module/", "Reference/" and so on) and
// the lookups in SummaryReporter, and main's filters test it for a "Solid" prefix and an
// "InOriginal" substring.
struct Workload {
    std::string name;
    std::vector<PlannedStroke> strokes;
    bool wiggle = false;
    int32_t composite = kCompInOriginal;
};

// Smooth curves across the frame: sums of slow sines, pressure varying
// between 0.5 and 1 along the stroke (radius follows pressure).
std::vector<PlannedStroke> Curves(int count, const std::vector<float>& radii, int samples, float span, uint32_t seed) {
    // The fixed seed gives the same strokes in every run, and every benchmark built from one
    // Workload sees identical samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<PlannedStroke> out;
    for (int s = 0; s < count; ++s) {
        PlannedStroke planned;
        planned.brush = DefaultBrush();
        planned.brush.colorR = u(rng);
        planned.brush.colorG = u(rng);
        planned.brush.colorB = u(rng);
        planned.brush.opacity = 1.0f;
        // Radii cycle by stroke index. With {3, 10, 30} and 200 strokes, strokes 0, 3, 6, ... get
        // radius 3; the per-radius split below relies on this.
        planned.brush.radius = radii[static_cast<size_t>(s) % radii.size()];
        planned.brush.brushType = kBrushSolid;
        planned.brush.feather = 0.5f;
        planned.brush.stylusFlags = kStylusRadius;
        // Keeps each centre between 0.15 and 0.85 of the frame on both axes.
        const float cx = 0.15f + 0.7f * u(rng), cy = 0.15f + 0.7f * u(rng);
        // ay is scaled by kWidth / kHeight, so ay times kHeight is span * (0.5 + u) * kWidth, the
        // same pixel scale as ax; the y formula below then halves it.
        const float ax = span * (0.5f + u(rng)), ay = span * (0.5f + u(rng)) * kWidth / kHeight;
        const float w1 = 1.0f + 2.0f * u(rng), w2 = 1.0f + 2.0f * u(rng), w3 = 2.0f + 4.0f * u(rng);
        const float p1 = 6.283f * u(rng), p2 = 6.283f * u(rng), p3 = 6.283f * u(rng);
        for (int k = 0; k < samples; ++k) {
            // t runs from 0 to 1 inclusive. Callers pass 300, so samples - 1 is never zero here;
            // with 1 sample it would be 0 / 0.
            const float t = static_cast<float>(k) / (samples - 1);
            StrokeSample smp;
            // Sample times span 0 to 2 seconds along the stroke.
            smp.time = t * 2.0f;
            // With w1 between 1 and 3, x covers between half a sine period and one and a half
            // periods over the stroke.
            smp.x = cx + ax * std::sin(w1 * t * 3.1416f + p1);
            smp.y = cy + ay * 0.5f * std::sin(w2 * t * 3.1416f + p2);
            // Pressure stays between 0.5 and 1, centred on 0.75.
            smp.pressure = 0.75f + 0.25f * std::sin(w3 * t * 3.1416f + p3);
            planned.samples.push_back(smp);
        }
        out.push_back(planned);
    }
    return out;
}

// Takes the strokes by value, so `many` and `big` are copied for each workload and forcing
// brushType leaves the originals unchanged.
Workload Make(const std::string& name, std::vector<PlannedStroke> strokes, int32_t type, bool wiggle, int32_t composite) {
    Workload w;
    w.name = name;
    for (PlannedStroke& s : strokes) s.brush.brushType = type;
    w.strokes = std::move(strokes);
    w.wiggle = wiggle;
    w.composite = composite;
    return w;
}

std::vector<Workload>& Workloads() {
    // Built once on first use as a function-local static. main's registrations and
    // SummaryReporter::Finalize therefore walk the same vector, and the Workload addresses passed
    // to RegisterBenchmark stay valid for the whole run.
    static std::vector<Workload> all = [] {
        std::vector<Workload> v;
        // Two seeds keep the 200 small strokes and the 20 large ones independent of each other.
        auto many = Curves(200, {3.0f, 10.0f, 30.0f}, 300, 0.075f, 11);
        auto big = Curves(20, {120.0f}, 300, 0.1f, 12);
        v.push_back(Make("Solid200/InOriginal", many, kBrushSolid, false, kCompInOriginal));
        v.push_back(Make("Solid200/OverOriginal", many, kBrushSolid, false, kCompOverOriginal));
        v.push_back(Make("Solid200/Wiggle", many, kBrushSolid, true, kCompInOriginal));
        v.push_back(Make("Paint200/InOriginal", many, kBrushPaint, false, kCompInOriginal));
        // Paint below full opacity scales its coverage before the composite.
        auto translucent = many;
        for (PlannedStroke& s : translucent) s.brush.opacity = 0.6f;
        v.push_back(Make("Paint200Opacity60/InOriginal", translucent, kBrushPaint, false, kCompInOriginal));
        v.push_back(Make("Air200/InOriginal", many, kBrushAir, false, kCompInOriginal));
        v.push_back(Make("Square200/InOriginal", many, kBrushSquare, false, kCompInOriginal));
        v.push_back(Make("Solid20r120/InOriginal", big, kBrushSolid, false, kCompInOriginal));
        v.push_back(Make("Solid20r120/OverOriginal", big, kBrushSolid, false, kCompOverOriginal));
        v.push_back(Make("Solid20r120/Wiggle", big, kBrushSolid, true, kCompInOriginal));
        v.push_back(Make("Paint20r120/InOriginal", big, kBrushPaint, false, kCompInOriginal));
        // The three radii of the 200-stroke workload on their own.
        for (int k = 0; k < 3; ++k) {
            std::vector<PlannedStroke> part;
            // Takes every third stroke from offset k, which is exactly the strokes of radius
            // radii[k]: 67, 67 and 66 strokes for k = 0, 1, 2.
            for (size_t i = static_cast<size_t>(k); i < many.size(); i += 3) part.push_back(many[i]);
            const char* names[] = {"Solid67r3/InOriginal", "Solid67r10/InOriginal", "Solid67r30/InOriginal"};
            v.push_back(Make(names[k], part, kBrushSolid, false, kCompInOriginal));
        }
        // With no strokes these time only the frame's fixed cost for the given composite mode.
        v.push_back(Make("Empty/InOriginal", {}, kBrushSolid, false, kCompInOriginal));
        v.push_back(Make("Empty/OverOriginal", {}, kBrushSolid, false, kCompOverOriginal));
        // The other modes' pass over the whole layer after the strokes.
        const std::pair<const char*, int32_t> passes[] = {
            {"Empty/UnderOriginal", kCompUnderOriginal},
            {"Empty/TrackMatte", kCompTrackMatte},
            {"Empty/TrackMatteVisible", kCompTrackMatteVisible},
            {"Empty/AsMatte", kCompAsMatte},
            {"Empty/AsInverseMatte", kCompAsInverseMatte},
            {"Empty/InOriginalAlphaOnly", kCompInOriginalAlphaOnly},
            {"Empty/UnderOriginalAlphaOnly", kCompUnderOriginalAlphaOnly},
        };
        // Only the mode differs across these workloads; each has no strokes.
        for (const auto& [name, mode] : passes) v.push_back(Make(name, {}, kBrushSolid, false, mode));
        return v;
    }();
    return all;
}

// A live drawing of the workload in this process's model.
MemHandle BuildDrawing(const Workload& w) {
    // Ids start at 2 because id is incremented before use: 200 strokes get ids 2 to 201 and
    // lastStrokeId 201, while an empty workload leaves lastStrokeId at 1.
    MemHandle d = NewDrawing();
    int32_t id = 1;
    for (const PlannedStroke& planned : w.strokes) {
        Stroke s{};
        s.id = ++id;
        s.startTime = 0.0f;
        s.brush = planned.brush;
        s.sampleCount = static_cast<int32_t>(planned.samples.size());
        // Copies samples.size() * 16 bytes from the planned sample array into the new stroke's
        // sample handle.
        PtrToMemHandle(planned.samples.data(), &s.samples, static_cast<uint32_t>(planned.samples.size() * 16));
        MemHandle record = 0;
        // The stroke record is copied into its own handle, and AppendStroke receives that handle's
        // address.
        PtrToMemHandle(&s, &record, sizeof s);
        AppendStroke(d, &record);
    }
    DrawingHeader(d)->lastStrokeId = id;
    return d;
}

// Two frame-sized worlds made on construction and disposed on destruction. `input` holds a fixed
// pattern, and `output` receives every render.
struct Frame {
    PF_EffectWorld input{}, output{};
    Frame() {
        vvhost::NewWorld(nullptr, kWidth, kHeight, 0, &input);
        vvhost::NewWorld(nullptr, kWidth, kHeight, 0, &output);
        for (int y = 0; y < kHeight; ++y) {
            // Rows are addressed through rowbytes rather than kWidth * sizeof(PF_Pixel), since a
            // world's rows may be longer than the pixels they hold.
            auto* row = reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(input.data) + y * input.rowbytes);
            // PF_Pixel is alpha, red, green, blue: alpha is 128 in every seventh column and 255
            // elsewhere, red is x mod 256, green is y mod 256, and blue is 90.
            for (int x = 0; x < kWidth; ++x)
                row[x] = PF_Pixel{static_cast<A_u_char>(x % 7 == 0 ? 128 : 255), static_cast<A_u_char>(x),
                                  static_cast<A_u_char>(y), 90};
        }
    }
    ~Frame() {
        vvhost::DisposeWorld(nullptr, &input);
        vvhost::DisposeWorld(nullptr, &output);
    }
};

// ---- the module ------------------------------------------------------------------------

void SetParams(vvhost::EffectHost& host, const Workload& w, Frame& f) {
    // Points the input layer parameter at the frame's input world; strokes start at time 0, and
    // current_time is 0 as well.
    host.params()[kParamInput].def.u.ld.world = f.input;
    host.params()[kParamPlaybackMode].def.u.pd.value = kPlayAll;
    host.params()[kParamCompositeMode].def.u.pd.value = w.composite;
    host.params()[kParamEnableWiggle].def.u.bd.value = w.wiggle ? 1 : 0;
    host.in().width = kWidth;
    host.in().height = kHeight;
    host.in().current_time = 0;
}

// Loads the module from DefaultModulePath and skips the benchmark with the loader's message on
// failure. Each iteration is one complete PF_Cmd_RENDER through the host, using sequence data that
// began as a flat drawing.
void BM_Module(benchmark::State& state, const Workload* w) {
    vvhost::EffectHost host;
    std::string error;
    if (!host.Load(vvhost::DefaultModulePath(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    host.GlobalSetup();
    host.ParamsSetup();
    Frame frame;
    SetParams(host, *w, frame);
    // The drawing arrives flat, as from a saved project; the first render
    // rebuilds it (not timed).
    PF_InData local = vvhost::MakeInData();
    // CurrentInData points at `local` only while BuildDrawing and FlattenDrawing run in this
    // process, and is cleared before any host call.
    CurrentInData = &local;
    DrawingRef flat = FlattenDrawing(&local, DrawingRef::Live(BuildDrawing(*w)));
    CurrentInData = nullptr;
    PF_Handle seq = flat.flat;
    // Only this first, untimed render's result is checked; a failure here returns before the timed
    // loop, and before SETDOWN and GlobalSetdown.
    if (host.Call(PF_Cmd_RENDER, &seq, &frame.output) != PF_Err_NONE) {
        state.SkipWithError("render failed");
        return;
    }
    for (auto _ : state) {
        host.Call(PF_Cmd_RENDER, &seq, &frame.output);
        benchmark::ClobberMemory();
    }
    // Teardown runs in reverse order of setup: the sequence first, then the globals.
    host.Call(PF_Cmd_SEQUENCE_SETDOWN, &seq);
    host.GlobalSetdown();
}

// The same frame in this process with the reference kernels: the speed-up.
void BM_Reference(benchmark::State& state, const Workload* w) {
    // Builds a live drawing directly in this process as CurrentDrawing, with no flattening, and
    // builds the parameter list by hand.
    Frame frame;
    PF_InData in = vvhost::MakeInData();
    in.width = kWidth;
    in.height = kHeight;
    PF_OutData out{};
    CurrentInData = &in;
    MemHandle d = BuildDrawing(*w);
    CurrentDrawing = DrawingRef::Live(d);
    PF_ParamDef defs[kParamCount];
    PF_ParamDef* list[kParamCount];
    // Every parameter not set below stays zero, including wiggle. This agrees with main, which
    // registers this benchmark only for "InOriginal" names, and no wiggle workload has one.
    std::memset(defs, 0, sizeof defs);
    for (int i = 0; i < kParamCount; ++i) list[i] = &defs[i];
    defs[kParamInput].u.ld.world = frame.input;
    defs[kParamPlaybackMode].u.pd.value = kPlayAll;
    defs[kParamCompositeMode].u.pd.value = w->composite;
    SetRasterPath(RasterPath::kReference);
    RenderFrame(&in, &out, list, &frame.output);  // not timed: fresh pages, as the module's first frame
    for (auto _ : state) {
        RenderFrame(&in, &out, list, &frame.output);
        benchmark::ClobberMemory();
    }
    // Restores the fast raster path, so benchmarks run later in the same process do not inherit
    // the reference kernels.
    SetRasterPath(RasterPath::kFast);
    FreeDrawing(&in, CurrentDrawing);
    CurrentDrawing = DrawingRef{};
    CurrentInData = nullptr;
}

// ---- peers ---------------------------------------------------------------------------------

struct RecordedDab {
    // A dab's radius, centre and alpha, as WalkStrokePath hands them to a DabSurface callback.
    float r, x, y;
    int alpha;
};

// The unnamed int32_t and float arguments of the DabSurface callback are ignored; `context` is the
// vector that DabList owns.
void RecordDab(void* context, int32_t, float r, float, float x, float y, PF_Pixel color) {
    static_cast<std::vector<RecordedDab>*>(context)->push_back(RecordedDab{r, x, y, color.alpha});
}

// Handed to WalkStrokePath as a plain function pointer for the square root.
double Root(double v) { return std::sqrt(v); }

// One stroke smoothed (no wiggle) and walked as the renderer does, each
// dab handed to `surface`; `points` is scratch.
void WalkPlannedStroke(const PlannedStroke& s, std::vector<float>* points, const DabSurface& surface) {
    const int32_t count = static_cast<int32_t>(s.samples.size());
    // Scratch space for (count + 1) * 5 points of 4 floats each. For example, 300 samples need
    // 1505 * 4 = 6020 floats, and WalkStrokePath is given 1504 as its count.
    points->resize(static_cast<size_t>(count + 1) * 5 * 4);
    SmoothStrokePath(s.samples.data(), count, 5, WiggleBlock{}, points->data());
    StrokeRenderRecord rec{};
    // PF_Pixel order makes this alpha 255, so every recorded dab has alpha 255, and libmypaint's
    // opacity below is 1.
    rec.color = PF_Pixel{255, 0, 0, 0};
    rec.radius = s.brush.radius;
    rec.brushType = s.brush.brushType;
    // Spacing comes from the brush shape of the stroke's type, as the renderer does.
    rec.spacing = SpacingForShape(BrushShape(s.brush.brushType));
    rec.pressureMode = s.brush.stylusFlags;
    WalkStrokePath(Root, kWidth, kHeight, points->data(), (count + 1) * 5 - 1, rec, surface);
}

// The dabs the renderer places for the workload (smoothed, no wiggle).
std::vector<RecordedDab> DabList(const Workload& w) {
    std::vector<RecordedDab> dabs;
    std::vector<float> points;
    // `points` is reused as scratch for every stroke of the workload.
    for (const PlannedStroke& s : w.strokes) WalkPlannedStroke(s, &points, DabSurface{RecordDab, &dabs});
    return dabs;
}

// The part of the module's frame that places dabs without drawing them:
// smoothing and the spacing walk of every stroke. What the module takes
// beyond this and the empty frame is pixel work.
void CountDab(void* context, int32_t, float, float, float, float, PF_Pixel) { ++*static_cast<int64_t*>(context); }

void BM_Path(benchmark::State& state, const Workload* w) {
    std::vector<float> points;
    int64_t dabs = 0;
    for (auto _ : state) {
        // Reset on each iteration, so the reported counter is the dab count of a single frame.
        dabs = 0;
        for (const PlannedStroke& s : w->strokes) WalkPlannedStroke(s, &points, DabSurface{CountDab, &dabs});
        benchmark::DoNotOptimize(dabs);
    }
    state.counters["dabs"] = static_cast<double>(dabs);
}

void BM_LibMyPaint(benchmark::State& state, const Workload* w) {
    // The dab list is computed once, outside the timed loop, so only stamping is measured.
    const std::vector<RecordedDab> dabs = DabList(*w);
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kWidth, kHeight);
    MyPaintSurface* s = mypaint_fixed_tiled_surface_interface(surface);
    // The surface is not cleared between iterations, so dabs keep stacking on the same tiles.
    for (auto _ : state) {
        mypaint_surface_begin_atomic(s);
        for (const RecordedDab& d : dabs) {
            // A Solid dab is clear from r + 0.7: given that radius,
            // libmypaint's dab (zero at its radius, pixel centres at +0.5)
            // touches the same pixels. Its profile falls from the centre,
            // with the knee its hardness sets where ours stops being full
            // strength (on the squared distance); a hardness of 0 would
            // draw nothing at all.
            const float outer = d.r + 0.7f;
            // For r = 10: outer = 10.7, knee = 9.3 / 10.7 ≈ 0.869, and hardness is knee² ≈ 0.755.
            // For r ≤ 0.7 the knee is 0, and the max below keeps hardness at 1e-3.
            const float knee = d.r > 0.7f ? (d.r - 0.7f) / outer : 0.0f;
            // Uses a fixed colour; opacity is alpha / 255, which is 1 for every dab here.
            mypaint_surface_draw_dab(s, d.x + 0.5f, d.y + 0.5f, outer, 0.8f, 0.3f, 0.2f, d.alpha / 255.0f,
                                     std::max(knee * knee, 1e-3f), 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        }
        // end_atomic writes the changed rectangle into roi; nothing reads it.
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
        benchmark::ClobberMemory();
    }
    state.counters["dabs"] = static_cast<double>(dabs.size());
    mypaint_surface_unref(s);
}

void BM_Cairo(benchmark::State& state, const Workload* w) {
    // One ARGB32 surface and context serve the whole run. Round caps and joins give line ends like
    // a round dab.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state) {
        for (const PlannedStroke& s : w->strokes) {
            // The uniform cubic B-spline of the samples as Bézier segments.
            const auto& p = s.samples;
            const int n = static_cast<int>(p.size());
            // Clamping the index repeats the first and last samples. With j running from -1 to n -
            // 1, a stroke of 300 samples gives 301 curve_to segments.
            auto P = [&](int k, int axis) {
                const StrokeSample& q = p[static_cast<size_t>(std::clamp(k, 0, n - 1))];
                return axis == 0 ? q.x * kWidth : q.y * kHeight;
            };
            // Cairo strokes a path at one width, so pressure is averaged over the stroke instead
            // of varying along it.
            float mean_pressure = 0.0f;
            for (const StrokeSample& q : p) mean_pressure += q.pressure;
            mean_pressure /= static_cast<float>(n);
            for (int j = -1; j < n; ++j) {
                double b[4][2];
                for (int a = 0; a < 2; ++a) {
                    const double p0 = P(j - 1, a), p1 = P(j, a), p2 = P(j + 1, a), p3 = P(j + 2, a);
                    // Converts the uniform cubic B-spline to Bézier control points. For example,
                    // p0..p3 = 0, 6, 12, 18 give 6, 8, 10, 12, a straight segment from p1 to p2.
                    b[0][a] = (p0 + 4 * p1 + p2) / 6;
                    b[1][a] = (2 * p1 + p2) / 3;
                    b[2][a] = (p1 + 2 * p2) / 3;
                    b[3][a] = (p1 + 4 * p2 + p3) / 6;
                }
                // Only the first segment needs move_to: b[3] of segment j, (p1 + 4 p2 + p3) / 6,
                // equals b[0] of segment j + 1.
                if (j == -1) cairo_move_to(cr, b[0][0], b[0][1]);
                cairo_curve_to(cr, b[1][0], b[1][1], b[2][0], b[2][1], b[3][0], b[3][1]);
            }
            cairo_set_source_rgba(cr, s.brush.colorR, s.brush.colorG, s.brush.colorB, s.brush.opacity);
            cairo_set_line_width(cr, 2.0 * s.brush.radius * mean_pressure);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_FrameCopy(benchmark::State& state) {
    // Two 1920 * 1080 * 4 = 8,294,400-byte buffers filled with different bytes; each iteration
    // copies one whole frame.
    std::vector<uint8_t> a(static_cast<size_t>(kWidth) * kHeight * 4, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}

// ---- the summary -------------------------------------------------------------------------

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // CPU time (the work is single-threaded; the machine may be shared),
    // the best of the repetitions, by the name without run options.
    // With --benchmark_display_aggregates_only only the aggregates arrive:
    // the medians stand in.
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keeps the normal console table, then collects times for the summary.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Keeps single-iteration runs and median aggregates only; every other aggregate, and
            // any run with an error, is dropped.
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string name = r.run_name.str();
            // Removes run-option suffixes such as "/iterations:3", which the Reference benchmarks
            // carry, so that "Reference/" + workload name matches.
            name = name.substr(0, name.find("/iterations:"));
            name = name.substr(0, name.find("/repeats:"));
            // Converts to milliseconds from the run's own unit: 5000 µs gives 5000 * 1e3 / 1e6 = 5
            // ms.
            const double ms = r.GetAdjustedCPUTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto& kept = median ? medians_ : ms_;
            auto it = kept.find(name);
            // The smallest time across repetitions wins for each name.
            if (it == kept.end() || ms < it->second) kept[name] = ms;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Lookup returns -1 for a name never run, which the > 0 test treats as missing.
        const double copy = Lookup("FrameCopy");
        if (copy > 0) std::printf("\nframe copy (1920x1080x4 bytes): %.3f ms\n", copy);
        else std::printf("\nframe copy: not measured (left out by the filter), so no copies\n");
        std::printf("%-28s %9s %8s %9s %9s %9s %9s\n", "workload", "ms/frame", "copies", "reference", "libmypaint",
                    "cairo", "path");
        for (const Workload& w : Workloads()) {
            const double m = Lookup("Module/" + w.name);
            // Workloads whose module run was left out by the filter get no row.
            if (m <= 0) continue;
            const double ref = Lookup("Reference/" + w.name);
            const double mp = Lookup("LibMyPaint/" + w.name);
            const double ca = Lookup("Cairo/" + w.name);
            const double path = Lookup("Path/" + w.name);
            // "reference" is ref / m (how many times slower), libmypaint and cairo are m / peer,
            // and path is the share of m: for example, 2 ms of path in 8 ms prints 25%.
            std::printf("%-28s %9.3f %8s %9s %9s %9s %9s\n", w.name.c_str(), m, Copies(m, copy).c_str(),
                        Ratio(ref, m).c_str(), Ratio(m, mp).c_str(), Ratio(m, ca).c_str(), Share(path, m).c_str());
        }
        std::printf("(CPU time, best of the repetitions (their median with only aggregates shown); copies: module time / frame copy; reference: how many "
                    "times slower the reference kernels are; libmypaint, cairo: module time / peer time; path: the share of the "
                    "module time spent smoothing and walking the strokes, before any pixel)\n");
    }

private:
    // A single-iteration result is preferred over a median of the same name; -1 means neither
    // exists.
    double Lookup(const std::string& name) const {
        auto it = ms_.find(name);
        if (it != ms_.end()) return it->second;
        it = medians_.find(name);
        return it == medians_.end() ? -1.0 : it->second;
    }
    // "-" whenever either value is missing (≤ 0); the same applies to Copies and Ratio.
    static std::string Share(double part, double whole) {
        if (part <= 0 || whole <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.0f%%", 100.0 * part / whole);
        return text;
    }
    static std::string Copies(double ms, double copy) {
        if (ms <= 0 || copy <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", ms / copy);
        return text;
    }
    static std::string Ratio(double a, double b) {
        if (a <= 0 || b <= 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", a / b);
        return text;
    }
    std::map<std::string, double> ms_;
    std::map<std::string, double> medians_;
};

}  // namespace

// Every benchmark is registered before Initialize, so --benchmark_filter and the other flags apply
// to all of them.
int main(int argc, char** argv) {
    // libmypaint's fixed tiled surface processes its tiles on the calling
    // thread (it asks for no thread-safe tile requests), as single-threaded
    // as the module.
    benchmark::RegisterBenchmark("FrameCopy", BM_FrameCopy)->Unit(benchmark::kMillisecond);
    for (const Workload& w : Workloads()) {
        benchmark::RegisterBenchmark(("Module/" + w.name).c_str(), BM_Module, &w)->Unit(benchmark::kMillisecond);
        // "Solid" workloads without wiggle are the ones whose dabs the peers can reproduce.
        const bool solid_plain = w.name.rfind("Solid", 0) == 0 && !w.wiggle;
        // Reference runs take 3 iterations each and cover only "InOriginal" workloads with
        // strokes, matching the composite and zeroed wiggle that BM_Reference sets.
        if (w.name.find("InOriginal") != std::string::npos && !w.strokes.empty())
            benchmark::RegisterBenchmark(("Reference/" + w.name).c_str(), BM_Reference, &w)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        // Empty workloads have no strokes for the peers to draw, so they get no path, libmypaint
        // or cairo entry.
        if (solid_plain && !w.strokes.empty()) {
            benchmark::RegisterBenchmark(("Path/" + w.name).c_str(), BM_Path, &w)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("LibMyPaint/" + w.name).c_str(), BM_LibMyPaint, &w)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Cairo/" + w.name).c_str(), BM_Cairo, &w)->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // The custom reporter receives every run and prints the summary table in Finalize.
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
