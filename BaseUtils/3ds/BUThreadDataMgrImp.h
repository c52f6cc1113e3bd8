// Thread-local storage of the calling thread's per-thread record.
#pragma once

class MTThreadData;

class BUThreadDataMgrImp {
public:
    // Makes p the calling thread's record. Any thread (for itself).
    static void SetTlsValue(MTThreadData* p);
    // The calling thread's record, or null for a thread that has none yet (callers then ask
    // MTThreadMgr::GetStaticThreadData). Any thread.
    static MTThreadData* GetTlsValue();
};
