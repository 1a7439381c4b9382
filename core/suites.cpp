/*
 * Acquires and releases host suites through the basic suite. When the basic suite is absent, or
 * acquisition leaves the pointer null, the given message (or a standard text) is reported and
 * PF_Err_BAD_CALLBACK_PARAM is returned.
 */
#include "core/suites.h"

#include "core/report.h"

PF_Err AcquireHostSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                        const char* message, const void** suite) {
    *suite = nullptr;
    if (in_data->pica_basicP != nullptr) {
        // The call's own result is ignored; success is judged only by whether it set *suite.
        in_data->pica_basicP->AcquireSuite(name, version, suite);
        if (*suite != nullptr) return PF_Err_NONE;
    }
    ReportError(in_data, out_data, message != nullptr ? message : "Not able to acquire AEFX Suite.");
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err ReleaseHostSuite(PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                        const char* message) {
    if (in_data->pica_basicP != nullptr) {
        // Once the basic suite exists, release always counts as success.
        in_data->pica_basicP->ReleaseSuite(name, version);
        return PF_Err_NONE;
    }
    ReportError(in_data, out_data, message != nullptr ? message : "Not able to release AEFX Suite.");
    return PF_Err_BAD_CALLBACK_PARAM;
}
