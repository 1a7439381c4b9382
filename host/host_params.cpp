/*
 * Converts between the module's parameter definitions and values in user units. It reads and
 * writes each kind's value field, evaluates keyframes at a time, parses and checks values typed by
 * users or read from projects, and formats them back. Popup choices are one '|'-separated string,
 * split when needed; entries starting with "(-" are separators that count in the numbering but
 * cannot be chosen. ParseParamValue tries a number first and falls back to words, and the number
 * path goes through CheckParamValue's range rules.
 */
#include "host/host_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vvhost {

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole text must be one finite number: "1.5" passes, while "1.5x", "inf" and "nan" fail;
// strtod accepts leading whitespace.
bool ParseNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// rfind at position 0 works as a prefix test.
bool IsSeparator(const std::string& choice) { return choice.rfind("(-", 0) == 0; }

}  // namespace

// Rounds to the nearest 1/65536; 1.5 becomes 98304.
PF_Fixed DoubleToFixed(double v) { return static_cast<PF_Fixed>(std::lround(v * 65536.0)); }

bool IsValueParam(const HostParam& p) {
    A_long t = p.def.param_type;
    return t == PF_Param_FIX_SLIDER || t == PF_Param_CHECKBOX || t == PF_Param_POPUP;
}

// strnlen stops at the array's end when the name has no terminator. An empty or all-space name
// counts as blank, and only a checkbox falls back to its label.
std::string ParamDisplayName(const HostParam& p) {
    std::string name(p.def.name, strnlen(p.def.name, sizeof p.def.name));
    bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
    if (blank && p.def.param_type == PF_Param_CHECKBOX) return p.label;
    return name;
}

const char* ParamTypeName(A_long param_type) {
    switch (param_type) {
        case PF_Param_LAYER: return "layer";
        case PF_Param_FIX_SLIDER: return "fixed slider";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_POPUP: return "popup";
        case PF_Param_NO_DATA: return "no data";
        case PF_Param_GROUP_START: return "group start";
        case PF_Param_GROUP_END: return "group end";
        default: return "unknown";
    }
}

// Parameters that hold no value read as 0.
double ParamValue(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FIX_SLIDER: return FixedToDouble(def.u.fd.value);
        case PF_Param_CHECKBOX: return def.u.bd.value;
        case PF_Param_POPUP: return def.u.pd.value;
        default: return 0;
    }
}

void SetParamValue(PF_ParamDef* def, double value) {
    switch (def->param_type) {
        case PF_Param_FIX_SLIDER: def->u.fd.value = DoubleToFixed(value); break;
        case PF_Param_CHECKBOX: def->u.bd.value = value != 0; break;
        case PF_Param_POPUP: def->u.pd.value = static_cast<PF_ParamValue>(std::lround(value)); break;
        default: break;
    }
}

double ParamDefault(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_FIX_SLIDER: return FixedToDouble(def.u.fd.dephault);
        case PF_Param_CHECKBOX: return def.u.bd.dephault;
        case PF_Param_POPUP: return def.u.pd.dephault;
        default: return 0;
    }
}

// Keyframes must be sorted by time. The clamps above make sure upper_bound finds a later keyframe
// with one before it, and b.time lies strictly after `seconds`, so the divisor is never zero. Keys
// (0 s, 10) and (2 s, 20) give 10 + 10 * 0.5 / 2 = 12.5 at 0.5 s.
double ParamValueAt(const HostParam& p, double seconds) {
    const std::vector<Keyframe>& keys = p.keyframes;
    if (keys.empty()) return ParamValue(p.def);
    if (seconds <= keys.front().time) return keys.front().value;
    if (seconds >= keys.back().time) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), seconds,
                                 [](double t, const Keyframe& k) { return t < k.time; });
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    if (p.def.param_type != PF_Param_FIX_SLIDER) return a.value;  // choices do not blend
    return a.value + (b.value - a.value) * (seconds - a.time) / (b.time - a.time);
}

// A parameter without keyframes returns its definition unchanged.
PF_ParamDef ParamDefAt(const HostParam& p, double seconds) {
    PF_ParamDef def = p.def;
    if (!p.keyframes.empty()) SetParamValue(&def, ParamValueAt(p, seconds));
    return def;
}

// lower_bound keeps the list sorted, and a keyframe at exactly the same time is overwritten, not
// duplicated.
void SetKeyframe(HostParam* p, double seconds, double value) {
    auto& keys = p->keyframes;
    auto at = std::lower_bound(keys.begin(), keys.end(), seconds,
                               [](const Keyframe& k, double t) { return k.time < t; });
    if (at != keys.end() && at->time == seconds) at->value = value;
    else keys.insert(at, Keyframe{seconds, value});
}

// Splits on every '|' and keeps empty pieces: "A||B" gives three choices, and an empty string
// gives one empty choice.
std::vector<std::string> PopupChoices(const HostParam& p) {
    std::vector<std::string> out;
    if (p.def.param_type != PF_Param_POPUP) return out;
    size_t start = 0;
    for (;;) {
        size_t bar = p.choices.find('|', start);
        out.push_back(p.choices.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

bool CheckParamValue(const HostParam& p, double value, std::string* error) {
    std::string name = "\"" + ParamDisplayName(p) + "\"";
    char buf[160];
    switch (p.def.param_type) {
        case PF_Param_FIX_SLIDER: {
            double lo = FixedToDouble(p.def.u.fd.valid_min), hi = FixedToDouble(p.def.u.fd.valid_max);
            // isfinite comes first, since NaN fails both range comparisons.
            if (!std::isfinite(value) || value < lo || value > hi) {
                std::snprintf(buf, sizeof buf, " must be from %g to %g, not %g", lo, hi, value);
                *error = name + buf;
                return false;
            }
            return true;
        }
        case PF_Param_CHECKBOX:
            if (value != 0 && value != 1) {
                *error = name + " is a checkbox: 0 or 1 (off or on)";
                return false;
            }
            return true;
        case PF_Param_POPUP: {
            std::vector<std::string> choices = PopupChoices(p);
            // Choice numbers start at 1 and must be whole; 0 or 2.5 is rejected before choices is
            // indexed.
            if (value != std::floor(value) || value < 1 || value > static_cast<double>(choices.size())) {
                std::snprintf(buf, sizeof buf, " has choices 1 to %zu, not %g", choices.size(), value);
                *error = name + buf;
                return false;
            }
            if (IsSeparator(choices[static_cast<size_t>(value) - 1])) {
                std::snprintf(buf, sizeof buf, ": choice %g is a separator line and cannot be chosen", value);
                *error = name + buf;
                return false;
            }
            return true;
        }
        default:
            *error = name + " (" + ParamTypeName(p.def.param_type) + ") holds no value";
            return false;
    }
}

// A numeric text goes through CheckParamValue, so "1" picks the first popup choice and a checkbox
// takes 0 or 1. Words are matched without regard to case.
bool ParseParamValue(const HostParam& p, const std::string& text, double* value, std::string* error) {
    double v = 0;
    if (ParseNumber(text, &v)) {
        if (!CheckParamValue(p, v, error)) return false;
        *value = v;
        return true;
    }
    std::string lower = Lower(text);
    if (p.def.param_type == PF_Param_CHECKBOX) {
        bool on = lower == "on" || lower == "true" || lower == "yes";
        if (on || lower == "off" || lower == "false" || lower == "no") {
            *value = on ? 1 : 0;
            return true;
        }
    } else if (p.def.param_type == PF_Param_POPUP) {
        std::vector<std::string> choices = PopupChoices(p);
        for (size_t i = 0; i < choices.size(); ++i) {
            // Separators cannot be picked by their text.
            if (!IsSeparator(choices[i]) && Lower(choices[i]) == lower) {
                *value = static_cast<double>(i + 1);
                return true;
            }
        }
        // The error lists only selectable choices with their numbers, for example "1 Fast, 3 Slow"
        // when choice 2 is a separator.
        std::string list;
        for (size_t i = 0; i < choices.size(); ++i)
            if (!IsSeparator(choices[i])) list += (list.empty() ? "" : ", ") + std::to_string(i + 1) + " " + choices[i];
        *error = "\"" + ParamDisplayName(p) + "\" has no choice \"" + text + "\"; choose one of: " + list;
        return false;
    }
    // For a parameter that holds no value, CheckParamValue writes the "holds no value" message.
    if (!IsValueParam(p)) return CheckParamValue(p, 0, error);
    *error = "\"" + text + "\" is not a value for \"" + ParamDisplayName(p) + "\" (" +
             ParamTypeName(p.def.param_type) + ")";
    return false;
}

// Slider decimals follow the definition's precision, clamped to 0 to 6. A popup number out of
// range is shown without choice text.
std::string FormatParamValue(const HostParam& p, double value) {
    char buf[64];
    switch (p.def.param_type) {
        case PF_Param_FIX_SLIDER:
            std::snprintf(buf, sizeof buf, "%.*f", std::clamp<int>(p.def.u.fd.precision, 0, 6), value);
            return buf;
        case PF_Param_CHECKBOX: return value != 0 ? "on" : "off";
        case PF_Param_POPUP: {
            std::vector<std::string> choices = PopupChoices(p);
            long n = std::lround(value);
            std::string text = std::to_string(n);
            if (n >= 1 && static_cast<size_t>(n) <= choices.size()) text += " (" + choices[n - 1] + ")";
            return text;
        }
        default: return "";
    }
}

}  // namespace vvhost
