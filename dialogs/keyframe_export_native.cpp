// Without Windows there is no clipboard: the text is built (so the
// builder runs the same way) and dropped, and nothing counts as exported.
#include "core/globals.h"
#include "dialogs/keyframe_export.h"

bool ExportKeyframes(PF_InData* in_data, PF_OutData* /*out_data*/, float sourceWidth, float sourceHeight,
                     float unitsPerSecond) {
    TextBuffer text;
    if (!NewTextBuffer(in_data, &text)) return false;
    BuildKeyframeText(in_data, CurrentDrawing.live, sourceWidth, sourceHeight, unitsPerSecond, &text);
    DisposeTextBuffer(&text);
    return false;
}
