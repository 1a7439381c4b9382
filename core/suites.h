// Host suite access by name and version through the basic suite.
#ifndef VV_CORE_SUITES_H
#define VV_CORE_SUITES_H

#include "core/host_api.h"

// 0 with *suite set, or 516 after reporting `message` (or the standard
// text when null). Decided by the suite pointer, not the host's result.
PF_Err AcquireHostSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                        const char* message, const void** suite);
PF_Err ReleaseHostSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                        const char* message);

template <typename Suite>
PF_Err AcquireHostSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                        const char* message, const Suite** suite) {
    const void* raw = nullptr;
    PF_Err err = AcquireHostSuite(in_data, out_data, name, version, message, &raw);
    *suite = static_cast<const Suite*>(raw);
    return err;
}

#endif
