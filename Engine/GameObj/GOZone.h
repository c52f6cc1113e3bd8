// GOZone (object type 262): a polygon in the zone's local x/z plane extruded from y = 0 up to a
// height, placed by the object's world matrix, with point, nearest-point and sphere queries.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObj.h"

class BUStream;
class LDChunk;
struct CMChunkGOZone;

// One 8-byte entry of a zone's cube-map data; the zone never interprets it.
struct GOCubeMapEntry {
    uint8_t aData[8];
};

// The cube-map data a zone carries for the graphics manager, stored as loaded.
struct GOZoneCubeMap {
    uint32_t uiFirst;
    uint8_t aData[24];
    uint32_t uiEntryCount;
    GOCubeMapEntry* pEntries;  // uiEntryCount entries
};

// A zone. Main thread, except while a package loading thread builds it.
class GOZone : public GOGameObj {
    BU_POOLED_CLASS(GOZone, 16)

public:
    enum ZoneFlags_e : uint32_t {
        kZoneFlag_CubeMap = 0x2,  // registers its cube-map data with the graphics manager
    };

    // Makes the class pool's first chunk (8 zones, then chunks of 4). Once. Main thread.
    static void StaticInit();

    // Height 0, no points, zero spheres, flags 0, no cube map.
    explicit GOZone(uint32_t identifier);
    // Frees the points and the cube-map data; the base deletes the logic.
    ~GOZone() override;

    // Copies height, points, spheres, flags and the cube-map data (deeply) into target (a new
    // zone with this one's identifier when null), then runs the base copy. Null when memory
    // runs out.
    GOGameObj* Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) override;
    // The base's, then (with kZoneFlag_CubeMap and data) the graphics manager's cube-map zones.
    void Register() override;
    void Unregister() override;

    // Takes flags, height and point count from the record and reads the points (count x three
    // f32) from the stream, which must not pass endPos (the end of the chunk holding them).
    // False, with no points, when the count needs more bytes than remain before endPos or the
    // stream fails; the local sphere is computed either way. Loading thread.
    bool Load(const CMChunkGOZone& record, BUStream& stream, uint64_t endPos);
    // Replaces the cube-map data with the two sub-chunks of chunk: {u32, 24 bytes} and
    // {u32 count, count x 8 bytes}. False (no cube-map data) on a missing, short or oversized
    // sub-chunk. Loading thread.
    bool LoadCubeMap(LDChunk& chunk, BUStream& stream);
    // Sets the polygon in code (tools, tests): copies the points. False when memory runs out.
    bool SetPolygon(const BUVector3* points, uint32_t count, float height);

    // True when p lies in the volume: strictly inside the world sphere, at local height
    // 0 <= y <= height, and inside the polygon by the even-odd rule. A zone without points
    // contains nothing.
    bool IsPointInZone(const BUVector3& p);
    // The point of the volume nearest to p (p itself when inside). Without points: p with its
    // local height clamped to [0, height].
    void GetNearestPoint(const BUVector3& p, BUVector3* out);
    // |p - centre| - radius of the world sphere, 0 inside it.
    float GetDistanceToBoundingSphere(const BUVector3& p);
    // Refreshes the world sphere (centre through the world matrix, radius times the largest
    // axis scale of the world matrix) and returns it.
    const BUSphere& GetBSphere();

    float GetHeight() const { return mfHeight; }
    uint32_t GetPointCount() const { return muiPointCount; }
    const BUVector3* GetPoints() const { return mpPoints; }
    const BUSphere& GetLocalBSphere() const { return mLocalSphere; }
    uint32_t GetZoneFlags() const { return muiZoneFlags; }
    const GOZoneCubeMap* GetCubeMap() const { return mpCubeMap; }

private:
    // Centre = mean of the points raised by the height; radius = farthest point. No points:
    // centre 0, radius 0.
    void CalculateLocalBoundingSphere();
    void FreeCubeMap();
    static GOZoneCubeMap* CopyCubeMap(const GOZoneCubeMap* source);
    // Even-odd crossings of the polygon's x/z edges around (x, z).
    bool InsidePolygon(float x, float z) const;

    float mfHeight = 0.0f;
    BUVector3* mpPoints = nullptr;
    uint32_t muiPointCount = 0;
    BUSphere mLocalSphere{BUVector3(0, 0, 0), 0.0f};
    BUSphere mWorldSphere{BUVector3(0, 0, 0), 0.0f};
    uint32_t muiZoneFlags = 0;
    GOZoneCubeMap* mpCubeMap = nullptr;
};
