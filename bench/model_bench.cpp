// The drawing model's costs that grow with the painting: recording a long
// stroke sample by sample, putting many strokes in draw order, and redoing
// the deletion of every stroke. Each reports its time per sample or per
// stroke, and its ratio to a plain baseline timed in the same run (a
// std::vector, a std::sort of pairs), so that growth and overhead read
// directly from the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/undo.h"
#include "tests/model/drawing_kit.h"
#include "tests/support/selection_order.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Our code's time against the baseline's, iteration by iteration: ours from
// t0 to t1 (also the benchmark's manual time), the baseline's from t1 to t2.
class AgainstBaseline {
public:
    void Add(benchmark::State& state, Clock::time_point t0, Clock::time_point t1, Clock::time_point t2) {
        state.SetIterationTime(Seconds(t0, t1));
        ours_ += Seconds(t0, t1);
        baseline_ += Seconds(t1, t2);
    }

    // Our time per unit (`units` in each iteration) and the ratio to the baseline.
    void Report(benchmark::State& state, double units, const char* ns_per_unit, const char* ratio) const {
        state.counters[ns_per_unit] = ours_ / (static_cast<double>(state.iterations()) * units) * 1e9;
        state.counters[ratio] = ours_ / baseline_;
    }

private:
    double ours_ = 0, baseline_ = 0;
};

// ---- recording -------------------------------------------------------------------

constexpr int kSamples = 100000;

void BM_RecordSamples(benchmark::State& state) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    std::vector<StrokeSample> path = vvtest::WavySamples(kSamples, 1);
    AgainstBaseline times;
    for (auto _ : state) {
        MemHandle drawing = NewDrawing();
        const Clock::time_point t0 = Clock::now();
        MemHandle stroke = 0;
        NewStroke(&stroke, 0.0f, DefaultBrush());
        for (const StrokeSample& s : path) AddSample(stroke, s.pressure, s.x, s.y, 1.0f, 1.0f);
        CommitStroke(drawing, &stroke);
        const Clock::time_point t1 = Clock::now();
        std::vector<StrokeSample> plain;
        for (const StrokeSample& s : path) plain.push_back(StrokeSample{0.0f, s.x, s.y, s.pressure});
        benchmark::DoNotOptimize(plain.data());
        const Clock::time_point t2 = Clock::now();
        if (GetStrokeSampleCount(drawing, 0) != kSamples) state.SkipWithError("the stroke was not recorded");
        FreeDrawing(&in, DrawingRef::Live(drawing));
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, kSamples, "ns_per_sample", "x_vector_push_back");
}
BENCHMARK(BM_RecordSamples)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- draw order ----------------------------------------------------------------------

// A drawing of n bare stroke records with start times from a few frames
// (many ties, as painting on one frame gives) and ids not in index order.
MemHandle BareDrawing(int32_t n) {
    vvtest::Rng rng(static_cast<uint32_t>(n));
    MemHandle d = NewDrawing();
    MemHandle strokes = NewMemHandle(static_cast<uint32_t>(n) * kStrokeBytes);
    auto* records = MemPtr<Stroke>(strokes);
    for (int32_t i = 0; i < n; ++i) {
        records[i] = Stroke{};
        records[i].startTime = static_cast<float>(rng.Below(240)) / 24.0f;
        records[i].id = i + 2;
    }
    for (int32_t i = n - 1; i > 0; --i) std::swap(records[i].id, records[rng.Below(static_cast<uint32_t>(i + 1))].id);
    Drawing* h = DrawingHeader(d);
    h->strokes = strokes;
    h->strokeCount = n;
    h->lastStrokeId = n + 1;
    InvalidateOrder(d);
    return d;
}

void BM_BuildOrder(benchmark::State& state) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const auto n = static_cast<int32_t>(state.range(0));
    MemHandle d = BareDrawing(n);
    const Stroke* records = MemPtr<Stroke>(GetStrokes(d));
    AgainstBaseline times;
    for (auto _ : state) {
        InvalidateOrder(d);
        const Clock::time_point t0 = Clock::now();
        if (BuildOrder(nullptr, d) != PF_Err_NONE) state.SkipWithError("no order");
        const Clock::time_point t1 = Clock::now();
        std::vector<std::pair<float, int32_t>> plain(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) plain[static_cast<size_t>(i)] = {records[i].startTime, records[i].id};
        std::sort(plain.begin(), plain.end());
        benchmark::DoNotOptimize(plain.data());
        const Clock::time_point t2 = Clock::now();
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, n, "ns_per_stroke", "x_plain_sort");
    FreeDrawing(&in, DrawingRef::Live(d));
}
BENCHMARK(BM_BuildOrder)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The repeated-selection fill the sort replaces, for the growth beside it:
// each slot scans every stroke, so the time per stroke grows with n.
void BM_SelectionFillReference(benchmark::State& state) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const auto n = static_cast<int32_t>(state.range(0));
    MemHandle d = BareDrawing(n);
    const Stroke* s = MemPtr<Stroke>(GetStrokes(d));
    std::vector<int32_t> order;
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        SelectionOrder(s, n, &order);
        benchmark::DoNotOptimize(order.data());
        const Clock::time_point t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        total += Seconds(t0, t1);
    }
    state.counters["ns_per_stroke"] = total / (static_cast<double>(state.iterations()) * n) * 1e9;
    FreeDrawing(&in, DrawingRef::Live(d));
}
BENCHMARK(BM_SelectionFillReference)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- undo ------------------------------------------------------------------------------

// Redo of "delete every stroke": undo takes the n strokes it put back out
// again, finding each by id while the last stroke moves into every hole.
void BM_RedoDeleteAll(benchmark::State& state) {
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const auto n = static_cast<int32_t>(state.range(0));
    MemHandle d = NewDrawing();
    vvtest::PaintStrokes(d, n, {0.0f, 0.5f, 1.0f}, 3);
    for (int32_t i = 0; i < n; ++i) StrokeAt(d, i)->selected = 1;
    SetSelectionState(d, 1);
    DeleteSelected(d);
    AgainstBaseline times;
    for (auto _ : state) {
        Undo(d);  // puts them back
        if (GetStrokeCount(d) != n) state.SkipWithError("the strokes did not come back");
        std::vector<std::pair<int32_t, int32_t>> plain(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) plain[static_cast<size_t>(i)] = {StrokeAt(d, i)->id, i};
        const Clock::time_point t0 = Clock::now();
        Undo(d);
        const Clock::time_point t1 = Clock::now();
        std::sort(plain.begin(), plain.end());
        benchmark::DoNotOptimize(plain.data());
        const Clock::time_point t2 = Clock::now();
        if (GetStrokeCount(d) != 0) state.SkipWithError("the strokes were not deleted again");
        times.Add(state, t0, t1, t2);
    }
    times.Report(state, n, "ns_per_stroke", "x_plain_sort");
    FreeDrawing(&in, DrawingRef::Live(d));
}
BENCHMARK(BM_RedoDeleteAll)->Arg(1000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
