#include "model/undo.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// Finds strokes by id through their (id, index) pairs sorted by id, and
// deletes them keeping the pairs in step: a scan per look-up made undoing a
// change to 20,000 strokes, or redoing their deletion, take seconds. The
// pairs are made at the first look-up and again when strokes were added
// since; when there is no memory for them, every look-up scans.
class StrokesById {
public:
    explicit StrokesById(MemHandle drawing) : drawing_(drawing) {}
    ~StrokesById() { DisposeMemHandle(pairs_); }
    StrokesById(const StrokesById&) = delete;
    StrokesById& operator=(const StrokesById&) = delete;

    // As FindStrokeIndexById: the last index with the id, or -1.
    int32_t Find(int32_t id) {
        if (!Current()) return FindStrokeIndexById(drawing_, id);
        // A moved stroke's pair stays where its id sorts, so a repeated id's
        // pairs are no longer in index order: take the largest live one.
        int32_t found = kDead;
        for (auto [p, past] = Run(id); p != past; ++p) found = std::max(found, p->index);
        return found;
    }

    // As DeleteStroke: the last stroke moves into the hole.
    bool Delete(int32_t index) {
        const int32_t last = GetStrokeCount(drawing_) - 1;
        const Stroke* gone = StrokeAt(drawing_, index);
        const Stroke* moved = StrokeAt(drawing_, last);
        if (gone == nullptr || moved == nullptr) return false;  // DeleteStroke refuses too
        const int32_t gone_id = gone->id, moved_id = moved->id;
        const bool kept = Current();
        if (!DeleteStroke(drawing_, index)) return false;
        if (!kept) return true;
        if (!Move(gone_id, index, kDead) || (index != last && !Move(moved_id, last, index))) {
            Forget();  // out of step: made again at the next look-up
            return true;
        }
        counted_ = last;
        return true;
    }

private:
    static constexpr int32_t kDead = -1;  // the index of a deleted stroke's pair

    // Whether the pairs describe the strokes as they are, making them if not.
    bool Current() {
        const int32_t count = GetStrokeCount(drawing_);
        if (pairs_ != 0 && count == counted_) return true;
        Forget();
        if (no_memory_ || count <= 0) return false;
        pairs_ = StrokeIndicesById(drawing_);
        no_memory_ = pairs_ == 0;  // scan for the rest of this undo
        counted_ = count;
        return pairs_ != 0;
    }

    void Forget() {
        DisposeMemHandle(pairs_);
        pairs_ = 0;
    }

    // The pairs with the id, dead ones included.
    std::pair<StrokeIdIndex*, StrokeIdIndex*> Run(int32_t id) {
        StrokeIdIndex* pairs = MemPtr<StrokeIdIndex>(pairs_);
        StrokeIdIndex* end = pairs + GetMemHandleSize(pairs_) / sizeof(StrokeIdIndex);
        StrokeIdIndex* first =
            std::lower_bound(pairs, end, id, [](const StrokeIdIndex& p, int32_t v) { return p.id < v; });
        StrokeIdIndex* past =
            std::upper_bound(first, end, id, [](int32_t v, const StrokeIdIndex& p) { return v < p.id; });
        return {first, past};
    }

    // Gives the pair (id, from) the index `to`; false when there is none.
    bool Move(int32_t id, int32_t from, int32_t to) {
        for (auto [p, past] = Run(id); p != past; ++p) {
            if (p->index == from) {
                p->index = to;
                return true;
            }
        }
        return false;
    }

    MemHandle drawing_;
    MemHandle pairs_ = 0;
    int32_t counted_ = 0;  // the stroke count the pairs describe
    bool no_memory_ = false;
};

// Puts the saved records back, in the order they were saved.
void RestoreSaved(MemHandle drawing, StrokesById& strokes, MemHandle list, int32_t count) {
    if (MemHandleData(list) == nullptr) return;
    count = RecordsIn(list, count, kStrokeBytes);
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

    StrokesById strokes(drawing);
    if (step.addedCount != 0) {
        if (step.addedCount > 0 && step.addedIds != 0) {
            int32_t added = RecordsIn(step.addedIds, step.addedCount, sizeof(int32_t));
            for (int32_t i = 0; i < added; ++i) {
                int32_t index = strokes.Find(MemPtr<int32_t>(step.addedIds)[i]);
                if (index >= 0) strokes.Delete(index);
            }
        }
        DisposeMemHandle(step.addedIds);
        if (step.savedCount == 0) {
            RefreshSelectionSummary(drawing);
            return;
        }
        RestoreSaved(drawing, strokes, step.savedStrokes, step.savedCount);
        return;
    }
    if (step.savedCount == 0) return;
    RestoreSaved(drawing, strokes, step.savedStrokes, step.savedCount);
    RefreshSelectionSummary(drawing);
}
