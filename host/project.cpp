/*
 * Reads, checks and writes the JSON project files, along with the helpers they rely on: frame-rate
 * text, colour text, base64 and whole-file input and output. LoadProject parses the bytes once
 * with a nesting-depth check and hands the tree to ReadProject. ReadProject walks it with a Reader
 * that keeps only the first error and its dotted path. LoadProject then parses the bytes again in
 * file order to keep top-level members it does not know. SaveProject writes the known members in a
 * fixed order, adds those kept members after them, and saves through WriteFileAtomically, which
 * writes a temporary file beside the target and renames it over. ReadProject calls
 * WithinProjectLimits only after the layer and rate are filled in, because the check reads them.
 */
#include "host/project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

#include <nlohmann/json.hpp>

#include "host/host_platform.h"

namespace vvhost {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The largest layer width or height, checked both while reading and in WithinProjectLimits.
constexpr int kMaxLayerSide = 30000;
// The only value of "vvhostProject" that ReadProject accepts and SaveProject writes; any other
// whole number up to a million is refused with a message naming both.
constexpr int kProjectFormat = 1;
// Deeper JSON would overflow the stack of the library's recursive copy
// and dump; no project comes near it.
constexpr int kMaxJsonDepth = 256;

// ---- reading with a path for each message --------------------------------------

class Reader {
public:
    // error must outlive the Reader; only the first failing check writes to it.
    explicit Reader(std::string* error) : error_(error) {}

    // Always returns false so a check can end with return Fail(...). Later failures are dropped,
    // so the message describes the first problem, which is where reading stopped.
    bool Fail(const std::string& where, const std::string& what) {
        if (ok_) *error_ = "\"" + where + "\" " + what;
        ok_ = false;
        return false;
    }
    bool ok() const { return ok_; }

    // where is a prefix such as "layer.", so a missing key reads as "layer.width" is missing. An
    // absent optional member gives nullptr with no error, which Number and Text then turn into
    // false without a message.
    const json* Member(const json& object, const char* key, const std::string& where, bool required = true) {
        auto it = object.find(key);
        if (it == object.end()) {
            if (required) Fail(where + key, "is missing");
            return nullptr;
        }
        return &*it;
    }

    bool Number(const json* value, const std::string& where, double* out) {
        // A null value is a missing member that Member has already reported if it was required, so
        // no second message is set.
        if (value == nullptr) return false;
        if (!value->is_number()) return Fail(where, "must be a number");
        *out = value->get<double>();
        // Checked after the conversion, so NaN or infinity never reaches the project.
        if (!std::isfinite(*out)) return Fail(where, "must be a finite number");
        return true;
    }

    // Accepts only integral values from lo to hi, both ends included; for a range of 1 to 30000,
    // both 2.5 and 0 fail with the range in the message. The range test comes before the cast, so
    // the cast to long long is always given an in-range value.
    bool Whole(const json* value, const std::string& where, long long lo, long long hi, long long* out) {
        double v = 0;
        if (!Number(value, where, &v)) return false;
        if (v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi))
            return Fail(where, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        *out = static_cast<long long>(v);
        return true;
    }

    bool Text(const json* value, const std::string& where, std::string* out) {
        if (value == nullptr) return false;
        if (!value->is_string()) return Fail(where, "must be a text");
        *out = value->get<std::string>();
        return true;
    }

private:
    std::string* error_;
    bool ok_ = true;
};

// Each member of params becomes one ParamSetting named by its key; "value" is required and
// "keyframes" is optional. Keyframe times must be 0 or more and strictly rising, so times 0, 1, 1
// fail at the third entry. Stops at the first problem, leaving the settings read so far in p.
bool ReadParams(Reader& r, const json& params, Project* p) {
    if (!params.is_object()) return r.Fail("params", "must be an object of parameter names");
    for (auto it = params.begin(); it != params.end(); ++it) {
        std::string where = "params." + it.key();
        ParamSetting s;
        s.name = it.key();
        const json& entry = it.value();
        if (!entry.is_object()) return r.Fail(where, "must be an object with \"value\" and \"keyframes\"");
        if (!r.Number(r.Member(entry, "value", where + "."), where + ".value", &s.value)) return false;
        if (const json* keys = r.Member(entry, "keyframes", where + ".", false)) {
            if (!keys->is_array()) return r.Fail(where + ".keyframes", "must be a list");
            for (size_t i = 0; i < keys->size(); ++i) {
                std::string kw = where + ".keyframes[" + std::to_string(i) + "]";
                const json& k = (*keys)[i];
                if (!k.is_object()) return r.Fail(kw, "must be an object with \"time\" and \"value\"");
                Keyframe key{};
                if (!r.Number(r.Member(k, "time", kw + "."), kw + ".time", &key.time)) return false;
                if (!r.Number(r.Member(k, "value", kw + "."), kw + ".value", &key.value)) return false;
                if (key.time < 0) return r.Fail(kw + ".time", "must not be negative");
                if (!s.keyframes.empty() && key.time <= s.keyframes.back().time)
                    return r.Fail(kw + ".time", "must be later than the keyframe before it");
                s.keyframes.push_back(key);
            }
        }
        p->params.push_back(s);
    }
    return true;
}

// Fills p in the schema's order. The order matters: WithinProjectLimits reads width, height and
// rate, so those are set before the duration is checked. On failure p may be partly filled;
// LoadProject then discards it.
bool ReadProject(const json& j, Project* p, std::string* error) {
    Reader r(error);
    if (!j.is_object()) return r.Fail("(top)", "must be a JSON object");
    long long format = 0;
    // Read as a whole number first, so text or 1.5 gets the general message and only a different
    // whole number gets the format message.
    if (!r.Whole(r.Member(j, "vvhostProject", ""), "vvhostProject", 1, 1000000, &format)) return false;
    if (format != kProjectFormat)
        return r.Fail("vvhostProject", "is " + std::to_string(format) + "; this vvhost reads format " +
                                           std::to_string(kProjectFormat));

    const json* layer = r.Member(j, "layer", "");
    if (layer == nullptr) return false;
    if (!layer->is_object()) return r.Fail("layer", "must be an object");
    long long w = 0, h = 0;
    if (!r.Whole(r.Member(*layer, "width", "layer."), "layer.width", 1, kMaxLayerSide, &w)) return false;
    if (!r.Whole(r.Member(*layer, "height", "layer."), "layer.height", 1, kMaxLayerSide, &h)) return false;
    p->width = static_cast<int>(w);
    p->height = static_cast<int>(h);
    const json* image = r.Member(*layer, "image", "layer.", false);
    const json* color = r.Member(*layer, "color", "layer.", false);
    // Exactly one of image and color is allowed; both present and both absent fail with the same
    // message.
    if ((image == nullptr) == (color == nullptr)) return r.Fail("layer", "needs either \"image\" or \"color\"");
    if (image != nullptr && !r.Text(image, "layer.image", &p->image)) return false;
    // An empty name is refused because an empty p->image is what marks a solid-colour layer when
    // saving.
    if (image != nullptr && p->image.empty()) return r.Fail("layer.image", "must name an image file");
    if (color != nullptr) {
        std::string text;
        if (!r.Text(color, "layer.color", &text)) return false;
        if (!ParseColor(text, &p->color)) return r.Fail("layer.color", "must be RRGGBBAA in hexadecimal");
    }

    const json* rate = r.Member(j, "frameRate", "");
    if (rate == nullptr) return false;
    if (!rate->is_object()) return r.Fail("frameRate", "must be an object");
    long long scale = 0, step = 0;
    if (!r.Whole(r.Member(*rate, "timeScale", "frameRate."), "frameRate.timeScale", 1, 1000000000, &scale))
        return false;
    if (!r.Whole(r.Member(*rate, "frameDuration", "frameRate."), "frameRate.frameDuration", 1, 1000000000, &step))
        return false;
    // Both values were held to 1..1e9 above, which is below the largest 32-bit signed value, so
    // these casts keep the number unchanged.
    p->rate.timeScale = static_cast<A_u_long>(scale);
    p->rate.frameDuration = static_cast<A_long>(step);

    // Only the type and finiteness are checked here; the positive-duration test is left to
    // WithinProjectLimits.
    if (!r.Number(r.Member(j, "duration", ""), "duration", &p->duration)) return false;
    // The layer's sides were checked above, so only the duration can fail.
    std::string why;
    // The detailed reason in why is dropped for a fixed message, because only the duration can
    // still fail at this point.
    if (!WithinProjectLimits(*p, &why)) return r.Fail("duration", "must be above 0 and fit the time scale");

    if (const json* params = r.Member(j, "params", "", false)) {
        if (!ReadParams(r, *params, p)) return false;
    }
    if (const json* data = r.Member(j, "sequenceData", "", false)) {
        // A null sequenceData means none, as SaveProject writes it, and hasSequenceData stays
        // false.
        if (!data->is_null()) {
            std::string text;
            if (!r.Text(data, "sequenceData", &text)) return false;
            if (!Base64Decode(text, &p->sequenceData)) return r.Fail("sequenceData", "is not valid base64");
            p->hasSequenceData = true;
        }
    }
    return r.ok();
}

// Masks to the low four bits, so callers can pass a shifted value without clearing its higher
// bits.
char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

// Whole numbers (choices, checkboxes, most times) are written without ".0".
ordered_json NumberJson(double v) {
    // The 9e15 bound is below 2^53, where doubles are still exact integers, so the cast loses
    // nothing. For example, 5.0 is written as 5 and 2.5 stays 2.5.
    if (v == std::floor(v) && std::fabs(v) < 9e15) return ordered_json(static_cast<long long>(v));
    return ordered_json(v);
}

}  // namespace

// ---- frame rates -------------------------------------------------------------------

bool ParseFrameRate(const std::string& text, FrameRate* rate, std::string* error) {
    *error = "frame rate \"" + text + "\" must be a number of frames per second such as 24, 29.97 or 30000/1001";
    // "A/B" is taken exactly as timeScale A and frameDuration B, with no reduction: "30000/1001"
    // gives 30000 units a second and 1001 units a frame.
    size_t slash = text.find('/');
    if (slash != std::string::npos) {
        char* end = nullptr;
        long long num = std::strtoll(text.c_str(), &end, 10);
        // The numerator must end right at the slash, so "30x/1" fails.
        if (end != text.c_str() + slash) return false;
        long long den = std::strtoll(text.c_str() + slash + 1, &end, 10);
        // Both parts must be 1 to 1e9, the same range ReadProject requires of a loaded rate.
        if (*end != '\0' || num <= 0 || den <= 0 || num > 1000000000 || den > 1000000000) return false;
        rate->timeScale = static_cast<A_u_long>(num);
        rate->frameDuration = static_cast<A_long>(den);
        return true;
    }
    char* end = nullptr;
    double fps = std::strtod(text.c_str(), &end);
    // The empty test is needed because strtod on "" leaves end at the terminating zero, which
    // would otherwise pass.
    if (text.empty() || *end != '\0' || !std::isfinite(fps) || fps < 0.01 || fps > 10000) return false;
    // The NTSC rates: 29.97 is 30000/1001 frames a second, not 2997/100.
    double ntsc = fps * 1.001;
    // For example, 29.97 × 1.001 = 29.99997, which is 0.00003 from 30, so it becomes 30000/1001;
    // 23.976 likewise gives 24000/1001. Whole rates are excluded so that 30 stays 30/1. The 0.0015
    // tolerance lets the usual two- or three-decimal spellings match.
    if (fps != std::floor(fps) && std::fabs(ntsc - std::round(ntsc)) < 0.0015) {
        rate->timeScale = static_cast<A_u_long>(std::lround(ntsc) * 1000);
        rate->frameDuration = 1001;
        return true;
    }
    // Other rates are kept to a thousandth and reduced: 12.5 gives 12500/1000, whose gcd is 500,
    // so 25/2; 30 gives 30000/1000, which reduces to 30/1.
    long long scale = std::llround(fps * 1000), step = 1000;
    long long g = std::gcd(scale, step);
    rate->timeScale = static_cast<A_u_long>(scale / g);
    rate->frameDuration = static_cast<A_long>(step / g);
    return true;
}

// %.6g prints 30000/1001 as 29.97 and 30/1 as 30. frameDuration is at least 1 in any rate the
// parsers accept, so the division has a nonzero divisor.
std::string FormatFrameRate(const FrameRate& rate) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g fps (%lu/%ld)", static_cast<double>(rate.timeScale) / rate.frameDuration,
                  static_cast<unsigned long>(rate.timeScale), static_cast<long>(rate.frameDuration));
    return buf;
}

// ---- the project ----------------------------------------------------------------------

bool WithinProjectLimits(const Project& p, std::string* why) {
    // Uses the same bound as ReadProject, so a project that was read always passes this part.
    if (p.width < 1 || p.height < 1 || p.width > kMaxLayerSide || p.height > kMaxLayerSide) {
        *why = "the layer is " + std::to_string(p.width) + "x" + std::to_string(p.height) +
               "; each side must be 1 to " + std::to_string(kMaxLayerSide);
        return false;
    }
    // Whole frames: the last one may round up past the duration.
    const double units = p.duration * p.rate.timeScale;
    // units keeps the duration itself within 32 bits, and the product keeps the end of the
    // rounded-up last frame within them too. For example, 5 s at 30000/1001 is 150000 units and
    // 150 frames, and 150 × 1001 = 150150. !(duration > 0) also rejects NaN, and the frameDuration
    // test comes before FrameCount, which divides by it.
    if (!(p.duration > 0) || units > 2147483647.0 || p.rate.frameDuration < 1 ||
        static_cast<int64_t>(p.FrameCount()) * p.rate.frameDuration > INT32_MAX) {
        *why = "the duration must be above 0 and its frames' times must fit the time scale's 32-bit units";
        return false;
    }
    return true;
}

A_long Project::FrameCount() const {
    // Rounds to the nearest whole frame: 5 s at 30000/1001 is 149.85 frames, so 150. A duration
    // under half a frame still counts as 1 frame.
    double frames = std::round(duration * rate.timeScale / rate.frameDuration);
    return frames < 1 ? 1 : static_cast<A_long>(frames);
}

ParamSetting* Project::FindParam(const std::string& name) {
    // Linear search that returns the first setting with that name; the pointer stays valid only
    // until params is resized.
    for (ParamSetting& s : params)
        if (s.name == name) return &s;
    return nullptr;
}

namespace {

// The top-level keys ReadProject understands. LoadProject keeps every other key, and SaveProject
// skips these names when writing kept keys back, so a kept member never replaces a written one.
bool IsProjectMember(const std::string& key) {
    for (const char* known : {"vvhostProject", "layer", "frameRate", "duration", "params", "sequenceData"})
        if (key == known) return true;
    return false;
}

}  // namespace

bool LoadProject(const std::string& path, Project* project, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes, error)) return false;
    int depth = 0;
    // The parser reports the current nesting depth with each event; keeping the largest lets the
    // depth be checked once parsing is done. Returning true keeps every value.
    const json::parser_callback_t measure = [&depth](int at, json::parse_event_t, json&) {
        depth = std::max(depth, at);
        return true;
    };
    // With allow_exceptions false, malformed input yields a discarded value instead of throwing.
    json j = json::parse(bytes.begin(), bytes.end(), measure, false);
    if (j.is_discarded()) {
        *error = path + " is not a project: not valid JSON";
        return false;
    }
    if (depth > kMaxJsonDepth) {
        *error = path + " is not a usable project: its JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
                 " levels";
        return false;
    }
    // Built locally and moved into *project only on success, so a failed load leaves the caller's
    // project as it was.
    Project p;
    std::string why;
    if (!ReadProject(j, &p, &why)) {
        *error = path + " is not a usable project: " + why;
        return false;
    }
    // Read again in the file's order, which `json` does not keep. (The
    // ordered type cannot take the depth check: parsing with a callback it
    // copies nested values recursively, which is what the check prevents.)
    const ordered_json in_order = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ordered_json others = ordered_json::object();
    // A failed parse gives a discarded value, which is not an object, so nothing is kept in that
    // case.
    if (in_order.is_object())
        for (const auto& member : in_order.items())
            if (!IsProjectMember(member.key())) others[member.key()] = member.value();
    // Stored as text because Project holds no JSON type; SaveProject parses it back.
    if (!others.empty()) p.otherMembers = others.dump();
    *project = std::move(p);
    return true;
}

bool SaveProject(const std::string& path, const Project& p, std::string* error) {
    // ordered_json keeps insertion order, so the file lists members in the order they are set
    // here, with kept unknown members last.
    ordered_json j;
    j["vvhostProject"] = kProjectFormat;
    ordered_json layer;
    layer["width"] = p.width;
    layer["height"] = p.height;
    // An empty image means a solid colour, which matches ReadProject refusing an empty image name.
    if (!p.image.empty()) {
        layer["image"] = p.image;
    } else {
        std::string color;
        // Eight hex digits from the highest nibble down, in RRGGBBAA order: 0xFF0000FF becomes
        // "FF0000FF".
        for (int shift = 28; shift >= 0; shift -= 4) color += HexDigit(p.color >> shift);
        layer["color"] = color;
    }
    j["layer"] = layer;
    j["frameRate"] = {{"timeScale", p.rate.timeScale}, {"frameDuration", p.rate.frameDuration}};
    j["duration"] = NumberJson(p.duration);
    // An empty object rather than null when there are no params, which ReadParams accepts on
    // reading.
    ordered_json params = ordered_json::object();
    for (const ParamSetting& s : p.params) {
        ordered_json entry;
        entry["value"] = NumberJson(s.value);
        if (!s.keyframes.empty()) {
            ordered_json keys = ordered_json::array();
            for (const Keyframe& k : s.keyframes) keys.push_back({{"time", NumberJson(k.time)}, {"value", NumberJson(k.value)}});
            entry["keyframes"] = keys;
        }
        params[s.name] = entry;
    }
    j["params"] = params;
    // Null when there is no sequence data; ReadProject reads null back as none.
    j["sequenceData"] = p.hasSequenceData ? ordered_json(Base64Encode(p.sequenceData)) : ordered_json(nullptr);
    if (!p.otherMembers.empty()) {
        // Parsed without exceptions; text that is not a JSON object adds nothing.
        const ordered_json others = ordered_json::parse(p.otherMembers, nullptr, false);
        if (others.is_object())
            for (const auto& member : others.items())
                if (!IsProjectMember(member.key())) j[member.key()] = member.value();
    }
    std::string text = j.dump(2) + "\n";
    return WriteFileAtomically(path, text.data(), text.size(), error);
}

// ---- paths ----------------------------------------------------------------------------------

std::string ResolveLayerImage(const std::string& project_path, const std::string& image) {
    // u8path keeps UTF-8 names intact. An absolute path comes back unchanged; a relative one is
    // joined to the project file's folder, so "photo.png" for a project in folder work resolves
    // inside work.
    fs::path img = fs::u8path(image);
    if (img.is_absolute()) return image;
    return (fs::u8path(project_path).parent_path() / img).u8string();
}

std::string RelativeLayerImage(const std::string& project_path, const std::string& image) {
    std::error_code ec;
    // Both paths are made absolute against the working folder, so an image named relative to where
    // the command runs is re-expressed from the project's folder. Errors left in ec are ignored.
    fs::path base = fs::absolute(fs::u8path(project_path), ec).parent_path();
    fs::path img = fs::absolute(fs::u8path(image), ec);
    fs::path rel = img.lexically_relative(base);
    // lexically_relative gives an empty path when no relative path exists, for example across
    // different roots, and the absolute path is stored instead. The generic form uses forward
    // slashes on every platform.
    return rel.empty() ? img.generic_u8string() : rel.generic_u8string();
}

bool ParseColor(const std::string& text, uint32_t* rgba) {
    std::string t = text[0] == '#' ? text.substr(1) : text;
    if (t.size() != 8 && t.size() != 6) return false;
    uint32_t v = 0;
    for (char c : t) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *rgba = t.size() == 6 ? v << 8 | 0xFF : v;
    return true;
}

// ---- base64 ----------------------------------------------------------------------------------

namespace {
// The standard base64 alphabet; a character's index is its 6-bit value.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string Base64Encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Every 3 bytes become 4 characters, with a partial last group rounded up to a full 4.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        // A last group of one byte ends "==", and one of two bytes ends "=".
        out += i + 1 < bytes.size() ? kBase64[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[v & 63] : '=';
    }
    return out;
}

// Collects 6 bits per character and emits a byte each time 8 are available. Spaces and line breaks
// are skipped, and '=' is counted and may only come at the end. For example, two characters give
// 12 bits, one byte and 4 bits left over, which need two '='; three characters give 18 bits, two
// bytes and 2 left over, which need one. *bytes is written only on success.
bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> out;
    uint32_t v = 0;
    int bits = 0;
    size_t pad = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        if (pad != 0) return false;  // data after padding
        const char* at = std::strchr(kBase64, c);
        // strchr would find the string's own terminating zero for '\0', so that character is
        // refused separately.
        if (c == '\0' || at == nullptr) return false;
        // Bits shifted past the top of v are already in earlier bytes; each byte is read from just
        // above the count of bits still pending.
        v = v << 6 | static_cast<uint32_t>(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(v >> bits));
        }
    }
    // Leftover bits must be padding zeros, and padding must complete a group.
    if (bits >= 6 || (v & ((1u << bits) - 1)) != 0 || pad > 2 || (pad != 0 && static_cast<size_t>(bits / 2) != pad)) return false;
    *bytes = std::move(out);
    return true;
}

// ---- files ---------------------------------------------------------------------------------------

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::error_code ec;
    // Checked first so a folder is reported as a folder rather than as a failed open or read.
    if (fs::is_directory(fs::u8path(path), ec)) {
        *error = path + " is a folder, not a file";
        return false;
    }
    std::ifstream f(fs::u8path(path), std::ios::binary);
    if (!f) {
        *error = "cannot open " + path + (fs::exists(fs::u8path(path), ec) ? " for reading" : ": no such file");
        return false;
    }
    // Reading to the end sets eof and fail but not bad, so only bad marks a read error.
    bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (f.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

namespace {

// The file a save replaces: a symbolic link is followed (through a chain
// of them) so the new contents reach its target and the link stays a link.
bool ResolveLinks(const std::string& path, std::string* target, std::string* error) {
    fs::path p = fs::u8path(path);
    std::error_code ec;
    // Each hop replaces p with the link's target, and a relative target is taken from the link's
    // own folder. After 40 hops the walk fails, so a loop of links ends with an error. An error
    // from is_symlink ends the loop as though p were not a link.
    for (int hops = 0; fs::is_symlink(p, ec); ++hops) {
        fs::path next = fs::read_symlink(p, ec);
        if (ec || hops == 40) {
            *error = "cannot follow the link " + path + (ec ? ": " + ec.message() : ": too many levels of links");
            return false;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    *target = p.u8string();
    return true;
}

// Errors are ignored because the file often does not exist.
void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(fs::u8path(path), ec);
}

}  // namespace

// Resolves the real target, refuses anything that exists but is not a plain file, and refuses
// read-only files. It then writes all the data to a temporary file beside the target, copies the
// target's permissions onto it, and renames it over the target. The target changes only at that
// final rename, and every failure after the temporary file is created removes it.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error) {
    std::string target;
    if (!ResolveLinks(path, &target, error)) return false;
    const std::string shown = target == path ? path : path + " (a link to " + target + ")";
    std::error_code ec;
    fs::file_status status = fs::status(fs::u8path(target), ec);
    // A missing target is allowed, and the save then creates it.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        *error = "cannot write " + shown + ": it is not a plain file";
        return false;
    }
    if (IsReadOnlyFile(target)) {
        *error = shown + " is read-only; it is unchanged";
        return false;
    }

    const fs::path folder = fs::u8path(target).parent_path();
    // An empty parent means the working folder, which is not checked.
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        *error = "cannot write " + shown + ": there is no folder " + folder.u8string();
        return false;
    }
    // Placed beside the target so the rename stays within one folder.
    std::string temp = target + ".tmp-vvhost";
    RemoveQuietly(temp);  // a stale one, or a link there, is not written through
    {
        std::ofstream f(fs::u8path(temp), std::ios::binary | std::ios::trunc);
        if (!f) {
            RemoveQuietly(temp);
            *error = "cannot write " + shown + " (its temporary copy " + temp + " cannot be made)";
            return false;
        }
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closed before the stream is tested, because buffered data may fail to reach the disk
        // only when it is flushed.
        f.close();
        if (!f) {
            RemoveQuietly(temp);
            *error = "cannot write " + temp + " (disk full?)";
            return false;
        }
    }
    std::string why;
    if (!CopyFilePermissions(target, temp, &why)) {
        RemoveQuietly(temp);
        *error = "cannot give the new " + shown + " the old one's permissions: " + why;
        return false;
    }
    if (!RenameOver(temp, target, &why)) {
        RemoveQuietly(temp);
        *error = "cannot replace " + shown + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vvhost
