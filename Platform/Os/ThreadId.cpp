// Thread identifiers are handed out in order of first use; the TLS slot wraps pthread keys.
#include "Platform/Os/ThreadId.h"

#include <atomic>
#include <pthread.h>

namespace platform {
namespace {
std::atomic<uint32_t> sNextId{1};
thread_local uint32_t tId = 0;
}  // namespace

uint32_t CurrentThreadId() {
    if (tId == 0) tId = sNextId.fetch_add(1, std::memory_order_relaxed);
    return tId;
}

uint32_t ReserveThreadId() { return sNextId.fetch_add(1, std::memory_order_relaxed); }

void AdoptThreadId(uint32_t id) { tId = id; }

bool TlsSlot::Create() {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) return false;
    mKey = unsigned(key);
    mValid = true;
    return true;
}

void TlsSlot::Destroy() {
    if (mValid) pthread_key_delete(pthread_key_t(mKey));
    mValid = false;
}

void* TlsSlot::Get() const { return mValid ? pthread_getspecific(pthread_key_t(mKey)) : nullptr; }

void TlsSlot::Set(void* value) const {
    if (mValid) pthread_setspecific(pthread_key_t(mKey), value);
}

}  // namespace platform
