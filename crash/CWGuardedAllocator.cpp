/*
 * Builds one anonymous mapping with three inaccessible guard pages around two regions, puts the
 * allocator's own header at the start of region B, and hands out memory by bumping a per-region
 * atomic cursor. Allocation falls back to zeroed heap memory whenever the allocator is null,
 * already protected, or the region lacks room, so callers never get nullptr. Protecting sets the
 * flag first and then makes region B read-only; from then on every request, for either region,
 * goes to the heap. String copies always target region B.
 */
#include "crash/CWGuardedAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "crash/CWLog.h"

namespace {

// Every request is rounded up to a multiple of this, so each returned address stays 16-aligned: 20
// bytes take 32.
constexpr std::size_t kAlignment = 16;

// Whole pages, always one more than needed, as the layout promises.
std::size_t roundedRegion(std::size_t size, std::size_t page) { return page * (size / page + 1); }

void* heapFallback(std::size_t size) {
    // calloc keeps the heap path zeroed like the fresh mapping, and a size of 0 asks for 1 byte so
    // a real pointer comes back.
    void* memory = std::calloc(1, size ? size : 1);
    if (!memory) std::abort();  // nothing sensible is left to do
    return memory;
}

}  // namespace

std::size_t CWPageSize() {
    long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) {
        CWRawLog("Failed to compute host page size\n");
        return 4096;
    }
    return static_cast<std::size_t>(page);
}

CWGuardedAllocator* CWGuardedAllocatorCreate(std::size_t sizeA, std::size_t sizeB) {
    const std::size_t page = CWPageSize();
    // With sizeA 0 there is no region A and the first two guard pages sit side by side: page 4096,
    // sizeA 0 and a region B of 4096 give 3 * 4096 + 0 + 4096 = 16384 bytes.
    const std::size_t regionA = sizeA == 0 ? 0 : roundedRegion(sizeA, page);
    // Region B also holds the allocator header, so its size is counted in.
    const std::size_t regionB = roundedRegion(sizeB + sizeof(CWGuardedAllocator), page);
    const std::size_t total = 3 * page + regionA + regionB;
    void* mapping = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        CWRawLog("[Allocator] Mapping failed %d\n");
        return nullptr;
    }
    auto base = reinterpret_cast<uintptr_t>(mapping);
    // The guards lie before region A, between A and B, and after B.
    const uintptr_t guards[3] = {base, base + page + regionA, base + 2 * page + regionA + regionB};
    const char* failures[3] = {"[Allocator] First guard protection failed %d\n",
                               "[Allocator] Middle guard protection failed %d\n",
                               "[Allocator] Last guard protection failed %d\n"};
    for (int i = 0; i < 3; ++i) {
        if (::mprotect(reinterpret_cast<void*>(guards[i]), page, PROT_NONE) != 0) {
            CWRawLog(failures[i]);
            ::munmap(mapping, total);
            return nullptr;
        }
    }
    const uintptr_t regionBStart = base + 2 * page + regionA;
    // The header lives inside region B, so after protection the header is read-only as well.
    auto* allocator = new (reinterpret_cast<void*>(regionBStart)) CWGuardedAllocator();
    allocator->mappingBase = base;
    allocator->mappingSize = total;
    allocator->regionASize = regionA;
    allocator->regionAStart = base + page;
    allocator->regionACursor.store(base + page);
    allocator->regionBSize = regionB;
    allocator->regionBStart = regionBStart;
    // Region B's first free byte is just past the header, rounded up to 16.
    allocator->regionBCursor.store(regionBStart + ((sizeof(CWGuardedAllocator) + kAlignment - 1) & ~(kAlignment - 1)));
    return allocator;
}

void* CWGuardedAllocate(CWGuardedAllocator* allocator, CWRegion region, std::size_t size) {
    if (!allocator) {
        CWRawLog("[Allocator] Allocator invalid, falling back to malloc\n");
        return heapFallback(size);
    }
    // Checked before any cursor is touched, because once region B is read-only a write to the
    // header's cursors would fault.
    if (allocator->isProtected.load(std::memory_order_acquire)) {
        CWRawLog("[Allocator] Allocator already protected, falling back to malloc\n");
        return heapFallback(size);
    }
    std::atomic<uintptr_t>& cursor = region == CWRegion::A ? allocator->regionACursor : allocator->regionBCursor;
    const uintptr_t end = region == CWRegion::A ? allocator->regionAStart + allocator->regionASize
                                                : allocator->regionBStart + allocator->regionBSize;
    const std::size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    uintptr_t start = cursor.load(std::memory_order_relaxed);
    do {
        // The second test catches an address sum that wraps past the top of memory.
        if (start + rounded > end || start + rounded < start) {
            CWRawLog("[Allocator] Unable to allocate sufficient memory, falling back to malloc\n");
            return heapFallback(size);
        }
    } while (!cursor.compare_exchange_weak(start, start + rounded, std::memory_order_acq_rel));
    return reinterpret_cast<void*>(start);  // the mapping starts zeroed and nothing is reused
}

char* CWGuardedCopyString(CWGuardedAllocator* allocator, const char* text) {
    if (!text) return nullptr;
    const std::size_t length = std::strlen(text);
    // Allocation never yields nullptr, so the copy below always has a destination.
    auto* copy = static_cast<char*>(CWGuardedAllocate(allocator, CWRegion::B, length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool CWGuardedAllocatorProtect(CWGuardedAllocator* allocator) {
    if (!allocator) return false;
    bool expected = false;
    // Only the first caller runs mprotect; later calls report true. The flag stays set even when
    // mprotect fails, so allocations keep falling back.
    if (!allocator->isProtected.compare_exchange_strong(expected, true)) return true;
    return ::mprotect(reinterpret_cast<void*>(allocator->regionBStart), allocator->regionBSize, PROT_READ) == 0;
}
