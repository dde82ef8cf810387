#include "platform/foundation/ThreadTable.h"

#include "platform/foundation/AlternateSignalStack.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

struct Slot {
    std::atomic<pid_t> threadId{0};
    std::atomic<const char*> name{""};
    std::atomic<const char*> queueLabel{""};
};

// Fixed so that a signal handler can walk it; a process with more live
// threads than this simply leaves the extra ones out of crash reports.
constexpr int kSlotCount = 1024;
Slot gSlots[kSlotCount];

// Frees the slot when the thread ends, whoever listed it.
struct SlotHolder {
    Slot* slot = nullptr;
    ~SlotHolder() {
        if (!slot) return;
        slot->threadId.store(0, std::memory_order_release);
        AlternateSignalStackRemoveForCurrentThread();
    }
};
thread_local SlotHolder tSlot;

Slot* claimSlot() {
    pid_t me = CurrentKernelThreadId();
    for (auto& slot : gSlots) {
        pid_t expected = 0;
        if (slot.threadId.compare_exchange_strong(expected, me, std::memory_order_acq_rel)) {
            slot.name.store("", std::memory_order_release);
            slot.queueLabel.store("", std::memory_order_release);
            return &slot;
        }
    }
    return nullptr;
}

}  // namespace

pid_t CurrentKernelThreadId() {
    thread_local pid_t id = static_cast<pid_t>(::syscall(SYS_gettid));
    return id;
}

const char* InternedString(std::string_view text) {
    static std::mutex mutex;
    static auto* strings = new std::unordered_set<std::string>();  // never freed: readers keep pointers
    std::lock_guard lock(mutex);
    return strings->emplace(text).first->c_str();
}

void ThreadTableRegisterCurrent(std::string_view name) {
    if (!tSlot.slot) {
        tSlot.slot = claimSlot();
        // Listed threads can report their own crash, even one that overflowed their stack.
        AlternateSignalStackInstallForCurrentThread();
    }
    ThreadTableSetCurrentName(name);
}

void ThreadTableUnregisterCurrent() {
    if (!tSlot.slot) return;
    tSlot.slot->threadId.store(0, std::memory_order_release);
    tSlot.slot = nullptr;
    AlternateSignalStackRemoveForCurrentThread();
}

void ThreadTableSetCurrentName(std::string_view name) {
    if (tSlot.slot) tSlot.slot->name.store(InternedString(name), std::memory_order_release);
}

void ThreadTableSetCurrentQueueLabel(const char* label) {
    if (tSlot.slot) tSlot.slot->queueLabel.store(label ? label : "", std::memory_order_release);
}

void ThreadTableVisit(void (*visit)(const ThreadTableRecord& record, void* context), void* context) {
    for (auto& slot : gSlots) {
        ThreadTableRecord record;
        record.threadId = slot.threadId.load(std::memory_order_acquire);
        if (record.threadId == 0) continue;
        record.name = slot.name.load(std::memory_order_acquire);
        record.queueLabel = slot.queueLabel.load(std::memory_order_acquire);
        visit(record, context);
    }
}
