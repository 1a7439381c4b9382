// The drawing's records: every field a 32-bit word, so that the flattened
// form can be byte-swapped word by word. MemHandle references are 32-bit
// ids into the module's handle table (mem_handle.h), never pointers.
#ifndef VV_MODEL_RECORDS_H
#define VV_MODEL_RECORDS_H

#include <cstddef>
#include <cstdint>

using MemHandle = uint32_t;  // 0 is null

enum BrushKind : int32_t {
    kBrushSolid = 1,
    kBrushPaint = 2,
    kBrushAir = 3,
    kBrushSquare = 4,
    kBrushEraseFlag = 8  // added to a kind: the stroke erases
};

enum StylusFlag : int32_t {
    kStylusRadius = 1,   // pressure varies the radius
    kStylusOpacity = 2   // pressure varies the opacity
};

// The settings a stroke is painted with (8 words).
struct BrushSettings {
    float colorR, colorG, colorB;  // 0..1
    float opacity;                  // 0..1
    float radius;                   // pixels at full resolution, 0.099..500
    int32_t brushType;              // 1..12
    float feather;                  // 0..1
    int32_t stylusFlags;            // StylusFlag bits
};
static_assert(sizeof(BrushSettings) == 32, "BrushSettings is 8 words");

// Single-level undo (5 words).
struct UndoState {
    int32_t undoAvailable;
    int32_t addedCount;
    MemHandle addedIds;     // int32 ids
    int32_t savedCount;
    MemHandle savedStrokes;  // Stroke records
};
static_assert(sizeof(UndoState) == 20, "UndoState is 5 words");

// Indices of the six "shared by the whole selection" flags.
enum SelectionField { kSelColor, kSelOpacity, kSelRadius, kSelType, kSelFeather, kSelStylus, kSelFieldCount };

// The drawing header (54 words, 216 bytes).
struct Drawing {
    int32_t version;           // 0
    uint32_t byteOrderMark;    // 1
    int32_t flatSize;          // 2: 0 live, 216 flattened
    int32_t strokeRecordSize;  // 3
    int32_t sampleRecordSize;  // 4
    int32_t strokeCount;       // 5
    MemHandle strokes;         // 6
    int32_t strokeBytes;       // 7  flattened form only
    int32_t strokeOffset;      // 8  flattened form only
    int32_t lastStrokeId;      // 9
    int32_t colorClone;        // 10
    int32_t reserved11;        // 11
    int32_t recordMode;        // 12
    int32_t playbackMode;      // 13 mode of the most recent render
    int32_t reserved14, reserved15, reserved16;
    BrushSettings brush;       // 17-24
    int32_t reservedFlags[6];  // 25-30
    int32_t selectionState;    // 31
    BrushSettings selectionBrush;            // 32-39
    int32_t selectionCommon[kSelFieldCount]; // 40-45
    int32_t orderValid;        // 46
    int32_t orderCount;        // 47
    MemHandle order;           // 48
    UndoState undo;            // 49-53
};
static_assert(sizeof(Drawing) == 216, "Drawing header is 54 words");
static_assert(offsetof(Drawing, brush) == 17 * 4, "brush at word 17");
static_assert(offsetof(Drawing, selectionState) == 31 * 4, "selectionState at word 31");
static_assert(offsetof(Drawing, orderValid) == 46 * 4, "order cache at word 46");
static_assert(offsetof(Drawing, undo) == 49 * 4, "undo at word 49");

// One stroke (17 words, 68 bytes).
struct Stroke {
    int32_t id;              // 0: -1 while recorded
    float startTime;         // 1: layer seconds
    float duration;          // 2: wall-clock seconds
    BrushSettings brush;     // 3-10
    int32_t samplesReached;  // 11: written by the rasterizer
    int32_t selected;        // 12
    int32_t sampleCount;     // 13
    MemHandle samples;       // 14
    int32_t sampleBytes;     // 15 flattened form only
    int32_t sampleOffset;    // 16 flattened form only
};
static_assert(sizeof(Stroke) == 68, "Stroke is 17 words");
static_assert(offsetof(Stroke, samplesReached) == 11 * 4, "samplesReached at word 11");
static_assert(offsetof(Stroke, samples) == 14 * 4, "samples at word 14");

// One recorded sample (4 words, 16 bytes).
struct StrokeSample {
    float time;      // seconds since the stroke began
    float x, y;      // fractions of the layer width and height
    float pressure;  // 0..1
};
static_assert(sizeof(StrokeSample) == 16, "StrokeSample is 4 words");

constexpr int32_t kDrawingVersion = 264;
constexpr uint32_t kByteOrderMark = 0x01000000;
constexpr int32_t kDrawingBytes = 216;
constexpr int32_t kStrokeBytes = 68;
constexpr int32_t kSampleBytes = 16;

#endif
