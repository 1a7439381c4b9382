#include "core/report.h"

void ReportError(PF_InData* in_data, PF_OutData* out_data, const char* message) {
    if (out_data == nullptr) return;
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    // The text is an argument, never the format: a '%' in it must not be read.
    if (in_data != nullptr && in_data->utils != nullptr && in_data->utils->ansi.sprintf != nullptr)
        in_data->utils->ansi.sprintf(out_data->return_msg, "%s", message);
}
