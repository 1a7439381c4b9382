// What the host holds for an effect instance, seen from the module.
#ifndef VV_CORE_DRAWING_REF_H
#define VV_CORE_DRAWING_REF_H

#include "core/host_api.h"
#include "model/records.h"

// Null, a live drawing (a MemHandle id) or a host handle with a flattened
// drawing. At most one of the two fields is set.
struct DrawingRef {
    MemHandle live = 0;
    PF_Handle flat = nullptr;

    static DrawingRef Live(MemHandle h) { return DrawingRef{h, nullptr}; }
    static DrawingRef Flat(PF_Handle h) { return DrawingRef{0, h}; }

    bool IsNull() const { return live == 0 && flat == nullptr; }
    bool IsLive() const { return live != 0; }
    bool IsFlat() const { return flat != nullptr; }
    bool operator==(const DrawingRef& o) const { return live == o.live && flat == o.flat; }
    bool operator!=(const DrawingRef& o) const { return !(*this == o); }
};

#endif
