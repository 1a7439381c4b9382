// Arbitrary bytes as a flattened drawing, then a run of edits on whatever
// the reader accepts: the selection commands and the lasso, brush changes,
// transforms, smoothing, re-timing, re-spacing, deleting and undo, and the
// keyframe text of the selection, with extreme arguments among the plain
// ones. The drawing must stay sound after every edit and still be saved
// and reopened, and nothing may be left allocated. The edits and their
// arguments come from a hash of the input, so that the seeds of the
// drawing reader serve here.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/drawing_harness.h"
#include "core/globals.h"
#include "core/sequence.h"
#include "dialogs/keyframe_text.h"
#include "edit/selection.h"
#include "edit/transform.h"
#include "host/host_services.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/undo.h"
#include "tests/model/drawing_kit.h"

using fuzz::ReadDrawing;
using fuzz::Require;
using fuzz::SaveDrawing;

namespace {

constexpr int kEditsPerInput = 12;

// Mostly ordinary arguments, sometimes ones no dialog would pass on.
float Argument(vvtest::Rng& rng) {
    static const float kValues[] = {0.0f,   1.0f,    -1.0f,  0.5f,    2.0f,     10.0f, 1e-30f,
                                    1e30f,  -1e30f,  100.0f, 0.001f,  -0.25f,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()};
    if (rng.Below(2) == 0) return rng.Unit() * 4.0f - 1.0f;
    return kValues[rng.Below(sizeof kValues / sizeof kValues[0])];
}

// A lasso route of a few points around the layer (stroke coordinates).
void Lasso(MemHandle drawing, vvtest::Rng& rng) {
    SetSelectionState(drawing, static_cast<int32_t>(rng.Below(4)));
    MemHandle path = 0;
    if (!NewStroke(&path, 0.0f, DefaultBrush())) return;
    const uint32_t points = 1 + rng.Below(6);
    for (uint32_t k = 0; k < points; ++k) {
        if (!AddSample(path, 1.0f, rng.Unit() * 1.4f - 0.2f, rng.Unit() * 1.4f - 0.2f, 1.0f, 1.0f)) break;
    }
    SelectByPath(drawing, path);
    DiscardStroke(&path);
}

// The keyframe export's text of the selection, which must be whole.
void KeyframeText(PF_InData* in, MemHandle drawing, vvtest::Rng& rng) {
    TextBuffer text;
    Require(NewTextBuffer(in, &text), "no text buffer");
    if (BuildKeyframeText(in, drawing, 1920.0f, 1080.0f, Argument(rng), &text)) {
        static const char kEnd[] = "End of Keyframe Data\r\n ";
        const std::string bytes = TextString(text);
        Require(bytes.size() >= sizeof kEnd - 1 && bytes.compare(bytes.size() - (sizeof kEnd - 1), std::string::npos, kEnd) == 0,
                "keyframe text without its end");
    }
    DisposeTextBuffer(&text);
}

// One edit, by number; returns its name for the report.
const char* Edit(PF_InData* in, MemHandle d, vvtest::Rng& rng) {
    switch (rng.Below(23)) {
        case 0: SelectAll(d); return "select all";
        case 1: SelectVisible(d); return "select visible";
        case 2: SelectAtTime(d, Argument(rng)); return "select at time";
        case 3: SelectLastPainted(d); return "select last painted";
        case 4: SelectInverse(d); return "select inverse";
        case 5: SelectSimilar(d); return "select similar";
        case 6: SelectNone(d); return "select none";
        case 7: Lasso(d, rng); return "lasso";
        case 8:
            SetBrush(d, vvtest::SomeBrush(rng.Next()));
            ApplyBrushToSelection(d, static_cast<int32_t>(rng.Below(48)) - 4);
            return "brush to selection";
        case 9: ScaleSelectionRadius(d, Argument(rng)); return "scale radius";
        case 10: SmoothSelection(in, Argument(rng)); return "smooth";
        case 11: RetimeSelection(in, Argument(rng)); return "retime";
        case 12:
            MoveSelection(d, in, static_cast<int32_t>(rng.Below(8)), Argument(rng));
            return "move";
        case 13:
            RotateSelection(d, in, static_cast<int32_t>(rng.Below(8)), Argument(rng), rng.Below(2) == 0);
            return "rotate";
        case 14:
            ScaleSelection(d, static_cast<int32_t>(rng.Below(8)), Argument(rng), rng.Below(2) == 0);
            return "scale";
        case 15: {
            static const A_long kSteps[] = {1, 100, 0, -100, 1 << 30};
            static const A_u_long kScales[] = {2400, 1, 0, 30000};
            BeginUndoStep(d);
            RespaceStrokes(d, kSteps[rng.Below(5)], kScales[rng.Below(4)], Argument(rng));
            return "respace";
        }
        case 16: DeleteSelected(d); return "delete selected";
        case 17: DeleteLastPainted(d); return "delete last painted";
        case 18: Undo(d); return "undo";
        case 19: BuildOrder(nullptr, d); return "draw order";
        case 20: {
            const int32_t count = GetStrokeCount(d);
            if (count > 0) SetStrokeBrush(d, static_cast<int32_t>(rng.Below(static_cast<uint32_t>(count))),
                                          vvtest::SomeBrush(rng.Next()));
            return "stroke brush";
        }
        case 21: KeyframeText(in, d, rng); return "keyframe text";
        default: {
            MemHandle stroke = 0;
            if (!NewStroke(&stroke, Argument(rng), vvtest::SomeBrush(rng.Next()))) return "paint";
            const uint32_t samples = rng.Below(5);
            for (uint32_t k = 0; k < samples; ++k) {
                if (!AddSample(stroke, rng.Unit(), rng.Unit() * 100.0f, rng.Unit() * 50.0f, 0.01f, 0.02f)) break;
            }
            if (rng.Below(2) == 0) BeginUndoStep(d);
            if (!CommitStroke(d, &stroke)) DiscardStroke(&stroke);
            return "paint";
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const fuzz::AllocationBalance balance;

    DrawingRef d = ReadDrawing(&in, std::vector<uint8_t>(data, data + size));
    if (d.IsLive()) {
        // Smoothing and re-timing work on the instance's current drawing.
        CurrentDrawing = d;
        vvtest::Rng rng(fuzz::InputHash(data, size));
        for (int k = 0; k < kEditsPerInput; ++k) {
            const char* edit = Edit(&in, d.live, rng);
            const std::string problem = vvtest::DrawingProblem(d.live, {false, false});
            Require(problem.empty(), std::string(edit) + ": " + problem);
        }
        CurrentDrawing = DrawingRef{};

        // Extreme arguments can leave values the reader brings back into
        // range (coordinates beyond +-10000, say), so the first save may
        // read back changed; from then on a save must read back as it was.
        DrawingRef again = ReadDrawing(&in, SaveDrawing(&in, d));
        Require(again.IsLive(), "the writer's block of an edited drawing was refused");
        const std::vector<uint8_t> saved = SaveDrawing(&in, again);
        DrawingRef reopened = ReadDrawing(&in, saved);
        Require(reopened.IsLive(), "a saved drawing was refused");
        Require(SaveDrawing(&in, reopened) == saved, "saving a reopened drawing gave other bytes");
    }
    balance.RequireBalanced();
    return 0;
}
