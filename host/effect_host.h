// Drives an effect module the way the host application does: global
// set-up, parameter set-up, instances with their sequence data, commands
// in order, suites by name, messages the module reports.
#ifndef VV_HOST_EFFECT_HOST_H
#define VV_HOST_EFFECT_HOST_H

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "host/host_params.h"
#include "host/module_loader.h"

namespace vvhost {

// One checkout_param call as the module made it.
struct CheckoutRecord {
    PF_ParamIndex index;
    A_long time;
    A_long timeStep;
    A_u_long timeScale;
};

// The host's time fields for one render, in time-scale units.
struct FrameTime {
    A_long currentTime = 0;
    A_long timeStep = 1;  // one frame
    A_u_long timeScale = 30;
    A_long totalTime = 0;
};

// The suites the host offers; any can be withdrawn to exercise the
// module's failure paths.
class SuiteRegistry {
public:
    SuiteRegistry();
    void SetAvailable(const std::string& name, bool available);
    const SPBasicSuite* basic() const;
    // Calls of the parameter-UI update, for tests: (index, ui_flags).
    std::vector<std::pair<int, int>> paramUiUpdates;
    int parseClipboardCalls = 0;
    int refreshAllWindowsCalls = 0;
    std::map<std::string, int> outstanding;  // acquired minus released, by name
    std::set<std::string> unavailable;
};

// The names of the suites the host offers (each may be withdrawn).
std::vector<std::string> OfferedSuiteNames();

class EffectHost {
public:
    EffectHost();
    ~EffectHost();

    bool Load(const std::string& module_path, std::string* error);
    const Module& module() const { return module_; }

    // One command with the host's bookkeeping: global and sequence data
    // are taken back from out_data, a message is kept when the display
    // flag is set. Returns the module's error code.
    PF_Err Call(A_long cmd, PF_Handle* sequence_data = nullptr, PF_LayerDef* output = nullptr,
                void* extra = nullptr);

    PF_Err GlobalSetup();
    PF_Err ParamsSetup();
    PF_Err GlobalSetdown();

    // PF_Cmd_RENDER as the host sends it, between PF_Cmd_FRAME_SETUP and
    // PF_Cmd_FRAME_SETDOWN: the time fields and the layer's size in
    // in_data, `input` as parameter 0, `output` a world of the input's
    // size. *call_seconds gets the time the render call took.
    PF_Err Render(PF_Handle* sequence_data, const PF_EffectWorld& input, PF_EffectWorld* output,
                  const FrameTime& time, A_long downsample, double* call_seconds = nullptr);

    // The parameter the user knows by `name` (see ParamDisplayName); a
    // trailing "..." may be left out. Null when there is none.
    HostParam* FindParam(const std::string& name);

    // Messages the module displays are also written here (null: kept only).
    void EchoMessagesTo(std::FILE* stream) { echo_ = stream; }
    // The layer's full size, which in_data carries whatever the downsampling
    // of the worlds; until set, a render takes the input world's size.
    void SetLayerSize(A_long width, A_long height) {
        layerWidth_ = width;
        layerHeight_ = height;
    }

    PF_InData& in() { return in_; }
    PF_OutData& lastOut() { return out_; }
    SuiteRegistry& suites() { return suites_; }
    std::vector<HostParam>& params() { return params_; }
    // Pointer array for the module: index 0 is the input layer; each value
    // as it stands at in_data's current time, keyframes and all.
    PF_ParamList paramList();
    const std::vector<std::string>& messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    // The first kCheckoutLogSize checkout_param calls since the last render
    // began (a late frame can integrate a parameter over millions), all of
    // them counted, and how many are not yet checked in.
    static constexpr size_t kCheckoutLogSize = 4096;
    std::vector<CheckoutRecord> checkouts;
    uint64_t checkoutCalls = 0;
    int outstandingCheckouts = 0;

    A_u_long announcedVersion = 0;
    A_long announcedOutFlags = 0;
    A_long announcedNumParams = 0;
    bool customUiRegistered = false;
    PF_CustomUIInfo customUi{};

private:
    Module module_;
    PF_InData in_{};
    PF_OutData out_{};
    SuiteRegistry suites_;
    std::vector<HostParam> params_;
    std::vector<PF_ParamDef> param_values_;
    std::vector<PF_ParamDef*> param_ptrs_;
    std::vector<std::string> messages_;
    std::FILE* echo_ = nullptr;
    A_long layerWidth_ = 0, layerHeight_ = 0;
};

// Number of add_param calls to answer with success before failing with
// `err` (testing the module's handling); negative = never fail.
void FailAddParamAfter(int calls, PF_Err err);

}  // namespace vvhost

#endif
