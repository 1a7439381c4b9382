// The flattened drawing: byte-exact round trips, the layout, the other
// byte order, old versions, and the folder of malformed blocks that must
// each be refused without a read outside the block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/sequence.h"
#include "model/draw_order.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "model/undo.h"
#include "tests/model/model_test.h"

#ifndef VV_MALFORMED_DIR
#error "VV_MALFORMED_DIR names the folder of malformed blocks"
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using vvtest::Word;

// Tests that turn a drawing into a flat host block and back, byte for byte and field for field,
// and that the reader refuses damaged or foreign blocks with the expected message. RichDrawing
// builds a drawing with most state away from its defaults. Flatten writes it and copies the host
// bytes out. Read wraps bytes in a fresh host block and hands it to the reader. Take and
// ExpectSameDrawing then compare the results. Read and Message share the fixture's `in` and `out`:
// Read clears `out` first, so Message must be read after the Read it belongs to and before the
// next one.
const char* const kDamaged = "Drawing damaged, can not open it. : (VA Voriv)";
const char* const kOld = "Can not convert old drawing. : (VA Voriv)";
const char* const kPaintVersion = "Can not convert this paint version. : (VA Voriv)";
const char* const kConverted =
    "Some settings could not be converted. They have been reset to default. : (VA Voriv)";

// Comparisons go by header words and stroke content, because block ids and handles differ between
// any two live drawings.
class FlattenTest : public ModelTest {
protected:
    // A drawing with every header word set apart from its default, strokes
    // whose ids and indices differ, selections, and undo and order state.
    MemHandle RichDrawing() {
        MemHandle d = NewDrawing();
        vvtest::PaintStrokes(d, 6, {0.0f, 2.5f, 1.0f}, 31);
        // Deleting the second of six strokes leaves ids and array indices out of step, so a reader
        // that renumbers by position would fail the round trip.
        DeleteStroke(d, 1);
        SetBrush(d, BrushSettings{0.25f, 0.5f, 0.75f, 0.6f, 33.0f, 10, 0.2f, 3});
        SetColorClone(d, 1);
        SetRecordMode(d, 3);
        Drawing* h = DrawingHeader(d);
        h->playbackMode = 4;
        h->reserved11 = 11;
        h->reserved14 = 14;
        h->reserved15 = 15;
        h->reserved16 = 16;
        // Words 55, 58 and 59 clear flags whose new-drawing value is 1, so a reader that fills in
        // defaults is caught.
        h->reservedFlags[2] = 0;
        h->selectionState = 1;
        h->selectionBrush = BrushSettings{0.1f, 0.2f, 0.3f, 0.4f, 2.0f, 2, 0.9f, 2};
        h->selectionCommon[1] = 0;
        h->selectionCommon[4] = 0;
        for (int32_t i = 0; i < GetStrokeCount(d); ++i) {
            StrokeAt(d, i)->selected = i % 2;
            StrokeAt(d, i)->samplesReached = i + 1;
        }
        // Samples that only a bit-for-bit copy keeps.
        StrokeSample* s = MemPtr<StrokeSample>(GetStrokeSamples(d, 0));
        // Negative zero, a denormal and extreme magnitudes change if the samples pass through any
        // arithmetic or clamping instead of a plain copy.
        s[0] = StrokeSample{-0.0f, 1e-40f, -9999.5f, 0.0f};
        s[1] = StrokeSample{3.4e38f, 0.1f, 1.0e4f, 1.0f};
        // An order cache and an open undo step make the round trip prove that neither is written
        // to the block.
        BuildOrder(nullptr, d);
        BeginUndoStep(d);
        SetStrokeBrush(d, 2, vvtest::SomeBrush(8));
        return d;
    }

    // After the bytes are copied out, the flat reference is freed, which disposes only its host
    // handle, so each call leaves no flat block behind.
    Bytes Flatten(MemHandle d) {
        DrawingRef flat = FlattenDrawing(&in, DrawingRef::Live(d));
        EXPECT_TRUE(flat.IsFlat());
        // Returns empty bytes on failure so the calling test fails on its own comparison and does
        // not crash.
        if (!flat.IsFlat()) return {};
        Bytes bytes = vvtest::HostBytes(&in, flat.flat);
        FreeDrawing(&in, flat);
        return bytes;
    }

    DrawingRef Read(const Bytes& bytes) {
        // Clearing `out` makes Message report only this read's error.
        std::memset(&out, 0, sizeof out);
        return UnflattenDrawing(&in, &out, DrawingRef::Flat(vvtest::NewHostBlock(&in, bytes)));
    }

    std::string Message() const {
        // The message text counts only when the display flag is set; otherwise an empty string
        // stands for no message.
        return (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) ? std::string(out.return_msg) : std::string();
    }

    // The drawing's words, records and samples, without block ids.
    struct Snapshot {
        std::vector<uint32_t> header;
        vvtest::StrokeContent content;
    };
    Snapshot Take(MemHandle d) {
        // 54 words are the 216-byte header, from the version word through the order and undo
        // words.
        return Snapshot{std::vector<uint32_t>(MemPtr<uint32_t>(d), MemPtr<uint32_t>(d) + 54),
                        vvtest::StrokeContentOf(d)};
    }
    void ExpectSameDrawing(const Snapshot& a, const Snapshot& b) {
        // Only words 0-45 are compared, and word 6 is skipped. The layout test shows word 6 is
        // just a strokes-present flag in the block, and the round trip test expects the order and
        // undo words 46-53 to be reset on reading.
        for (int w = 0; w < 46; ++w) {
            if (w != 6) {
                EXPECT_EQ(a.header[w], b.header[w]) << "header word " << w;
            }
        }
        ExpectSameStrokes(a.content, b.content);
    }
    void ExpectSameStrokes(const vvtest::StrokeContent& a, const vvtest::StrokeContent& b) {
        ASSERT_EQ(a.strokes.size(), b.strokes.size());
        for (size_t i = 0; i < a.strokes.size(); ++i) {
            // Stroke records are compared as raw bytes, so padding and float bits must match as
            // well as values.
            EXPECT_EQ(std::memcmp(&a.strokes[i], &b.strokes[i], sizeof(Stroke)), 0) << "stroke " << i;
            EXPECT_EQ(a.samples[i], b.samples[i]) << "samples of stroke " << i;
        }
    }
};

// ---- writer and round trip ----------------------------------------------------------------

TEST_F(FlattenTest, RoundTripReproducesEveryFieldAndEverySampleBit) {
    MemHandle d = RichDrawing();
    ASSERT_EQ(vvtest::DrawingProblem(d), "");
    Snapshot before = Take(d);
    Bytes flat = Flatten(d);
    DrawingRef back = Read(flat);
    ASSERT_TRUE(back.IsLive()) << Message();
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(vvtest::DrawingProblem(back.live, {true, true}), "");
    Snapshot after = Take(back.live);
    ExpectSameDrawing(before, after);
    const Drawing* h = DrawingHeader(back.live);
    // A read drawing starts with its order cache marked invalid but sized to the stroke count, and
    // with no undo history.
    EXPECT_EQ(h->orderValid, 0);
    EXPECT_EQ(h->orderCount, h->strokeCount);
    EXPECT_EQ(h->order, 0u);
    const UndoState nothing{};
    EXPECT_EQ(std::memcmp(&h->undo, &nothing, sizeof nothing), 0);
    FreeDrawing(&in, back);
}

TEST_F(FlattenTest, TheBlockHoldsHeaderSamplesThenStrokesAtTheStatedOffsets) {
    MemHandle d = NewDrawing();
    ASSERT_EQ(vvtest::PaintStroke(d, 0.0f, DefaultBrush(), vvtest::WavySamples(3, 1)), 2);
    ASSERT_EQ(vvtest::PaintStroke(d, 0.0f, DefaultBrush(), vvtest::WavySamples(2, 2)), 3);
    BuildOrder(nullptr, d);
    // Sample bytes are captured before flattening: 3 samples of 16 bytes give 48, and 2 give 32.
    const Bytes samples0(MemPtr<uint8_t>(GetStrokeSamples(d, 0)), MemPtr<uint8_t>(GetStrokeSamples(d, 0)) + 48);
    const Bytes samples1(MemPtr<uint8_t>(GetStrokeSamples(d, 1)), MemPtr<uint8_t>(GetStrokeSamples(d, 1)) + 32);
    Bytes flat = Flatten(d);
    // 216 + (3 + 2) x 16 + 2 x 68
    ASSERT_EQ(flat.size(), 432u);
    // Word 0 is the version, word 1 the byte-order mark, word 2 the header size, and word 5 the
    // stroke count.
    EXPECT_EQ(Word(flat, 0), 264u);
    EXPECT_EQ(Word(flat, 1), 0x01000000u);
    EXPECT_EQ(Word(flat, 2), 216u);
    EXPECT_EQ(Word(flat, 5), 2u);
    EXPECT_EQ(Word(flat, 6), 1u);    // strokes present
    EXPECT_EQ(Word(flat, 7), 136u);  // strokeBytes
    EXPECT_EQ(Word(flat, 8), 296u);  // strokeOffset = 216 + 80
    for (int w = 46; w < 54; ++w) EXPECT_EQ(Word(flat, w), 0u) << "word " << w;
    // Stroke records are 68 bytes, or 17 words, so stroke 0 starts at word 296 / 4 = 74 and stroke
    // 1 at word 91.
    const size_t s0 = 296 / 4, s1 = s0 + 17;
    EXPECT_EQ(Word(flat, s0 + 0), 2u);
    EXPECT_EQ(Word(flat, s0 + 13), 3u);
    EXPECT_EQ(Word(flat, s0 + 14), 0u);  // no block id in the file
    EXPECT_EQ(Word(flat, s0 + 15), 48u);
    // Sample offsets follow each other from the header's end: 216 for stroke 0, then 216 + 48 =
    // 264 for stroke 1.
    EXPECT_EQ(Word(flat, s0 + 16), 216u);
    EXPECT_EQ(Word(flat, s1 + 0), 3u);
    EXPECT_EQ(Word(flat, s1 + 14), 0u);
    EXPECT_EQ(Word(flat, s1 + 15), 32u);
    EXPECT_EQ(Word(flat, s1 + 16), 264u);
    EXPECT_TRUE(std::equal(samples0.begin(), samples0.end(), flat.begin() + 216));
    EXPECT_TRUE(std::equal(samples1.begin(), samples1.end(), flat.begin() + 264));
}

TEST_F(FlattenTest, ADrawingWithoutStrokesIsExactlyTheHeader) {
    MemHandle d = NewDrawing();
    Bytes flat = Flatten(d);
    ASSERT_EQ(flat.size(), 216u);
    EXPECT_EQ(Word(flat, 2), 216u);
    // With no strokes, the presence flag, the stroke byte count and the stroke offset are all
    // zero, and the block ends at byte 216.
    EXPECT_EQ(Word(flat, 6), 0u);
    EXPECT_EQ(Word(flat, 7), 0u);
    EXPECT_EQ(Word(flat, 8), 0u);
    DrawingRef back = Read(flat);
    ASSERT_TRUE(back.IsLive());
    EXPECT_EQ(GetStrokeCount(back.live), 0);
    FreeDrawing(&in, back);
}

TEST_F(FlattenTest, EqualDrawingsFlattenToEqualBytes) {
    Bytes first = Flatten(RichDrawing());
    DrawingRef again = Read(first);
    ASSERT_TRUE(again.IsLive());
    // Other block ids, an order cache and an undo step: none of it is content.
    BuildOrder(nullptr, again.live);
    BrushSettings same;
    GetStrokeBrush(again.live, 0, &same);
    SetStrokeBrush(again.live, 0, same);
    ASSERT_TRUE(CanUndo(again.live));
    EXPECT_EQ(Flatten(again.live), first);
}

TEST_F(FlattenTest, FlatteningAFlatDrawingReturnsTheSameHandle) {
    DrawingRef flat = FlattenDrawing(&in, DrawingRef::Live(RichDrawing()));
    ASSERT_TRUE(flat.IsFlat());
    const Bytes bytes = vvtest::HostBytes(&in, flat.flat);
    // The host handle count checks that flattening an already flat drawing allocates nothing.
    const uint64_t handles = vvhost::GetHandleStats().live;
    DrawingRef again = FlattenDrawing(&in, flat);
    EXPECT_EQ(again, flat);
    EXPECT_EQ(vvtest::HostBytes(&in, again.flat), bytes);
    EXPECT_EQ(vvhost::GetHandleStats().live, handles);
    FreeDrawing(&in, again);
}

TEST_F(FlattenTest, FlattenThatCannotGetItsHostBlockKeepsTheLiveDrawing) {
    MemHandle d = RichDrawing();
    Snapshot before = Take(d);
    const UndoState undo = DrawingHeader(d)->undo;
    uint32_t beeps = PlatformBeepCount();
    // Failing the first host handle allocation makes the writer give up. The expected results are
    // one beep, a null result, and the live drawing with its undo state left as it was. Setting
    // the failure point back to 0 turns failing off again.
    vvhost::FailHostHandleAt(1);
    DrawingRef flat = FlattenDrawing(&in, DrawingRef::Live(d));
    vvhost::FailHostHandleAt(0);
    EXPECT_TRUE(flat.IsNull());
    EXPECT_EQ(PlatformBeepCount(), beeps + 1);
    ASSERT_EQ(vvtest::DrawingProblem(d), "");
    ExpectSameDrawing(before, Take(d));
    EXPECT_EQ(std::memcmp(&DrawingHeader(d)->undo, &undo, sizeof undo), 0) << "undo survives too";
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(FlattenTest, NothingToFlattenGivesNull) {
    uint32_t beeps = PlatformBeepCount();
    // A null reference and a memory block that is not a drawing both give null and one beep each.
    // The foreign block is left allocated.
    EXPECT_TRUE(FlattenDrawing(&in, DrawingRef{}).IsNull());
    MemHandle other = NewMemHandle(100);
    EXPECT_TRUE(FlattenDrawing(&in, DrawingRef::Live(other)).IsNull());
    EXPECT_NE(MemHandleData(other), nullptr);
    EXPECT_EQ(PlatformBeepCount(), beeps + 2);
    DisposeMemHandle(other);
}

// ---- reader ------------------------------------------------------------------------------------

TEST_F(FlattenTest, ALiveReferenceIsReturnedAsItIs) {
    MemHandle d = NewDrawing();
    EXPECT_EQ(UnflattenDrawing(&in, &out, DrawingRef::Live(d)), DrawingRef::Live(d));
    EXPECT_TRUE(UnflattenDrawing(&in, &out, DrawingRef{}).IsNull());
    MemHandle other = NewMemHandle(12);
    // The reader also refuses a live block that is not a drawing, instead of treating it as one.
    EXPECT_TRUE(UnflattenDrawing(&in, &out, DrawingRef::Live(other)).IsNull()) << "no drawing of ours";
    DisposeMemHandle(other);
    FreeDrawing(&in, DrawingRef::Live(d));
}

TEST_F(FlattenTest, ABlockOfTheOtherByteOrderIsSwappedAndRead) {
    MemHandle d = RichDrawing();
    Snapshot before = Take(d);
    const Bytes flat = Flatten(d);
    const Bytes big = vvtest::OtherByteOrder(flat);
    // A machine of the other byte order wrote the mark 0x01000000 as 0x00000001.
    ASSERT_EQ(big[4], 1);  // the mark reads 0x00000001 here
    Bytes marked = big;
    vvtest::SetWord(&marked, 1, 0x11111111);
    // The cast gives both list elements the type const Bytes*, because &big and &marked otherwise
    // differ in const and the initializer list could not deduce one type. Both the plain swapped
    // block and the one whose mark is overwritten with 0x11111111 must read back equal to the
    // original.
    for (const Bytes* block : {&big, static_cast<const Bytes*>(&marked)}) {
        DrawingRef back = Read(*block);
        ASSERT_TRUE(back.IsLive()) << Message();
        EXPECT_EQ(Message(), "");
        ExpectSameDrawing(before, Take(back.live));
        FreeDrawing(&in, back);
    }
}

TEST_F(FlattenTest, OlderVersionsKeepTheirStrokesAndTakeDefaultSettings) {
    MemHandle d = RichDrawing();
    Snapshot before = Take(d);
    const Bytes flat = Flatten(d);
    // Versions 262 and 263 are accepted with the conversion message. Strokes and lastStrokeId
    // (header word 9) are kept, the drawing-wide settings become new-drawing values, and the
    // version is raised to 264.
    for (uint32_t version : {262u, 263u}) {
        Bytes old = flat;
        vvtest::SetWord(&old, 0, version);
        DrawingRef back = Read(old);
        ASSERT_TRUE(back.IsLive()) << version;
        EXPECT_EQ(Message(), kConverted);
        Snapshot after = Take(back.live);
        ExpectSameStrokes(before.content, after.content);
        EXPECT_EQ(static_cast<uint32_t>(GetLastStrokeId(back.live)), before.header[9]);
        // The drawing-wide settings are those of a new drawing.
        const BrushSettings defaults = DefaultBrush();
        EXPECT_EQ(std::memcmp(&DrawingHeader(back.live)->brush, &defaults, sizeof defaults), 0);
        EXPECT_EQ(GetRecordMode(back.live), 1);
        EXPECT_EQ(GetColorClone(back.live), 0);
        EXPECT_EQ(GetSelectionState(back.live), 0);
        EXPECT_EQ(DrawingHeader(back.live)->version, 264);
        FreeDrawing(&in, back);
    }
}

TEST_F(FlattenTest, RefusedVersionsAndRecordSizesSayWhy) {
    const Bytes flat = Flatten(RichDrawing());
    const struct {
        size_t word;
        uint32_t value;
        const char* message;
    } cases[] = {
        {0, 261, kOld},          {0, 100, kOld},           {3, 72, kPaintVersion},
        {3, 0, kPaintVersion},   {4, 20, kPaintVersion},   {4, 8, kPaintVersion},
    };
    for (const auto& c : cases) {
        Bytes bad = flat;
        vvtest::SetWord(&bad, c.word, c.value);
        EXPECT_TRUE(Read(bad).IsNull()) << c.word << "=" << c.value;
        EXPECT_EQ(Message(), c.message) << c.word << "=" << c.value;
    }
}

TEST_F(FlattenTest, DamagedNumbersAreMadeHarmlessOnReading) {
    MemHandle d = NewDrawing();
    vvtest::PaintStroke(d, 0.0f, DefaultBrush(), vvtest::WavySamples(3, 4));
    Bytes flat = Flatten(d);
    // The stroke record follows the header's 54 words and one stroke's 3 samples of 4 words each,
    // so it starts at word 54 + 12 = 66.
    const size_t s = 216 / 4 + 3 * 4;  // the stroke record after 3 samples
    const uint32_t nan = 0x7FC00000, inf = 0x7F800000, minus_inf = 0xFF800000;
    // 0xFFFFFFF0 read as int32 is -16, below the stroke's id of 2, so the reader must raise
    // lastStrokeId. The stroke's id is then set to 40 below, which becomes the new maximum.
    vvtest::SetWord(&flat, 9, 0xFFFFFFF0);  // lastStrokeId -16: below the stroke's id
    vvtest::SetWord(&flat, 17, nan);        // header brush colour R
    vvtest::SetWord(&flat, 22, 99);         // header brush type
    vvtest::SetWord(&flat, 41, 2);          // a shared-field flag neither 0 nor 1
    vvtest::SetWord(&flat, s + 0, 40);      // id above lastStrokeId
    vvtest::SetWord(&flat, s + 1, inf);     // startTime
    vvtest::SetWord(&flat, s + 2, nan);     // duration
    vvtest::SetWord(&flat, s + 3, minus_inf);  // colour R
    vvtest::SetWord(&flat, s + 6, nan);     // opacity
    vvtest::SetWord(&flat, s + 7, inf);     // radius
    vvtest::SetWord(&flat, s + 8, 0);       // brush type
    vvtest::SetWord(&flat, s + 12, 2);      // selected: neither 0 nor 1
    vvtest::SetWord(&flat, 54 + 0, nan);    // sample 0 time
    vvtest::SetWord(&flat, 54 + 1, inf);    // sample 0 x
    vvtest::SetWord(&flat, 54 + 2, minus_inf);  // sample 0 y
    vvtest::SetWord(&flat, 54 + 3, nan);    // sample 0 pressure
    // 0x40400000 is the float 3.0, above the pressure range, so it is expected back as 1.0.
    vvtest::SetWord(&flat, 54 + 7, 0x40400000);  // sample 1 pressure 3.0
    DrawingRef back = Read(flat);
    ASSERT_TRUE(back.IsLive()) << Message();
    EXPECT_EQ(vvtest::DrawingProblem(back.live, {true, true}), "");
    const Drawing* h = DrawingHeader(back.live);
    EXPECT_EQ(h->lastStrokeId, 40) << "a later stroke must not get an id in use";
    // The expected values show what the reader does with out-of-range numbers. NaN and infinite
    // times, colours and opacity become 0. Coordinates clamp to plus or minus 10000. Radius clamps
    // to 500. Brush types clamp into 1-12, so 99 becomes 12 and 0 becomes 1. A flag of 2 becomes
    // 1.
    EXPECT_EQ(h->brush.colorR, 0.0f);
    EXPECT_EQ(h->brush.brushType, 12);
    EXPECT_EQ(h->selectionCommon[1], 1) << "a flag of 2 would be cleared by the merge's and";
    const Stroke& st = *StrokeAt(back.live, 0);
    EXPECT_EQ(st.startTime, 0.0f);
    EXPECT_EQ(st.duration, 0.0f);
    EXPECT_EQ(st.brush.colorR, 0.0f);
    EXPECT_EQ(st.brush.opacity, 0.0f);
    EXPECT_EQ(st.brush.radius, 500.0f);
    EXPECT_EQ(st.brush.brushType, 1);
    EXPECT_EQ(st.selected, 1) << "counted and deleted as selected, as it is moved and re-brushed";
    const StrokeSample* p = MemPtr<StrokeSample>(st.samples);
    EXPECT_EQ(p[0].time, 0.0f);
    EXPECT_EQ(p[0].x, 10000.0f);
    EXPECT_EQ(p[0].y, -10000.0f);
    EXPECT_EQ(p[0].pressure, 0.0f);
    EXPECT_EQ(p[1].pressure, 1.0f);
    // After reading, lastStrokeId is 40, so the next painted stroke gets 41.
    EXPECT_EQ(vvtest::PaintStroke(back.live, 0.0f, DefaultBrush(), vvtest::WavySamples(2, 1)), 41);
    FreeDrawing(&in, back);
}

// Scaling a selection leaves radii outside the brush's range; saving must
// not clamp them (the selection's summary is a stroke's brush too).
TEST_F(FlattenTest, StrokeRadiiOutsideTheBrushRangeSurviveSaving) {
    MemHandle d = NewDrawing();
    BrushSettings wide = DefaultBrush(), thin = DefaultBrush();
    wide.radius = 800.0f;
    thin.radius = 0.05f;
    vvtest::PaintStroke(d, 0.0f, wide, vvtest::WavySamples(3, 1));
    vvtest::PaintStroke(d, 0.0f, thin, vvtest::WavySamples(3, 2));
    DrawingHeader(d)->selectionBrush = wide;
    // Only the current brush is clamped on reading, from 800 to 500. The stroke radii and the
    // selection's summary brush keep their values, even outside the range.
    DrawingHeader(d)->brush.radius = 800.0f;  // the current brush keeps its clamp
    DrawingRef back = Read(Flatten(d));
    ASSERT_TRUE(back.IsLive()) << Message();
    EXPECT_EQ(StrokeAt(back.live, 0)->brush.radius, 800.0f);
    EXPECT_EQ(StrokeAt(back.live, 1)->brush.radius, 0.05f);
    EXPECT_EQ(DrawingHeader(back.live)->selectionBrush.radius, 800.0f);
    EXPECT_EQ(DrawingHeader(back.live)->brush.radius, 500.0f);
    FreeDrawing(&in, back);
}

TEST_F(FlattenTest, RepeatedIdsGetFreshOnesSoThatUndoFindsTheRightStroke) {
    MemHandle d = NewDrawing();
    vvtest::PaintStrokes(d, 4, {0.0f}, 41);  // ids 2, 3, 4, 5
    Bytes flat = Flatten(d);
    const size_t strokes = Word(flat, 8) / 4;
    // Ids 2, 3, 4, 5 become 5, 3, 5, 5. The first 5 keeps its id, and each later repeat gets the
    // next id above lastStrokeId: 6, then 7.
    vvtest::SetWord(&flat, strokes + 0 * 17, 5);  // ids 5, 3, 5, 5
    vvtest::SetWord(&flat, strokes + 2 * 17, 5);
    DrawingRef back = Read(flat);
    ASSERT_TRUE(back.IsLive()) << Message();
    EXPECT_EQ(vvtest::DrawingProblem(back.live), "");
    EXPECT_EQ(StrokeAt(back.live, 0)->id, 5) << "the first keeps its id";
    EXPECT_EQ(StrokeAt(back.live, 1)->id, 3);
    EXPECT_EQ(StrokeAt(back.live, 2)->id, 6);
    EXPECT_EQ(StrokeAt(back.live, 3)->id, 7);
    EXPECT_EQ(GetLastStrokeId(back.live), 7);
    FreeDrawing(&in, back);

    // With lastStrokeId at INT32_MAX and ids 5, MAX, 5, MAX, the repeats have no higher id to
    // take, so the block is refused as damaged.
    vvtest::SetWord(&flat, 9, INT32_MAX);  // no id left to give
    vvtest::SetWord(&flat, strokes + 1 * 17, INT32_MAX);
    vvtest::SetWord(&flat, strokes + 3 * 17, INT32_MAX);
    EXPECT_TRUE(Read(flat).IsNull());
    EXPECT_EQ(Message(), kDamaged);
}

TEST_F(FlattenTest, ReaderOutOfMemorySaysWhatCouldNotBeOpened) {
    const Bytes flat = Flatten(RichDrawing());
    // Version 263 goes through the conversion path, which fails at its second allocation with the
    // same message as a current block.
    Bytes old = flat;
    vvtest::SetWord(&old, 0, 263);
    // Each new block is two allocations (its table slot, then its bytes):
    // the header first, then the stroke array, then the first samples.
    const struct {
        const Bytes* block;
        uint32_t failing;
        const char* message;
    } cases[] = {
        {&flat, 1, "Not enough memory to open drawing. : (VA Voriv)"},
        {&flat, 2, "Not enough memory to open drawing. : (VA Voriv)"},
        {&old, 2, "Not enough memory to open drawing. : (VA Voriv)"},
        {&flat, 3, "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)"},
        {&flat, 4, "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)"},
        {&flat, 5, "Not enough memory to open paths. Do NOT save this project!. : (VA Voriv)"},
        {&flat, 8, "Not enough memory to open paths. Do NOT save this project!. : (VA Voriv)"},
        // After the five strokes' samples: the scratch list of the id check.
        {&flat, 15, "Not enough memory to open drawing. Do NOT save this project! : (VA Voriv)"},
    };
    for (const auto& c : cases) {
        const uint32_t blocks = LiveMemHandleCount();
        PF_Handle h = vvtest::NewHostBlock(&in, *c.block);
        std::memset(&out, 0, sizeof out);
        FailMemAllocationAt(c.failing);
        DrawingRef back = UnflattenDrawing(&in, &out, DrawingRef::Flat(h));
        FailMemAllocationAt(0);
        EXPECT_TRUE(back.IsNull()) << c.failing;
        EXPECT_EQ(Message(), c.message) << c.failing;
        // On every failure, the reader disposes the host block it was given and frees whatever it
        // had built, so neither count grows.
        EXPECT_FALSE(vvhost::IsLiveHostHandle(h)) << "the flat block is consumed";
        EXPECT_EQ(LiveMemHandleCount(), blocks) << "the partial drawing is freed";
    }
}

// ---- the folder of malformed blocks -----------------------------------------------------------

TEST_F(FlattenTest, EveryMalformedBlockIsRefusedWithItsMessage) {
    const struct {
        const char* prefix;
        const char* message;
    } outcomes[] = {{"damaged--", kDamaged}, {"old--", kOld}, {"version--", kPaintVersion}};
    std::vector<std::filesystem::path> files;
    // Only .bin files count, so other files in the folder are ignored.
    for (const auto& entry : std::filesystem::directory_iterator(VV_MALFORMED_DIR))
        if (entry.path().extension() == ".bin") files.push_back(entry.path());
    // Sorting fixes the order of the run, because directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    // The floor of 20 catches a wrong or empty folder that would otherwise pass with nothing
    // checked.
    ASSERT_GE(files.size(), 20u) << "the folder " << VV_MALFORMED_DIR << " seems empty";
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        std::ifstream file(path, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const char* expected = nullptr;
        for (const auto& o : outcomes)
            if (name.rfind(o.prefix, 0) == 0) expected = o.message;
        ASSERT_NE(expected, nullptr) << name << " does not say what it must give";
        DrawingRef back = Read(bytes);
        EXPECT_TRUE(back.IsNull()) << name;
        EXPECT_EQ(Message(), expected) << name;
        // Back is expected to be null here, and freeing a null reference does nothing. If a block
        // is wrongly accepted, this call still frees it.
        FreeDrawing(&in, back);
    }
}

}  // namespace
