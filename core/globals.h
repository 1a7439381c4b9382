// Process-wide state valid during one host call (the host calls one
// command at a time, from one thread).
#ifndef VV_CORE_GLOBALS_H
#define VV_CORE_GLOBALS_H

#include "core/drawing_ref.h"
#include "core/host_api.h"

extern PF_InData* CurrentInData;
extern DrawingRef CurrentDrawing;

#endif
