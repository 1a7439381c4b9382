// Export of the first selected stroke's motion to the clipboard as
// keyframe text that the host then pastes.
#ifndef VV_DIALOGS_KEYFRAME_EXPORT_H
#define VV_DIALOGS_KEYFRAME_EXPORT_H

#include "core/host_api.h"
#include "dialogs/keyframe_text.h"

// Exports the first selected stroke of CurrentDrawing: the text goes on
// the clipboard (CF_TEXT), the host is asked to parse it, and a click
// sounds. True when text was put on the clipboard. The native build has
// no clipboard: it builds the text and returns false.
bool ExportKeyframes(PF_InData* in_data, PF_OutData* out_data, float sourceWidth, float sourceHeight,
                     float unitsPerSecond);

#endif
