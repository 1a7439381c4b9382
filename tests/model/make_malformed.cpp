// Writes the malformed flattened drawings of tests/model/malformed/: a real
// drawing of two strokes (3 and 2 samples) flattened by the writer, then
// damaged one field at a time. Each file is named "<outcome>--<what>.bin";
// the outcome says which refusal the reader must give (see flatten_test).
//
//   cmake --build --preset native --target make_malformed
//   build/native/bin/make_malformed tests/model/malformed
//
// Layout of the base block (432 bytes): header words 0-53; samples of
// stroke 0 at 216 (48 bytes), of stroke 1 at 264 (32 bytes); the stroke
// array at 296, stroke 0 from word 74, stroke 1 from word 91.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/sequence.h"
#include "host/host_services.h"
#include "model/flatten.h"
#include "tests/model/drawing_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kStroke0 = 74, kStroke1 = 91;  // first word of each record

Bytes BaseDrawing(PF_InData* in) {
    MemHandle d = NewDrawing();
    vvtest::PaintStroke(d, 0.5f, vvtest::SomeBrush(1), vvtest::WavySamples(3, 1));
    vvtest::PaintStroke(d, 0.0f, vvtest::SomeBrush(2), vvtest::WavySamples(2, 2));
    DrawingRef flat = FlattenDrawing(in, DrawingRef::Live(d));
    Bytes bytes = vvtest::HostBytes(in, flat.flat);
    FreeDrawing(in, flat);
    return bytes;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

Bytes With(Bytes b, std::initializer_list<std::pair<size_t, uint32_t>> words) {
    for (auto [index, value] : words) vvtest::SetWord(&b, index, value);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_malformed <folder>\n");
        return 2;
    }
    PF_InData in = vvhost::MakeInData();
    CurrentInData = &in;
    const Bytes base = BaseDrawing(&in);
    if (base.size() != 432) {
        std::fprintf(stderr, "base drawing is %zu bytes, expected 432\n", base.size());
        return 1;
    }
    const uint32_t neg1 = static_cast<uint32_t>(-1);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"damaged--empty", Bytes{}},
        {"damaged--seven-bytes", Cut(base, 7)},
        {"damaged--header-cut", Cut(base, 215)},
        {"damaged--flat-size-zero", With(base, {{2, 0}})},
        {"damaged--stroke-count-negative", With(base, {{5, neg1}})},
        {"damaged--stroke-count-huge", With(base, {{5, 0x7FFFFFFF}})},
        {"damaged--strokes-word-zero", With(base, {{6, 0}})},
        {"damaged--stroke-bytes-short", With(base, {{7, 68}})},
        {"damaged--stroke-bytes-wrapped", With(base, {{5, 0x04000000}, {7, 0x10000000}})},
        {"damaged--stroke-offset-negative", With(base, {{8, static_cast<uint32_t>(-4)}})},
        {"damaged--stroke-offset-past-end", With(base, {{8, 297}})},
        {"damaged--stroke-offset-overflow", With(base, {{8, 0x7FFFFFF0}})},
        {"damaged--cut-inside-strokes", Cut(base, 431)},
        {"damaged--sample-count-negative", With(base, {{kStroke0 + 13, neg1}, {kStroke0 + 15, neg1 * 16}})},
        {"damaged--sample-bytes-mismatch", With(base, {{kStroke0 + 15, 47}})},
        {"damaged--sample-bytes-wrapped", With(base, {{kStroke0 + 13, 0x10000003}})},
        {"damaged--sample-offset-negative", With(base, {{kStroke1 + 16, static_cast<uint32_t>(-16)}})},
        {"damaged--sample-offset-past-end", With(base, {{kStroke1 + 16, 401}})},
        {"damaged--sample-offset-overflow", With(base, {{kStroke1 + 16, 0x7FFFFFF0}})},
        {"damaged--other-order-cut", Cut(vvtest::OtherByteOrder(base), 430)},
        {"old--version-261", With(base, {{0, 261}})},
        {"old--version-zero", With(base, {{0, 0}})},
        {"old--version-negative", With(base, {{0, static_cast<uint32_t>(-264)}})},
        {"version--stroke-record-72", With(base, {{3, 72}})},
        {"version--sample-record-20", With(base, {{4, 20}})},
        {"version--little-endian-block-with-other-order-mark", With(base, {{1, 0x11111111}})},
    };
    for (const auto& c : cases) {
        std::string path = std::string(argv[1]) + "/" + c.name + ".bin";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || (!c.bytes.empty() && std::fwrite(c.bytes.data(), 1, c.bytes.size(), f) != c.bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(f);
    }
    return 0;
}
