// ObjEnvPrimCache: up to 32 registered game objects whose rigid body's first box primitive
// serves the crawl sphere as further walls and floors. The selected box faces of each become
// pairs of one-sided world-space triangles with a material of the entry's own (collision mask =
// the registration's mask), refreshed at most once per engine frame and offered as one flat list.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Physic/PSCollisionMap.h"

class GOGameObj;
class PSObjColPrim;

// Register, Unregister and the crawl moves (around Update and the whole move) take the
// recursive lock; Update relies on its caller holding it.
class ObjEnvPrimCache {
public:
    static constexpr uint32_t kMaxEntries = 32;
    static constexpr uint32_t kTrianglesPerEntry = 12;
    static constexpr uint32_t kMaxTriangles = kMaxEntries * kTrianglesPerEntry;
    static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
    static constexpr uint32_t kAllFaces = 0x3F;
    // The four corners of each box face (corner k: +x with bit 0, +y bit 1, +z bit 2), in the
    // order +y, -y, +x, -x, -z, +z, each wound so that its normal points out of the box.
    static const uint32_t suiFaceDef[6][4];

    struct ObjEnvPrimEntry {
        uint32_t hObject = kNoObject;
        PSEnvColTriangle aTriangles[kTrianglesPerEntry];
        PSEnvColMaterial mMaterial;
        uint32_t uiTriangleCount = 0;
        uint32_t uiFaceMask = 0xFFFFFFFFu;
    };

    ObjEnvPrimCache();
    ~ObjEnvPrimCache() = default;
    ObjEnvPrimCache(const ObjEnvPrimCache&) = delete;
    ObjEnvPrimCache& operator=(const ObjEnvPrimCache&) = delete;

    // Adds the object with its material collision mask and face mask. A second registration
    // keeps the first; a full cache purges dead entries first and otherwise drops the call.
    void Register(GOGameObj* object, uint32_t mask, uint32_t faces);
    // Frees the object's entry; its triangles leave the list at the next refresh.
    void Unregister(GOGameObj* object);
    // Rebuilds the triangles of every live entry once per engine frame (caller holds the lock).
    void Update();
    // As Update with the frame given.
    void Update(uint32_t frame);
    // Builds one entry's triangles from the box primitive placed by M.
    void ComputeEntryPrims(uint32_t entry, PSObjColPrim* box, const BUMatrix& M);
    // A one-sided triangle (a, b, c) with its plane and outward edge planes.
    static void ComputePrimFromPoints(PSEnvColTriangle& t, const BUVector3& a, const BUVector3& b,
                                      const BUVector3& c);

    void Lock() { mLock.Enter(); }
    void Unlock() { mLock.Leave(); }

    // The object's entry, or null.
    const ObjEnvPrimEntry* Find(GOGameObj* object);
    const ObjEnvPrimEntry& GetEntry(uint32_t i) const { return maEntries[i]; }
    uint32_t GetCount() const { return muiRegistered; }
    uint32_t GetTriangleCount() const { return muiTriangleCount; }
    PSEnvColTriangle* const* GetTriangles() const { return mapTriangles; }
    uint32_t GetLastUpdateFrame() const { return muiLastUpdateFrame; }
    // Forgets every registration (tests and engine restarts).
    void Clear();

private:
    static GOGameObj* Resolve(uint32_t handle);
    void FreeEntry(ObjEnvPrimEntry& e);

    ObjEnvPrimEntry maEntries[kMaxEntries];
    uint32_t muiTriangleCount = 0;
    PSEnvColTriangle* mapTriangles[kMaxTriangles] = {};
    uint32_t muiLastUpdateFrame = 0xFFFFFFFFu;
    uint32_t muiRegistered = 0;
    BUCriticalSection mLock;
};

// The crawl sphere's object cache (static storage; never null).
extern ObjEnvPrimCache* gpSphereOnWallObjs;
