#pragma once
// CWGuardedAllocator: the memory the crash context lives in. One anonymous
// mapping laid out as guard page, region A, guard page, region B, guard page;
// the guard pages are inaccessible, so a stray write running off either
// region faults instead of corrupting the context.
//
// Region A stays writable (the live part, the alternate signal stack, the
// crash-time scratch space). Region B holds what set-up writes once (the
// fixed part and its strings) and becomes read-only when protect() runs.
// Allocation bumps a region's cursor with compare-and-swap, so set-up tasks
// may allocate concurrently from any thread; nothing is ever freed. When a
// region is full, protected or absent the request falls back to the heap
// (with a raw log line), so callers always get memory.

#include <atomic>
#include <cstddef>
#include <cstdint>

enum class CWRegion { A, B };

struct CWGuardedAllocator {
    uintptr_t mappingBase = 0;
    std::size_t mappingSize = 0;
    std::atomic<bool> isProtected{false};
    std::size_t regionASize = 0;
    uintptr_t regionAStart = 0;
    std::atomic<uintptr_t> regionACursor{0};
    std::size_t regionBSize = 0;
    uintptr_t regionBStart = 0;
    std::atomic<uintptr_t> regionBCursor{0};
};

// A new allocator whose own header is the first allocation of region B;
// nullptr when the mapping or a guard page fails (logged).
CWGuardedAllocator* CWGuardedAllocatorCreate(std::size_t sizeA, std::size_t sizeB);
// Zeroed memory of `size` bytes, aligned to 16; never nullptr.
void* CWGuardedAllocate(CWGuardedAllocator* allocator, CWRegion region, std::size_t size);
// A copy of `text` in region B (or the heap); nullptr for nullptr.
char* CWGuardedCopyString(CWGuardedAllocator* allocator, const char* text);
// Makes region B read-only, once; false when that fails.
bool CWGuardedAllocatorProtect(CWGuardedAllocator* allocator);
// The host's page size, 4096 when it cannot be read.
std::size_t CWPageSize();
