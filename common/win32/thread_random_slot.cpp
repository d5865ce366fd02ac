// The generator's per-thread word in a TLS slot of the platform's, since the
// compiler's thread_local needs a runtime that FENWARTH.SCR does not have. The
// slot is had on first use by whichever thread comes first; rendering threads
// may start together, so the others wait for it. Should the process have no
// slot left, every thread shares one word: the pictures still come, only less
// independently.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/thread_random.h"

namespace {

enum SlotProgress : uint32_t { kSlotNotAsked, kSlotBeingAsked, kSlotSettled };

std::atomic<uint32_t> gSlotProgress{kSlotNotAsked};
DWORD gSlot = 0;  // written before gSlotProgress says settled, read only after
uint32_t gSharedWord = 0;

DWORD Slot()
{
    if (gSlotProgress.load(std::memory_order_acquire) != kSlotSettled) {
        uint32_t expected = kSlotNotAsked;
        if (gSlotProgress.compare_exchange_strong(expected, kSlotBeingAsked, std::memory_order_acquire)) {
            gSlot = TlsAlloc();
            gSlotProgress.store(kSlotSettled, std::memory_order_release);
        } else {
            while (gSlotProgress.load(std::memory_order_acquire) != kSlotSettled) Sleep(0);
        }
    }
    return gSlot;
}

}  // namespace

uint32_t LoadThreadRandomWord()
{
    const DWORD slot = Slot();
    if (slot == TLS_OUT_OF_INDEXES) return gSharedWord;
    return static_cast<uint32_t>(reinterpret_cast<UINT_PTR>(TlsGetValue(slot)));
}

void StoreThreadRandomWord(uint32_t word)
{
    const DWORD slot = Slot();
    if (slot == TLS_OUT_OF_INDEXES) {
        gSharedWord = word;
        return;
    }
    TlsSetValue(slot, reinterpret_cast<void*>(static_cast<UINT_PTR>(word)));
}
