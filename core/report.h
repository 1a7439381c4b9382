// Errors the user must see go to the host: the text into
// out_data->return_msg through the host's sprintf, with the display flag.
#ifndef VV_CORE_REPORT_H
#define VV_CORE_REPORT_H

#include "core/host_api.h"

void ReportError(PF_InData* in_data, PF_OutData* out_data, const char* message);

#endif
