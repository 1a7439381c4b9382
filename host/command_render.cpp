// vvhost render: frames of a project through the module, to PNG files,
// a contact sheet, or timings; vvhost stack: contact sheets one below the
// other.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/commands.h"
#include "host/contact_sheet.h"
#include "host/host_platform.h"
#include "host/host_services.h"

namespace vvhost {

namespace {

namespace fs = std::filesystem;

// A frame to render: the number used in messages and file names, and the time handed to the
// module.
struct FrameRequest {
    A_long label;  // the frame number shown and put into file names
    FrameTime time;
};

bool ParseFrames(const Args& args, const Project& p, std::vector<FrameRequest>* frames, std::string* error) {
    A_long count = p.FrameCount();
    // True when both options or neither are given; exactly one is required.
    if (args.Has("--frames") == args.Has("--time")) {
        *error = "render needs --frames A-B or --time SECONDS";
        return false;
    }
    if (args.Has("--time")) {
        double seconds = 0;
        if (!NumberOption(args, "--time", 0, p.duration, &seconds, error)) return false;
        FrameRequest r;
        // FrameTimeAt supplies every field except currentTime, which is then replaced with the
        // requested time.
        r.time = FrameTimeAt(p, 0);
        // The latest time the time scale can express that is not after
        // SECONDS, so the frame named is the one the time falls in (the
        // margin absorbs 0.7 x 30 coming out as 20.999999999999996).
        r.time.currentTime = static_cast<A_long>(std::floor(seconds * p.rate.timeScale + 1e-6));
        // The frame is the one the time falls in. For example, with timeScale 2400 and
        // frameDuration 100, 0.7 seconds gives currentTime 1680 and label 16.
        r.label = r.time.currentTime / p.rate.frameDuration;
        // NumberOption allows seconds equal to the duration, but that time lands on frame `count`,
        // which does not exist, so it is rejected here.
        if (r.label >= count) {
            *error = "--time " + args.Get("--time") + " is at or after the project's end (frame " +
                     std::to_string(count) + " of 0 to " + std::to_string(count - 1) + ")";
            return false;
        }
        frames->push_back(r);
        return true;
    }
    // "A-B", "A", or a list of both: "0-23,48,96"; "all".
    std::string text = args.Get("--frames");
    if (text == "all") text = "0-" + std::to_string(count - 1);
    // One flag per project frame, marking the frames already queued.
    std::vector<bool> listed(static_cast<size_t>(count));
    size_t start = 0;
    // Runs at least once, so an empty --frames yields one empty item, which sscanf cannot read and
    // which is rejected.
    do {
        size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long a = 0, b = 0;
        char dash = 0, rest = 0;
        // The count of fields read decides the form: "12" gives 1, "3-7" gives 3 with dash '-'.
        // "3-7x" gives 4, "3x" gives 2 and "3 -7" reads a space as the dash, and all three are
        // rejected below.
        int n = std::sscanf(item.c_str(), "%ld%c%ld%c", &a, &dash, &b, &rest);
        if (n == 1) b = a;
        // Also rejects negative frames, reversed ranges such as "7-3", and any frame at or past
        // the count. With no frames at all, "all" becomes "0--1", where b < a.
        if (!((n == 1) || (n == 3 && dash == '-')) || a < 0 || b < a || b >= count) {
            *error = "--frames \"" + text + "\" must be A-B, single frames or a list of both (0-9,12) within the "
                     "project's frames 0-" + std::to_string(count - 1);
            return false;
        }
        // A frame named twice is rendered once, where it first comes.
        for (long f = a; f <= b; ++f) {
            if (listed[static_cast<size_t>(f)]) continue;
            listed[static_cast<size_t>(f)] = true;
            frames->push_back(FrameRequest{static_cast<A_long>(f), FrameTimeAt(p, static_cast<A_long>(f))});
        }
        // Moves past the comma; a trailing comma leaves an empty last item, which fails.
        start = comma == std::string::npos ? std::string::npos : comma + 1;
    } while (start != std::string::npos);
    return true;
}

// "out/f_####.png" or "out/f_%04d.png" with the frame number; a pattern
// without a place for it names a single frame.
bool ExpandPattern(const std::string& pattern, A_long frame, std::string* path) {
    *path = pattern;
    // Only the first run of '#' is replaced, zero-padded to the run's length. "f_####.png" becomes
    // "f_0007.png" for frame 7 and "f_12345.png" for frame 12345, since longer numbers are never
    // cut.
    size_t hash = pattern.find('#');
    if (hash != std::string::npos) {
        size_t end = pattern.find_first_not_of('#', hash);
        size_t width = (end == std::string::npos ? pattern.size() : end) - hash;
        std::string digits = std::to_string(frame);
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        *path = pattern.substr(0, hash) + digits + (end == std::string::npos ? "" : pattern.substr(end));
        return true;
    }
    // Between '%' and the next 'd', only up to two decimal digits are accepted: "%04d" gives
    // "0007" for frame 7, while "%5.2d" or "%x" return false.
    size_t pct = pattern.find('%');
    if (pct != std::string::npos) {
        size_t d = pattern.find('d', pct);
        std::string width = d == std::string::npos ? "" : pattern.substr(pct + 1, d - pct - 1);
        if (d == std::string::npos || width.find_first_not_of("0123456789") != std::string::npos || width.size() > 2)
            return false;
        char digits[128];  // room for the widest, %99d
        std::snprintf(digits, sizeof digits, ("%" + width + "d").c_str(), static_cast<int>(frame));
        *path = pattern.substr(0, pct) + digits + pattern.substr(d + 1);
        return true;
    }
    // On false, *path still holds the pattern unchanged, which RunRender uses as the file name
    // when only one frame is rendered.
    return false;
}

// A PNG file, its folder created first when missing.
bool SavePngInFolder(const std::string& path, const Image& image, std::string* error) {
    fs::path parent = fs::u8path(path).parent_path();
    std::error_code ec;
    // With the error_code overloads, a missing folder reads as not a directory and is created.
    // Only a failure to create it stops the save.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) {
            *error = "cannot create the folder " + parent.u8string() + ": " + ec.message();
            return false;
        }
    }
    return SavePng(path, image, error);
}

// Takes its own copy, so the caller's order is kept. An even count averages the middle two: {3, 1,
// 4, 2} gives 2.5. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// On a terminal, one bar line is redrawn in place with '\r', and End finishes that line. Otherwise
// there is one plain line per frame, and End adds nothing.
class ProgressDisplay {
public:
    explicit ProgressDisplay(size_t total) : total_(total), terminal_(IsTerminal(stderr)) {}
    void Frame(size_t done, A_long label) {
        if (!terminal_) {
            std::fprintf(stderr, "rendered frame %ld (%zu of %zu)\n", static_cast<long>(label), done, total_);
            return;
        }
        // The terminal's width less 30 columns, kept between 10 and 50 characters.
        int width = std::max(10, std::min(50, TerminalColumns(stderr) - 30));
        // A total of 0 counts as 1. For example, width 50 with 3 of 12 frames done fills 50 * 3 /
        // 12 = 12 cells, with the division rounding down.
        int filled = static_cast<int>(width * done / (total_ ? total_ : 1));
        std::fprintf(stderr, "\r[%s%s] %zu/%zu frame %ld ", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), done, total_, static_cast<long>(label));
        std::fflush(stderr);
    }
    void End() {
        if (terminal_) std::fputc('\n', stderr);
    }

private:
    size_t total_;
    bool terminal_;
};

}  // namespace

// Checks the options, opens the project, expands and checks every output name and applies the
// --set values before any frame renders. It then renders each frame `repeat` times, saving the PNG
// and a thumbnail after each one. The contact sheet is written only after all frames succeed.
// Cancellation and failure stop the loop at that frame, and the session is closed on every path
// after opening.
int RunRender(const Args& args) {
    if (args.positional.size() != 1) return Fail("usage: vvhost render PROJECT (--frames A-B | --time SECONDS) --out PATTERN", kExitUsage);
    const std::string& path = args.positional[0];
    bool no_output = args.Has("--no-output");
    std::string pattern = args.Get("--out"), sheet_path = args.Get("--contact-sheet"), error;
    // Some output is required: a file pattern, a sheet, or an explicit --no-output.
    if (pattern.empty() && sheet_path.empty() && !no_output)
        return Fail("render needs --out PATTERN, --contact-sheet FILE or --no-output", kExitUsage);
    if (no_output && (!pattern.empty() || !sheet_path.empty()))
        return Fail("--no-output writes nothing: leave out --out and --contact-sheet", kExitUsage);
    double downsample = 1, repeat = 1, cancel_after = 0, columns = 0, tile_width = 240;
    if (args.Has("--downsample") && !NumberOption(args, "--downsample", 1, 64, &downsample, &error)) return Fail(error, kExitUsage);
    if (args.Has("--repeat") && !NumberOption(args, "--repeat", 1, 100000, &repeat, &error)) return Fail(error, kExitUsage);
    if (args.Has("--cancel-after") && !NumberOption(args, "--cancel-after", 1, 1e12, &cancel_after, &error))
        return Fail(error, kExitUsage);
    if (args.Has("--columns") && !NumberOption(args, "--columns", 1, 1000, &columns, &error)) return Fail(error, kExitUsage);
    if (args.Has("--tile-width") && !NumberOption(args, "--tile-width", 16, 4096, &tile_width, &error))
        return Fail(error, kExitUsage);
    // NumberOption reads doubles, so fractional values of these two are refused here.
    if (downsample != std::floor(downsample) || repeat != std::floor(repeat))
        return Fail("--downsample and --repeat take whole numbers", kExitUsage);

    OpenedProject o;
    if (!OpenProject(args, path, &o, &error)) return Fail(error);
    const Project& project = o.project;
    std::vector<FrameRequest> frames;
    if (!ParseFrames(args, project, &frames, &error)) return Fail(error, kExitUsage);
    std::vector<std::string> files(frames.size());
    // A pattern with no frame place is accepted only for a single frame; that frame's file is then
    // the pattern itself.
    for (size_t i = 0; i < frames.size() && !pattern.empty(); ++i)
        if (!ExpandPattern(pattern, frames[i].label, &files[i]) && frames.size() > 1)
            return Fail("--out \"" + pattern + "\" needs #### or %04d for the frame number", kExitUsage);
    // All names are checked before rendering, so nothing of the project is overwritten partway
    // through.
    for (const std::string& file : files)
        if (!file.empty() && WouldOverwriteInput(o, file, &error)) return Fail(error);
    if (!sheet_path.empty() && WouldOverwriteInput(o, sheet_path, &error)) return Fail(error);
    for (const std::string& assignment : args.All("--set")) {
        HostParam* p = nullptr;
        double value = 0;
        if (!ParseAssignment(o.host, assignment, &p, &value, &error)) return Fail("--set: " + error, kExitUsage);
        // Clearing the keyframes makes the set value hold at every frame.
        p->keyframes.clear();
        SetParamValue(&p->def, value);
    }

    // The layer as the host hands it over: the project's size, then reduced.
    Image layer;
    if (!project.image.empty()) {
        if (!LoadImageFile(ResolveLayerImage(path, project.image), &layer, &error)) return Fail(error);
    } else {
        layer = SolidImage(project.width, project.height, project.color);
    }
    auto n = static_cast<int>(downsample);
    o.host.SetLayerSize(project.width, project.height);
    // Resized to the project size first, then divided with rounding up: 40 x 30 at downsample 3
    // becomes 14 x 10.
    layer = ResizeImage(layer, project.width, project.height);
    layer = ResizeImage(layer, (project.width + n - 1) / n, (project.height + n - 1) / n);
    if (cancel_after > 0) CancelProgressAt(static_cast<uint64_t>(cancel_after));

    std::vector<Image> thumbnails;
    std::vector<double> all_times;
    ProgressDisplay progress(frames.size());
    int code = kExitOk;
    size_t done = 0;
    for (size_t i = 0; i < frames.size() && code == kExitOk; ++i) {
        Image out;
        std::vector<double> times;
        for (int r = 0; r < static_cast<int>(repeat) && code == kExitOk; ++r) {
            // Ctrl+C between calls too: a module with nothing to draw may
            // never ask for progress.
            if (CancelRequested()) {
                progress.End();
                code = kExitCancelled;
                break;
            }
            double seconds = 0;
            PF_Err err = PF_Err_NONE;
            // A cancel from the module ends with the cancelled code and no message here. Any other
            // failure prints the frame and the error at once.
            if (!o.session.Render(o.instance, layer, frames[i].time, n, &out, &seconds, &error, &err)) {
                progress.End();
                bool cancelled = err == PF_Interrupt_CANCEL;
                code = cancelled ? kExitCancelled : kExitFailed;
                if (!cancelled) Fail("frame " + std::to_string(frames[i].label) + ": " + error);
            }
            times.push_back(seconds);
        }
        if (code != kExitOk) break;
        // A per-frame median is printed only when --repeat was given, even if its value is 1.
        if (args.Has("--repeat"))
            std::printf("frame %ld: median %.3f ms of %d render calls\n", static_cast<long>(frames[i].label),
                        Median(times) * 1e3, static_cast<int>(repeat));
        all_times.insert(all_times.end(), times.begin(), times.end());
        // A name is empty when no --out was given.
        if (!files[i].empty() && !no_output) {
            if (!SavePngInFolder(files[i], out, &error)) {
                progress.End();
                code = Fail(error);
                break;
            }
        }
        if (!sheet_path.empty()) {
            // Thumbnails never grow past the frame, and they keep its aspect with at least one
            // row: 640 x 360 with tile width 240 becomes 240 x 135.
            int w = std::min(out.width, static_cast<int>(tile_width));
            int h = std::max(1, static_cast<int>(std::lround(static_cast<double>(out.height) * w / out.width)));
            thumbnails.push_back(ResizeImage(out, w, h));
        }
        ++done;
        progress.Frame(done, frames[i].label);
    }
    // Every early exit above already ended the progress line, so only the successful path ends it
    // here.
    if (code == kExitOk) progress.End();
    o.session.Close();
    if (code == kExitCancelled) return Fail("cancelled after " + std::to_string(done) + " of " +
                                                std::to_string(frames.size()) + " frame(s); the project is unchanged",
                                            kExitCancelled);
    if (code != kExitOk) return code;

    if (!sheet_path.empty()) {
        std::vector<SheetCell> cells;
        // Index i of the thumbnails matches frame i, because each completed frame adds exactly one
        // thumbnail, in order.
        for (size_t i = 0; i < thumbnails.size(); ++i) cells.push_back(SheetCell{std::to_string(frames[i].label), &thumbnails[i]});
        Image sheet = MakeContactSheet(cells, static_cast<int>(columns), static_cast<int>(tile_width), args.Get("--title"));
        if (!SavePngInFolder(sheet_path, sheet, &error)) return Fail(error);
        std::printf("contact sheet: %s\n", sheet_path.c_str());
    }
    if (!pattern.empty())
        std::printf("frames: %zu written to %s\n", done, frames.size() == 1 ? files[0].c_str() : pattern.c_str());
    if (args.Has("--repeat") && frames.size() > 1)
        std::printf("all frames: median %.3f ms of %zu render calls\n", Median(all_times) * 1e3, all_times.size());
    return kExitOk;
}

// The first argument is the output. It is compared with each input before anything is loaded, so
// an input is never written over.
int RunStack(const Args& args) {
    if (args.positional.size() < 2) return Fail("usage: vvhost stack OUT.png IN.png...", kExitUsage);
    std::vector<Image> images(args.positional.size() - 1);
    std::string error;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        if (SameFile(args.positional[0], args.positional[i]))
            return Fail(args.positional[0] + " is one of the images to stack; it is left as it is", kExitUsage);
        if (!LoadImageFile(args.positional[i], &images[i - 1], &error)) return Fail(error);
    }
    Image out = StackImages(images);
    if (!SavePngInFolder(args.positional[0], out, &error)) return Fail(error);
    std::printf("%s: %zu images stacked\n", args.positional[0].c_str(), images.size());
    return kExitOk;
}

}  // namespace vvhost
