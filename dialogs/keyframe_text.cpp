/*
 * Collects text in a growable host handle and writes the first selected stroke's samples into it
 * as keyframe text. NewTextBuffer captures the host utilities, and every later buffer call
 * allocates and locks through them in 1024-byte chunks; DisposeTextBuffer ends each buffer.
 * BuildKeyframeText writes a header and a Position block, then Scale and Opacity blocks when the
 * brush's stylus flags ask for them. Within each block, samples are keyed at most once per half
 * frame by a HalfFrameKeys of their own. KeyframeUnitsPerSecond and HostSupportsKeyframeExport
 * give callers the frame rate and the host version check.
 */
#include "dialogs/keyframe_text.h"

#include <cmath>
#include <cstring>

#include "model/drawing.h"
#include "model/mem_handle.h"

// ---- the text buffer ------------------------------------------------------------

namespace {
constexpr uint32_t kTextChunk = 1024;
}

bool NewTextBuffer(const PF_InData* in_data, TextBuffer* buffer) {
    *buffer = TextBuffer{};
    // Without host utilities nothing can be allocated; the buffer stays zeroed, and its null
    // handle makes the other routines treat it as empty.
    if (in_data == nullptr || in_data->utils == nullptr) return false;
    buffer->utils = in_data->utils;
    buffer->handle = buffer->utils->host_new_handle(kTextChunk);
    if (buffer->handle == nullptr) return false;
    buffer->capacity = kTextChunk;
    return true;
}

void AppendText(TextBuffer* buffer, const char* text, uint32_t bytes) {
    if (buffer->handle == nullptr || bytes == 0) return;
    // Refuses appends that would let length plus a chunk wrap past UINT32_MAX, a sum the growth
    // below relies on.
    if (bytes > UINT32_MAX - kTextChunk - buffer->length) return;
    const uint32_t needed = buffer->length + bytes;
    if (needed > buffer->capacity) {
        // One growth per append; a text longer than a chunk gets as many
        // chunks as it needs in that one step.
        uint32_t capacity = buffer->capacity + kTextChunk;
        // Rounds up to the next chunk multiple above needed: with capacity 1024 and length 1000,
        // appending 2000 needs 3000; 2048 is short, so capacity becomes 3000 + 1024 - 952 = 3072.
        if (capacity < needed) capacity = needed + kTextChunk - needed % kTextChunk;
        PF_Handle bigger = buffer->utils->host_new_handle(capacity);
        if (bigger == nullptr) return;  // dropped; the text so far stays
        void* to = buffer->utils->host_lock_handle(bigger);
        const void* from = buffer->utils->host_lock_handle(buffer->handle);
        // A new handle is filled and then swapped in, rather than resizing, so the old text stays
        // whole if either lock fails.
        if (to != nullptr && from != nullptr) std::memcpy(to, from, buffer->length);
        buffer->utils->host_unlock_handle(buffer->handle);
        buffer->utils->host_unlock_handle(bigger);
        if (to == nullptr || from == nullptr) {
            buffer->utils->host_dispose_handle(bigger);
            return;
        }
        buffer->utils->host_dispose_handle(buffer->handle);
        buffer->handle = bigger;
        buffer->capacity = capacity;
    }
    auto* bytesOut = static_cast<char*>(buffer->utils->host_lock_handle(buffer->handle));
    if (bytesOut != nullptr) std::memcpy(bytesOut + buffer->length, text, bytes);
    buffer->utils->host_unlock_handle(buffer->handle);
    // length advances only once the bytes are written, so a failed lock silently drops this
    // append.
    if (bytesOut != nullptr) buffer->length = needed;
}

void AppendText(TextBuffer* buffer, const char* text) {
    AppendText(buffer, text, static_cast<uint32_t>(std::strlen(text)));
}

// dest must hold at least buffer.length bytes; no terminator is added.
bool CopyText(const TextBuffer& buffer, char* dest) {
    if (buffer.handle == nullptr || buffer.length == 0) return false;
    const auto* bytes = static_cast<const char*>(buffer.utils->host_lock_handle(buffer.handle));
    if (bytes != nullptr) std::memcpy(dest, bytes, buffer.length);
    buffer.utils->host_unlock_handle(buffer.handle);
    return bytes != nullptr;
}

std::string TextString(const TextBuffer& buffer) {
    // A null handle yields an empty string, whatever length says.
    std::string text(buffer.handle != nullptr ? buffer.length : 0u, '\0');
    if (text.empty() || !CopyText(buffer, &text[0])) return std::string();
    return text;
}

void DisposeTextBuffer(TextBuffer* buffer) {
    if (buffer->handle != nullptr) buffer->utils->host_dispose_handle(buffer->handle);
    *buffer = TextBuffer{};
}

// ---- the keyframe text ----------------------------------------------------------

namespace {

// Samples to key: one per half frame, the first of each.
class HalfFrameKeys {
public:
    explicit HalfFrameKeys(float unitsPerSecond) : unitsPerSecond_(unitsPerSecond) {}

    // True when the sample opens a new half frame; *frame is its frame.
    bool Next(const StrokeSample& s, double* frame) {
        // A float product: in double 0.7f s x 30 x 2 is 41.999999 and would
        // truncate a half frame short.
        double half = std::trunc(static_cast<double>(s.time * unitsPerSecond_ * 2.0f));
        if (!(std::fabs(half) < 1e15)) half = 0.0;  // damaged times key as frame 0
        const int64_t h = static_cast<int64_t>(half);
        // previous_ starts at -1, so a first sample in half frame 0 is keyed. At 30 units per
        // second, times 0, 0.01 and 0.02 give halves 0, 0 and 1, so keys land on frames 0 and 0.5.
        if (h == previous_) return false;
        previous_ = h;
        *frame = static_cast<double>(h) * 0.5;
        return true;
    }

private:
    float unitsPerSecond_;
    int64_t previous_ = -1;
};

class KeyframeWriter {
public:
    // Keeps the host's sprintf and the target buffer; every line goes through them.
    KeyframeWriter(const PF_InData* in_data, TextBuffer* text) : sprintf_(in_data->utils->ansi.sprintf), text_(text) {}

    void Literal(const char* s) { AppendText(text_, s); }

    template <typename... Args>
    void Format(const char* format, Args... args) {
        char line[256];
        line[0] = '\0';
        // Each line is built in a 256-byte array; n is taken as the count of characters written,
        // and at most 255 of them are appended.
        A_long n = sprintf_(line, format, args...);
        if (n > 0) AppendText(text_, line, static_cast<uint32_t>(n < 255 ? n : 255));
    }

private:
    A_long (*sprintf_)(char*, const char*, ...);
    TextBuffer* text_;
};

const Stroke* FirstSelectedWithSamples(MemHandle drawing) {
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
        const Stroke* s = StrokeAt(drawing, i);
        // A stroke counts only if it is selected and has a sample handle and at least one sample.
        if (s->selected == 0 || s->sampleCount < 1 || s->samples == 0) continue;
        // Strokes whose sample handle is too small for the count they claim are skipped, so the
        // sample reads below stay inside the handle.
        if (GetMemHandleSize(s->samples) / kSampleBytes < static_cast<uint32_t>(s->sampleCount)) continue;
        return s;
    }
    return nullptr;
}

}  // namespace

bool BuildKeyframeText(const PF_InData* in_data, MemHandle drawing, float sourceWidth, float sourceHeight,
                       float unitsPerSecond, TextBuffer* text) {
    // All text goes through the host's sprintf, so without it nothing is built.
    if (in_data == nullptr || in_data->utils == nullptr || in_data->utils->ansi.sprintf == nullptr) return false;
    const Drawing* d = DrawingHeader(drawing);
    // A zero selectionState means nothing is selected, so no stroke is searched.
    if (d == nullptr || d->selectionState == 0) return false;
    const Stroke* stroke = FirstSelectedWithSamples(drawing);
    if (stroke == nullptr) return false;
    const int32_t count = stroke->sampleCount;
    const StrokeSample* samples = MemPtr<StrokeSample>(stroke->samples);
    const int32_t stylus = d->brush.stylusFlags;

    KeyframeWriter out(in_data, text);
    out.Literal("Adobe After Effects 4.0 Keyframe Data\r\n\r\n");
    out.Format("\tUnits Per Second\t%.2f", static_cast<double>(unitsPerSecond));
    // Whole numbers printed from doubles: the float of the largest A_long
    // width is 2^31, which no int holds.
    out.Format("\r\n\tSource Width\t%.0f", std::trunc(static_cast<double>(sourceWidth)));
    out.Format("\r\n\tSource Height\t%.0f", std::trunc(static_cast<double>(sourceHeight)));
    out.Literal("\r\n\tSource Pixel Aspect Ratio\t1\r\n\tComp Pixel Aspect Ratio\t1\r\n\r\n"
                "Position\r\n\tFrame\tX pixels\tY pixels\r\n");
    HalfFrameKeys position(unitsPerSecond);
    // x and y are multiplied by the source size, so they are fractions of it: x 0.5 on a 640-wide
    // source prints 320.00.
    for (int32_t i = 0; i < count; ++i) {
        double frame;
        if (position.Next(samples[i], &frame))
            out.Format("\t%.0f\t%.2f\t%.2f\r\n", frame, static_cast<double>(samples[i].x * sourceWidth),
                       static_cast<double>(samples[i].y * sourceHeight));
    }
    if (stylus & kStylusRadius) {
        out.Literal("\r\n\r\nScale\r\n\tFrame\tX percent\tY percent\r\n");
        HalfFrameKeys scale(unitsPerSecond);
        for (int32_t i = 0; i < count; ++i) {
            double frame;
            // Pressure is printed as a percent, the same in X and Y: pressure 0.75 gives 75.00.
            const double percent = samples[i].pressure * 100.0f;
            if (scale.Next(samples[i], &frame)) out.Format("\t%.0f\t%.2f\t%.2f\r\n", frame, percent, percent);
        }
    }
    if (stylus & kStylusOpacity) {
        out.Literal("\r\n\r\nOpacity\r\n\tFrame\tpercent\r\n");
        HalfFrameKeys opacity(unitsPerSecond);
        for (int32_t i = 0; i < count; ++i) {
            double frame;
            if (opacity.Next(samples[i], &frame))
                out.Format("\t%.0f\t%.2f\r\n", frame, static_cast<double>(samples[i].pressure * 100.0f));
        }
    }
    // The text ends with a blank after the last line break; the clipboard export overwrites that
    // last byte with the terminator.
    out.Literal("\r\n\r\nEnd of Keyframe Data\r\n ");
    return true;
}

float KeyframeUnitsPerSecond(A_u_long timeScale, A_long localTimeStep) {
    // A step below 1 would divide by zero or turn negative when made unsigned, so 0 is returned.
    if (localTimeStep < 1) return 0.0f;
    // Integer division before the float conversion: a time scale of 30000 with a step of 1001
    // gives 29, not 29.97.
    return static_cast<float>(timeScale / static_cast<A_u_long>(localTimeStep));
}

bool HostSupportsKeyframeExport(PF_SpecVersion version) {
    // True from effect API 12.2 onward; 12.1 and earlier are refused.
    return version.major > 12 || (version.major == 12 && version.minor >= 2);
}
