// PSColPrimCache: for one collidable, the environment triangles, environment primitives and
// instance placements that lie within a sphere around it, so that the body's environment tests,
// rays and crawl queries walk a short list instead of every collision map. A fill is reused
// while the requested sphere stays inside the stored one (grown by a 0.5 margin and the extra
// radius), with the same key and no collision map removed since.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/PSQueryRecords.h"

class PSEnvColTriangle;
class PSEnvColPrim;
class PSEnvColPrimInstances;
struct PSEnvColMaterial;

// Main thread (a primitive group refreshes its caches under the group's lock).
class PSColPrimCache {
public:
    static constexpr uint32_t kMaxTriangles = 5192;
    static constexpr uint32_t kMaxInstances = 32;
    static constexpr uint32_t kMaxPrims = 512;
    static constexpr float kMargin = 0.5f;
    // Room for one instance's shape copy.
    static constexpr size_t kShapeRoom = 176;

    PSColPrimCache() = default;
    ~PSColPrimCache() { Release(); }
    PSColPrimCache(const PSColPrimCache&) = delete;
    PSColPrimCache& operator=(const PSColPrimCache&) = delete;

    // Refills the cache for the sphere unless the content still covers it. The query's
    // collision mask is *mask when given, else the key.
    void Update(const BUSphere& sphere, const uint32_t* mask, uint32_t key);
    // Refills this cache from a larger parent: the caller sets this cache's sphere first. The
    // primitives stay the parent's.
    void UpdateSubCache(const PSColPrimCache& parent);
    // Marks the cache empty (the arrays stay allocated).
    void Reset();
    // Adds r to the radius of every fill and invalidates the content.
    void SetExtraRadius(float r);
    // Builds the primitive list from the statics and instances found (the counts set).
    void FillColPrims(PSEnvColPrimInstances** instances, PSEnvColPrim** statics);

    // The ray against the cached triangles and primitives in first-contact (0x40), report
    // (0x1000) or normal mode; kind becomes kRayResult_Env on a hit.
    void CheckRayIntersection(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f,
                              PSEnvColMaterial*& material, RayIntersectResults_e& kind, BUVector3& scratch);
    // A thin ray from fraction 1.0 against the cached triangles and primitives.
    bool CheckRayIntersectionNoRadius(const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                      PSEnvColMaterial*& material, BUVector3& scratch);
    // The ray against the cached primitives only.
    bool CheckRayIntersectionWithEnvColPrim(const PSRayIntersectIn& in, PSRayIntersectOut& out, float& f);

    // Frees the arrays (owner's destructor).
    void Release();

    bool IsEmpty() const { return miTriangleCount < 0; }
    uint32_t GetTriangleCount() const { return miTriangleCount < 0 ? 0u : uint32_t(miTriangleCount); }
    PSEnvColTriangle** GetTriangles() const { return mppTriangles; }
    uint32_t GetStaticPrimCount() const { return miStaticCount < 0 ? 0u : uint32_t(miStaticCount); }
    uint32_t GetInstancePrimCount() const { return miInstanceCount < 0 ? 0u : uint32_t(miInstanceCount); }
    PSEnvColPrim** GetPrims() const { return mppPrims; }
    uint32_t& GetPrecalcBits() { return muiPrecalcBits; }
    const BUSphere& GetSphere() const { return mSphere; }
    void SetSphere(const BUSphere& s) { mSphere = s; }
    float GetExtraRadius() const { return mfExtraRadius; }
    uint32_t GetTriangleCapacity() const { return muiTriangleCapacity; }
    // Calls of Update, and the fills they made.
    uint32_t GetUpdateCount() const { return muiUpdates; }
    uint32_t GetFillCount() const { return muiFills; }

private:
    bool SetTriangles(PSEnvColTriangle* const* src, uint32_t count);
    void FreeBlock();

    PSEnvColPrim** mppPrims = nullptr;
    PSEnvColTriangle** mppTriangles = nullptr;
    int32_t miTriangleCount = -1;
    int32_t miInstanceCount = -1;
    int32_t miStaticCount = -1;
    uint32_t muiTriangleCapacity = 0;
    uint32_t muiBlockSize = 0;
    unsigned char* mpBlock = nullptr;
    uint32_t muiPrecalcBits = 0;
    uint32_t muiFillKey = 0xFFFFFFFFu;
    BUSphere mSphere{BUVector3(-1e7f, -1e7f, -1e7f), 0.0f};
    uint32_t muiEnvStamp = 0xFFFFFFFFu;
    float mfExtraRadius = 0.0f;
    bool mbOwnsPrims = true;
    uint32_t muiBlockStatics = 0;
    uint32_t muiBlockInstances = 0;
    uint32_t muiUpdates = 0;
    uint32_t muiFills = 0;
};
