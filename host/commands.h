// The commands of vvhost, each a function of the parsed command line that
// returns the process's exit code.
#ifndef VV_HOST_COMMANDS_H
#define VV_HOST_COMMANDS_H

#include <map>
#include <string>
#include <vector>

#include "host/effect_host.h"
#include "host/effect_session.h"
#include "host/project.h"

namespace vvhost {

enum ExitCode {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitLeak = 3,  // the work was done, but the module left host memory behind
    kExitCancelled = 130
};

struct Args {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;  // "--name" -> values, in order

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // The last value given for the option, or `fallback`.
    std::string Get(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> All(const std::string& name) const;
};

// Prints "vvhost: <message>" on stderr and returns `code`.
int Fail(const std::string& message, int code = kExitFailed);

// Loads the module (--module or the one beside vvhost), withdraws the
// suites named by --without-suite, and shows the module's messages on stderr.
bool PrepareHost(EffectHost* host, const Args& args, std::string* error);

// A project at work with the module.
struct OpenedProject {
    std::string path;
    Project project;
    EffectHost host;
    EffectSession session{&host};
    size_t instance = 0;
};

// The module loaded (PrepareHost), global and parameter set-up, the
// project's values applied; no instance yet.
bool StartProject(const Args& args, OpenedProject* o, std::string* error);
// Reads the project file at `path`, starts it, and opens its instance from
// its drawing (resetup), or a new one when it has none.
bool OpenProject(const Args& args, const std::string& path, OpenedProject* o, std::string* error);
// Flattens the instance, then writes the project with the module's bytes
// and the host's values.
bool SaveOpenedProject(OpenedProject* o, std::string* error);
// True when both paths name one existing file (through links, "./" and
// the like); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);
// True, with the reason, when writing `output` would replace the opened
// project's file or its layer image.
bool WouldOverwriteInput(const OpenedProject& o, const std::string& output, std::string* error);

// "NAME=VALUE" for a value parameter of the effect: the parameter and the
// value read as ParseParamValue reads it; false with a message.
bool ParseAssignment(EffectHost& host, const std::string& text, HostParam** param, double* value, std::string* error);

// Reads a number option; false with a message when it is not one or is
// outside [lo, hi].
bool NumberOption(const Args& args, const std::string& name, double lo, double hi, double* value, std::string* error);

int RunDescribe(const Args& args);
int RunNew(const Args& args);
int RunSet(const Args& args);
int RunImportDrawing(const Args& args);
int RunExportDrawing(const Args& args);
int RunDuplicate(const Args& args);
int RunRender(const Args& args);
int RunStack(const Args& args);

}  // namespace vvhost

#endif
