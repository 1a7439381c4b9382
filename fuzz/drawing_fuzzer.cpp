// Arbitrary bytes as a flattened drawing from a project. The reader must
// refuse what it cannot read, with a message, or give a sound drawing;
// a drawing it gives must flatten, read back and flatten again to the
// same bytes; and nothing may be left allocated either way.
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/undo.h"
#include "tests/model/drawing_kit.h"

using fuzz::Require;

namespace {

void RequireSound(MemHandle d, const char* when) {
    std::string problem = vvtest::DrawingProblem(d, {false, true});
    Require(problem.empty(), std::string(when) + ": " + problem);
}

DrawingRef Read(PF_InData* in, const std::vector<uint8_t>& bytes) {
    PF_OutData out{};
    PF_Handle h = vvtest::NewHostBlock(in, bytes);
    DrawingRef d = UnflattenDrawing(in, &out, DrawingRef::Flat(h));
    Require(!vvhost::IsLiveHostHandle(h), "the flat block was not consumed");
    Require(d.IsLive() || (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE), "a refusal without a message");
    return d;
}

std::vector<uint8_t> Flatten(PF_InData* in, DrawingRef d) {
    DrawingRef flat = FlattenDrawing(in, d);
    Require(flat.IsFlat(), "a drawing read could not be flattened");
    std::vector<uint8_t> bytes = vvtest::HostBytes(in, flat.flat);
    FreeDrawing(in, flat);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const uint32_t blocks = LiveMemHandleCount();
    const uint64_t handles = vvhost::GetHandleStats().live;

    DrawingRef d = Read(&in, std::vector<uint8_t>(data, data + size));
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

        const std::vector<uint8_t> first = Flatten(&in, d);
        DrawingRef again = Read(&in, first);
        Require(again.IsLive(), "the writer's block was refused");
        RequireSound(again.live, "read back");
        Require(Flatten(&in, again) == first, "flattening again gave other bytes");
    }
    Require(LiveMemHandleCount() == blocks, "module blocks left behind");
    Require(vvhost::GetHandleStats().live == handles, "host handles left behind");
    return 0;
}
