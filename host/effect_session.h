// The effect at work in a project, in the order the host drives it:
// Start runs global set-up and parameter set-up; instances are opened from
// a project's flattened bytes (resetup) or new (set-up), rendered, saved
// (flatten); Close sets every open instance down, then global set-down.
#ifndef VV_HOST_EFFECT_SESSION_H
#define VV_HOST_EFFECT_SESSION_H

#include <string>
#include <vector>

#include "host/effect_host.h"
#include "host/image.h"
#include "host/project.h"

namespace vvhost {

class EffectSession {
public:
    explicit EffectSession(EffectHost* host) : host_(host) {}
    ~EffectSession() { Close(); }
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    bool Start(std::string* error);

    // The project's values and keyframes into the host's parameters; false
    // when a name or value does not fit what the module registered.
    bool ApplyParams(const Project& project, std::string* error);
    // The host's parameters back into the project, in registration order.
    void StoreParams(Project* project) const;

    // An instance from flattened bytes (resetup), or a new one when
    // `flat` is null (set-up). Returns its number.
    bool OpenInstance(const std::vector<uint8_t>* flat, size_t* instance, std::string* error);
    // PF_Cmd_SEQUENCE_FLATTEN, then the bytes the module left.
    bool Flatten(size_t instance, std::vector<uint8_t>* bytes, std::string* error);
    // Renders one frame of `layer` (already at the downsampled size).
    // *module_err gets the module's answer (PF_Interrupt_CANCEL when the
    // progress callback told it to stop).
    bool Render(size_t instance, const Image& layer, const FrameTime& time, A_long downsample, Image* out,
                double* call_seconds, std::string* error, PF_Err* module_err = nullptr);
    // PF_Cmd_USER_CHANGED_PARAM, as the host sends it for a supervised parameter.
    void ParamChanged(size_t instance);

    void Close();

    EffectHost& host() { return *host_; }

private:
    bool Check(PF_Err err, const char* what, std::string* error);

    EffectHost* host_;
    bool started_ = false;
    std::vector<PF_Handle> instances_;
    std::vector<bool> open_;
};

// The frame's time fields: frame `frame` of the project's rate.
FrameTime FrameTimeAt(const Project& project, A_long frame);

// Compares two flattened drawings word by word, except the words that
// carry no meaning once flattened: of the stroke array reference only
// "present or not" counts; the samples references, the draw-order cache
// and the undo state are skipped. Blocks not laid out as a drawing are
// compared byte for byte. Empty when equal, else where they first differ.
std::string CompareFlattenedDrawings(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace vvhost

#endif
