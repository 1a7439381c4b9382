/*
 * Shared helpers for the vvhost commands: reading parsed options, reporting failures, and taking a
 * project from its file to a running effect instance and back. OpenProject loads the project file.
 * StartProject then prepares the host and starts the session with the stored parameter values, and
 * OpenProject opens an instance on the saved drawing bytes. SaveOpenedProject goes the other way:
 * it flattens the instance and stores the parameters and bytes back in the project. Each step
 * writes to an error string and returns false, so callers stop at the first failure.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/commands.h"

namespace vvhost {

namespace fs = std::filesystem;

// An option may be given more than once, and the last value wins. A name that was never given, or
// that has no values, yields the fallback.
std::string Args::Get(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

// Every value given for the option, in the order given, or an empty vector when the option never
// appeared.
std::vector<std::string> Args::All(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::vector<std::string>() : it->second;
}

// Prints the message to stderr after the program prefix and passes the exit code through, so a
// command can end with "return Fail(...)".
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "vvhost: %s\n", message.c_str());
    return code;
}

namespace {

// "a", "b", "c": the names a message offers instead of a wrong one.
std::string QuotedList(const std::vector<std::string>& names) {
    std::string list;
    // The first name opens with a bare quote and each later one with a comma before it: {"a", "b"}
    // becomes "a", "b" with the quotes. An empty list gives an empty string.
    for (const std::string& n : names) list += (list.empty() ? "\"" : ", \"") + n + "\"";
    return list;
}

}  // namespace

// Loads the module from --module or the default path, then withdraws each suite named by
// --without-suite. Echoing of module messages starts only after the module loaded and every suite
// name was accepted.
bool PrepareHost(EffectHost* host, const Args& args, std::string* error) {
    std::string path = args.Get("--module", DefaultModulePath());
    if (!host->Load(path, error)) return false;
    const std::vector<std::string> offered = OfferedSuiteNames();
    for (const std::string& suite : args.All("--without-suite")) {
        // A misspelt name would withdraw nothing and the run would prove nothing.
        if (std::find(offered.begin(), offered.end(), suite) == offered.end()) {
            *error = "the host offers no suite \"" + suite + "\"; it offers " + QuotedList(offered);
            return false;
        }
        // Withdrawn before any command reaches the module, so AcquireSuite refuses the suite from
        // the first request on.
        host->suites().SetAvailable(suite, false);
    }
    host->EchoMessagesTo(stderr);
    return true;
}

bool StartProject(const Args& args, OpenedProject* o, std::string* error) {
    // The host is prepared and the session started before the project's stored parameter values
    // are applied to it.
    if (!PrepareHost(&o->host, args, error) || !o->session.Start(error)) return false;
    if (!o->session.ApplyParams(o->project, error)) {
        // Errors are prefixed with the project path when there is one. The trial project in
        // import-drawing has no path, so its errors stay unprefixed.
        if (!o->path.empty()) *error = o->path + ": " + *error;
        return false;
    }
    return true;
}

bool OpenProject(const Args& args, const std::string& path, OpenedProject* o, std::string* error) {
    o->path = path;
    if (!LoadProject(path, &o->project, error) || !StartProject(args, o, error)) return false;
    // A project with no stored drawing opens its instance with null data. Otherwise the instance
    // is opened on the saved bytes.
    const std::vector<uint8_t>* data = o->project.hasSequenceData ? &o->project.sequenceData : nullptr;
    if (!o->session.OpenInstance(data, &o->instance, error)) return false;
    // A drawing the module could not read (or had to convert) would be
    // rendered, exported or saved as whatever the module made of it: often
    // an empty drawing in place of the painting.
    if (data != nullptr && !o->host.messages().empty() && !args.Has("--force")) {
        *error = "the module reported a problem with the project's drawing: " + o->host.messages().back() +
                 "; the project is unchanged (--force goes on with what the module made of it)";
        return false;
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares by filesystem identity, so two spellings of one file count as the same. If either
    // path cannot be checked, ec is set and the result is false.
    return fs::equivalent(fs::u8path(a), fs::u8path(b), ec);
}

bool WouldOverwriteInput(const OpenedProject& o, const std::string& output, std::string* error) {
    // The project file itself and, when one is set, its layer image resolved against the project's
    // path.
    std::vector<std::string> inputs = {o.path};
    if (!o.project.image.empty()) inputs.push_back(ResolveLayerImage(o.path, o.project.image));
    for (const std::string& input : inputs) {
        if (SameFile(output, input)) {
            *error = output + " is the project's " + (input == o.path ? "own file" : "layer image") +
                     "; it is left as it is";
            return true;
        }
    }
    return false;
}

bool SaveOpenedProject(OpenedProject* o, std::string* error) {
    std::vector<uint8_t> bytes;
    // Flattening comes first, so a module failure leaves the project untouched both in memory and
    // on disk. Parameters are then stored beside the new bytes.
    if (!o->session.Flatten(o->instance, &bytes, error)) return false;
    o->session.StoreParams(&o->project);
    o->project.sequenceData = bytes;
    o->project.hasSequenceData = true;
    return SaveProject(o->path, o->project, error);
}

bool ParseAssignment(EffectHost& host, const std::string& text, HostParam** param, double* value, std::string* error) {
    // Splits at the first '=', so the value may itself contain '='. For example, "Size=3=4" names
    // "Size" with the value text "3=4".
    size_t eq = text.find('=');
    if (eq == std::string::npos) {
        *error = "\"" + text + "\" is not NAME=VALUE";
        return false;
    }
    std::string name = text.substr(0, eq);
    *param = host.FindParam(name);
    if (*param == nullptr) {
        std::vector<std::string> names;
        // On an unknown name, the message lists the display name of every value parameter.
        for (const HostParam& p : host.params())
            if (IsValueParam(p)) names.push_back(ParamDisplayName(p));
        *error = "the effect has no parameter \"" + name + "\"; it has " + QuotedList(names);
        return false;
    }
    return ParseParamValue(**param, text.substr(eq + 1), value, error);
}

bool NumberOption(const Args& args, const std::string& name, double lo, double hi, double* value, std::string* error) {
    std::string text = args.Get(name);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text: "12abc" stops at 'a' and is refused. Empty text is
    // refused outright, and NaN or infinity fail isfinite. Both bounds are inclusive, so with hi
    // 86400 the value 86400 passes and 86400.5 does not.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
        char range[96];
        std::snprintf(range, sizeof range, " must be a number from %g to %g", lo, hi);
        *error = name + " \"" + text + "\"" + range;
        return false;
    }
    *value = v;
    return true;
}

}  // namespace vvhost
