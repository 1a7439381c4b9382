#include "model/undo.h"

#include <algorithm>
#include <cstring>

#include "model/drawing.h"
#include "model/mem_handle.h"
#include "edit/selection.h"

namespace {

UndoState* State(MemHandle drawing) {
    Drawing* d = DrawingHeader(drawing);
    return d ? &d->undo : nullptr;
}

// Frees every saved record's samples, then the list.
void FreeSavedList(MemHandle list, int32_t count) {
    if (auto* saved = MemPtr<Stroke>(list)) {
        uint32_t records = GetMemHandleSize(list) / kStrokeBytes;
        for (uint32_t i = 0; i < records && i < static_cast<uint32_t>(count); ++i)
            DisposeMemHandle(saved[i].samples);
    }
    DisposeMemHandle(list);
}

// Grows `*block` by one record of `bytes`, creating it when absent.
void* GrowByOne(MemHandle* block, int32_t* count, uint32_t bytes) {
    if (*block == 0) {
        *block = NewMemHandle(bytes);
        if (*block == 0) return nullptr;
        *count = 0;
    } else if (!SetMemHandleSize(*block, (static_cast<uint32_t>(*count) + 1) * bytes)) {
        return nullptr;
    }
    return static_cast<char*>(MemHandleData(*block)) + static_cast<size_t>(*count) * bytes;
}

void SaveRecord(MemHandle drawing, const Stroke& record, bool keepSamples, bool* stored) {
    *stored = false;
    UndoState* u = State(drawing);
    if (u == nullptr) return;
    MemHandle list = u->savedStrokes;
    int32_t count = u->savedCount;
    void* slot = GrowByOne(&list, &count, kStrokeBytes);
    u = State(drawing);
    u->savedStrokes = list;
    u->savedCount = count;
    if (slot == nullptr) return;
    Stroke copy = record;
    if (!keepSamples) copy.samples = 0;
    std::memcpy(slot, &copy, sizeof copy);
    if (u->undoAvailable == 0) u->undoAvailable = 1;
    u->savedCount += 1;
    *stored = true;
}

// Number of whole records of `bytes` in `block`, at most `count`.
int32_t RecordsIn(MemHandle block, int32_t count, uint32_t bytes) {
    if (count <= 0 || MemHandleData(block) == nullptr) return 0;
    uint32_t fit = GetMemHandleSize(block) / bytes;
    return static_cast<uint32_t>(count) < fit ? count : static_cast<int32_t>(fit);
}

// Finds strokes by id through an index sorted by id, made at the first
// look-up and again whenever the stroke count changed: a scan per saved
// record made undoing a change to 20,000 strokes take seconds.
class StrokesById {
public:
    explicit StrokesById(MemHandle drawing) : drawing_(drawing) {}
    ~StrokesById() { DisposeMemHandle(index_); }
    StrokesById(const StrokesById&) = delete;
    StrokesById& operator=(const StrokesById&) = delete;

    // As FindStrokeIndexById: the last index with the id, or -1.
    int32_t Find(int32_t id) {
        const int32_t count = GetStrokeCount(drawing_);
        if (index_ == 0 || count != indexed_) {
            DisposeMemHandle(index_);
            index_ = StrokeIndicesById(drawing_);
            indexed_ = count;
        }
        if (index_ == 0) return FindStrokeIndexById(drawing_, id);  // no memory for the index
        const Stroke* strokes = MemPtr<Stroke>(GetStrokes(drawing_));
        const int32_t* order = MemPtr<int32_t>(index_);
        // Equal ids lie in index order: the last of them is the match.
        const int32_t* past = std::upper_bound(order, order + count, id,
                                               [strokes](int32_t v, int32_t k) { return v < strokes[k].id; });
        return past != order && strokes[past[-1]].id == id ? past[-1] : -1;
    }

private:
    MemHandle drawing_;
    MemHandle index_ = 0;
    int32_t indexed_ = 0;
};

// Puts the saved records back, in the order they were saved.
void RestoreSaved(MemHandle drawing, MemHandle list, int32_t count) {
    if (MemHandleData(list) == nullptr) return;
    count = RecordsIn(list, count, kStrokeBytes);
    StrokesById strokes(drawing);
    for (int32_t i = 0; i < count; ++i) {
        Stroke record = MemPtr<Stroke>(list)[i];
        if (record.samples != 0) {
            MemHandle stroke = NewMemHandle(kStrokeBytes);
            if (stroke != 0) std::memcpy(MemHandleData(stroke), &record, sizeof record);
            MemPtr<Stroke>(list)[i].samples = 0;  // handed to the stroke (or freed below)
            if (stroke == 0) {
                DisposeMemHandle(record.samples);
            } else if (AppendStroke(drawing, &stroke)) {
                continue;
            }
            // The append failed and freed the stroke; free the rest too.
            for (int32_t j = i + 1; j < count; ++j) DisposeMemHandle(MemPtr<Stroke>(list)[j].samples);
            DisposeMemHandle(list);
            return;
        }
        const int32_t index = strokes.Find(record.id);
        if (index >= 0) SetStrokeBrush(drawing, index, record.brush);
    }
    DisposeMemHandle(list);
}

}  // namespace

bool CanUndo(MemHandle drawing) {
    UndoState* u = State(drawing);
    return u != nullptr && u->undoAvailable > 0;
}

void BeginUndoStep(MemHandle drawing) {
    UndoState* u = State(drawing);
    if (u == nullptr) return;
    DisposeMemHandle(u->addedIds);
    FreeSavedList(u->savedStrokes, u->savedCount);
    std::memset(u, 0, sizeof *u);
}

void ForgetAddedStrokes(MemHandle drawing) {
    UndoState* u = State(drawing);
    if (u == nullptr) return;
    u->undoAvailable = 0;
    u->addedCount = 0;
    DisposeMemHandle(u->addedIds);
    u->addedIds = 0;
}

void ForgetSavedStrokes(MemHandle drawing) {
    UndoState* u = State(drawing);
    if (u == nullptr) return;
    FreeSavedList(u->savedStrokes, u->savedCount);
    u->savedStrokes = 0;
    u->savedCount = 0;
}

void RecordAddedStroke(MemHandle drawing, int32_t id) {
    UndoState* u = State(drawing);
    if (u == nullptr) return;
    MemHandle ids = u->addedIds;
    int32_t count = u->addedCount;
    void* slot = GrowByOne(&ids, &count, sizeof(int32_t));
    u = State(drawing);
    u->addedIds = ids;
    u->addedCount = count;
    if (slot == nullptr) return;
    std::memcpy(slot, &id, sizeof id);
    if (u->undoAvailable == 0) u->undoAvailable = 1;
    u->addedCount += 1;
}

void RecordDeletedStroke(MemHandle drawing, Stroke* record) {
    bool stored = false;
    SaveRecord(drawing, *record, true, &stored);
    if (stored) {
        record->samples = 0;  // undo owns them now
        record->sampleCount = 0;
    }
}

void RecordBrushChange(MemHandle drawing, const Stroke& record) {
    bool stored = false;
    SaveRecord(drawing, record, false, &stored);
}

void Undo(MemHandle drawing) {
    UndoState* u = State(drawing);
    if (u == nullptr || u->undoAvailable <= 0) return;
    UndoState step = *u;
    std::memset(u, 0, sizeof *u);  // the inverse records itself here: redo

    if (step.addedCount != 0) {
        if (step.addedCount > 0 && step.addedIds != 0) {
            int32_t added = RecordsIn(step.addedIds, step.addedCount, sizeof(int32_t));
            for (int32_t i = 0; i < added; ++i) {
                int32_t index = FindStrokeIndexById(drawing, MemPtr<int32_t>(step.addedIds)[i]);
                if (index >= 0) DeleteStroke(drawing, index);
            }
        }
        DisposeMemHandle(step.addedIds);
        if (step.savedCount == 0) {
            RefreshSelectionSummary(drawing);
            return;
        }
        RestoreSaved(drawing, step.savedStrokes, step.savedCount);
        return;
    }
    if (step.savedCount == 0) return;
    RestoreSaved(drawing, step.savedStrokes, step.savedCount);
    RefreshSelectionSummary(drawing);
}
