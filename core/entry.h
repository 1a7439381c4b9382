// The module's single entry point, exported as "main".
#ifndef VV_CORE_ENTRY_H
#define VV_CORE_ENTRY_H

#include "core/host_api.h"

#if defined(_WIN32)
#define VV_EXPORT __declspec(dllexport)
#else
#define VV_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VV_EXPORT PF_Err EffectMain(A_long cmd, PF_InData* in_data, PF_OutData* out_data,
                                       PF_ParamList params, PF_LayerDef* output, void* extra)
    __asm__("main");

// Fonts fetched at start-up for the overlay text.
struct FontRecord {
    char name[256];
    A_short fontNum, size, style;
};
extern FontRecord SystemFont;     // kind 1
extern FontRecord SmallBoldFont;  // kind 4
// Set when the module is attached; cleared by the first host command.
extern bool StartupPending;

#endif
