/*
 * Keeps blocks of bytes in one module-wide table addressed by 32-bit ids, allocated through malloc
 * and realloc, and reports each outcome through LastMemError. NewMemHandle takes a slot from the
 * free-slot stack or grows the table, then allocates the bytes. Disposal clears the record and
 * pushes its slot back. Pointers from MemHandleData go stale on resize or disposal, and record
 * pointers go stale whenever the table grows. A test switch counts slot and byte allocations and
 * fails the k-th one.
 */
#include "model/mem_handle.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/globals.h"

int16_t LastMemError = kMemNoError;

namespace {

// locked is a flag, not a count: one UnlockMemHandle clears any number of locks, and a locked
// record refuses resizing and being appended to.
struct MemRecord {
    void* data = nullptr;
    uint32_t size = 0;
    uint16_t locked = 0;
    bool live = false;
};

// Slot i holds id i + 1. Freed slots are reused, so ids of dead blocks can
// come back, never those of live ones.
std::vector<MemRecord>& Table() {
    static std::vector<MemRecord> table;
    return table;
}
std::vector<uint32_t>& FreeSlots() {
    static std::vector<uint32_t> slots;
    return slots;
}
uint32_t gLiveCount = 0;

uint32_t gFailAt = 0;
uint32_t gAllocations = 0;

// Counts only while armed. With gFailAt = 3, the third counted call fails and later calls succeed
// because the counter has passed 3. Each NewMemHandle makes two counted calls, one for the slot
// and one for the bytes.
bool InjectedFailure() {
    if (gFailAt == 0) return false;
    return ++gAllocations == gFailAt;
}

void* AllocateBytes(uint32_t size) {
    if (InjectedFailure()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);  // a block of size 0 still has storage
}

void* ReallocateBytes(void* data, uint32_t size) {
    if (InjectedFailure()) return nullptr;
    return std::realloc(data, size == 0 ? 1 : size);
}

MemRecord* Lookup(MemHandle h) {
    // Ids are 1-based, so id 0 and ids past the table end are rejected before indexing; a disposed
    // slot's record has live false.
    if (h == 0 || h > Table().size()) return nullptr;
    MemRecord& r = Table()[h - 1];
    return r.live ? &r : nullptr;
}

// Finds a slot for a new record; 0 when the table cannot grow.
MemHandle TakeSlot() {
    if (InjectedFailure()) return 0;
    auto& free_slots = FreeSlots();
    if (!free_slots.empty()) {
        // The most recently freed slot comes first, so a just-disposed id is the next one handed
        // out.
        uint32_t slot = free_slots.back();
        free_slots.pop_back();
        return slot + 1;
    }
    try {
        // Keep a free-list entry's worth of room so that disposing never allocates.
        free_slots.reserve(Table().size() + 1);
        Table().emplace_back();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The new slot is the last one, so its id equals the new table size.
    return static_cast<MemHandle>(Table().size());
}

void ReleaseSlot(MemHandle h) {
    Table()[h - 1] = MemRecord{};
    FreeSlots().push_back(h - 1);  // capacity reserved in TakeSlot
}

}  // namespace

MemHandle NewMemHandle(uint32_t size) {
    MemHandle h = TakeSlot();
    if (h == 0) {
        LastMemError = kMemFullErr;
        return 0;
    }
    void* data = AllocateBytes(size);
    if (data == nullptr) {
        // Gives back the slot taken above, so the failed call leaves no id outside the free list.
        ReleaseSlot(h);
        LastMemError = kMemFullErr;
        return 0;
    }
    MemRecord& r = Table()[h - 1];
    r.data = data;
    r.size = size;
    r.locked = 0;
    r.live = true;
    ++gLiveCount;
    LastMemError = kMemNoError;
    return h;
}

void DisposeMemHandle(MemHandle h) {
    // Disposing a null or unknown id does nothing and still reports no error.
    LastMemError = kMemNoError;
    MemRecord* r = Lookup(h);
    if (r == nullptr) return;
    std::free(r->data);
    ReleaseSlot(h);
    --gLiveCount;
}

void LockMemHandle(MemHandle h) {
    MemRecord* r = Lookup(h);
    if (r == nullptr) {
        LastMemError = kMemNilHandleErr;
        return;
    }
    r->locked = 1;
    LastMemError = kMemNoError;
}

void UnlockMemHandle(MemHandle h) {
    MemRecord* r = Lookup(h);
    if (r == nullptr) {
        LastMemError = kMemNilHandleErr;
        return;
    }
    r->locked = 0;
    LastMemError = kMemNoError;
}

bool IsMemHandleLocked(MemHandle h) {
    MemRecord* r = Lookup(h);
    return r != nullptr && r->locked != 0;
}

uint32_t GetMemHandleSize(MemHandle h) {
    MemRecord* r = Lookup(h);
    if (r == nullptr) {
        LastMemError = kMemNilHandleErr;
        return 0;
    }
    if (r->data == nullptr) {
        LastMemError = kMemNoDataErr;
        return 0;
    }
    LastMemError = kMemNoError;
    return r->size;
}

bool SetMemHandleSize(MemHandle h, uint32_t size) {
    MemRecord* r = Lookup(h);
    if (r == nullptr) {
        LastMemError = kMemNilHandleErr;
        return false;
    }
    if (r->locked) {
        LastMemError = kMemFullErr;
        return false;
    }
    void* data = ReallocateBytes(r->data, size);
    if (data == nullptr) {
        // Example: if realloc fails, shrinking a 100-byte block to 40 keeps the 100-byte storage
        // but records size 40, while growing it to 200 fails and leaves it as it was.
        if (size > r->size) {
            LastMemError = kMemFullErr;
            return false;
        }
        data = r->data;  // a shrink that cannot move keeps the larger storage
    }
    r->data = data;
    r->size = size;
    LastMemError = kMemNoError;
    return true;
}

int16_t PtrToMemHandle(const void* bytes, MemHandle* out, uint32_t size) {
    *out = 0;
    MemHandle h = NewMemHandle(size);
    if (h == 0) return LastMemError;
    if (size > 0) std::memcpy(MemHandleData(h), bytes, size);
    *out = h;
    return LastMemError = kMemNoError;
}

// On success *h is replaced by the copy's id and the original block stays alive, so the caller
// needs the original id elsewhere to dispose of it.
int16_t DuplicateMemHandle(MemHandle* h) {
    MemRecord* r = Lookup(*h);
    if (r == nullptr) return LastMemError = kMemNilHandleErr;
    if (r->data == nullptr) return LastMemError = kMemNoDataErr;
    MemHandle copy = 0;
    // Copy out of the table first: a new slot may move the records.
    void* bytes = r->data;
    uint32_t size = r->size;
    if (PtrToMemHandle(bytes, &copy, size) != kMemNoError) return LastMemError;
    *h = copy;
    return LastMemError = kMemNoError;
}

int16_t AppendMemHandle(MemHandle source, MemHandle destination) {
    MemRecord* src = Lookup(source);
    MemRecord* dst = Lookup(destination);
    if (src == nullptr || dst == nullptr) return LastMemError = kMemNilHandleErr;
    if (src->data == nullptr || dst->data == nullptr) return LastMemError = kMemNoDataErr;
    if (dst->locked) return LastMemError = kMemFullErr;
    // Summed in 64 bits so that two sizes near 4 GB cannot wrap; a total above UINT32_MAX is
    // reported as out of memory.
    uint64_t total = static_cast<uint64_t>(src->size) + dst->size;
    if (total > UINT32_MAX) return LastMemError = kMemFullErr;
    const uint32_t old_size = dst->size;
    const uint32_t src_size = src->size;  // before the resize: the two may be one block
    void* data = ReallocateBytes(dst->data, static_cast<uint32_t>(total));
    if (data == nullptr) return LastMemError = kMemFullErr;
    dst->data = data;
    dst->size = static_cast<uint32_t>(total);
    // When source and destination are one block, src->data is already the updated pointer, so a
    // 10-byte block appended to itself copies bytes 0..9 into 10..19 of the 20-byte block.
    std::memcpy(static_cast<char*>(data) + old_size, src->data, src_size);
    return LastMemError = kMemNoError;
}

PF_Handle CopyToHostHandle(PF_InData* in_data, MemHandle h) {
    const uint32_t size = GetMemHandleSize(h);
    // The host handle is locked only for the copy and returned unlocked.
    PF_Handle host = in_data->utils->host_new_handle(size);
    if (host == nullptr) return nullptr;
    void* dst = in_data->utils->host_lock_handle(host);
    if (dst == nullptr) {
        in_data->utils->host_dispose_handle(host);
        return nullptr;
    }
    if (size > 0) std::memcpy(dst, MemHandleData(h), size);
    in_data->utils->host_unlock_handle(host);
    return host;
}

PF_Handle MemHandleToHostHandle(MemHandle h) {
    PF_Handle host = nullptr;
    if (MemHandleData(h) != nullptr && CurrentInData != nullptr) host = CopyToHostHandle(CurrentInData, h);
    DisposeMemHandle(h);
    // Set after disposal, which resets LastMemError itself; a null or dead h, or a missing
    // CurrentInData, yields null and kMemFullErr.
    LastMemError = host != nullptr ? kMemNoError : kMemFullErr;
    return host;
}

void* MemHandleData(MemHandle h) {
    MemRecord* r = Lookup(h);
    return r == nullptr ? nullptr : r->data;
}

uint32_t LiveMemHandleCount() { return gLiveCount; }

void FailMemAllocationAt(uint32_t k) {
    // Resetting the counter makes k count from the next allocation.
    gFailAt = k;
    gAllocations = 0;
}

uint32_t MemAllocationsSinceArmed() { return gAllocations; }
