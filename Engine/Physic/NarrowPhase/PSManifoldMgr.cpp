// The manifold list and the manifold and point pools.
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"

#include <algorithm>
#include <cfloat>
#include <new>
#include <vector>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Platform/Os/Log.h"

namespace {

// A free list over chunks of slots: a first chunk, then further chunks of a fixed size. Chunks
// are kept until the program ends.
template <class T>
class ManifoldChunkPool {
public:
    ManifoldChunkPool(uint32_t first, uint32_t step) : muiFirst(first), muiStep(step) {}
    ~ManifoldChunkPool() {
        for (Slot* c : mChunks) delete[] c;
    }
    // Hands out raw storage, not a constructed object: the caller does the placement new. Null
    // means the limit is reached or a new chunk could not be allocated.
    void* Alloc() {
        BUScopedLock<BUCriticalSection> lock(mLock);
        // A limit of 0 means no limit. The test comes before the free list, so a pool at its limit
        // refuses even when free slots remain.
        if (muiLimit && muiLive >= muiLimit) return nullptr;
        if (!mpFree && !Grow()) return nullptr;
        Slot* s = mpFree;
        mpFree = s->pNext;
        ++muiLive;
        return s->mem;
    }
    void Free(void* p) {
        if (!p) return;
        BUScopedLock<BUCriticalSection> lock(mLock);
        // The cast back works because mem is the first member, so the address Alloc returned is
        // also the slot's address. The object in it must already be destroyed.
        Slot* s = reinterpret_cast<Slot*>(p);
        s->pNext = mpFree;
        mpFree = s;
        --muiLive;
    }
    // Lowering the limit below the live count takes nothing back; Alloc just refuses until enough
    // slots are freed.
    void SetLimit(uint32_t l) { muiLimit = l; }
    uint32_t GetLive() const { return muiLive; }

private:
    struct Slot {
        alignas(T) unsigned char mem[sizeof(T)];
        Slot* pNext;
    };
    bool Grow() {
        const uint32_t n = mChunks.empty() ? muiFirst : muiStep;
        Slot* c = new (std::nothrow) Slot[n];
        if (!c) return false;
        mChunks.push_back(c);
        // Pushing from the last slot down leaves c[0] on top, so a fresh chunk is handed out in
        // address order: with n = 3 the pushes are 2, 1, 0 and the next Allocs give 0, 1, 2.
        for (uint32_t i = n; i-- > 0;) {
            c[i].pNext = mpFree;
            mpFree = &c[i];
        }
        return true;
    }
    BUCriticalSection mLock;
    std::vector<Slot*> mChunks;
    Slot* mpFree = nullptr;
    uint32_t muiFirst, muiStep, muiLive = 0, muiLimit = 0;
};

ManifoldChunkPool<PSManifold>& ManifoldPool() {
    // Never destroyed: managers and bodies torn down at exit still give their manifolds back.
    static auto* pool =
        new ManifoldChunkPool<PSManifold>(PSManifoldMgr::kManifoldFirstChunk, PSManifoldMgr::kManifoldChunk);
    return *pool;
}
ManifoldChunkPool<PSManifoldPoint>& PointPool() {
    static auto* pool =
        new ManifoldChunkPool<PSManifoldPoint>(PSManifoldMgr::kPointFirstChunk, PSManifoldMgr::kPointChunk);
    return *pool;
}

}  // namespace

PSManifoldPoint* PSManifoldMgr::AllocPoint() {
    void* m = PointPool().Alloc();
    return m ? new (m) PSManifoldPoint : nullptr;
}

void PSManifoldMgr::FreePoint(PSManifoldPoint* p) {
    if (!p) return;
    p->~PSManifoldPoint();
    PointPool().Free(p);
}

// The pools are shared by every manager, so these limits cap the total over all of them.
void PSManifoldMgr::SetPoolLimits(uint32_t manifolds, uint32_t points) {
    ManifoldPool().SetLimit(manifolds);
    PointPool().SetLimit(points);
}

uint32_t PSManifoldMgr::GetLivePoints() { return PointPool().GetLive(); }
uint32_t PSManifoldMgr::GetLiveManifolds() { return ManifoldPool().GetLive(); }

PSManifoldMgr::~PSManifoldMgr() {
    while (mpHead) ReleaseManifoldNoCS(mpHead);
}

PSManifold* PSManifoldMgr::GetNewManifold(PSRigidBody* a, PSRigidBody* b) {
    void* mem = ManifoldPool().Alloc();
    if (!mem) {
        VK_LOG("physics", "manifold pool exhausted (%u live)", ManifoldPool().GetLive());
        return nullptr;
    }
    PSManifold* m = new (mem) PSManifold;
    m->pBodyA = a;
    m->pBodyB = b;
    // Without a body A the manifold keeps its defaults: a breaking threshold of 0 and the largest
    // float as contact limit.
    if (a) {
        float r = a->GetColModel().GetSphere().radius;
        float limit = a->GetPhysicParams().fContactLimit;
        // A body B without an owner has no say here; the values then come from A alone.
        if (b && b->GetRigidBodyOwner()) {
            r = std::min(r, b->GetColModel().GetSphere().radius);
            limit = std::min(limit, b->GetPhysicParams().fContactLimit);
        }
        // A tenth of the smaller radius, at most 10: radii 5 and 2 give 0.2, while a single radius
        // of 200 gives 10, not 20.
        m->SetContactBreakingThreshold(std::min(0.1f * r, 10.0f));
        m->SetContactLimit(limit);
    }
    BUScopedLock<BUCriticalSection> lock(mLock);
    m->uiSlot = uint32_t(mSlots.size());
    mSlots.push_back(m);
    m->pList = this;
    m->pPrev = nullptr;
    m->pNext = mpHead;
    if (mpHead) mpHead->pPrev = m;
    mpHead = m;
    ++muiManifolds;
    return m;
}

// Takes no lock itself; ReleaseManifold is the variant that does. The manifold is gone on return,
// so a caller walking the list must read pNext first.
void PSManifoldMgr::ReleaseManifoldNoCS(PSManifold* m) {
    if (!m) return;
    // A manifold this manager never linked only goes back to the pool.
    if (m->pList == this) {
        (m->pPrev ? m->pPrev->pNext : mpHead) = m->pNext;
        if (m->pNext) m->pNext->pPrev = m->pPrev;
        m->pPrev = m->pNext = nullptr;
        m->pList = nullptr;
        --muiManifolds;
        // Leaving a hole instead of shifting the array keeps the uiSlot of the other manifolds
        // valid.
        mSlots[m->uiSlot] = nullptr;
        // Once holes are the majority the array closes up, keeping its order.
        if (++muiHoles > 64 && muiHoles * 2 > mSlots.size()) {
            // With 100 slots this waits for the 65th hole and leaves 35 entries; with 130 slots,
            // 65 holes are exactly half, so it takes the 66th.
            uint32_t n = 0;
            for (PSManifold* k : mSlots) {
                if (!k) continue;
                k->uiSlot = n;
                mSlots[n++] = k;
            }
            mSlots.resize(n);
            muiHoles = 0;
        }
    }
    m->~PSManifold();
    ManifoldPool().Free(m);
}

void PSManifoldMgr::ReleaseManifold(PSManifold* m) {
    if (!m) return;
    BUScopedLock<BUCriticalSection> lock(mLock);
    ReleaseManifoldNoCS(m);
}

void PSManifoldMgr::RemoveContactPointsEnvRef(uint32_t environment) {
    ++muiEnvRefRemovals;
    for (PSManifold* m = mpHead; m; m = m->pNext) {
        if (m->pBodyB && m->pBodyB->GetRigidBodyOwner()) continue;
        // The index stays put after a removal, so a point moved into that place is tested too. The
        // kMaxPoints bound keeps it inside the point array, as the count also includes recorded
        // contacts.
        for (uint32_t i = 0; i < m->GetNbContactPoints() && i < PSManifold::kMaxPoints;) {
            const PSEnvColMaterial* mat = m->GetContactPoint(i).pMaterial;
            const PSCollisionMap* map = mat ? static_cast<const PSCollisionMap*>(mat->pMap) : nullptr;
            if (map && map->hEnvironment == environment)
                m->RemoveContactPoint(i);
            else
                ++i;
        }
    }
}
