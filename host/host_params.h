// The host's store of the effect's parameters: each definition as the
// module registered it, its static value, and its keyframes.
//
// Values are handled in the units the user sees: sliders as decimals
// (16.16 fixed inside the definition), popups by choice number from 1,
// checkboxes 0 or 1. Between two keyframes a slider moves linearly and a
// popup or checkbox keeps the earlier keyframe's value; before the first
// and after the last keyframe the nearest one holds.
#ifndef VV_HOST_HOST_PARAMS_H
#define VV_HOST_HOST_PARAMS_H

#include <string>
#include <vector>

#include "core/host_api.h"

namespace vvhost {

struct Keyframe {
    double time;   // seconds of layer time
    double value;  // user units
};

// A registered parameter as the module described it, with its value.
struct HostParam {
    PF_ParamDef def;
    std::string choices;  // popup choices, copied out of the module
    std::string label;    // checkbox label, copied
    std::vector<Keyframe> keyframes;  // sorted by time; empty = not animated
};

// Whether the user can give the parameter a value (slider, checkbox, popup).
bool IsValueParam(const HostParam& p);
// The name projects and the command line use: the definition's name, or
// for a checkbox whose name is blank its label.
std::string ParamDisplayName(const HostParam& p);
const char* ParamTypeName(A_long param_type);

// The static value, in user units.
double ParamValue(const PF_ParamDef& def);
void SetParamValue(PF_ParamDef* def, double value);
double ParamDefault(const PF_ParamDef& def);

// The value at `seconds`, from the keyframes when there are any.
double ParamValueAt(const HostParam& p, double seconds);
// The definition as checked out at `seconds`.
PF_ParamDef ParamDefAt(const HostParam& p, double seconds);

// Adds a keyframe, replacing one at the same time.
void SetKeyframe(HostParam* p, double seconds, double value);

// Popup choices in order (separators "(-" included, they count).
std::vector<std::string> PopupChoices(const HostParam& p);

// Reads a value typed by the user: a number (a popup's choice number, a
// checkbox's 0/1, on/off), or a popup's choice text. Checks it against the
// valid range; false with a message naming the parameter otherwise.
bool ParseParamValue(const HostParam& p, const std::string& text, double* value, std::string* error);
// Checks a value from a project file the same way.
bool CheckParamValue(const HostParam& p, double value, std::string* error);

// A value for people: "1.50", "4 (Animate Strokes)", "on".
std::string FormatParamValue(const HostParam& p, double value);

inline double FixedToDouble(PF_Fixed f) { return f / 65536.0; }
PF_Fixed DoubleToFixed(double v);

}  // namespace vvhost

#endif
