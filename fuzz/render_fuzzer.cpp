// Arbitrary bytes as a flattened drawing, rendered as the host would ask
// for a frame. Whatever the reader accepts must render without fault and
// leave nothing allocated; the fast kernels must give the reference
// kernels' pixels; and rendering the frame again must give the same
// pixels (no coverage or state carried from one frame to the next).
// Playback mode, composite mode, time, speed, wiggle and the downsample
// factor come from a hash of the input, so that the seeds of the drawing
// reader serve here too.
// Damaged samples far beyond the layer make walks of millions of steps;
// the host here cancels a frame after a few of the walk's abort checks,
// as a user would.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/drawing_harness.h"
#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/drawing.h"
#include "render/brush.h"
#include "render/render_frame.h"
#include "render/wiggle.h"
#include "tests/model/drawing_kit.h"
#include "tests/render/render_fixtures.h"

using fuzz::Require;

namespace {

constexpr int32_t kWidth = 40, kHeight = 30;
constexpr int kAbortChecksBeforeCancel = 2;

int gAbortChecks = 0;

PF_Err AbortAfterSomeChecks(PF_ProgPtr) {
    return ++gAbortChecks >= kAbortChecksBeforeCancel ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

struct FrameSettings {
    int32_t playback, composite;
    A_long frame;
    PF_Fixed speed;
    bool wiggle;
    A_long downsample;  // the layer is rendered at 1 / downsample
};

FrameSettings SettingsFor(uint32_t h) {
    static const int32_t composites[] = {kCompOnly,          kCompInOriginal,       kCompOverOriginal,
                                         kCompUnderOriginal, kCompTrackMatte,       kCompTrackMatteVisible,
                                         kCompAsMatte,       kCompAsInverseMatte,   kCompInOriginalAlphaOnly,
                                         kCompUnderOriginalAlphaOnly, 3};
    static const PF_Fixed speeds[] = {65536, 2 * 65536, -65536, 0, 32768};
    vvtest::Rng rng(h);
    FrameSettings s;
    s.playback = 1 + static_cast<int32_t>(rng.Below(7));  // 7: a value no mode has
    s.composite = composites[rng.Below(sizeof composites / sizeof composites[0])];
    s.frame = static_cast<A_long>(rng.Below(120));
    s.speed = speeds[rng.Below(sizeof speeds / sizeof speeds[0])];
    s.wiggle = rng.Below(3) == 0;
    static const A_long downsamples[] = {1, 1, 2, 3, 8};
    s.downsample = downsamples[rng.Below(sizeof downsamples / sizeof downsamples[0])];
    return s;
}

// One frame of the drawing in `flat` (a copy is read each time, as a
// project's saved data would be), with the given kernels.
std::vector<uint8_t> RenderOnce(const std::vector<uint8_t>& flat, const FrameSettings& s, RasterPath path,
                                PF_Err* err) {
    SetRasterPath(path);
    rt::World input(kWidth, kHeight), output(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            input.At(x, y) = rt::Px((x * 37 + y * 11) % 256, x * 6, y * 8, 128);
    rt::FrameParams params(&input.w);
    params.defs[kParamPlaybackMode].u.pd.value = s.playback;
    params.defs[kParamCompositeMode].u.pd.value = s.composite;
    params.defs[kParamPlaybackSpeed].u.fd.value = s.speed;
    params.defs[kParamEnableWiggle].u.bd.value = s.wiggle ? 1 : 0;
    rt::gParams = &params;
    PF_InData in = rt::FrameInData(s.frame, 1, 30, kWidth, kHeight);
    in.inter.abort = AbortAfterSomeChecks;
    in.downsample_x = in.downsample_y = PF_RationalScale{1, static_cast<A_u_long>(s.downsample)};
    gAbortChecks = 0;
    CurrentInData = &in;
    PF_OutData out{};
    PF_Handle h = vvtest::NewHostBlock(&in, flat);
    CurrentDrawing = DrawingRef::Flat(h);
    *err = RenderFrame(&in, &out, params.list, &output.w);
    FreeDrawing(&in, CurrentDrawing);
    CurrentDrawing = DrawingRef{};
    rt::gParams = nullptr;
    std::vector<uint8_t> pixels;
    for (int32_t y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(&output.At(0, y));
        pixels.insert(pixels.end(), row, row + kWidth * 4);
    }
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool noise = (BuildNoiseTable(90, 30, 30000, 0.4), true);
    (void)noise;
    const fuzz::AllocationBalance balance;

    const std::vector<uint8_t> flat(data, data + size);
    const FrameSettings s = SettingsFor(fuzz::InputHash(data, size));
    PF_Err fast_err = PF_Err_NONE, again_err = PF_Err_NONE, reference_err = PF_Err_NONE;
    const std::vector<uint8_t> fast = RenderOnce(flat, s, RasterPath::kFast, &fast_err);
    const std::vector<uint8_t> again = RenderOnce(flat, s, RasterPath::kFast, &again_err);
    const std::vector<uint8_t> reference = RenderOnce(flat, s, RasterPath::kReference, &reference_err);
    SetRasterPath(RasterPath::kFast);
    CurrentInData = nullptr;

    Require(fast_err == again_err && fast_err == reference_err, "the two kernels or two renders disagree on failing");
    if (fast_err == PF_Err_NONE) {
        Require(fast == again, "rendering the same frame again gave other pixels");
        Require(fast == reference, "the fast kernels gave other pixels than the reference");
    }
    balance.RequireBalanced();
    return 0;
}
