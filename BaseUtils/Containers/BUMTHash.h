// A hash map from 32-bit keys to values with a lock per bucket and pooled entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUScopedLock.h"
#include "BaseUtils/Containers/BUEqualsPredicate.h"
#include "BaseUtils/Containers/BUMTHashEntry.h"
#include "Platform/Os/Log.h"

// Bucket = key modulo the bucket count (109 for every hash of the engine). Each bucket is the
// sentinel of a circular list of entries plus its own lock, so threads working on different
// buckets never wait for each other. Any thread may call every operation.
template <class K, class V, unsigned N = 4096, class Pred = BUEqualsPredicate<K>>
class BUMTHash {
public:
    using Entry = BUMTHashEntry<K, V, N>;

    struct Bucket {
        BUMTHashLink mSentinel;
        BUCriticalSection mLock;
        Bucket() { mSentinel.mpPrev = mSentinel.mpNext = &mSentinel; }
        ~Bucket() = default;
    };

    // Builds the buckets; with no memory the hash has none and every Set fails.
    explicit BUMTHash(uint32_t bucketCount = 109) {
        mpBuckets = bucketCount ? new (std::nothrow) Bucket[bucketCount] : nullptr;
        muiBucketCount = mpBuckets ? bucketCount : 0;
        if (!mpBuckets) VK_LOG("memory", "hash: no memory for %u buckets", bucketCount);
    }
    // Returns every entry to the pool and destroys the buckets. No other thread may use it.
    ~BUMTHash() {
        for (uint32_t b = 0; b < muiBucketCount; ++b) {
            BUMTHashLink* s = &mpBuckets[b].mSentinel;
            for (BUMTHashLink* l = s->mpNext; l != s;) {
                BUMTHashLink* next = l->mpNext;
                delete static_cast<Entry*>(l);
                l = next;
            }
        }
        delete[] mpBuckets;
    }
    BUMTHash(const BUMTHash&) = delete;
    BUMTHash& operator=(const BUMTHash&) = delete;

    // Stores value under key, adding an entry at the end of the bucket when the key is new.
    // False (hash unchanged) when no entry can be allocated.
    bool Set(K key, V value) {
        Bucket* b = BucketOf(key);
        if (!b) return false;
        BUScopedLock<BUCriticalSection> lock(b->mLock);
        Entry* e = FindIn(b, key);
        if (!e) {
            e = new Entry;
            if (!e) {
                VK_LOG("memory", "hash: no entry for key 0x%08X", unsigned(key));
                return false;
            }
            e->mKey = key;
            e->mpPrev = b->mSentinel.mpPrev;
            e->mpNext = &b->mSentinel;
            b->mSentinel.mpPrev->mpNext = e;
            b->mSentinel.mpPrev = e;
            muiCount.fetch_add(1, std::memory_order_acq_rel);
        }
        e->mValue = value;
        return true;
    }

    // The value stored under key; false when absent.
    bool Find(K key, V* outValue) const {
        Bucket* b = BucketOf(key);
        if (!b) return false;
        BUScopedLock<BUCriticalSection> lock(b->mLock);
        Entry* e = FindIn(b, key);
        if (e && outValue) *outValue = e->mValue;
        return e != nullptr;
    }

    // Removes key's entry and gives its value; false when absent. The search and the unlink
    // happen in one hold of the bucket lock, so two removes of one key free it once.
    bool Remove(K key, V* outValue = nullptr) {
        Bucket* b = BucketOf(key);
        if (!b) return false;
        BUScopedLock<BUCriticalSection> lock(b->mLock);
        Entry* e = FindIn(b, key);
        if (!e) return false;
        if (outValue) *outValue = e->mValue;
        e->mpPrev->mpNext = e->mpNext;
        e->mpNext->mpPrev = e->mpPrev;
        delete e;
        muiCount.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    }

    // Removes every entry whose value satisfies drop(value), one bucket lock at a time;
    // answers how many went.
    template <class F>
    uint32_t RemoveIf(F drop) {
        uint32_t removed = 0;
        for (uint32_t i = 0; i < muiBucketCount; ++i) {
            Bucket* b = &mpBuckets[i];
            BUScopedLock<BUCriticalSection> lock(b->mLock);
            for (BUMTHashLink* l = b->mSentinel.mpNext; l != &b->mSentinel;) {
                Entry* e = static_cast<Entry*>(l);
                l = l->mpNext;
                if (!drop(e->mValue)) continue;
                e->mpPrev->mpNext = e->mpNext;
                e->mpNext->mpPrev = e->mpPrev;
                delete e;
                muiCount.fetch_sub(1, std::memory_order_acq_rel);
                ++removed;
            }
        }
        return removed;
    }

    uint32_t GetCount() const { return muiCount.load(std::memory_order_acquire); }
    uint32_t GetBucketCount() const { return muiBucketCount; }

    // Checks every bucket's links both ways, that each key sits in its own bucket, and that
    // the entries add up to the count. Not while other threads change the hash.
    bool Validate() const {
        uint32_t total = 0;
        for (uint32_t i = 0; i < muiBucketCount; ++i) {
            const BUMTHashLink* s = &mpBuckets[i].mSentinel;
            for (const BUMTHashLink* l = s->mpNext; l != s; l = l->mpNext) {
                if (l->mpNext->mpPrev != l) return false;
                if (uint32_t(static_cast<const Entry*>(l)->mKey) % muiBucketCount != i) return false;
                ++total;
            }
        }
        return total == GetCount();
    }

private:
    Bucket* BucketOf(K key) const {
        return muiBucketCount ? &mpBuckets[uint32_t(key) % muiBucketCount] : nullptr;
    }
    static Entry* FindIn(Bucket* b, K key) {
        Pred equal;
        for (BUMTHashLink* l = b->mSentinel.mpNext; l != &b->mSentinel; l = l->mpNext) {
            Entry* e = static_cast<Entry*>(l);
            if (equal(e->mKey, key)) return e;
        }
        return nullptr;
    }

    Bucket* mpBuckets = nullptr;
    uint32_t muiBucketCount = 0;
    std::atomic<uint32_t> muiCount{0};
};
