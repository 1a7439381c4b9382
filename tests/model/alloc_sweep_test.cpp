// Out of memory at every allocation of a realistic session: painting,
// deleting, undo and redo, flattening and reading back, freeing. Each run
// makes exactly one allocation fail (the k-th, for every k the session
// makes) and must leave a sound drawing after every step, never lose the
// live drawing to a failed flatten, and free every block at the end.
#include <string>
#include <vector>

#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/undo.h"
#include "tests/model/model_test.h"

namespace {

// What must survive flattening: every stroke record (without its block
// id) and its samples, in index order.
bool SameContent(const vvtest::StrokeContent& a, const vvtest::StrokeContent& b) {
    if (a.strokes.size() != b.strokes.size() || a.samples != b.samples) return false;
    for (size_t i = 0; i < a.strokes.size(); ++i)
        if (std::memcmp(&a.strokes[i], &b.strokes[i], sizeof(Stroke)) != 0) return false;
    return true;
}

class AllocationSweep : public ModelTest {
protected:
    void Check(const char* step) {
        if (!ref.IsLive()) return;
        std::string problem = vvtest::DrawingProblem(ref.live);
        if (!problem.empty()) ADD_FAILURE() << "after " << step << ": " << problem;
    }

    void Paint(int strokes, uint32_t seed) {
        ForgetAddedStrokes(ref.live);  // a painting gesture begins
        for (int i = 0; i < strokes; ++i) {
            uint32_t s = seed + static_cast<uint32_t>(i);
            // Some strokes long enough to grow their samples block twice.
            int samples = i % 3 == 0 ? 230 : 2 + static_cast<int>(s % 5u);
            vvtest::PaintStroke(ref.live, static_cast<float>(i % 3) * 0.5f, vvtest::SomeBrush(s),
                                vvtest::WavySamples(samples, s));
            Check("painting a stroke");
        }
        ForgetSavedStrokes(ref.live);  // and ends
        Check("painting");
    }

    // Flatten and read back, as a save and a reopen do. False when the
    // session cannot go on (no drawing could be made at all).
    bool SaveAndReopen() {
        const vvtest::StrokeContent before = vvtest::StrokeContentOf(ref.live);
        DrawingRef flat = FlattenDrawing(&in, ref);
        if (flat.IsNull()) {
            if (!IsDrawing(ref.live)) {
                ADD_FAILURE() << "a failed flatten lost the live drawing";
                return false;
            }
            if (!SameContent(vvtest::StrokeContentOf(ref.live), before)) ADD_FAILURE() << "a failed flatten changed the drawing";
            Check("a failed flatten");
            return true;
        }
        ref = flat;
        std::memset(&out, 0, sizeof out);
        DrawingRef back = UnflattenDrawing(&in, &out, ref);
        if (back.IsNull()) {
            if (vvhost::IsLiveHostHandle(flat.flat)) ADD_FAILURE() << "a failed read kept the flat block";
            if (!(out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE)) ADD_FAILURE() << "a failed read said nothing";
            ref = DrawingRef::Live(NewDrawing());  // what the entry point does
            return ref.IsLive();
        }
        ref = back;
        if (!SameContent(vvtest::StrokeContentOf(ref.live), before)) ADD_FAILURE() << "the drawing read back differs";
        Check("reading back");
        return true;
    }

    void Session() {
        ref = DrawingRef::Live(NewDrawing());
        if (!ref.IsLive()) return;
        Paint(5, 100);
        BuildOrder(&in, ref.live);
        Check("building the order");

        for (int32_t i = 0; i < GetStrokeCount(ref.live); i += 2) StrokeAt(ref.live, i)->selected = 1;
        SetSelectionState(ref.live, 1);
        DeleteSelected(ref.live);
        Check("deleting the selection");
        for (int i = 0; i < 3; ++i) {
            Undo(ref.live);
            Check("undo or redo of the deletion");
        }

        BeginUndoStep(ref.live);
        SetStrokeBrush(ref.live, 0, vvtest::SomeBrush(7));
        Check("changing a brush");
        Undo(ref.live);
        Check("undoing the brush");
        DeleteLastPainted(ref.live);
        Undo(ref.live);
        Check("undoing delete-last-painted");

        if (!SaveAndReopen()) return;
        Paint(2, 200);
        BuildOrder(&in, ref.live);
        DeleteStroke(ref.live, 0);
        Check("deleting after reopening");
        if (!SaveAndReopen()) return;
        Undo(ref.live);  // reading back leaves nothing to undo
        Check("undo after reopening");
        ref = FreeDrawing(&in, ref);
    }

    // Runs the session once per allocation it makes, failing that one.
    void Sweep(bool host_side) {
        const uint32_t blocks = LiveMemHandleCount();
        const uint64_t handles = vvhost::GetHandleStats().live;
        if (host_side) vvhost::FailHostHandleAt(UINT64_MAX);
        else FailMemAllocationAt(UINT32_MAX);
        Session();
        const uint64_t total =
            host_side ? vvhost::HostHandleAllocationsSinceArmed() : MemAllocationsSinceArmed();
        ASSERT_GT(total, host_side ? 1u : 100u) << "the session allocates less than it should";
        for (uint64_t k = 1; k <= total && !HasFailure(); ++k) {
            SCOPED_TRACE((host_side ? "host handle " : "module allocation ") + std::to_string(k) + " of " +
                         std::to_string(total) + " fails");
            if (host_side) vvhost::FailHostHandleAt(k);
            else FailMemAllocationAt(static_cast<uint32_t>(k));
            Session();
            if (!ref.IsNull()) ref = FreeDrawing(&in, ref);  // a session cut short
            FailMemAllocationAt(0);
            vvhost::FailHostHandleAt(0);
            EXPECT_EQ(LiveMemHandleCount(), blocks) << "module blocks left behind";
            EXPECT_EQ(vvhost::GetHandleStats().live, handles) << "host handles left behind";
        }
        FailMemAllocationAt(0);
        vvhost::FailHostHandleAt(0);
    }

    DrawingRef ref;
};

TEST_F(AllocationSweep, EveryModuleAllocationMayFail) { Sweep(false); }

TEST_F(AllocationSweep, EveryHostHandleMayFail) { Sweep(true); }

}  // namespace
