// The calling thread's per-thread record pointer, held in a thread_local variable.
#pragma once

class MTThreadData;

class BUThreadDataMgrImp {
public:
    // Makes p the calling thread's record. Any thread (for itself).
    static void SetTlsValue(MTThreadData* p) { spValue = p; }
    // The calling thread's record, or null for a thread that has none yet (callers then ask
    // MTThreadMgr::GetStaticThreadData). Any thread.
    static MTThreadData* GetTlsValue() { return spValue; }

private:
    // Constant-initialised, so reading it needs no per-thread initialisation check: one load
    // relative to the thread pointer on every pooled allocation's heap push and pop.
    static inline constinit thread_local MTThreadData* spValue = nullptr;
};
