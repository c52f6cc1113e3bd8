// Zones: loading, copying, registration of cube-map data and the volume queries.
#include "Engine/GameObj/GOZone.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameObj/CMStreamFields.h"
#include "Engine/GameObj/CMChunkGOZone.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

// Holds a polygon with a height in local space and answers volume queries for world-space points.
// Load or SetPolygon fills the points and recomputes the local sphere; the queries bring the point
// into local space through the inverse world matrix, and GetBSphere derives the world sphere
// afresh from the current matrix at each call. Cube-map data travels separately: LoadCubeMap reads
// it, Copy duplicates it, and Register announces the zone to the graphics manager when its flag is
// set. The zone owns both the point array and the cube-map entries.
BU_POOLED_CLASS_DEFINE(GOZone, 16);

namespace {

constexpr uint32_t kPointBytes = 12;
constexpr uint32_t kCubeMapHeadBytes = 28;
constexpr uint32_t kCubeMapEntryBytes = 8;

// Length of the longest axis row of the matrix (its largest scale).
float LargestAxisScale(const BUMatrix& m) {
    // Starts at 0 and takes the longest of the three rows, so with scales 2, 1 and 1 a local
    // radius of 5 becomes 10 in world space, enough for the stretched axis.
    float s = 0.0f;
    for (int i = 0; i < 3; ++i) s = std::fmax(s, m.GetRow(i).Length());
    return s;
}

}  // namespace

void GOZone::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    // A false result from the pool leaves the guard open, so a later call tries again.
    sbDone = sPool.StaticInit(8, 4);
}

GOZone::GOZone(uint32_t identifier) : GOGameObj(identifier, kGOType_Zone) {}

GOZone::~GOZone() {
    delete[] mpPoints;
    mpPoints = nullptr;
    muiPointCount = 0;
    FreeCubeMap();
}

// Deletes the entries before the struct that holds their pointer, then clears the member so that a
// second call does nothing.
void GOZone::FreeCubeMap() {
    if (!mpCubeMap) return;
    delete[] mpCubeMap->pEntries;
    delete mpCubeMap;
    mpCubeMap = nullptr;
}

GOZoneCubeMap* GOZone::CopyCubeMap(const GOZoneCubeMap* source) {
    if (!source) return nullptr;
    GOZoneCubeMap* copy = new (std::nothrow) GOZoneCubeMap(*source);
    if (!copy) return nullptr;
    // The struct copy above also took the source's entry pointer. Clearing it keeps the two zones
    // from owning the same array and leaves null when there are no entries.
    copy->pEntries = nullptr;
    if (source->uiEntryCount) {
        copy->pEntries = new (std::nothrow) GOCubeMapEntry[source->uiEntryCount];
        if (!copy->pEntries) {
            delete copy;
            return nullptr;
        }
        std::memcpy(copy->pEntries, source->pEntries, source->uiEntryCount * sizeof(GOCubeMapEntry));
    }
    return copy;
}

GOGameObj* GOZone::Copy(void* logicCopyContext, bool copyFlag, unsigned packageIndex, GOGameObj* target) {
    GOZone* zone = static_cast<GOZone*>(target);
    bool made = false;
    if (!zone) {
        StaticInit();
        zone = new GOZone(GetConstructorIdentifier());
        if (!zone) {
            VK_LOG("gameobj", "copy of zone 0x%08X: no memory for the zone", GetConstructorIdentifier());
            return nullptr;
        }
        // Remembers who owns the zone: on failure below only a zone made here is deleted. A target
        // passed in stays with the caller, possibly with part of its contents already replaced.
        made = true;
    }
    if (!zone->SetPolygon(mpPoints, muiPointCount, mfHeight)) {
        if (made) delete zone;
        return nullptr;
    }
    // SetPolygon has already computed a local sphere for the target; the source's spheres
    // overwrite it.
    zone->mLocalSphere = mLocalSphere;
    zone->mWorldSphere = mWorldSphere;
    zone->muiZoneFlags = muiZoneFlags;
    zone->FreeCubeMap();
    zone->mpCubeMap = CopyCubeMap(mpCubeMap);
    // CopyCubeMap returns null both for no source and for no memory, so only a null result with
    // data present counts as a failure.
    if (mpCubeMap && !zone->mpCubeMap) {
        if (made) delete zone;
        return nullptr;
    }
    return GOGameObj::Copy(logicCopyContext, copyFlag, packageIndex, zone);
}

void GOZone::Register() {
    GOGameObj::Register();
    if ((muiZoneFlags & kZoneFlag_CubeMap) && mpCubeMap && gpGraphicsMgrPtr) {
        // A refusal is only logged: the zone stays registered with the base, and its volume
        // queries do not depend on the slot.
        if (!gpGraphicsMgrPtr->RegisterCubeMapZones(this))
            VK_LOG("gameobj", "zone 0x%08X: every cube-map zone slot is taken", GetConstructorIdentifier());
    }
}

void GOZone::Unregister() {
    GOGameObj::Unregister();
    if ((muiZoneFlags & kZoneFlag_CubeMap) && gpGraphicsMgrPtr) gpGraphicsMgrPtr->UnregisterCubeMapZones(this);
}

// Allocates and fills the new array before deleting the old one, so a failed allocation leaves the
// polygon, height and sphere as they were. A count of 0 drops the points and still stores the
// height. The sphere comes last because it reads both points and height.
bool GOZone::SetPolygon(const BUVector3* points, uint32_t count, float height) {
    BUVector3* copy = nullptr;
    if (count) {
        copy = new (std::nothrow) BUVector3[count];
        if (!copy) return false;
        std::memcpy(static_cast<void*>(copy), points, count * sizeof(BUVector3));
    }
    delete[] mpPoints;
    mpPoints = copy;
    muiPointCount = count;
    mfHeight = height;
    CalculateLocalBoundingSphere();
    return true;
}

bool GOZone::Load(const CMChunkGOZone& record, BUStream& stream, uint64_t endPos) {
    muiZoneFlags = record.uiZoneFlags;
    mfHeight = record.fHeight;
    delete[] mpPoints;
    mpPoints = nullptr;
    muiPointCount = 0;
    uint64_t pos = stream.GetPos();
    // An end at or before the current position gives 0 instead of wrapping to a huge unsigned
    // value.
    uint64_t available = endPos > pos ? endPos - pos : 0;
    uint32_t count = record.uiPointCount;
    bool ok = true;
    // Dividing the space left, rather than trusting the count, bounds the allocation before it is
    // made: 100 bytes left allow 8 points, and a record asking for 9 is refused.
    if (uint64_t(count) > available / kPointBytes) {
        VK_LOG("gameobj", "zone 0x%08X: %u points need %llu bytes, only %llu remain in the chunk",
               GetConstructorIdentifier(), count, (unsigned long long)count * kPointBytes,
               (unsigned long long)available);
        ok = false;
    } else if (count) {
        mpPoints = new (std::nothrow) BUVector3[count];
        if (!mpPoints) {
            VK_LOG("gameobj", "zone 0x%08X: no memory for %u points", GetConstructorIdentifier(), count);
            ok = false;
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                float x = CMReadStreamF32(stream);
                float y = CMReadStreamF32(stream);
                float z = CMReadStreamF32(stream);
                mpPoints[i] = BUVector3(x, y, z);
            }
            // Failure is tested once after the loop. muiPointCount is still 0 here, so it becomes
            // non-zero only together with a fully read array.
            if (stream.Fail()) {
                VK_LOG("gameobj", "zone 0x%08X: the stream failed while reading its points",
                       GetConstructorIdentifier());
                delete[] mpPoints;
                mpPoints = nullptr;
                ok = false;
            } else {
                muiPointCount = count;
            }
        }
    }
    // Runs on the failure paths too, where the count of 0 resets the sphere to empty and no sphere
    // of an earlier polygon survives.
    CalculateLocalBoundingSphere();
    return ok;
}

// Collects everything in locals and sets mpCubeMap only once both sub-chunks have been read and
// closed. The old data is freed first, so each failure leaves the zone with none, and each exit
// after the entries are allocated must delete them.
bool GOZone::LoadCubeMap(LDChunk& chunk, BUStream& stream) {
    FreeCubeMap();
    GOZoneCubeMap head{};
    LDChunk first;
    if (!chunk.ReadSub(first, stream) || first.GetSize() < kCubeMapHeadBytes) {
        VK_LOG("gameobj", "zone 0x%08X: cube map without its first sub-chunk", GetConstructorIdentifier());
        return false;
    }
    head.uiFirst = stream.Read32();
    stream.Read(head.aData, sizeof(head.aData));
    // The first sub-chunk may be larger than the 28 bytes used here; it is closed before the
    // second one is read from the same stream.
    if (stream.Fail() || first.Close(stream) == LDChunk::kFinish_SeekFailed) return false;
    LDChunk second;
    if (!chunk.ReadSub(second, stream) || second.GetSize() < 4) {
        VK_LOG("gameobj", "zone 0x%08X: cube map without its entry sub-chunk", GetConstructorIdentifier());
        return false;
    }
    uint32_t count = stream.Read32();
    // The size was checked to be at least 4, so the subtraction cannot wrap. A sub-chunk of 28
    // bytes allows (28 - 4) / 8 = 3 entries, and this bound also keeps the byte count below from
    // overflowing.
    if (stream.Fail() || count > (second.GetSize() - 4) / kCubeMapEntryBytes) {
        VK_LOG("gameobj", "zone 0x%08X: cube map of %u entries in %u bytes", GetConstructorIdentifier(), count,
               second.GetSize());
        return false;
    }
    GOCubeMapEntry* entries = nullptr;
    if (count) {
        entries = new (std::nothrow) GOCubeMapEntry[count];
        if (!entries) return false;
        if (stream.Read(entries, count * kCubeMapEntryBytes) != count * kCubeMapEntryBytes || stream.Fail()) {
            delete[] entries;
            return false;
        }
    }
    if (second.Close(stream) == LDChunk::kFinish_SeekFailed) {
        delete[] entries;
        return false;
    }
    mpCubeMap = new (std::nothrow) GOZoneCubeMap(head);
    if (!mpCubeMap) {
        delete[] entries;
        return false;
    }
    mpCubeMap->uiEntryCount = count;
    mpCubeMap->pEntries = entries;
    return true;
}

void GOZone::CalculateLocalBoundingSphere() {
    if (muiPointCount == 0) {
        // Nothing to enclose: an empty sphere that no point is inside.
        mLocalSphere = BUSphere(BUVector3(0, 0, 0), 0.0f);
        return;
    }
    BUVector3 sum(0, 0, 0);
    for (uint32_t i = 0; i < muiPointCount; ++i) sum += mpPoints[i];
    BUVector3 centre = sum / float(muiPointCount);
    // The centre sits at the top of the extrusion, so the base points are the far ones. A 4 x 4
    // square at y = 0 with height 3 has its centre at (2, 3, 2) and radius sqrt(4 + 9 + 4), about
    // 4.12, while its top corners are only about 2.83 away.
    centre.y += mfHeight;
    float r2 = 0.0f;
    for (uint32_t i = 0; i < muiPointCount; ++i) r2 = std::fmax(r2, (mpPoints[i] - centre).LengthSq());
    mLocalSphere = BUSphere(centre, std::sqrt(r2));
}

// Returns a reference to the member that each call rewrites, so copy the sphere if it must outlast
// a move of the zone.
const BUSphere& GOZone::GetBSphere() {
    const BUMatrix& world = GetWorldMatrix();
    world.TransformPoint(mWorldSphere.center, mLocalSphere.center);
    mWorldSphere.radius = mLocalSphere.radius * LargestAxisScale(world);
    return mWorldSphere;
}

bool GOZone::InsidePolygon(float x, float z) const {
    bool inside = false;
    // j trails i by one and starts at the last point, which gives the closing edge. With no
    // points, j wraps but the loop does not run.
    for (uint32_t i = 0, j = muiPointCount - 1; i < muiPointCount; j = i++) {
        float zi = mpPoints[i].z, zj = mpPoints[j].z;
        // Each edge covers z from its lower end, excluded, to its upper end, included. A line
        // through a vertex where the outline goes on upwards thus counts one crossing, not two,
        // and an edge of constant z never passes, so the division below cannot be by zero.
        if ((zj < z && z <= zi) || (zi < z && z <= zj)) {
            float xi = mpPoints[i].x, xj = mpPoints[j].x;
            float cross = xj + (z - zj) / (zi - zj) * (xi - xj);
            // Counts crossings at smaller x. For the square from (0, 0) to (4, 4) and the point
            // (2, 1), the edge at x = 0 counts and the one at x = 4 does not: one crossing, so
            // inside.
            if (cross < x) inside = !inside;
        }
    }
    return inside;
}

bool GOZone::IsPointInZone(const BUVector3& p) {
    if (muiPointCount == 0) return false;
    const BUSphere& sphere = GetBSphere();
    // Cheap rejection that spares the matrix inversion for distant points; squared lengths avoid a
    // root.
    if ((p - sphere.center).LengthSq() >= sphere.radius * sphere.radius) return false;
    BUMatrix inverse;
    GetWorldMatrix().Invert(inverse);
    BUVector3 local;
    inverse.TransformPoint(local, p);
    if (local.y < 0.0f || local.y > mfHeight) return false;
    return InsidePolygon(local.x, local.z);
}

void GOZone::GetNearestPoint(const BUVector3& p, BUVector3* out) {
    BUMatrix inverse;
    GetWorldMatrix().Invert(inverse);
    BUVector3 local;
    inverse.TransformPoint(local, p);
    float y = local.y < 0.0f ? 0.0f : (local.y > mfHeight ? mfHeight : local.y);
    // The clamp returns an in-range height unchanged, so exact comparison is enough to tell
    // whether it acted.
    bool yInside = y == local.y;
    BUVector3 answer(local.x, y, local.z);
    if (muiPointCount) {
        bool inside = InsidePolygon(local.x, local.z);
        // Hands back p itself, free of the rounding that a trip through the inverse and world
        // matrices would add. A point inside the outline but above or below the volume keeps its x
        // and z and gets only the clamped height.
        if (inside && yInside) {
            *out = p;
            return;
        }
        if (!inside) {
            // The nearest point of the polygon's edges in the x/z plane.
            float best = FLT_MAX, bestX = local.x, bestZ = local.z;
            for (uint32_t i = 0, j = muiPointCount - 1; i < muiPointCount; j = i++) {
                float xj = mpPoints[j].x, zj = mpPoints[j].z;
                float ex = mpPoints[i].x - xj, ez = mpPoints[i].z - zj;
                float len2 = ex * ex + ez * ez;
                // Projects the point onto the edge as a fraction of its length; two equal
                // neighbouring points give length 0 and use t = 0. For the edge (0, 0) to (4, 0)
                // and the point (6, 3), t is 24 / 16 = 1.5, held to 1, so the candidate is the
                // corner (4, 0) with squared distance 13.
                float t = len2 > 0.0f ? ((local.x - xj) * ex + (local.z - zj) * ez) / len2 : 0.0f;
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                float nx = xj + t * ex, nz = zj + t * ez;
                float d = (nx - local.x) * (nx - local.x) + (nz - local.z) * (nz - local.z);
                // Strictly smaller, so on a tie the edge met first wins.
                if (d < best) {
                    best = d;
                    bestX = nx;
                    bestZ = nz;
                }
            }
            answer = BUVector3(bestX, y, bestZ);
        }
    }
    // The search worked in local space; the caller gets a world point.
    GetWorldMatrix().TransformPoint(*out, answer);
}

float GOZone::GetDistanceToBoundingSphere(const BUVector3& p) {
    const BUSphere& sphere = GetBSphere();
    float d = (p - sphere.center).Length() - sphere.radius;
    return d < 0.0f ? 0.0f : d;
}
