/*
 * Builds, byte for byte, a flat drawing block: the Drawing header, stroke 0's three samples,
 * stroke 1's two samples, then the two Stroke records. The header's stroke offset and each
 * stroke's sample offset point into that same layout. FixtureSampleOffset computes sample
 * positions in the same layout, so the two functions must change together.
 */
#include "tests/host/drawing_fixture.h"

#include <cstring>

#include "model/records.h"

namespace {

const BrushSettings kDefaultBrush = {1, 1, 1, 1, 5, kBrushSolid, 0.5f, kStylusRadius};

const StrokeSample kSamples0[] = {{0.0f, 0.10f, 0.20f, 0.3f}, {0.05f, 0.15f, 0.25f, 0.6f}, {0.11f, 0.22f, 0.27f, 0.9f}};
const StrokeSample kSamples1[] = {{0.0f, 0.70f, 0.60f, 1.0f}, {0.08f, 0.65f, 0.50f, 0.5f}};

}  // namespace

size_t FixtureSampleOffset(int stroke, int sample) {
    // Any stroke other than 0 is taken as stroke 1. Example: stroke 1, sample 1 lies at
    // sizeof(Drawing) plus three samples plus one sample.
    return sizeof(Drawing) + (stroke == 0 ? 0 : sizeof kSamples0) + static_cast<size_t>(sample) * sizeof(StrokeSample);
}

std::vector<uint8_t> MakeFlatDrawing(int32_t version) {
    Drawing d;
    // Zeroing first leaves every field not set below, and any padding, at 0, so blocks from two
    // calls match byte for byte.
    std::memset(&d, 0, sizeof d);
    d.version = version;
    d.byteOrderMark = kByteOrderMark;
    d.flatSize = kDrawingBytes;
    d.strokeRecordSize = kStrokeBytes;
    d.sampleRecordSize = kSampleBytes;
    d.strokeCount = 2;
    d.strokes = 1;
    d.strokeBytes = 2 * kStrokeBytes;
    d.strokeOffset = static_cast<int32_t>(sizeof d + sizeof kSamples0 + sizeof kSamples1);
    d.lastStrokeId = 3;
    d.reserved11 = 1;
    d.recordMode = 1;
    d.brush = kDefaultBrush;
    for (int32_t& f : d.reservedFlags) f = 1;
    d.selectionState = 1;
    d.selectionBrush = kDefaultBrush;
    for (int32_t& f : d.selectionCommon) f = 1;

    Stroke s[2];
    std::memset(s, 0, sizeof s);
    s[0].id = 2;
    s[0].startTime = 0.5f;
    s[0].duration = 0.125f;
    s[0].brush = BrushSettings{0.9f, 0.1f, 0.2f, 0.8f, 6.0f, kBrushPaint, 0.25f, kStylusRadius | kStylusOpacity};
    s[0].sampleCount = 3;
    s[0].sampleBytes = sizeof kSamples0;
    s[0].sampleOffset = sizeof d;
    s[1].id = 3;
    s[1].startTime = 1.0f;
    s[1].duration = 0.09f;
    s[1].brush = BrushSettings{0.1f, 0.3f, 0.9f, 1.0f, 12.0f, kBrushAir, 0.75f, 0};
    s[1].selected = 1;
    s[1].sampleCount = 2;
    s[1].sampleBytes = sizeof kSamples1;
    s[1].sampleOffset = static_cast<int32_t>(sizeof d + sizeof kSamples0);

    // The stroke records come last, after both sample arrays.
    std::vector<uint8_t> block(static_cast<size_t>(d.strokeOffset) + sizeof s);
    std::memcpy(block.data(), &d, sizeof d);
    std::memcpy(block.data() + sizeof d, kSamples0, sizeof kSamples0);
    std::memcpy(block.data() + sizeof d + sizeof kSamples0, kSamples1, sizeof kSamples1);
    std::memcpy(block.data() + d.strokeOffset, s, sizeof s);
    return block;
}
