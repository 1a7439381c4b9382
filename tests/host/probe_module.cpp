// A stand-in effect for testing the host: it checks what the host hands
// over and shows it in its output, and misbehaves on request.
//
// Parameters: 1 "Level" (slider -100..100): each output pixel's red, as
// checked out at the frame's time; 2 "Shade..." (popup Light|Medium|(-|Dark):
// green = 10 x choice, as the parameter array holds it;
// 3 " " labelled "Leak a Handle": a render leaves a host handle behind;
// 4 "Report Error": a render displays an error message.
// Blue and alpha come from the input layer. Every render checks that it
// comes between frame set-up and set-down, the worlds and time fields,
// and calls progress twice. Each resetup counts up
// a generation in the sequence data, so a duplicate never equals its
// original.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/host_api.h"

#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

bool gInFrame = false;

struct ProbeSequence {
    char magic[4];  // "PRB1"
    int32_t generation;
};

PF_Err Report(PF_InData* in, PF_OutData* out, const char* text) {
    in->utils->ansi.sprintf(out->return_msg, "%s", text);
    out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    return PF_Err_NONE;
}

PF_Err SetupParams(PF_InData* in, PF_OutData* out) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_FIX_SLIDER;
    def.uu.id = 1;
    std::strcpy(def.name, "Level");
    def.u.fd.valid_min = -100 * 65536;
    def.u.fd.valid_max = 100 * 65536;
    def.u.fd.slider_max = 100 * 65536;
    def.u.fd.precision = 1;
    PF_Err err = in->inter.add_param(in->effect_ref, -1, &def);

    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_POPUP;
    def.uu.id = 2;
    def.flags = PF_ParamFlag_SUPERVISE;
    std::strcpy(def.name, "Shade...");
    def.u.pd.num_choices = 4;
    def.u.pd.value = def.u.pd.dephault = 1;
    def.u.pd.u_names = "Light|Medium|(-|Dark";
    if (!err) err = in->inter.add_param(in->effect_ref, -1, &def);

    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_CHECKBOX;
    def.uu.id = 3;
    std::strcpy(def.name, " ");
    def.u.bd.u_name = "Leak a Handle";
    if (!err) err = in->inter.add_param(in->effect_ref, -1, &def);

    def.uu.id = 4;
    std::strcpy(def.name, "Report Error");
    def.u.bd.u_name = "";
    if (!err) err = in->inter.add_param(in->effect_ref, -1, &def);
    if (!err) out->num_params = 5;
    return err;
}

PF_Err Render(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output) {
    if (!gInFrame) return Report(in, out, "probe: render outside frame set-up and set-down");
    const PF_EffectWorld& input = params[0]->u.ld.world;
    if (output == nullptr || output->data == nullptr || input.data == nullptr)
        return Report(in, out, "probe: a world has no pixels");
    // in_data carries the layer's full size; the worlds are it reduced.
    const A_long den = in->downsample_x.den > 0 ? static_cast<A_long>(in->downsample_x.den) : 1;
    if (output->width != input.width || output->height != input.height ||
        (in->width + den - 1) / den != input.width || (in->height + den - 1) / den != input.height)
        return Report(in, out, "probe: output, layer and in_data sizes differ");
    if (output->rowbytes < output->width * 4 || input.rowbytes < input.width * 4)
        return Report(in, out, "probe: rows shorter than the width");
    if (in->time_scale == 0 || in->time_step <= 0 || in->local_time_step != in->time_step ||
        in->downsample_x.num != 1 || in->downsample_x.den < 1)
        return Report(in, out, "probe: time or downsample fields are not set");

    // Shade from the array, which holds each value at the frame's time.
    const PF_ParamDef& shade = *params[2];
    PF_ParamDef level, leak, fail;
    PF_Err err = in->inter.checkout_param(in->effect_ref, 1, in->current_time, in->time_step, in->time_scale, &level);
    if (!err) err = in->inter.checkout_param(in->effect_ref, 3, in->current_time, in->time_step, in->time_scale, &leak);
    if (!err) err = in->inter.checkout_param(in->effect_ref, 4, in->current_time, in->time_step, in->time_scale, &fail);
    if (err) return err;
    long red = std::lround(level.u.fd.value / 65536.0);
    auto r = static_cast<A_u_char>(red < 0 ? 0 : red > 255 ? 255 : red);
    auto g = static_cast<A_u_char>(shade.u.pd.value * 10);
    for (A_long y = 0; y < output->height; ++y) {
        auto* o = reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(output->data) + y * output->rowbytes);
        auto* i = reinterpret_cast<const PF_Pixel*>(reinterpret_cast<const char*>(input.data) + y * input.rowbytes);
        for (A_long x = 0; x < output->width; ++x) o[x] = PF_Pixel{i[x].alpha, r, g, i[x].blue};
    }
    if (leak.u.bd.value) in->utils->host_new_handle(16);
    if (fail.u.bd.value) Report(in, out, "probe: asked to report an error");
    for (PF_ParamDef* p : {&level, &leak, &fail}) in->inter.checkin_param(in->effect_ref, p);
    err = in->inter.progress(in->effect_ref, 1, 2);
    if (!err) err = in->inter.progress(in->effect_ref, 2, 2);
    return err;
}

}  // namespace

extern "C" PROBE_EXPORT PF_Err ProbeMain(A_long cmd, PF_InData* in, PF_OutData* out, PF_ParamList params,
                                         PF_LayerDef* output, void*) __asm__("main");

extern "C" PF_Err ProbeMain(A_long cmd, PF_InData* in, PF_OutData* out, PF_ParamList params, PF_LayerDef* output,
                            void*) {
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP:
            out->my_version = PF_VERSION(2, 0, 0, PF_Stage_DEVELOP, 7);
            out->global_data = in->utils->host_new_handle(4);
            return PF_Err_NONE;
        case PF_Cmd_GLOBAL_SETDOWN:
            if (in->global_data != nullptr) in->utils->host_dispose_handle(in->global_data);
            return PF_Err_NONE;
        case PF_Cmd_PARAMS_SETUP:
            return SetupParams(in, out);
        case PF_Cmd_SEQUENCE_SETUP: {
            PF_Handle h = in->utils->host_new_handle(sizeof(ProbeSequence));
            if (h == nullptr) return PF_Err_OUT_OF_MEMORY;
            auto* s = static_cast<ProbeSequence*>(in->utils->host_lock_handle(h));
            std::memcpy(s->magic, "PRB1", 4);
            s->generation = 0;
            out->sequence_data = h;
            out->flat_sdata_size = sizeof(ProbeSequence);
            return PF_Err_NONE;
        }
        case PF_Cmd_SEQUENCE_RESETUP:
            if (in->sequence_data != nullptr && in->utils->host_get_handle_size(in->sequence_data) >= sizeof(ProbeSequence))
                ++static_cast<ProbeSequence*>(in->utils->host_lock_handle(in->sequence_data))->generation;
            return PF_Err_NONE;
        case PF_Cmd_SEQUENCE_FLATTEN:
            out->flat_sdata_size = static_cast<A_long>(in->utils->host_get_handle_size(in->sequence_data));
            return PF_Err_NONE;
        case PF_Cmd_SEQUENCE_SETDOWN:
            if (in->sequence_data != nullptr) in->utils->host_dispose_handle(in->sequence_data);
            out->sequence_data = nullptr;
            return PF_Err_NONE;
        case PF_Cmd_FRAME_SETUP:
            gInFrame = true;
            return PF_Err_NONE;
        case PF_Cmd_FRAME_SETDOWN:
            gInFrame = false;
            return PF_Err_NONE;
        case PF_Cmd_RENDER:
            return Render(in, out, params, output);
        default:
            return PF_Err_NONE;
    }
}
