/*
 * Routes each host command through EffectMain. It checks the host pointers, turns the host's
 * sequence data into CurrentDrawing (a live drawing when the data is the 8-byte wrapper, otherwise
 * a flat handle), runs startup on the first call, and dispatches with every exception turned into
 * an error code. Sequence commands change CurrentDrawing: resetup reads it into a live drawing,
 * flatten replaces it with a flat copy, and setdown frees it. HandOverSequenceData then gives the
 * host the existing wrapper, a new one, a flat handle or nothing, and EffectMain restores the
 * CurrentDrawing it found.
 */
#include "core/entry.h"

#include <cstring>
#include <new>

#include "core/global_settings.h"
#include "core/globals.h"
#include "core/params.h"
#include "core/plugin_identity.h"
#include "core/platform.h"
#include "core/report.h"
#include "core/sequence.h"
#include "core/suites.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "render/render_frame.h"
#include "ui/tablet.h"

// Filled by FetchFonts on the first command; the names are left empty when the host has no font
// suite.
FontRecord SystemFont;
FontRecord SmallBoldFont;
// Cleared by the first command other than GLOBAL_SETDOWN, so the tablet and fonts are set up once.
bool StartupPending = true;

namespace {

// The host must always hold a host handle; a live drawing lives in module
// memory, so the host gets this 8-byte wrapper: the word 0, then the id.
struct SequenceWrapper {
    uint32_t marker;  // always 0; a flattened drawing starts with its version
    // The id of the live drawing in module memory.
    MemHandle drawing;
};

// ---- prologue -----------------------------------------------------------------

// The wrapper in `h`, when it is one: 8 bytes, first word 0. A saved
// drawing is never that short, so a damaged one whose version word is 0 goes
// to the reader instead of naming some other instance's drawing.
bool ReadWrapper(PF_InData* in_data, PF_Handle h, MemHandle* drawing) {
    if (h == nullptr || in_data->utils->host_get_handle_size(h) != sizeof(SequenceWrapper)) return false;
    auto* w = static_cast<SequenceWrapper*>(in_data->utils->host_lock_handle(h));
    // A lock that fails counts as "not a wrapper"; the handle is unlocked either way.
    bool is_wrapper = w != nullptr && w->marker == 0;
    if (is_wrapper) *drawing = w->drawing;
    in_data->utils->host_unlock_handle(h);
    return is_wrapper;
}

void FetchFonts(PF_InData* in_data) {
    SystemFont.name[0] = '\0';
    SmallBoldFont.name[0] = '\0';
    // Without the basic suite, both font names stay empty.
    if (in_data->pica_basicP == nullptr) return;
    const void* raw = nullptr;
    if (in_data->pica_basicP->AcquireSuite(kPFAppSuite, 1, &raw) != 0 || raw == nullptr) return;
    const auto* app = static_cast<const PFAppSuite1*>(raw);
    struct Fetch {
        A_long kind;
        FontRecord* record;
    } const fetches[] = {{PF_FontStyle_SYS, &SystemFont}, {PF_FontStyle_SMALL_BOLD, &SmallBoldFont},
                         {PF_FontStyle_SYS, &SystemFont}};
    for (const Fetch& f : fetches) {
        FontRecord* r = f.record;
        // A failed fetch leaves that font's name empty rather than partly filled.
        if (app->PF_GetFontStyleSheet(f.kind, r->name, &r->fontNum, &r->size, &r->style) != 0)
            r->name[0] = '\0';
    }
    // Reached only after a successful acquire, since failure returns earlier.
    in_data->pica_basicP->ReleaseSuite(kPFAppSuite, 1);
}

// ---- commands -------------------------------------------------------------------

PF_Err About(PF_InData* in_data, PF_OutData* out_data) {
    in_data->utils->ansi.sprintf(out_data->return_msg, "%s, v%d.%d.%d\r%s\r%s", VV_EFFECT_NAME,
                                 VV_MAJOR_VERSION, VV_MINOR_VERSION, VV_BUG_VERSION,
                                 "Paint vector strokes right over the layer.",
                                 "Strokes replay as they were painted.");
    // About also builds fresh global settings into out_data->global_data.
    BuildGlobalSettings(in_data, &out_data->global_data);
    return PF_Err_NONE;
}

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
    out_data->my_version = VV_PACKED_VERSION;
    out_data->out_flags |= VV_GLOBAL_OUT_FLAGS;
    BuildGlobalSettings(in_data, &out_data->global_data);
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data) {
    // Forgets handed-back blocks before the global handle is disposed.
    ForgetHandedBackBlocks();
    if (in_data->global_data != nullptr) in_data->utils->host_dispose_handle(in_data->global_data);
    return PF_Err_NONE;
}

PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data) {
    // Resetup with no sequence data beeps and then proceeds as a plain sequence setup would.
    if (CurrentDrawing.IsNull()) {
        PlatformBeep();
        return EnsureDrawing(in_data, out_data);
    }
    bool refused = false;
    // The result replaces CurrentDrawing; `refused` is set by ReadDrawing.
    CurrentDrawing = ReadDrawing(in_data, out_data, CurrentDrawing, &refused);
    // The reader has said why; the instance starts empty either way.
    if (CurrentDrawing.IsNull()) CurrentDrawing = DrawingRef::Live(NewDrawing());
    if (refused && CurrentDrawing.IsLive()) out_data->flat_sdata_size = kDrawingBytes;
    return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data) {
    if (CurrentDrawing.IsNull()) {
        PlatformBeep();
        ReportError(in_data, out_data, "Drawing damaged, suggest restarting application. VA Voriv");
        return PF_Interrupt_CANCEL;
    }
    DrawingRef live = CurrentDrawing;
    // Unread bytes go back as they came, or the save fails: never an empty
    // drawing in their place.
    DrawingRef flat = UnreadBytesAsFlat(in_data, CurrentDrawing);
    // Bytes the reader left unread take priority; the drawing is flattened only when there are
    // none and the drawing does not keep them.
    if (flat.IsNull() && !KeepsUnreadBytes(CurrentDrawing)) flat = FlattenDrawing(in_data, CurrentDrawing);
    if (flat.IsNull()) {
        PlatformBeep();
        out_data->flat_sdata_size = 0;
        // CurrentDrawing stays the live drawing, so the epilogue finds the same id in the wrapper
        // and leaves the host's handle untouched.
        if (live.IsLive() && IsDrawing(live.live)) {
            // The flat copy could not be made, but the painting is kept: the
            // host keeps its wrapper and the user can free memory and save again.
            ReportError(in_data, out_data,
                        "There was not enough memory to save. The project could not be saved. VA Voriv");
        } else {
            // CurrentDrawing becomes null, so the epilogue hands the host no sequence data and
            // disposes the wrapper.
            CurrentDrawing = flat;
            ReportError(in_data, out_data,
                        "There was not enough memory to save. Drawing will be lost.VA Voriv");
        }
        return PF_Err_OUT_OF_MEMORY;
    }
    // Set before the size check, so even on the error below the host receives the flat handle as
    // its sequence data.
    CurrentDrawing = flat;
    uint64_t size = in_data->utils->host_get_handle_size(flat.flat);
    // Rejects 0 and any size above INT32_MAX, which flat_sdata_size could not hold.
    if (size == 0 || size > INT32_MAX) {
        PlatformBeep();
        PlatformBeep();
        out_data->flat_sdata_size = 0;
        ReportError(in_data, out_data, "Drawing damaged, strokes will be lost. VA Voriv");
        return PF_Err_OUT_OF_MEMORY;
    }
    out_data->flat_sdata_size = static_cast<A_long>(size);
    return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in_data) {
    if (!CurrentDrawing.IsNull()) CurrentDrawing = FreeDrawing(in_data, CurrentDrawing);
    return PF_Err_NONE;
}

PF_Err DoDialog(PF_InData* in_data, PF_OutData* out_data) {
    // Builds the global settings on demand when the host holds none, and stores them in in_data as
    // well.
    if (in_data->global_data == nullptr) {
        BuildGlobalSettings(in_data, &out_data->global_data);
        in_data->global_data = out_data->global_data;
    }
    // The preferences dialog is Windows glue; it arrives with the dialogs.
    return PF_Err_NONE;
}

PF_Err UpdateParamsUi(PF_InData* in_data, PF_OutData* out_data, PF_ParamList params) {
    const PFParamUtilsSuite1* suite = nullptr;
    AcquireHostSuite(in_data, out_data, kPFParamUtilsSuite, 1, "Failed to acquire suite.", &suite);
    if (suite != nullptr && params != nullptr) {
        int32_t mode = params[kParamPlaybackMode]->u.pd.value;
        PF_ParamDef speed = *params[kParamPlaybackSpeed];
        // The speed control is enabled only in playback modes for which PlaybackSpeedEnabled
        // returns true.
        speed.ui_flags = PlaybackSpeedEnabled(mode) ? 0 : PF_PUI_DISABLED;
        suite->PF_UpdateParamUI(in_data->effect_ref, kParamPlaybackSpeed, &speed);
        out_data->out_flags |= PF_OutFlag_REFRESH_UI;
    }
    ReleaseHostSuite(in_data, out_data, kPFParamUtilsSuite, 1, "Failed to release suite.");
    return PF_Err_NONE;
}

PF_Err Dispatch(A_long cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamList params,
                PF_LayerDef* output, void* extra) {
    (void)extra;
    switch (cmd) {
        case PF_Cmd_ABOUT: return About(in_data, out_data);
        case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in_data, out_data);
        case PF_Cmd_GLOBAL_SETDOWN: return GlobalSetdown(in_data);
        case PF_Cmd_PARAMS_SETUP: return SetupParameters(in_data, out_data);
        case PF_Cmd_SEQUENCE_SETUP: return EnsureDrawing(in_data, out_data);
        case PF_Cmd_SEQUENCE_RESETUP: return SequenceResetup(in_data, out_data);
        case PF_Cmd_SEQUENCE_FLATTEN: return SequenceFlatten(in_data, out_data);
        case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in_data);
        case PF_Cmd_DO_DIALOG: return DoDialog(in_data, out_data);
        case PF_Cmd_RENDER: return RenderFrame(in_data, out_data, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
        // A changed parameter takes the same path as a UI update, so the speed control follows the
        // playback mode at once.
        case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParamsUi(in_data, out_data, params);
        case PF_Cmd_EVENT: return PF_Err_NONE;  // custom UI: Windows glue, later
        default: return PF_Err_NONE;
    }
}

// ---- epilogue: hand the sequence data back ----------------------------------------

PF_Err HandOverSequenceData(PF_InData* in_data, PF_OutData* out_data, PF_Handle wrapper,
                            MemHandle wrapped, PF_Err err) {
    if (wrapper != nullptr) {
        // Same live drawing as on entry: the host keeps its wrapper exactly as it was.
        if (CurrentDrawing.IsLive() && CurrentDrawing.live == wrapped) return err;
        if (CurrentDrawing.IsLive()) {
            // A different live drawing: the existing wrapper is rewritten to carry the new id.
            auto* w = static_cast<SequenceWrapper*>(in_data->utils->host_lock_handle(wrapper));
            w->drawing = CurrentDrawing.live;
            in_data->utils->host_unlock_handle(wrapper);
            out_data->sequence_data = wrapper;
            return err;
        }
        // A flat or null drawing replaces the wrapper, which is disposed.
        out_data->sequence_data = CurrentDrawing.flat;
        in_data->utils->host_dispose_handle(wrapper);
        return err;
    }
    // No wrapper came in: a flat handle or null goes back as it is, and a live drawing gets a new
    // wrapper below.
    if (!CurrentDrawing.IsLive()) {
        out_data->sequence_data = CurrentDrawing.flat;
        return err;
    }
    PF_Handle h = in_data->utils->host_new_handle(sizeof(SequenceWrapper));
    if (h == nullptr) {
        ReportError(in_data, out_data, "Out of memory. VA Voriv");
        // Unread bytes go back to the host as they came, if it can still
        // take them.
        const DrawingRef unread = UnreadBytesAsFlat(in_data, CurrentDrawing);
        if (unread.IsFlat()) {
            CurrentDrawing = unread;
            out_data->sequence_data = unread.flat;
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        // Nothing could refer to the drawing any more: free it, not leak it.
        CurrentDrawing = FreeDrawing(in_data, CurrentDrawing);
        out_data->sequence_data = nullptr;
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    auto* w = static_cast<SequenceWrapper*>(in_data->utils->host_lock_handle(h));
    w->marker = 0;
    w->drawing = CurrentDrawing.live;
    in_data->utils->host_unlock_handle(h);
    out_data->sequence_data = h;
    return err;
}

}  // namespace

PF_Err EffectMain(A_long cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamList params,
                  PF_LayerDef* output, void* extra) {
    // Without these pointers nothing can be read or reported, so the call fails before any global
    // is touched.
    if (in_data == nullptr || out_data == nullptr || in_data->utils == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;

    // CurrentDrawing belongs to this call only; the previous value is restored after the epilogue.
    DrawingRef saved = CurrentDrawing;
    CurrentInData = in_data;

    PF_Handle wrapper = nullptr;
    MemHandle wrapped = 0;
    // The host's handle becomes a live drawing when it holds the wrapper, and otherwise is treated
    // as flat data, with null giving a null ref.
    if (ReadWrapper(in_data, in_data->sequence_data, &wrapped)) {
        wrapper = in_data->sequence_data;
        CurrentDrawing = DrawingRef::Live(wrapped);
    } else {
        CurrentDrawing = DrawingRef::Flat(in_data->sequence_data);
    }

    // Skipped on GLOBAL_SETDOWN, so a setdown that comes first opens nothing.
    if (StartupPending && cmd != PF_Cmd_GLOBAL_SETDOWN) {
        OpenTablet();
        FetchFonts(in_data);
        StartupPending = false;
    }

    PF_Err err;
    try {
        err = Dispatch(cmd, in_data, out_data, params, output, extra);
    } catch (const std::bad_alloc&) {
        err = PF_Err_OUT_OF_MEMORY;  // nothing may escape to the host
    } catch (...) {
        err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    // Runs even when the command failed or threw, so the host always receives sequence data
    // matching CurrentDrawing.
    err = HandOverSequenceData(in_data, out_data, wrapper, wrapped, err);
    CurrentDrawing = saved;
    return err;
}
