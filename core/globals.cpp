// Defined in the library, not beside the entry point, so that everything
// linking vv_effect (the module, tests, benchmarks) shares one copy.
#include "core/globals.h"

PF_InData* CurrentInData = nullptr;
DrawingRef CurrentDrawing;
