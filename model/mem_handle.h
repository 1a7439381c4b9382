// The module's own relocatable memory blocks.
//
// A MemHandle is a 32-bit id into one module-wide table (0 is null), so it
// fits the 32-bit fields of the drawing records on a 64-bit host. An id is
// not handed out again while its block lives. Every operation sets
// LastMemError: 0, -108 out of memory (or locked), -109 null handle,
// -111 handle without data.
#ifndef VV_MODEL_MEM_HANDLE_H
#define VV_MODEL_MEM_HANDLE_H

#include <cstdint>

#include "core/host_api.h"
#include "model/records.h"

enum MemError : int16_t {
    kMemNoError = 0,
    kMemFullErr = -108,
    kMemNilHandleErr = -109,
    kMemNoDataErr = -111
};

extern int16_t LastMemError;

MemHandle NewMemHandle(uint32_t size);
void DisposeMemHandle(MemHandle h);
void LockMemHandle(MemHandle h);
void UnlockMemHandle(MemHandle h);
bool IsMemHandleLocked(MemHandle h);
uint32_t GetMemHandleSize(MemHandle h);
// Fails (-108) when locked or memory is short; the block is then unchanged.
bool SetMemHandleSize(MemHandle h, uint32_t size);
int16_t PtrToMemHandle(const void* bytes, MemHandle* out, uint32_t size);
int16_t DuplicateMemHandle(MemHandle* h);
int16_t AppendMemHandle(MemHandle source, MemHandle destination);
// A new host handle with a copy of h's bytes; h is left as it is. Null
// when the host could not allocate or lock it.
PF_Handle CopyToHostHandle(PF_InData* in_data, MemHandle h);
// Copies into a new host handle (through CurrentInData) and frees h in
// every case; null when the host could not allocate.
PF_Handle MemHandleToHostHandle(MemHandle h);

// The block's bytes, or null for a null or dead id. Valid until the block
// is resized or disposed.
void* MemHandleData(MemHandle h);

template <typename T>
T* MemPtr(MemHandle h) {
    return static_cast<T*>(MemHandleData(h));
}

// ---- test support -----------------------------------------------------------
// Number of blocks alive now.
uint32_t LiveMemHandleCount();
// Makes the k-th allocation from now fail (1 = the next one); 0 turns it off.
// Allocations are counted while the switch is on.
void FailMemAllocationAt(uint32_t k);
// Allocations attempted since the switch was last set.
uint32_t MemAllocationsSinceArmed();

#endif
