// What the fuzz targets that take their input as a saved drawing share:
// reading and saving through the module's own reader and writer, a hash
// of the input for choices the bytes do not spell out, and the check that
// one input left nothing allocated.
#ifndef VV_FUZZ_DRAWING_HARNESS_H
#define VV_FUZZ_DRAWING_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/drawing_ref.h"
#include "core/sequence.h"
#include "fuzz/require.h"
#include "host/host_services.h"
#include "model/flatten.h"
#include "model/mem_handle.h"
#include "tests/model/drawing_kit.h"

namespace fuzz {

// FNV-1a of the input.
inline uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// The bytes as a project's saved drawing: read into a live drawing, or
// refused with a message; the block is consumed either way.
inline DrawingRef ReadDrawing(PF_InData* in, const std::vector<uint8_t>& bytes) {
    PF_OutData out{};
    PF_Handle h = vvtest::NewHostBlock(in, bytes);
    DrawingRef d = UnflattenDrawing(in, &out, DrawingRef::Flat(h));
    Require(!vvhost::IsLiveHostHandle(h), "the flat block was not consumed");
    Require(d.IsLive() || (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE), "a refusal without a message");
    return d;
}

// Saves (and so frees) a live drawing; the saved bytes.
inline std::vector<uint8_t> SaveDrawing(PF_InData* in, DrawingRef d) {
    DrawingRef flat = FlattenDrawing(in, d);
    Require(flat.IsFlat(), "a live drawing could not be flattened");
    std::vector<uint8_t> bytes = vvtest::HostBytes(in, flat.flat);
    FreeDrawing(in, flat);
    return bytes;
}

// The module's blocks and the host's handles when one input starts; at
// its end there must be as many again.
class AllocationBalance {
public:
    AllocationBalance() : blocks_(LiveMemHandleCount()), handles_(vvhost::GetHandleStats().live) {}
    void RequireBalanced() const {
        Require(LiveMemHandleCount() == blocks_, "module blocks left behind");
        Require(vvhost::GetHandleStats().live == handles_, "host handles left behind");
    }

private:
    uint32_t blocks_;
    uint64_t handles_;
};

}  // namespace fuzz

#endif
