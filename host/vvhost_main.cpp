// vvhost: the reference host. Loads the effect module, keeps projects and
// renders them, the way the host application would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/host_platform.h"
#include "host/host_services.h"

namespace vvhost {
namespace {

// Printed to stdout for --help, -h or the help command, and to stderr when no command is given.
const char kUsage[] =
    "usage: vvhost COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  describe [--json]               the module's property list, what global set-up\n"
    "                                  announced, and its parameters as registered\n"
    "  new PROJECT --size WxH --fps N --duration SECONDS [--layer IMAGE | --color RRGGBBAA]\n"
    "                                  a new project (a PNG/JPEG layer, or a solid colour,\n"
    "                                  white by default; --size may be left out with --layer)\n"
    "  set PROJECT NAME=VALUE... [--at SECONDS]\n"
    "                                  a parameter's value, or with --at a keyframe; popups\n"
    "                                  take the choice number or text; without --at the\n"
    "                                  parameter loses its keyframes\n"
    "  import-drawing PROJECT FILE [--force]\n"
    "                                  flattened drawing bytes into the project (refused when\n"
    "                                  the module reports a problem with them, unless --force)\n"
    "  export-drawing PROJECT FILE     the drawing as the module saves it\n"
    "  duplicate PROJECT               flatten, resetup a second instance, flatten both and\n"
    "                                  compare; fails when they differ\n"
    "  render PROJECT (--frames A-B | --time SECONDS) [--out PATTERN] [options]\n"
    "                                  renders frames to 8-bit RGBA PNGs; PATTERN holds #### or\n"
    "                                  %04d for the frame number; --frames also takes lists\n"
    "                                  such as 0-23,48,96, or all\n"
    "      --downsample N              render at 1/N of the layer's size\n"
    "      --contact-sheet FILE.png    the frames tiled with their numbers\n"
    "      --title TEXT, --columns N, --tile-width PIXELS   for the contact sheet\n"
    "      --set NAME=VALUE            a parameter value for this render only (repeatable)\n"
    "      --repeat N --no-output      renders each frame N times and prints the median time\n"
    "                                  of the module's render call\n"
    "      --cancel-after N            answers the module's N-th progress call with cancel\n"
    "  stack OUT.png IN.png...         images one below the other (contact sheets)\n"
    "\n"
    "Options for every command that loads the module:\n"
    "  --module PATH                   the module file (default: the one beside vvhost)\n"
    "  --without-suite NAME            the host does not offer this suite (repeatable)\n"
    "  --force                         (commands that open a project) go on when the module\n"
    "                                  reports a problem with the project's drawing, with\n"
    "                                  what it made of it; (new) replace an existing file\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 bad command line, 3 the module left host handles\n"
    "undisposed, 130 cancelled (Ctrl+C).\n";

// Options that take no value; each use adds an empty string to args->options.
const std::set<std::string> kFlags = {"--json", "--force", "--no-output", "--help"};
// Options that take a value, either after "=" or as the next word.
const std::set<std::string> kValued = {
    "--module", "--without-suite", "--size",  "--fps",    "--duration", "--layer",     "--color",
    "--at",     "--frames",        "--time",  "--out",    "--downsample", "--contact-sheet", "--title",
    "--columns", "--tile-width",   "--set",   "--repeat", "--cancel-after"};

// Options may come before or after the command. The first word that is not an option is the
// command, and later ones are positional. Every use of an option is kept, so --set can repeat.
// Single-dash words other than -h, such as -5, are plain words.
bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
    auto bad = [error](const std::string& why) {
        *error = why;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A bare "--" fails the size test, so it becomes the command or a positional word.
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a, value;
            size_t eq = a.find('=');
            bool inline_value = eq != std::string::npos;
            if (inline_value) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
            }
            if (kFlags.count(name)) {
                if (inline_value) return bad(name + " takes no value");
                args->options[name].push_back("");
            } else if (kValued.count(name)) {
                if (!inline_value) {
                    if (i + 1 >= argc) return bad(name + " needs a value");
                    // The next word is taken whatever it is: "--title --json" makes "--json" the
                    // title, not a flag.
                    value = argv[++i];
                }
                args->options[name].push_back(value);
            } else {
                return bad("unknown option " + name);
            }
        } else if (a == "-h") {
            args->options["--help"].push_back("");
        } else if (args->command.empty()) {
            args->command = a;
        } else {
            args->positional.push_back(a);
        }
    }
    return true;
}

void OnInterrupt() { RequestCancel(); }

// One row of kCommands: the name matched against the command word, the function that runs it and
// returns the exit status, and whether --module and --without-suite are allowed.
struct Command {
    const char* name;
    int (*run)(const Args&);
    bool loadsModule;
    // Options of its own, besides --help and (when it loads the module)
    // --module and --without-suite. Any other is refused: an option that
    // belongs elsewhere (--time for --at, say) must not pass unnoticed.
    std::set<std::string> options;
};

// render's own options, including --force for a project whose drawing the module reports a problem
// with.
const std::set<std::string> kRenderOptions = {"--frames",   "--time",    "--out",     "--downsample",
                                              "--contact-sheet", "--title", "--columns", "--tile-width",
                                              "--set",      "--repeat",  "--no-output", "--cancel-after",
                                              "--force"};

// Searched by name in Main. stack is the only row with loadsModule false, so it refuses --module
// and --without-suite.
const Command kCommands[] = {
    {"describe", RunDescribe, true, {"--json"}},
    {"new", RunNew, true, {"--size", "--fps", "--duration", "--layer", "--color", "--force"}},
    {"set", RunSet, true, {"--at", "--force"}},
    {"import-drawing", RunImportDrawing, true, {"--force"}},
    {"export-drawing", RunExportDrawing, true, {"--force"}},
    {"duplicate", RunDuplicate, true, {"--force"}},
    {"render", RunRender, true, kRenderOptions},
    {"stack", RunStack, false, {}},
};

// Checks every option given, wherever it stood on the line: set given --time fails with "set takes
// no --time". --help passes for every command, though Main answers it before this runs.
bool OptionsFit(const Command& command, const Args& args, std::string* error) {
    for (const auto& option : args.options) {
        const std::string& name = option.first;
        if (name == "--help" || command.options.count(name)) continue;
        if (command.loadsModule && (name == "--module" || name == "--without-suite")) continue;
        *error = std::string(command.name) + " takes no " + name;
        return false;
    }
    return true;
}

// Parses the arguments, answers help, finds the command, checks its options and then runs it. Each
// failure before running prints to stderr and returns kExitUsage before any command runs. --help
// wins over any command, so "vvhost render --help" prints the usage and exits with kExitOk.
int Main(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, &args, &error)) {
        std::fprintf(stderr, "vvhost: %s\n%s", error.c_str(), "Try vvhost --help.\n");
        return kExitUsage;
    }
    if (args.Has("--help") || args.command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (args.command.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const Command* command = nullptr;
    // Names in kCommands differ, so at most one row matches.
    for (const Command& c : kCommands)
        if (args.command == c.name) command = &c;
    if (command == nullptr) {
        std::fprintf(stderr, "vvhost: unknown command \"%s\". Try vvhost --help.\n", args.command.c_str());
        return kExitUsage;
    }
    if (!OptionsFit(*command, args, &error)) {
        std::fprintf(stderr, "vvhost: %s. Try vvhost --help.\n", error.c_str());
        return kExitUsage;
    }
    // Installed only once a command is known to run, so a bad command line never reaches it.
    InstallInterruptHandler(OnInterrupt);
    int code;
    // Exceptions become a failure exit with a message, so they never end the process, and the leak
    // check below still runs.
    try {
        code = command->run(args);
    } catch (const std::bad_alloc&) {
        // A layer or frame list too large for this machine.
        std::fprintf(stderr, "vvhost: out of memory; the project is unchanged\n");
        code = kExitFailed;
    } catch (const std::exception& e) {
        // A path the file system refuses, say: an error, not an abort.
        std::fprintf(stderr, "vvhost: %s; the project is unchanged\n", e.what());
        code = kExitFailed;
    }

    // Whatever the command's outcome, the module must have given back all
    // host memory once its instances and global data are set down.
    uint64_t live = GetHandleStats().live;
    // Read after the command returns, for every outcome including a caught exception.
    uint64_t worlds = LiveWorldCount();
    if (live != 0) {
        std::fprintf(stderr, "vvhost: the module never disposed %llu host handle(s):\n",
                     static_cast<unsigned long long>(live));
        // The listing is printed before ReclaimLiveHandles is called.
        ReportLiveHandles(stderr);
        ReclaimLiveHandles();
    }
    if (worlds != 0)
        std::fprintf(stderr, "vvhost: the module never disposed %llu world(s)\n", static_cast<unsigned long long>(worlds));
    // A leak turns success into kExitLeak; a command that already failed keeps its own code.
    if ((live != 0 || worlds != 0) && code == kExitOk) code = kExitLeak;
    return code;
}

}  // namespace
}  // namespace vvhost

int main(int argc, char** argv) {
    // The arguments are rebuilt as strings and handed to Main in argv form. args must outlive Main
    // because the pointers point into its strings, and the list ends with a null pointer as argv
    // does.
    std::vector<std::string> args = vvhost::CommandLineArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    return vvhost::Main(static_cast<int>(args.size()), pointers.data());
}
