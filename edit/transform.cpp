#include "edit/transform.h"

#include <algorithm>
#include <cmath>

#include "edit/selection.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/mem_handle.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Calls fn(samples, count) for every selected stroke that has samples.
template <typename Fn>
void ForEachSelected(MemHandle drawing, Fn fn) {
    if (!HasSelection(drawing)) return;
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) {
        const Stroke* s = StrokeAt(drawing, i);
        if (s->selected == 0) continue;
        if (StrokeSample* samples = StrokeSamples(*s)) fn(samples, s->sampleCount);
    }
}

// A box that starts as minimum 1.0 and maximum 0.0: its centre is always
// taken with the layer's own extent in it.
struct Box {
    float minX = 1.0f, minY = 1.0f, maxX = 0.0f, maxY = 0.0f;

    void Add(const StrokeSample* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (s[i].x < minX) minX = s[i].x;
            if (s[i].x > maxX) maxX = s[i].x;
            if (s[i].y < minY) minY = s[i].y;
            if (s[i].y > maxY) maxY = s[i].y;
        }
    }
    float CentreX() const { return (maxX + minX) * 0.5f; }
    float CentreY() const { return (maxY + minY) * 0.5f; }
};

// Runs fn(samples, count, cx, cy) over the selected strokes, with the
// common centre or each stroke's own.
template <typename Fn>
void ForEachSelectedAboutCentre(MemHandle drawing, bool eachAboutOwnCentre, Fn fn) {
    Box common;
    if (!eachAboutOwnCentre) ForEachSelected(drawing, [&](StrokeSample* s, int32_t n) { common.Add(s, n); });
    ForEachSelected(drawing, [&](StrokeSample* s, int32_t n) {
        Box own;
        if (eachAboutOwnCentre) own.Add(s, n);
        const Box& box = eachAboutOwnCentre ? own : common;
        fn(s, n, box.CentreX(), box.CentreY());
    });
}

}  // namespace

float StepSize(A_long modifiers) {
    if (modifiers & PF_Mod_CAPS_LOCK_KEY) return 0.1f;
    if (modifiers & PF_Mod_SHIFT_KEY) return 10.0f;
    return 1.0f;
}

void MoveSelection(MemHandle drawing, const PF_InData* in_data, int32_t command, float step) {
    if (in_data == nullptr || in_data->width <= 0 || in_data->height <= 0) return;
    float dx = 0.0f, dy = 0.0f;
    switch (command) {
        case kCmdLeft: dx = -step / static_cast<float>(in_data->width); break;
        case kCmdRight: dx = step / static_cast<float>(in_data->width); break;
        case kCmdDown: dy = step / static_cast<float>(in_data->height); break;
        case kCmdUp: dy = -step / static_cast<float>(in_data->height); break;
        default: return;
    }
    ForEachSelected(drawing, [dx, dy](StrokeSample* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (dx != 0.0f) s[i].x += dx;
            if (dy != 0.0f) s[i].y += dy;
        }
    });
}

void RotateSelection(MemHandle drawing, const PF_InData* in_data, int32_t command, float step,
                     bool eachAboutOwnCentre) {
    if (command != kCmdTurnN && command != kCmdTurnJ) return;
    if (in_data == nullptr || in_data->utils == nullptr || in_data->width <= 0 || in_data->height <= 0) return;
    const PF_ANSICallbacks& ansi = in_data->utils->ansi;
    if (ansi.sin == nullptr || ansi.cos == nullptr) return;
    double angle = step * kRadiansPerDegree;
    if (command == kCmdTurnN) angle = -angle;
    const double c = ansi.cos(angle), s = ansi.sin(angle);
    const double width = in_data->width, height = in_data->height;

    ForEachSelectedAboutCentre(drawing, eachAboutOwnCentre, [&](StrokeSample* p, int32_t n, float cx, float cy) {
        for (int32_t i = 0; i < n; ++i) {
            // In pixels, so a non-square layer turns without shearing.
            const double x = (p[i].x - cx) * width, y = (p[i].y - cy) * height;
            p[i].x = static_cast<float>(cx + (x * c + y * s) / width);
            p[i].y = static_cast<float>(cy + (y * c - x * s) / height);
        }
    });
}

void ScaleSelection(MemHandle drawing, int32_t command, float step, bool eachAboutOwnCentre) {
    const float s = step * 0.01f;
    float sx = 0.0f, sy = 0.0f;
    switch (command) {
        case kCmdTurnN: sx = sy = s; break;
        case kCmdTurnJ: sx = sy = -s; break;
        case kCmdLeft: sx = -s; break;
        case kCmdRight: sx = s; break;
        case kCmdDown: sy = -s; break;
        case kCmdUp: sy = s; break;
        default: return;
    }
    const float fx = 1.0f + sx, fy = 1.0f + sy;
    ForEachSelectedAboutCentre(drawing, eachAboutOwnCentre, [fx, fy](StrokeSample* p, int32_t n, float cx, float cy) {
        for (int32_t i = 0; i < n; ++i) {
            p[i].x = cx + (p[i].x - cx) * fx;
            p[i].y = cy + (p[i].y - cy) * fy;
        }
    });
}

bool RespaceStrokes(MemHandle drawing, A_long localTimeStep, A_u_long timeScale, float framesPerStroke) {
    const int32_t last = GetLastStrokeId(drawing);
    if (last < 1 || timeScale == 0) return false;
    // Time units per stroke, a float product: in double 100 x 0.7f is
    // 69.999999 and would lose a unit to truncation. The running total is
    // kept in 64 bits, and a step that would overflow even those is refused.
    const float units = static_cast<float>(localTimeStep) * framesPerStroke;
    const int32_t count = GetStrokeCount(drawing);
    if (!(std::fabs(static_cast<double>(units)) * std::max(count, 1) < 9.0e18)) return false;
    const int64_t perStroke = static_cast<int64_t>(units);
    // In id order through a sorted index: looking each id up in turn would
    // take count × lastStrokeId steps, and ids may run into the millions.
    MemHandle by_id = StrokeIndicesById(drawing);
    if (count > 0 && by_id == 0) return false;
    const StrokeIdIndex* order = MemPtr<StrokeIdIndex>(by_id);
    int64_t t = 0;
    for (int32_t k = 0; k < count; ++k) {
        Stroke* s = StrokeAt(drawing, order[k].index);
        if (s->id < 0) continue;  // below the first id (damaged data)
        s->startTime = static_cast<float>(static_cast<double>(t) / timeScale);
        t += perStroke;
    }
    DisposeMemHandle(by_id);
    // The draw order follows start times: the cached one is stale now.
    InvalidateOrder(drawing);
    return true;
}
