#include "edit/selection.h"

#include "model/drawing.h"

bool HasSelection(MemHandle drawing) { return GetSelectionState(drawing) != 0; }

int32_t CountSelected(MemHandle drawing) {
    if (!HasSelection(drawing)) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < GetStrokeCount(drawing); ++i)
        if (StrokeAt(drawing, i)->selected == 1) ++count;
    return count;
}

bool IsStrokeSelected(MemHandle drawing, int32_t index) {
    Stroke* s = StrokeAt(drawing, index);
    return s != nullptr && s->selected != 0;
}

void RefreshSelectionSummary(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    if (d == nullptr || d->selectionState == 0) return;
    bool any = false;
    for (int32_t i = d->strokeCount - 1; i >= 0; --i) {
        Stroke* s = StrokeAt(drawing, i);
        if (s == nullptr || s->selected == 0) continue;
        if (!any) SetSelectionBrush(drawing, s->brush);
        else MergeSelectionBrush(drawing, s->brush);
        any = true;
    }
    d->selectionState = any ? 1 : 0;
}
