// vvhost new, set, import-drawing, export-drawing, duplicate: projects
// opened and saved through the module as the host does.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/commands.h"
#include "host/image.h"

namespace vvhost {

namespace {

namespace fs = std::filesystem;

// Accepts "WxH" or "WXH" only when sscanf fills exactly three fields. "640x360" gives 3,
// "640x360p" fills the fourth field and gives 4, and "640" gives 1, so only the first is accepted.
// Each side must be 1 to 30000.
bool ParseSize(const std::string& text, int* w, int* h) {
    unsigned long long a = 0, b = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%llu%c%llu%c", &a, &x, &b, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 1 || b < 1 || a > 30000 || b > 30000) return false;
    *w = static_cast<int>(a);
    *h = static_cast<int>(b);
    return true;
}

}  // namespace

// Every option is checked before the module is touched. The project is then built in memory, an
// instance is opened with no drawing, and the result is saved through SaveOpenedProject, so the
// new file holds the drawing the module starts with.
int RunNew(const Args& args) {
    if (args.positional.size() != 1) return Fail("usage: vvhost new PROJECT --size WxH --fps N --duration SECONDS [--layer IMAGE | --color RRGGBBAA]", kExitUsage);
    const std::string& path = args.positional[0];
    std::string error;
    std::error_code ec;
    // An existing file is replaced only with --force. With an error code, exists reports false
    // when the path cannot be checked, so such a path counts as absent.
    if (fs::exists(fs::u8path(path), ec) && !args.Has("--force"))
        return Fail(path + " exists; use --force to replace it");
    if (args.Has("--layer") && args.Has("--color")) return Fail("give --layer or --color, not both", kExitUsage);

    Project p;
    if (!args.Has("--fps")) return Fail("new needs --fps", kExitUsage);
    if (!ParseFrameRate(args.Get("--fps"), &p.rate, &error)) return Fail(error, kExitUsage);
    if (!args.Has("--duration")) return Fail("new needs --duration SECONDS", kExitUsage);
    // The lower bound of 1e-6 refuses zero and negative durations.
    if (!NumberOption(args, "--duration", 1e-6, 86400, &p.duration, &error)) return Fail(error, kExitUsage);

    if (args.Has("--size") && !ParseSize(args.Get("--size"), &p.width, &p.height))
        return Fail("--size \"" + args.Get("--size") + "\" must be WIDTHxHEIGHT, each 1 to 30000", kExitUsage);
    if (args.Has("--layer")) {
        Image layer;
        if (!LoadImageFile(args.Get("--layer"), &layer, &error)) return Fail(error);
        // Without --size the project takes the layer image's dimensions; an explicit --size takes
        // precedence.
        if (!args.Has("--size")) {
            p.width = layer.width;
            p.height = layer.height;
        }
        // Stored in the form RelativeLayerImage derives from the project path and the image path.
        // WouldOverwriteInput resolves it back with ResolveLayerImage.
        p.image = RelativeLayerImage(path, args.Get("--layer"));
    } else {
        // With neither --layer nor --size there is nothing to size the project from. --color is
        // optional, and without it p.color keeps the Project default.
        if (!args.Has("--size")) return Fail("new needs --size WxH (or --layer IMAGE)", kExitUsage);
        if (args.Has("--color") && !ParseColor(args.Get("--color"), &p.color))
            return Fail("--color \"" + args.Get("--color") + "\" must be RRGGBBAA in hexadecimal", kExitUsage);
    }

    // What a later command could not open is not made.
    if (!WithinProjectLimits(p, &error)) return Fail("cannot make " + path + ": " + error);

    OpenedProject o;
    o.path = path;
    o.project = p;
    // The instance is opened with null data, so the module starts a drawing of its own rather than
    // reading bytes.
    if (!StartProject(args, &o, &error) || !o.session.OpenInstance(nullptr, &o.instance, &error) ||
        !SaveOpenedProject(&o, &error))
        return Fail(error);
    std::printf("%s: %dx%d, %s, %g s (%d frames)\n", path.c_str(), p.width, p.height, FormatFrameRate(p.rate).c_str(),
                p.duration, p.FrameCount());
    return kExitOk;
}

// Applies each NAME=VALUE in order. With --at, each one adds a keyframe at that time. Without it,
// each parameter becomes a constant and its keyframes are dropped. The file is written only after
// every assignment has parsed, and the report is printed only after the save.
int RunSet(const Args& args) {
    if (args.positional.size() < 2) return Fail("usage: vvhost set PROJECT NAME=VALUE... [--at SECONDS]", kExitUsage);
    std::string error;
    double at = 0;
    bool keyed = args.Has("--at");
    if (keyed && !NumberOption(args, "--at", 0, 86400, &at, &error)) return Fail(error, kExitUsage);

    OpenedProject o;
    if (!OpenProject(args, args.positional[0], &o, &error)) return Fail(error);
    bool supervised = false;
    std::string report;  // told once the project is saved, not before
    char line[512];
    for (size_t i = 1; i < args.positional.size(); ++i) {
        HostParam* p = nullptr;
        double value = 0;
        // One bad assignment fails the command before anything is saved, even after earlier ones
        // were applied in memory.
        if (!ParseAssignment(o.host, args.positional[i], &p, &value, &error)) return Fail(error, kExitUsage);
        if (keyed) {
            SetKeyframe(p, at, value);
            std::snprintf(line, sizeof line, "%s = %s at %g s (%zu keyframe(s))\n", ParamDisplayName(*p).c_str(),
                          FormatParamValue(*p, value).c_str(), at, p->keyframes.size());
            report += line;
        } else {
            // The keyframes are counted before they are cleared, so the report can say how many
            // the constant value replaced.
            if (!p->keyframes.empty()) {
                std::snprintf(line, sizeof line, "%s: %zu keyframe(s) removed\n", ParamDisplayName(*p).c_str(),
                              p->keyframes.size());
                report += line;
            }
            p->keyframes.clear();
            SetParamValue(&p->def, value);
            std::snprintf(line, sizeof line, "%s = %s\n", ParamDisplayName(*p).c_str(),
                          FormatParamValue(*p, value).c_str());
            report += line;
        }
        // Collected over all assignments, so the module is told once after every value is in place
        // rather than once per parameter.
        supervised = supervised || (p->def.flags & PF_ParamFlag_SUPERVISE) != 0;
    }
    // Sent only when some changed parameter carries the supervise flag, and sent before the save
    // flattens the instance.
    if (supervised) o.session.ParamChanged(o.instance);
    if (!SaveOpenedProject(&o, &error)) return Fail(error);
    std::fputs(report.c_str(), stdout);
    return kExitOk;
}

// The file's bytes are tried in a throwaway instance first. The project takes them only if the
// module opened them, displayed no message, and flattened them back to the same length; --force
// overrides each of these checks. Only the drawing bytes of the project change, not its
// parameters.
int RunImportDrawing(const Args& args) {
    if (args.positional.size() != 2) return Fail("usage: vvhost import-drawing PROJECT FILE [--force]", kExitUsage);
    std::string error;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(args.positional[1], &bytes, &error)) return Fail(error);
    // Shorter than a drawing's header: no module should be handed that.
    if (bytes.size() < 216) return Fail(args.positional[1] + " is not a flattened drawing (" + std::to_string(bytes.size()) + " bytes)");

    Project checked;
    if (!LoadProject(args.positional[0], &checked, &error)) return Fail(error);
    checked.sequenceData = bytes;
    checked.hasSequenceData = true;
    // Try the bytes in an instance of their own before the project takes them.
    {
        // The trial has no path and no saving; its host and session end with the block.
        OpenedProject trial;
        trial.project = checked;
        size_t instance = 0;
        std::vector<uint8_t> reread;
        if (!StartProject(args, &trial, &error)) return Fail(error);
        bool opened = trial.session.OpenInstance(&bytes, &instance, &error);
        // Any message the trial host has collected by this point counts as a complaint.
        bool complained = !trial.host.messages().empty();
        if (opened && !trial.session.Flatten(instance, &reread, &error)) return Fail(error);
        if (!opened && !args.Has("--force")) return Fail(error + "; the project is unchanged");
        if (complained && !args.Has("--force"))
            return Fail("the module reported a problem with " + args.positional[1] +
                        "; the project is unchanged (--force imports it anyway)");
        // A length change over the round trip means the module kept a different amount than it was
        // given. For example, a 4000-byte file that flattens back to 300 bytes is refused.
        if (opened && reread.size() != bytes.size() && !args.Has("--force"))
            return Fail("the module did not read " + args.positional[1] + " as a drawing (it kept " +
                        std::to_string(reread.size()) + " of " + std::to_string(bytes.size()) +
                        " bytes); the project is unchanged (--force imports it anyway)");
    }
    // Written only after the trial passed or --force was given; the project is saved as it was
    // loaded, plus the new bytes.
    if (!SaveProject(args.positional[0], checked, &error)) return Fail(error);
    std::printf("%s: drawing of %zu bytes imported from %s\n", args.positional[0].c_str(), bytes.size(),
                args.positional[1].c_str());
    return kExitOk;
}

int RunExportDrawing(const Args& args) {
    if (args.positional.size() != 2) return Fail("usage: vvhost export-drawing PROJECT FILE", kExitUsage);
    std::string error;
    OpenedProject o;
    std::vector<uint8_t> bytes;
    // Exports what the opened instance flattens to now, not the bytes stored in the project file.
    if (!OpenProject(args, args.positional[0], &o, &error) || !o.session.Flatten(o.instance, &bytes, &error))
        return Fail(error);
    // Checked after opening, so the layer image path is known. Neither the project file nor its
    // layer image is ever the export target.
    if (WouldOverwriteInput(o, args.positional[1], &error)) return Fail(error);
    if (!WriteFileAtomically(args.positional[1], bytes.data(), bytes.size(), &error)) return Fail(error);
    std::printf("%s: drawing of %zu bytes written\n", args.positional[1].c_str(), bytes.size());
    return kExitOk;
}

// Opens a second instance from the first flattening, flattens both again and compares them.
// Nothing is saved, so the project file stays as it was.
int RunDuplicate(const Args& args) {
    if (args.positional.size() != 1) return Fail("usage: vvhost duplicate PROJECT", kExitUsage);
    std::string error;
    OpenedProject o;
    std::vector<uint8_t> first, second, copy;
    size_t twin = 0;
    // As the host duplicates an effect: flatten the original, resetup the
    // copy from the same bytes, then both are saved.
    if (!OpenProject(args, args.positional[0], &o, &error) || !o.session.Flatten(o.instance, &first, &error) ||
        !o.session.OpenInstance(&first, &twin, &error) || !o.session.Flatten(o.instance, &first, &error) ||
        !o.session.Flatten(twin, &second, &error))
        return Fail(error);
    std::string difference = CompareFlattenedDrawings(first, second);
    if (!difference.empty()) return Fail("the duplicate differs from the original: " + difference);
    std::printf("duplicate: both instances flatten to the same %zu bytes\n", first.size());
    return kExitOk;
}

}  // namespace vvhost
