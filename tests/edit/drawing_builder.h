// Small drawings for the editing and export tests: strokes with chosen
// samples, start times and brushes, made through the model's own
// recording path, and freed with a check that no block is left behind.
#ifndef VV_TESTS_EDIT_DRAWING_BUILDER_H
#define VV_TESTS_EDIT_DRAWING_BUILDER_H

#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/drawing.h"
#include "model/mem_handle.h"
#include "model/undo.h"

struct Pt {
    float x, y;
    float time = 0.0f;
    float pressure = 1.0f;
};

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        blocksBefore = LiveMemHandleCount();
        in = vvhost::MakeInData();
        in.width = 100;
        in.height = 100;
        CurrentInData = &in;
        drawing = NewDrawing();
        ASSERT_NE(drawing, 0u);
        CurrentDrawing = DrawingRef::Live(drawing);
    }

    void TearDown() override {
        FailMemAllocationAt(0);
        CurrentDrawing = FreeDrawing(&in, DrawingRef::Live(drawing));
        CurrentInData = nullptr;
        EXPECT_EQ(LiveMemHandleCount(), blocksBefore) << "a block outlived the drawing";
    }

    // Commits a stroke (at least two points) and returns its index. The
    // undo record of the commit is dropped, so each test starts clean.
    int32_t AddStroke(const std::vector<Pt>& points, float startTime = 0.0f, BrushSettings brush = DefaultBrush()) {
        MemHandle stroke = 0;
        EXPECT_TRUE(NewStroke(&stroke, startTime, brush));
        for (const Pt& p : points) EXPECT_TRUE(AddSample(stroke, p.pressure, p.x, p.y, 1.0f, 1.0f));
        EXPECT_TRUE(CommitStroke(drawing, &stroke));
        BeginUndoStep(drawing);
        int32_t index = GetStrokeCount(drawing) - 1;
        StrokeSample* samples = Samples(index);
        for (size_t i = 0; i < points.size(); ++i) samples[i].time = points[i].time;
        Stroke(index)->samplesReached = static_cast<int32_t>(points.size());
        return index;
    }

    // A stroke record that is not part of the drawing (the lasso's path).
    MemHandle NewPath(const std::vector<Pt>& points) {
        MemHandle stroke = 0;
        EXPECT_TRUE(NewStroke(&stroke, 0.0f, DefaultBrush()));
        for (const Pt& p : points) EXPECT_TRUE(AddSample(stroke, p.pressure, p.x, p.y, 1.0f, 1.0f));
        return stroke;
    }

    ::Stroke* Stroke(int32_t index) { return StrokeAt(drawing, index); }
    StrokeSample* Samples(int32_t index) { return MemPtr<StrokeSample>(GetStrokeSamples(drawing, index)); }
    Drawing* Header() { return DrawingHeader(drawing); }

    // Selects exactly the given indices (a selection command's result).
    void Select(const std::vector<int32_t>& indices) {
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i) Stroke(i)->selected = 0;
        for (int32_t i : indices) Stroke(i)->selected = 1;
        Header()->selectionState = 1;
    }

    std::vector<int32_t> SelectedIndices() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < GetStrokeCount(drawing); ++i)
            if (Stroke(i)->selected) out.push_back(i);
        return out;
    }

    PF_InData in{};
    MemHandle drawing = 0;
    uint32_t blocksBefore = 0;
};

#endif
