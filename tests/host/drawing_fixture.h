// A small flattened drawing written by hand, as the module would save it:
// two strokes of three and two samples.
#ifndef VV_TESTS_HOST_DRAWING_FIXTURE_H
#define VV_TESTS_HOST_DRAWING_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Header words and stroke records laid out as a version-264 block.
std::vector<uint8_t> MakeFlatDrawing(int32_t version = 264);

// Byte offset of stroke `stroke`'s sample `sample` (its time word) in the
// block MakeFlatDrawing writes.
size_t FixtureSampleOffset(int stroke, int sample);

#endif
