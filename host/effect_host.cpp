/*
 * Runs an effect module in-process. EffectHost fills the in-data with callbacks and a basic suite,
 * and Call sends one command to the module's entry point. Call passes global and sequence data in
 * and out and keeps any error message the module displays. The plain C callbacks and suite
 * functions find the host and its suite registry through file-level pointers, set by the
 * constructor and again by every Call, so they serve whichever host made the latest command.
 * Render brackets each render with frame setup and setdown, and paramList rebuilds the parameter
 * array at the current time for each command.
 */
#include "host/effect_host.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/host_services.h"

namespace vvhost {

namespace {

// The callbacks are plain C; they reach the host being driven through this.
EffectHost* gActive = nullptr;
SuiteRegistry* gSuites = nullptr;
// When 0 or more, AddParam succeeds that many times and then returns gAddParamError on every later
// call; -1 turns this off.
int gAddParamFailAfter = -1;
PF_Err gAddParamError = PF_Err_NONE;
// AddParam calls since FailAddParamAfter last reset the count.
int gAddParamCalls = 0;

PF_Err AddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDef* def) {
    // For example, after FailAddParamAfter(2, err) the first two calls add parameters, and the
    // third and later return err.
    if (gAddParamFailAfter >= 0 && gAddParamCalls++ >= gAddParamFailAfter) return gAddParamError;
    HostParam p;
    p.def = *def;
    // Popup choices and checkbox labels are copied into strings the host owns, and paramList
    // points the definitions at them. The name is forced to end in a null.
    if (def->param_type == PF_Param_POPUP && def->u.pd.u_names != nullptr) p.choices = def->u.pd.u_names;
    if (def->param_type == PF_Param_CHECKBOX && def->u.bd.u_name != nullptr) p.label = def->u.bd.u_name;
    p.def.name[sizeof p.def.name - 1] = '\0';
    gActive->params().push_back(p);
    return PF_Err_NONE;
}

PF_Err RegisterUi(PF_ProgPtr, PF_CustomUIInfo* info) {
    gActive->customUiRegistered = true;
    gActive->customUi = *info;
    return PF_Err_NONE;
}

// The value at the asked time, keyframes and all; the layer is the same
// image at every time.
PF_Err CheckoutParam(PF_ProgPtr, PF_ParamIndex index, A_long what_time, A_long time_step, A_u_long time_scale,
                     PF_ParamDef* param) {
    auto& params = gActive->params();
    // Index 0 is the layer slot that ParamsSetup pushes. A time_scale of 0 is refused because the
    // time is divided by it.
    if (param == nullptr || index < 0 || static_cast<size_t>(index) >= params.size() || time_scale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Reserved in full: nothing may throw through the module.
    if (gActive->checkouts.size() < EffectHost::kCheckoutLogSize)
        gActive->checkouts.push_back(CheckoutRecord{index, what_time, time_step, time_scale});
    // Counted even once the log is full, so the count can exceed kCheckoutLogSize.
    ++gActive->checkoutCalls;
    *param = ParamDefAt(params[index], static_cast<double>(what_time) / time_scale);
    // CheckinParam takes one off, so a nonzero count after a command shows checkouts that were
    // never checked back in.
    ++gActive->outstandingCheckouts;
    return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr, PF_ParamDef* param) {
    if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    --gActive->outstandingCheckouts;
    return PF_Err_NONE;
}

// ---- suites ----------------------------------------------------------------------

PF_Err GetFontStyleSheet(A_long sheet, char* name, A_short* num, A_short* size, A_short* style) {
    std::strcpy(name, sheet == PF_FontStyle_SMALL_BOLD ? "Tahoma Bold" : "Tahoma");
    *num = 0;
    *size = static_cast<A_short>(sheet == PF_FontStyle_SMALL_BOLD ? 10 : 11);
    *style = static_cast<A_short>(sheet == PF_FontStyle_SMALL_BOLD ? 1 : 0);
    return PF_Err_NONE;
}

PF_Err UpdateParamUi(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef* def) {
    // Only (index, ui_flags) is recorded; the host's own parameter definition is left as it was.
    gSuites->paramUiUpdates.emplace_back(index, def->ui_flags);
    return PF_Err_NONE;
}

PF_Err ParseClipboard() {
    ++gSuites->parseClipboardCalls;
    return PF_Err_NONE;
}

PF_Err RefreshAllWindows() {
    ++gSuites->refreshAllWindowsCalls;
    return PF_Err_NONE;
}

PF_Err GetCurrentTool(A_long* tool) {
    *tool = AEGP_Tool_ARROW;
    return PF_Err_NONE;
}

PF_Err FormatTime(PF_ProgPtr, A_long time, A_u_long scale, char* text) {
    // Writes seconds with three decimals, at most 256 bytes including the terminator. Time 45 at
    // scale 30 gives "1.500", and scale 0 gives "0.000".
    std::snprintf(text, 256, "%.3f", scale ? static_cast<double>(time) / scale : 0.0);
    return PF_Err_NONE;
}

const PFAppSuite1 kAppSuite = {nullptr, nullptr, nullptr, GetFontStyleSheet};
const PFParamUtilsSuite1 kParamUtilsSuite = {UpdateParamUi};
const AEGP_PluginHelperSuite1 kHelperSuite = {GetCurrentTool};
const AEGP_PluginHelperSuite2 kHelperSuite2 = {ParseClipboard};
const PFAdvAppSuite1 kAdvAppSuite = {RefreshAllWindows};
const PFAdvTimeSuite1 kAdvTimeSuite = {FormatTime};

const std::map<std::string, const void*>& SuiteTable() {
    // Built on first use. It is a std::map keyed by name, so OfferedSuiteNames lists the suites in
    // sorted order.
    static const std::map<std::string, const void*> table = {
        {kPFAppSuite, &kAppSuite},           {kPFParamUtilsSuite, &kParamUtilsSuite},
        {kAEGPPluginHelperSuite, &kHelperSuite}, {kAEGPPluginHelperSuite2, &kHelperSuite2},
        {kPFAdvAppSuite, &kAdvAppSuite},     {kPFAdvTimeSuite, &kAdvTimeSuite}};
    return table;
}

SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
    *suite = nullptr;
    auto it = SuiteTable().find(name);
    // Only version 1 of a suite is served. An unknown name, any other version or a withdrawn suite
    // returns 1 and leaves *suite null.
    if (version != 1 || it == SuiteTable().end() || gSuites->unavailable.count(name)) return 1;
    *suite = it->second;
    // Acquisitions minus releases, per name; a nonzero count afterwards shows a suite that was
    // never released.
    ++gSuites->outstanding[name];
    return 0;
}

SPErr ReleaseSuite(const char* name, int32_t) {
    --gSuites->outstanding[name];
    return 0;
}

const SPBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite};

}  // namespace

void FailAddParamAfter(int calls, PF_Err err) {
    gAddParamFailAfter = calls;
    gAddParamError = err;
    gAddParamCalls = 0;
}

SuiteRegistry::SuiteRegistry() = default;

std::vector<std::string> OfferedSuiteNames() {
    std::vector<std::string> names;
    for (const auto& entry : SuiteTable()) names.push_back(entry.first);
    return names;
}

void SuiteRegistry::SetAvailable(const std::string& name, bool available) {
    if (available) unavailable.erase(name);
    else unavailable.insert(name);
}

const SPBasicSuite* SuiteRegistry::basic() const { return &kBasicSuite; }

EffectHost::EffectHost() {
    in_ = MakeInData();
    in_.inter.add_param = AddParam;
    in_.inter.register_ui = RegisterUi;
    in_.inter.checkout_param = CheckoutParam;
    in_.inter.checkin_param = CheckinParam;
    in_.pica_basicP = suites_.basic();
    in_.width = 640;
    in_.height = 360;
    // Reserved to full size, so appending in CheckoutParam never reallocates during a module call.
    checkouts.reserve(kCheckoutLogSize);
    // Constructing a host makes it the one the callbacks reach.
    gActive = this;
    gSuites = &suites_;
}

EffectHost::~EffectHost() {
    // Cleared only while they still point here, so destroying an older host does not detach a
    // newer one.
    if (gActive == this) gActive = nullptr;
    if (gSuites == &suites_) gSuites = nullptr;
}

bool EffectHost::Load(const std::string& module_path, std::string* error) {
    return module_.Load(module_path, error);
}

PF_Err EffectHost::Call(A_long cmd, PF_Handle* sequence_data, PF_LayerDef* output, void* extra) {
    // Set again on every command, so the callbacks reach this host even if another was constructed
    // since.
    gActive = this;
    gSuites = &suites_;
    // Zeroed per command, so flags and messages from an earlier one do not carry over. Global data
    // is passed back in.
    std::memset(&out_, 0, sizeof out_);
    out_.global_data = in_.global_data;
    in_.sequence_data = sequence_data ? *sequence_data : nullptr;
    out_.sequence_data = in_.sequence_data;
    PF_Err err = module_.entry()(cmd, &in_, &out_, paramList(), output, extra);
    // Dropped after global setdown, so later commands receive null global data.
    in_.global_data = cmd == PF_Cmd_GLOBAL_SETDOWN ? nullptr : out_.global_data;
    if (sequence_data != nullptr) *sequence_data = out_.sequence_data;
    // A displayed message is forced to end in a null, kept in messages_, and echoed when
    // EchoMessagesTo set a stream.
    if (out_.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) {
        out_.return_msg[sizeof out_.return_msg - 1] = '\0';
        messages_.emplace_back(out_.return_msg);
        if (echo_ != nullptr) std::fprintf(echo_, "%s\n", out_.return_msg);
    }
    return err;
}

PF_Err EffectHost::Render(PF_Handle* sequence_data, const PF_EffectWorld& input, PF_EffectWorld* output,
                          const FrameTime& time, A_long downsample, double* call_seconds) {
    in_.current_time = time.currentTime;
    in_.time_step = time.timeStep;
    in_.local_time_step = time.timeStep;
    in_.time_scale = time.timeScale;
    in_.total_time = time.totalTime;
    // Once the host holds a layer size, that size is reported instead of the input buffer's.
    in_.width = layerWidth_ > 0 ? layerWidth_ : input.width;
    in_.height = layerHeight_ > 0 ? layerHeight_ : input.height;
    // Downsampling is given as 1/downsample on both axes, so a downsample of 2 gives 1/2.
    in_.downsample_x = PF_RationalScale{1, static_cast<A_u_long>(downsample)};
    in_.downsample_y = in_.downsample_x;
    // Parameter 0 is the input layer, and its world is set to the frame being rendered.
    if (!params_.empty()) params_[0].def.u.ld.world = input;
    // The checkout log and count cover the current frame only.
    checkouts.clear();
    checkoutCalls = 0;
    // Each frame is bracketed by frame set-up and set-down, as the host does.
    PF_Err err = Call(PF_Cmd_FRAME_SETUP, sequence_data, output);
    if (err != PF_Err_NONE) return err;
    auto start = std::chrono::steady_clock::now();
    err = Call(PF_Cmd_RENDER, sequence_data, output);
    // The timing covers the render command alone, not setup or setdown.
    if (call_seconds != nullptr)
        *call_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Setdown runs even when the render failed. The render's error takes precedence over
    // setdown's.
    PF_Err setdown = Call(PF_Cmd_FRAME_SETDOWN, sequence_data, output);
    return err != PF_Err_NONE ? err : setdown;
}

HostParam* EffectHost::FindParam(const std::string& name) {
    for (HostParam& p : params_) {
        if (!IsValueParam(p)) continue;
        std::string own = ParamDisplayName(p);
        // Only value parameters are searched. A name matches exactly or with "..." appended, so
        // "Brush" finds a parameter shown as "Brush...".
        if (own == name || own == name + "...") return &p;
    }
    return nullptr;
}

PF_Err EffectHost::GlobalSetup() {
    PF_Err err = Call(PF_Cmd_GLOBAL_SETUP);
    announcedVersion = out_.my_version;
    announcedOutFlags = out_.out_flags;
    return err;
}

PF_Err EffectHost::ParamsSetup() {
    // Rebuilt from nothing: slot 0 is a zeroed layer parameter, and AddParam appends the module's
    // definitions after it.
    params_.clear();
    HostParam input;
    std::memset(&input.def, 0, sizeof input.def);
    input.def.param_type = PF_Param_LAYER;
    params_.push_back(input);
    PF_Err err = Call(PF_Cmd_PARAMS_SETUP);
    announcedNumParams = out_.num_params;
    return err;
}

PF_Err EffectHost::GlobalSetdown() { return Call(PF_Cmd_GLOBAL_SETDOWN); }

PF_ParamList EffectHost::paramList() {
    // Values are evaluated at the current time, and a zero time scale evaluates them at 0 seconds.
    const double seconds = in_.time_scale > 0 ? static_cast<double>(in_.current_time) / in_.time_scale : 0.0;
    param_values_.clear();
    for (HostParam& p : params_) {
        param_values_.push_back(ParamDefAt(p, seconds));
        // Keep the strings the definitions point at alive with the store.
        PF_ParamDef& def = param_values_.back();
        // Pointed at strings held in params_, which stay valid until params_ changes.
        if (def.param_type == PF_Param_POPUP) def.u.pd.u_names = p.choices.c_str();
        if (def.param_type == PF_Param_CHECKBOX) def.u.bd.u_name = p.label.c_str();
    }
    param_ptrs_.clear();
    // Pointers are taken only after param_values_ is complete, because pushing into a vector can
    // move its earlier elements. With no parameters the list is null.
    for (PF_ParamDef& def : param_values_) param_ptrs_.push_back(&def);
    return param_ptrs_.empty() ? nullptr : param_ptrs_.data();
}

}  // namespace vvhost
