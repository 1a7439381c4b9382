// vvhost describe: what the module says about itself, before and after
// global set-up, and the parameters as it registers them.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "core/pipl.h"
#include "host/commands.h"
#include "host/effect_session.h"

namespace vvhost {

namespace {

using Json = nlohmann::ordered_json;

// Holds the fields that Unpack masks out of the host's packed version word, so version is 0 to
// 127, subversion and bug 0 to 15, stage 0 to 3 and build 0 to 511.
struct PackedVersion {
    unsigned version, subversion, bug, stage, build;
};

// The host's packed form: 7 bits version, 4 subversion, 4 bug, 2 stage, 9 build.
PackedVersion Unpack(A_u_long v) {
    // Each field is shifted down, then masked to its width, so bits above bit 25 are dropped. For
    // example, v = 597509 unpacks to version 1, subversion 2, bug 3, stage 3 and build 5.
    return PackedVersion{v >> 19 & 0x7F, v >> 15 & 0xF, v >> 11 & 0xF, v >> 9 & 0x3, v & 0x1FF};
}

const char* StageName(unsigned stage) {
    static const char* const names[] = {"develop", "alpha", "beta", "release"};
    // The mask keeps the index in 0 to 3, so any stage value, including one that did not come from
    // Unpack, names one of the four entries.
    return names[stage & 3];
}

// Gives only "version.subversion.bug"; callers print the stage and build beside it when they want
// them.
std::string VersionText(A_u_long v) {
    PackedVersion p = Unpack(v);
    return std::to_string(p.version) + "." + std::to_string(p.subversion) + "." + std::to_string(p.bug);
}

// Keeps the raw packed word beside the decoded parts, so the JSON shows both the number the module
// gave and how it reads.
Json VersionJson(A_u_long v) {
    PackedVersion p = Unpack(v);
    return Json{{"packed", v}, {"text", VersionText(v)}, {"stage", StageName(p.stage)}, {"build", p.build}};
}

std::string Hex(uint32_t v) {
    char buf[16];
    // Uppercase hex with a 0x prefix; 16 bytes hold "0x", the eight digits of the widest 32-bit
    // value and the terminator.
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Names each known bit that is set, in table order and separated by spaces. Any set bits the table
// lacks follow as one hex value. Zero flags give an empty string.
std::string OutFlagNames(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char* name;
    } names[] = {{PF_OutFlag_KEEP_RESOURCE_OPEN, "KEEP_RESOURCE_OPEN"},
                 {PF_OutFlag_NON_PARAM_VARY, "NON_PARAM_VARY"},
                 {PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING, "SEQUENCE_DATA_NEEDS_FLATTENING"},
                 {PF_OutFlag_I_DO_DIALOG, "I_DO_DIALOG"},
                 {PF_OutFlag_DISPLAY_ERROR_MESSAGE, "DISPLAY_ERROR_MESSAGE"},
                 {PF_OutFlag_CUSTOM_UI, "CUSTOM_UI"},
                 {PF_OutFlag_REFRESH_UI, "REFRESH_UI"},
                 {PF_OutFlag_FORCE_RERENDER, "FORCE_RERENDER"}};
    std::string text;
    uint32_t known = 0;
    for (const auto& n : names) {
        // Collects every bit the table names, so that whatever is left in `flags` afterwards can
        // be reported as unknown.
        known |= n.bit;
        if (flags & n.bit) text += std::string(text.empty() ? "" : " ") + n.name;
    }
    // When only unknown bits are set, the text is just the hex value, with no leading space.
    if (flags & ~known) text += (text.empty() ? "" : " ") + Hex(flags & ~known);
    return text;
}

std::string Fixed(PF_Fixed f, int precision) {
    char buf[48];
    // The module's precision is clamped to 0 to 6 digits, so a negative or very large precision
    // still gives a bounded format.
    std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 0 : precision > 6 ? 6 : precision, FixedToDouble(f));
    return buf;
}

// Parameter 0 reports only its index and type. The others report id, name, flags, the UI size when
// one is set, and the values of the three types handled here. Any other type gets only these
// common fields.
Json ParamJson(size_t index, const HostParam& p) {
    const PF_ParamDef& d = p.def;
    Json j;
    j["index"] = index;
    j["type"] = ParamTypeName(d.param_type);
    j["typeCode"] = d.param_type;
    if (index == 0) return j;  // the input layer is the host's
    j["id"] = d.uu.id;
    j["name"] = std::string(d.name);
    j["flags"] = d.flags;
    j["uiFlags"] = d.ui_flags;
    // Left out when both dimensions are zero.
    if (d.ui_width != 0 || d.ui_height != 0) j["uiSize"] = {d.ui_width, d.ui_height};
    switch (d.param_type) {
        case PF_Param_FIX_SLIDER:
            j["default"] = FixedToDouble(d.u.fd.dephault);
            j["value"] = FixedToDouble(d.u.fd.value);
            j["validRange"] = {FixedToDouble(d.u.fd.valid_min), FixedToDouble(d.u.fd.valid_max)};
            j["sliderRange"] = {FixedToDouble(d.u.fd.slider_min), FixedToDouble(d.u.fd.slider_max)};
            j["precision"] = d.u.fd.precision;
            j["displayFlags"] = d.u.fd.display_flags;
            // The raw fixed-point integers sit beside the doubles, so values that convert
            // inexactly can still be compared bit for bit.
            j["fixed"] = {{"default", d.u.fd.dephault},
                          {"validRange", {d.u.fd.valid_min, d.u.fd.valid_max}},
                          {"sliderRange", {d.u.fd.slider_min, d.u.fd.slider_max}}};
            break;
        case PF_Param_CHECKBOX:
            j["default"] = d.u.bd.dephault;
            j["value"] = d.u.bd.value;
            j["label"] = p.label;
            break;
        case PF_Param_POPUP:
            j["default"] = d.u.pd.dephault;
            j["value"] = d.u.pd.value;
            j["numChoices"] = d.u.pd.num_choices;
            j["choices"] = PopupChoices(p);
            break;
        default: break;
    }
    return j;
}

// Prints one row per parameter, with aligned columns. Each case ends its own line: a popup returns
// after its choice lines, so the final newline is printed only for the other types.
void PrintParam(size_t index, const HostParam& p) {
    const PF_ParamDef& d = p.def;
    if (index == 0) {
        std::printf("  %2zu   -  (input layer)  layer\n", index);
        return;
    }
    std::printf("  %2zu  %2d  %-24s %-13s flags %s", index, d.uu.id, ("\"" + std::string(d.name) + "\"").c_str(),
                ParamTypeName(d.param_type), Hex(static_cast<uint32_t>(d.flags)).c_str());
    // Only the low 16 bits of ui_flags are shown.
    if (d.ui_flags != 0) std::printf("  ui_flags %s", Hex(static_cast<uint16_t>(d.ui_flags)).c_str());
    if (d.ui_width != 0 || d.ui_height != 0) std::printf("  ui %dx%d", d.ui_width, d.ui_height);
    switch (d.param_type) {
        case PF_Param_FIX_SLIDER: {
            int prec = d.u.fd.precision;
            std::printf("  default %s  valid %s to %s  slider %s to %s  precision %d", Fixed(d.u.fd.dephault, prec).c_str(),
                        Fixed(d.u.fd.valid_min, prec).c_str(), Fixed(d.u.fd.valid_max, prec).c_str(),
                        Fixed(d.u.fd.slider_min, prec).c_str(), Fixed(d.u.fd.slider_max, prec).c_str(), prec);
            break;
        }
        case PF_Param_CHECKBOX:
            std::printf("  label \"%s\"  default %d", p.label.c_str(), d.u.bd.dephault);
            break;
        case PF_Param_POPUP: {
            std::vector<std::string> choices = PopupChoices(p);
            std::printf("  default %d", d.u.pd.dephault);
            // Popup values count from 1, so a default of 2 names choices[1]. A default of 0, or
            // one past the list, prints only the number.
            if (d.u.pd.dephault >= 1 && static_cast<size_t>(d.u.pd.dephault) <= choices.size())
                std::printf(" (%s)", choices[static_cast<size_t>(d.u.pd.dephault) - 1].c_str());
            std::printf("  %d choices:\n", d.u.pd.num_choices);
            for (size_t i = 0; i < choices.size(); ++i) std::printf("        %2zu %s\n", i + 1, choices[i].c_str());
            return;
        }
        default: break;
    }
    std::printf("\n");
}

}  // namespace

// The property list is read from the module's bytes first. Starting the session then runs global
// and parameter set-up, which fills in the announced version, out-flags and parameters that are
// compared and printed. The session is closed before returning. A disagreement still prints the
// full report first, and only then gives the failure code.
int RunDescribe(const Args& args) {
    if (!args.positional.empty()) return Fail("describe takes no file; use --module PATH", kExitUsage);
    EffectHost host;
    std::string error;
    if (!PrepareHost(&host, args, &error)) return Fail(error);

    std::vector<uint8_t> bytes = host.module().PropertyListBytes();
    PropertyList pipl;
    bool has_pipl = !bytes.empty();
    // False both when there is no list and when it does not decode; the text output uses has_pipl
    // to tell the two apart.
    bool pipl_ok = has_pipl && DecodePropertyList(bytes.data(), bytes.size(), &pipl);

    EffectSession session(&host);
    if (!session.Start(&error)) return Fail(error);
    A_u_long version = host.announcedVersion;
    auto out_flags = static_cast<uint32_t>(host.announcedOutFlags);
    // False whenever the list is missing or malformed, but a mismatch is reported, and fails the
    // command, only when the list decoded.
    bool agree = pipl_ok && pipl.effectVersion == version && pipl.globalOutFlags == out_flags;
    const std::vector<HostParam>& params = host.params();

    if (args.Has("--json")) {
        Json j;
        j["module"] = host.module().path();
        if (pipl_ok) {
            j["propertyList"] = {{"kind", pipl.kind},
                                 {"name", pipl.name},
                                 {"category", pipl.category},
                                 {"matchName", pipl.matchName},
                                 {"entryPoint", pipl.entryPoint},
                                 {"version", VersionJson(pipl.effectVersion)},
                                 {"specVersion", {{"major", pipl.specMajor}, {"minor", pipl.specMinor}}},
                                 {"listVersion", pipl.piplVersion},
                                 {"infoFlags", pipl.infoFlags},
                                 {"outFlags", pipl.globalOutFlags},
                                 {"outFlagsHex", Hex(pipl.globalOutFlags)},
                                 {"aeReservedFlags", pipl.aeReservedFlags}};
        } else {
            j["propertyList"] = nullptr;
        }
        j["globalSetup"] = {{"version", VersionJson(version)},
                            {"outFlags", out_flags},
                            {"outFlagsHex", Hex(out_flags)},
                            {"outFlagNames", OutFlagNames(out_flags)},
                            {"agreesWithPropertyList", agree}};
        j["numParams"] = host.announcedNumParams;
        // Null when the module registered no custom UI.
        j["customUi"] = host.customUiRegistered ? Json{{"events", host.customUi.events}} : Json(nullptr);
        Json list = Json::array();
        for (size_t i = 0; i < params.size(); ++i) list.push_back(ParamJson(i, params[i]));
        j["params"] = list;
        std::printf("%s\n", j.dump(2).c_str());
    } else {
        std::printf("module         %s\n\n", host.module().path().c_str());
        if (!has_pipl) std::printf("property list  none found\n\n");
        else if (!pipl_ok) std::printf("property list  not well formed (%zu bytes)\n\n", bytes.size());
        else {
            std::printf("property list\n");
            std::printf("  kind         %s\n", pipl.kind.c_str());
            std::printf("  name         %s\n", pipl.name.c_str());
            std::printf("  category     %s\n", pipl.category.c_str());
            std::printf("  match name   %s\n", pipl.matchName.c_str());
            std::printf("  entry point  %s\n", pipl.entryPoint.c_str());
            std::printf("  version      %s (%u, %s, build %u)\n", VersionText(pipl.effectVersion).c_str(),
                        pipl.effectVersion, StageName(Unpack(pipl.effectVersion).stage), Unpack(pipl.effectVersion).build);
            std::printf("  spec version %u.%u\n", pipl.specMajor, pipl.specMinor);
            std::printf("  list version %u\n", pipl.piplVersion);
            std::printf("  info flags   %s\n", Hex(pipl.infoFlags).c_str());
            std::printf("  out-flags    %s %s\n", Hex(pipl.globalOutFlags).c_str(), OutFlagNames(pipl.globalOutFlags).c_str());
            std::printf("  AE flags     %s\n\n", Hex(pipl.aeReservedFlags).c_str());
        }
        std::printf("global set-up\n");
        std::printf("  version      %s (%u)\n", VersionText(version).c_str(), version);
        std::printf("  out-flags    %s %s\n", Hex(out_flags).c_str(), OutFlagNames(out_flags).c_str());
        if (pipl_ok && !agree) std::printf("  (the property list says otherwise)\n");
        if (host.customUiRegistered) std::printf("  custom UI    events %s\n", Hex(static_cast<uint32_t>(host.customUi.events)).c_str());
        // Both the count actually registered and the announced num_params are shown, since nothing
        // here requires them to match.
        std::printf("\nparameters     %zu registered (num_params %d)\n", params.size(), host.announcedNumParams);
        for (size_t i = 0; i < params.size(); ++i) PrintParam(i, params[i]);
    }
    // Closed before the disagreement check, so the failing exit still ends the session.
    session.Close();
    if (pipl_ok && !agree) return Fail("the property list and global set-up disagree on the version or out-flags");
    return kExitOk;
}

}  // namespace vvhost
