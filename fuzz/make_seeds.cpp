// Writes the fuzzer's seed corpus with the writer itself: an empty
// drawing, one stroke, many strokes, the other byte order, version 263.
//
//   make_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/drawing.h"
#include "model/flatten.h"
#include "tests/model/drawing_kit.h"

namespace {

std::vector<uint8_t> Flattened(PF_InData* in, int strokes, uint32_t seed) {
    MemHandle d = NewDrawing();
    vvtest::PaintStrokes(d, strokes, {0.0f, 0.5f, 0.5f, 2.0f}, seed);
    // A lone stroke must paint, or the render fuzzer starts from a blank frame.
    if (strokes == 1) StrokeAt(d, 0)->brush.brushType = kBrushSolid;
    if (strokes > 2) {
        DeleteStroke(d, 1);
        StrokeAt(d, 0)->selected = 1;
        SetSelectionState(d, 1);
    }
    DrawingRef flat = FlattenDrawing(in, DrawingRef::Live(d));
    std::vector<uint8_t> bytes = vvtest::HostBytes(in, flat.flat);
    FreeDrawing(in, flat);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    std::vector<uint8_t> version_263 = Flattened(&in, 3, 3);
    vvtest::SetWord(&version_263, 0, 263);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"empty", Flattened(&in, 0, 1)},
        {"one-stroke", Flattened(&in, 1, 2)},
        {"many-strokes", Flattened(&in, 40, 4)},
        {"other-byte-order", vvtest::OtherByteOrder(Flattened(&in, 3, 5))},
        {"version-263", version_263},
    };
    for (const auto& s : seeds) {
        std::string path = std::string(argv[1]) + "/" + s.name + ".bin";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
