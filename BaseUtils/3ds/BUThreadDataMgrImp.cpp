// The per-thread record pointer lives in one host TLS slot, made on first use.
#include "BaseUtils/3ds/BUThreadDataMgrImp.h"

#include "Platform/Os/Fatal.h"
#include "Platform/Os/ThreadId.h"

namespace {

// Made on first use (possibly before static constructors ran) and never released: threads may
// still read it while the process ends.
const platform::TlsSlot& Slot() {
    static const platform::TlsSlot slot = [] {
        platform::TlsSlot s;
        if (!s.Create()) VK_FATAL(0xD8A01010u, "no thread-local storage slot");
        return s;
    }();
    return slot;
}

}  // namespace

void BUThreadDataMgrImp::SetTlsValue(MTThreadData* p) { Slot().Set(p); }

MTThreadData* BUThreadDataMgrImp::GetTlsValue() { return static_cast<MTThreadData*>(Slot().Get()); }
