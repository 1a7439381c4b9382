// Arbitrary bytes as a flattened drawing from a project. The reader must
// refuse what it cannot read, with a message, or give a sound drawing;
// a drawing it gives must flatten, read back and flatten again to the
// same bytes; and nothing may be left allocated either way.
#include <string>
#include <vector>

#include "fuzz/drawing_harness.h"
#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/undo.h"
#include "tests/model/drawing_kit.h"

using fuzz::ReadDrawing;
using fuzz::Require;
using fuzz::SaveDrawing;

namespace {

void RequireSound(MemHandle d, const char* when) {
    std::string problem = vvtest::DrawingProblem(d, {false, true});
    Require(problem.empty(), std::string(when) + ": " + problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const fuzz::AllocationBalance balance;

    DrawingRef d = ReadDrawing(&in, std::vector<uint8_t>(data, data + size));
    if (d.IsLive()) {
        RequireSound(d.live, "read");
        if (GetStrokeCount(d.live) > 0) {
            Require(BuildOrder(nullptr, d.live) == PF_Err_NONE, "no draw order");
            RequireSound(d.live, "ordered");
        }
        // The edits that walk the strokes by flag and by id.
        DeleteSelected(d.live);
        RequireSound(d.live, "selection deleted");
        Undo(d.live);
        RequireSound(d.live, "undo");
        Undo(d.live);
        RequireSound(d.live, "redo");

        const std::vector<uint8_t> first = SaveDrawing(&in, d);
        DrawingRef again = ReadDrawing(&in, first);
        Require(again.IsLive(), "the writer's block was refused");
        RequireSound(again.live, "read back");
        Require(SaveDrawing(&in, again) == first, "flattening again gave other bytes");
    }
    balance.RequireBalanced();
    return 0;
}
