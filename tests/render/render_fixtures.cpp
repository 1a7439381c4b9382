/*
 * Supplies the shared test state and host callbacks behind the fixtures. FrameInData returns
 * in-data whose parameter check-out copies the definition from gParams, replaces its slider value
 * through gSliderAt when that is set, and logs each index and time in gCheckouts. CountingAbort
 * counts calls and cancels at a chosen count. DrawDab sends one dab to the fast or reference
 * kernel. Tests must set gParams before a render checks out parameters.
 */
#include "tests/render/render_fixtures.h"

namespace rt {

std::function<PF_Fixed(PF_ParamIndex, A_long)> gSliderAt;
std::vector<std::pair<PF_ParamIndex, A_long>> gCheckouts;
FrameParams* gParams = nullptr;
int gAbortCalls = 0;
int gCancelAtAbort = 0;

PF_Err CountingAbort(PF_ProgPtr) {
    ++gAbortCalls;
    // The count is already at least 1 here, so a gCancelAtAbort of 0 never matches and never
    // cancels.
    return gAbortCalls == gCancelAtAbort ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

void DrawDab(RasterPath path, int32_t shape, float radius, float feather, float x, float y, PF_Pixel color,
             PF_EffectWorld* buffer, SpanRecord* spans) {
    const bool fast = path == RasterPath::kFast;
    switch (shape) {
        case kBrushSolid:
            fast ? fast::DabSolid(radius, x, y, color, buffer, spans) : reference::DabSolid(radius, x, y, color, buffer, spans);
            break;
        case kBrushPaint:
            fast ? fast::DabPaint(radius, feather, x, y, color, buffer, spans)
                 : reference::DabPaint(radius, feather, x, y, color, buffer, spans);
            break;
        case kBrushAir:
            fast ? fast::DabAir(radius, x, y, color, buffer, spans) : reference::DabAir(radius, x, y, color, buffer, spans);
            break;
        // Any other shape value, kBrushSquare included, falls through to the square kernel.
        default:
            fast ? fast::DabSquare(radius, feather, x, y, color, buffer, spans)
                 : reference::DabSquare(radius, feather, x, y, color, buffer, spans);
            break;
    }
}

namespace {

PF_Err Checkout(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long, PF_ParamDef* def) {
    // The check runs before logging, so gCheckouts records only check-outs that succeed.
    if (gParams == nullptr || index < 0 || index >= kParamCount) return PF_Err_BAD_CALLBACK_PARAM;
    gCheckouts.emplace_back(index, time);
    *def = gParams->defs[index];
    if (gSliderAt) def->u.fd.value = gSliderAt(index, time);
    return PF_Err_NONE;
}

PF_Err Checkin(PF_ProgPtr, PF_ParamDef*) { return PF_Err_NONE; }

}  // namespace

PF_InData FrameInData(A_long current_time, A_long step, A_u_long scale, int32_t width, int32_t height) {
    PF_InData in = vvhost::MakeInData();
    in.inter.checkout_param = Checkout;
    in.inter.checkin_param = Checkin;
    in.current_time = current_time;
    in.time_step = step;
    in.local_time_step = step;
    in.time_scale = scale;
    in.width = width;
    in.height = height;
    return in;
}

}  // namespace rt
