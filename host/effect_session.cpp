/*
 * Carries an EffectHost through one session. Start sends global and parameter set-up. OpenInstance
 * sends sequence set-up or resetup and keeps the handle the module returns. Flatten copies out the
 * flattened block. Render wraps PF_Cmd_RENDER with world allocation and checks afterwards. Close
 * sets down open instances, then global data. Most steps clear the host's messages first, so Check
 * appends only a message from that call. Instances are numbered by their position in instances_,
 * and open_ runs parallel to it. CompareFlattenedDrawings compares two flattened blocks word by
 * word, with a rule for each word taken from the drawing record layout.
 */
#include "host/effect_session.h"

#include <cstddef>
#include <cstring>

#include "host/host_services.h"
#include "model/records.h"

namespace vvhost {

namespace {

// Gives the command's name for error text; any command not listed reads as "a command".
const char* CommandName(A_long cmd) {
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP: return "global set-up";
        case PF_Cmd_PARAMS_SETUP: return "parameter set-up";
        case PF_Cmd_SEQUENCE_SETUP: return "sequence set-up";
        case PF_Cmd_SEQUENCE_RESETUP: return "sequence resetup";
        case PF_Cmd_SEQUENCE_FLATTEN: return "flatten";
        case PF_Cmd_RENDER: return "render";
        default: return "a command";
    }
}

// A host handle holding a copy of `bytes`; null when the host is out of memory.
PF_Handle HandleWithBytes(PF_InData& in, const std::vector<uint8_t>& bytes) {
    // An empty vector gets a zero-size handle and no copy.
    PF_Handle h = in.utils->host_new_handle(bytes.size());
    if (h == nullptr) return nullptr;
    if (!bytes.empty()) std::memcpy(in.utils->host_lock_handle(h), bytes.data(), bytes.size());
    in.utils->host_unlock_handle(h);
    return h;
}

// Reads four bytes at `offset` in host byte order through memcpy, so the offset need not be
// 4-aligned; the caller must keep offset + 4 within the vector.
uint32_t Word(const std::vector<uint8_t>& b, size_t offset) {
    uint32_t w;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}

// The words of a flattened drawing the comparison treats apart, from the
// module's own record layout.
constexpr size_t kHeaderBytes = kDrawingBytes, kStrokeRecordBytes = kStrokeBytes;
// Word indices of header fields, each field's byte offset divided by 4.
constexpr size_t kStrokesWord = offsetof(Drawing, strokes) / 4, kCountWord = offsetof(Drawing, strokeCount) / 4;
constexpr size_t kStrokeOffsetWord = offsetof(Drawing, strokeOffset) / 4;
constexpr size_t kFirstCacheWord = offsetof(Drawing, orderValid) / 4;  // the draw-order cache and undo follow
constexpr size_t kSamplesWordInStroke = offsetof(Stroke, samples) / 4;

// kExact: words must be equal; kPresence: only zero versus nonzero must match; kIgnore: never
// compared.
enum class WordRule { kExact, kPresence, kIgnore };

// Which words of `b` have which rule; false when the block is not laid out
// as a flattened drawing (then every byte counts).
bool WordRules(const std::vector<uint8_t>& b, std::vector<WordRule>* rules) {
    // A block shorter than a header, or not a whole number of words, is not treated as a drawing.
    if (b.size() < kHeaderBytes || b.size() % 4 != 0) return false;
    rules->assign(b.size() / 4, WordRule::kExact);
    (*rules)[kStrokesWord] = WordRule::kPresence;
    for (size_t w = kFirstCacheWord; w < kHeaderBytes / 4; ++w) (*rules)[w] = WordRule::kIgnore;
    // Count and offset are widened to 64 bits so offset + count * kStrokeRecordBytes below cannot
    // wrap.
    uint64_t count = Word(b, kCountWord * 4), offset = Word(b, kStrokeOffsetWord * 4);
    // With no strokes, the stroke offset is never checked.
    if (count == 0) return true;
    // Rejects a count that could not fit, a misaligned stroke array, or one running past the
    // block; for example, 2 strokes at offset o need o + 2 * kStrokeRecordBytes bytes.
    if (count > b.size() / kStrokeRecordBytes || offset % 4 != 0 || offset + count * kStrokeRecordBytes > b.size())
        return false;
    // In each stroke record only the samples reference word is ignored; the rest of the record
    // stays exact.
    for (uint64_t i = 0; i < count; ++i)
        (*rules)[(offset + i * kStrokeRecordBytes) / 4 + kSamplesWordInStroke] = WordRule::kIgnore;
    return true;
}

}  // namespace

// Turns a module error into text naming the command, with the latest displayed message appended
// when there is one.
bool EffectSession::Check(PF_Err err, const char* what, std::string* error) {
    if (err == PF_Err_NONE) return true;
    *error = std::string("the module answered ") + what + " with error " + std::to_string(err);
    if (!host_->messages().empty()) *error += ": " + host_->messages().back();
    return false;
}

// started_ is set before the calls, so Close still sends global set-down if parameter set-up
// fails, provided global_data was set.
bool EffectSession::Start(std::string* error) {
    host_->ClearMessages();
    started_ = true;
    if (!Check(host_->GlobalSetup(), CommandName(PF_Cmd_GLOBAL_SETUP), error)) return false;
    return Check(host_->ParamsSetup(), CommandName(PF_Cmd_PARAMS_SETUP), error);
}

// The static value and every keyframe are checked before the parameter is touched, so a rejected
// parameter stays as it was; parameters earlier in the list remain applied.
bool EffectSession::ApplyParams(const Project& project, std::string* error) {
    for (const ParamSetting& s : project.params) {
        HostParam* p = host_->FindParam(s.name);
        if (p == nullptr) {
            *error = "the module has no parameter \"" + s.name + "\"";
            return false;
        }
        if (!CheckParamValue(*p, s.value, error)) return false;
        for (const Keyframe& k : s.keyframes)
            if (!CheckParamValue(*p, k.value, error)) {
                *error += " (keyframe at " + std::to_string(k.time) + " s)";
                return false;
            }
        SetParamValue(&p->def, s.value);
        p->keyframes = s.keyframes;
    }
    return true;
}

// Only sliders, checkboxes and popups are stored; layer, group and no-data parameters are skipped.
void EffectSession::StoreParams(Project* project) const {
    project->params.clear();
    for (const HostParam& p : host_->params()) {
        if (!IsValueParam(p)) continue;
        project->params.push_back(ParamSetting{ParamDisplayName(p), ParamValue(p.def), p.keyframes});
    }
}

// A null `flat` sends sequence set-up with a null handle; otherwise the bytes go into a new host
// handle and resetup is sent.
bool EffectSession::OpenInstance(const std::vector<uint8_t>* flat, size_t* instance, std::string* error) {
    host_->ClearMessages();
    PF_Handle seq = nullptr;
    A_long cmd = PF_Cmd_SEQUENCE_SETUP;
    if (flat != nullptr) {
        seq = HandleWithBytes(host_->in(), *flat);
        if (seq == nullptr) {
            *error = "out of memory for the sequence data";
            return false;
        }
        cmd = PF_Cmd_SEQUENCE_RESETUP;
    }
    PF_Err err = host_->Call(cmd, &seq);
    // Whatever the answer, the host now holds what the module handed back.
    instances_.push_back(seq);
    // The instance is recorded as open even when the module fails, so Close still sends it
    // set-down.
    open_.push_back(true);
    *instance = instances_.size() - 1;
    return Check(err, CommandName(cmd), error);
}

// The module may replace the handle, so `seq` refers into instances_ and keeps the new one. The
// declared flat_sdata_size must match the handle's real size before any byte is copied.
bool EffectSession::Flatten(size_t instance, std::vector<uint8_t>* bytes, std::string* error) {
    host_->ClearMessages();
    PF_Handle& seq = instances_[instance];
    if (!Check(host_->Call(PF_Cmd_SEQUENCE_FLATTEN, &seq), CommandName(PF_Cmd_SEQUENCE_FLATTEN), error))
        return false;
    if (seq == nullptr) {
        *error = "the module flattened its sequence data to nothing";
        return false;
    }
    PF_InData& in = host_->in();
    uint64_t size = in.utils->host_get_handle_size(seq);
    if (static_cast<uint64_t>(host_->lastOut().flat_sdata_size) != size) {
        *error = "the module's flat_sdata_size (" + std::to_string(host_->lastOut().flat_sdata_size) +
                 ") is not the size of the block it handed back (" + std::to_string(size) + ")";
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(in.utils->host_lock_handle(seq));
    bytes->assign(data, data + size);
    in.utils->host_unlock_handle(seq);
    return true;
}

// Both worlds take the layer's size, already downsampled; if the second allocation fails, the
// first is released.
bool EffectSession::Render(size_t instance, const Image& layer, const FrameTime& time, A_long downsample,
                           Image* out, double* call_seconds, std::string* error, PF_Err* module_err) {
    PF_EffectWorld input, output;
    if (NewWorld(nullptr, layer.width, layer.height, 0, &input) != PF_Err_NONE) {
        *error = "out of memory for the layer's world";
        return false;
    }
    if (NewWorld(nullptr, layer.width, layer.height, 0, &output) != PF_Err_NONE) {
        DisposeWorld(nullptr, &input);
        *error = "out of memory for the output world";
        return false;
    }
    ImageToWorld(layer, &input);
    host_->ClearMessages();
    // Zeroing the count before the render lets any nonzero count afterwards show checkouts not
    // checked in during this render.
    host_->outstandingCheckouts = 0;
    PF_Err err = host_->Render(&instances_[instance], input, &output, time, downsample, call_seconds);
    if (module_err != nullptr) *module_err = err;
    bool ok = Check(err, CommandName(PF_Cmd_RENDER), error);
    // A displayed message fails the render even when the module returned no error.
    if (ok && !host_->messages().empty()) {
        *error = "the module reported: " + host_->messages().back();
        ok = false;
    }
    if (ok && host_->outstandingCheckouts != 0) {
        *error = "the module left " + std::to_string(host_->outstandingCheckouts) + " parameter checkout(s) unbalanced";
        ok = false;
    }
    // The output is copied out only on success; both worlds are disposed of either way.
    if (ok) *out = WorldToImage(output);
    DisposeWorld(nullptr, &output);
    DisposeWorld(nullptr, &input);
    return ok;
}

// The module's answer is ignored, and messages are not cleared first.
void EffectSession::ParamChanged(size_t instance) { host_->Call(PF_Cmd_USER_CHANGED_PARAM, &instances_[instance]); }

// Instances already set down are skipped, so Close can run twice, as the destructor calls it.
// Global set-down runs only after Start and only when the module left global data.
void EffectSession::Close() {
    for (size_t i = 0; i < instances_.size(); ++i) {
        if (!open_[i]) continue;
        host_->Call(PF_Cmd_SEQUENCE_SETDOWN, &instances_[i]);
        open_[i] = false;
    }
    if (started_ && host_->in().global_data != nullptr) host_->GlobalSetdown();
    started_ = false;
}

// Times are in time-scale units; for example, frameDuration 1001 and timeScale 30000 give frame 10
// a currentTime of 10010.
FrameTime FrameTimeAt(const Project& project, A_long frame) {
    FrameTime t;
    t.timeScale = project.rate.timeScale;
    t.timeStep = project.rate.frameDuration;
    t.currentTime = frame * project.rate.frameDuration;
    t.totalTime = project.FrameCount() * project.rate.frameDuration;
    return t;
}

// Different sizes are reported first. If either block fails WordRules, the comparison falls back
// to bytes; otherwise the rules come from `a`.
std::string CompareFlattenedDrawings(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return "sizes differ: " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes";
    // Where the layouts differ, a header word that says so differs too.
    std::vector<WordRule> rules, rules_b;
    if (!WordRules(a, &rules) || !WordRules(b, &rules_b)) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return "byte " + std::to_string(i) + " differs";
        return "";
    }
    for (size_t w = 0; w < rules.size(); ++w) {
        uint32_t x = Word(a, w * 4), y = Word(b, w * 4);
        // With kPresence, strokes references 0x10 and 0x20 count as equal, while 0 and 0x20
        // differ.
        bool same = rules[w] == WordRule::kExact ? x == y : rules[w] == WordRule::kPresence ? (x != 0) == (y != 0) : true;
        if (!same) return "word " + std::to_string(w) + " (byte " + std::to_string(w * 4) + ") differs";
    }
    return "";
}

}  // namespace vvhost
