// Ropes, cloths and skinned meshes built from their records.
#include "Engine/Physic/SoftBody/SBMath.h"
#include "Engine/Physic/SoftBody/SBSpringSystems.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

namespace {

using sbmath::Finite;

// Turns three kinds of record into particles and links. Each Build refuses bad input, allocates
// its particles, sets their positions and masses, adds the links, and reaches FinalizeInit only
// when all of that worked. An inverse mass of zero marks a particle as pinned. Mesh data arrives
// as raw bytes, so SBReadMeshData checks it first and the filling loops then read it without
// bounds checks of their own. Later, Synch can move a mesh's particles onto the owner's skin,
// using the pinned range and records that Build stored.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The bits are assembled low byte first and copied with memcpy, so the data needs no alignment.
float ReadF32(const uint8_t* p) {
    const uint32_t u = ReadU32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A cursor over the data that refuses to step past its end.
struct Cursor {
    const uint8_t* pData;
    uint64_t uiSize;
    uint64_t uiAt = 0;
    bool Skip(uint64_t n) {
        // Comparing with the remainder avoids an overflow in uiAt + n, and the remainder cannot
        // wrap because uiAt never passes uiSize.
        if (n > uiSize - uiAt) return false;
        uiAt += n;
        return true;
    }
    bool U32(uint32_t& v) {
        if (uiSize - uiAt < 4) return false;
        v = ReadU32(pData + uiAt);
        uiAt += 4;
        return true;
    }
};

}  // namespace

BU_POOLED_CLASS_DEFINE(SBBaseConstraints, 16);

bool SBBaseConstraints::StaticInit() {
    static bool sDone = false;
    // The flag is set only when the pool's creation succeeds, so a failed call is tried again next
    // time.
    if (!sDone) sDone = sPool.StaticInit(16, 8);
    return sDone;
}

bool SBRope::Build(const SBRopeParams& p) {
    // uiCount is the number of particles between the two ends, so 0 is valid and gives two
    // particles and one link. Flag bits other than the two end pins are refused.
    if (!Finite(p.vStart) || !Finite(p.vEnd) || p.uiCount > SBSoftBodyMgr::kMaxRopeCount || (p.uiFlags & ~3u)) return false;
    const uint32_t n = p.uiCount;
    if (!AllocSpringParticles(n + 2)) return false;
    // Three inner particles between x = 0 and x = 8 give a step of 8 / 4 = 2 and particles at 0,
    // 2, 4, 6 and 8.
    const BUVector3 step = (p.vEnd - p.vStart) * (1.0f / float(n + 1));
    for (uint32_t i = 0; i < n + 2; ++i) {
        SBSpringParticle& q = mParticles[i];
        q.vPosition = q.vPrevPosition = p.vStart + step * float(i);
        q.vNormal = BUVector3(0, 1, 0);
        q.vVelocity = BUVector3(0, 0, 0);
        q.fMass = 0.2f;
        q.fInvMass = 5.0f;
    }
    // The last position is set again from the record, because the multiplied step can miss the end
    // by a rounding error.
    mParticles[n + 1].vPosition = mParticles[n + 1].vPrevPosition = p.vEnd;
    if (p.uiFlags & 1) mParticles[0].fMass = mParticles[0].fInvMass = 0.0f;
    if (p.uiFlags & 2) mParticles[n + 1].fMass = mParticles[n + 1].fInvMass = 0.0f;
    for (uint32_t i = 0; i <= n; ++i)
        if (!CreateNewLink(i, i + 1)) return false;
    FinalizeInit();
    return true;
}

bool SBCloth::Build(const SBClothParams& p) {
    if (!Finite(p.vA) || !Finite(p.vB) || !Finite(p.vC) || !Finite(p.vD) || (p.uiFlags & ~0x1Fu) ||
        p.uiColumns > SBSoftBodyMgr::kMaxClothSide || p.uiRows > SBSoftBodyMgr::kMaxClothSide)
        return false;
    // The record counts inner rows and columns, and the two border lines are added here: 3 rows
    // and 4 columns give R = 5, C = 6 and N = 30.
    const uint32_t R = p.uiRows + 2, C = p.uiColumns + 2, N = R * C;
    const uint32_t k = p.uiBendDistance;
    // Bend links need a table of N x N entries and a triple loop over N, hence their own particle
    // limit. A distance of 0 or 1 asks for no bend links.
    if (k > 1 && N > SBSoftBodyMgr::kMaxBendParticles) return false;
    if (!AllocSpringParticles(N)) return false;
    for (uint32_t i = 0; i < R; ++i) {
        for (uint32_t j = 0; j < C; ++j) {
            const float b = float(i) / float(p.uiRows + 1), e = float(j) / float(p.uiColumns + 1);
            SBSpringParticle& q = mParticles[i * C + j];
            // Bilinear blend of the corners: b runs from A to B and from C to D, e runs from the
            // A-B edge to the C-D edge.
            q.vPosition = q.vPrevPosition = (p.vA * (1 - b) + p.vB * b) * (1 - e) + (p.vC * (1 - b) + p.vD * b) * e;
            q.vNormal = BUVector3(0, 1, 0);
            q.vVelocity = BUVector3(0, 0, 0);
            q.fMass = 0.46875f;
            q.fInvMass = 2.1333333f;
        }
    }
    // In the order A, B, C, D, so that flag bits 0 to 3 each pin the corner of the same position.
    const uint32_t corners[4] = {0, (R - 1) * C, C - 1, (R - 1) * C + C - 1};
    for (int c = 0; c < 4; ++c)
        if (p.uiFlags & (1u << c)) mParticles[corners[c]].fMass = mParticles[corners[c]].fInvMass = 0.0f;
    for (uint32_t i = 0; i < R; ++i) {
        for (uint32_t j = 0; j < C; ++j) {
            const uint32_t a = i * C + j;
            bool ok = true;
            if (j < C - 1) ok = ok && CreateNewLink(a, a + 1);
            if (i < R - 1) ok = ok && CreateNewLink(a, a + C);
            if (j < C - 1 && i < R - 1 && (p.uiFlags & 0x10)) {
                // The single diagonal of each cell alternates like a chessboard: cell (0, 0) links
                // a + 1 with a + C, cell (0, 1) links a with a + C + 1.
                if ((i ^ j) & 1)
                    ok = ok && CreateNewLink(a, a + C + 1);
                else
                    ok = ok && CreateNewLink(a + 1, a + C);
            }
            if (!ok) return false;
        }
    }
    if (k > 1) {
        // Link counts between all pairs (Floyd-Warshall); the table lives on the heap.
        uint32_t* dist = new (std::nothrow) uint32_t[size_t(N) * N];
        if (!dist) return false;
        // Unreached pairs hold 0x7FFFFFFF rather than the largest value, because two of them add
        // up to 0xFFFFFFFE, which still fits in 32 bits and never looks like a shorter path.
        for (uint32_t a = 0; a < N; ++a)
            for (uint32_t b = 0; b < N; ++b) dist[size_t(a) * N + b] = a == b ? 0u : 0x7FFFFFFFu;
        for (uint32_t l = 0; l < mLinks.GetCount(); ++l) {
            const uint32_t a = mLinks[l].uiFirst, b = mLinks[l].uiSecond;
            dist[size_t(a) * N + b] = dist[size_t(b) * N + a] = 1;
        }
        // After round m the table holds the shortest paths that pass only through particles 0 to
        // m, so m must stay the outermost loop. Links work both ways, so only pairs with j < l are
        // computed and each result is mirrored.
        for (uint32_t m = 0; m < N; ++m) {
            for (uint32_t j = 0; j < N; ++j) {
                const uint32_t djm = dist[size_t(j) * N + m];
                for (uint32_t l = j + 1; l < N; ++l) {
                    const uint32_t s = djm + dist[size_t(m) * N + l];
                    if (s < dist[size_t(j) * N + l]) dist[size_t(j) * N + l] = dist[size_t(l) * N + j] = s;
                }
            }
        }
        bool ok = true;
        // Only pairs exactly k links apart are joined. With k = 2 and no shear links, particle 0
        // is joined to 2 along its row, to 2 * C along its column and to C + 1 across the cell,
        // where those exist.
        for (uint32_t j = 0; j < N && ok; ++j)
            for (uint32_t l = j + 1; l < N && ok; ++l)
                if (dist[size_t(j) * N + l] == k) ok = CreateNewLink(l, j);
        // A failed link ends the loops through ok instead of returning, so the table is freed on
        // both paths.
        delete[] dist;
        if (!ok) return false;
    }
    FinalizeInit();
    return true;
}

// Steps through the sections in their stored order, since each one's start depends on the sizes
// before it. The pointers in out point into data and are valid only as long as it is. On failure
// out may be partly filled, and why is written only then.
bool SBReadMeshData(const uint8_t* data, uint32_t size, uint32_t entryCount, SBMeshData& out, const char** why) {
    const char* dummy;
    if (!why) why = &dummy;
    if (!data) {
        *why = "no data";
        return false;
    }
    Cursor c{data, size};
    out.uiEntryCount = entryCount;
    // Counts are widened to 64 bits before the multiplication, so a huge count cannot wrap to a
    // small size and pass.
    if (!c.Skip(uint64_t(entryCount) * 8)) {
        *why = "first section beyond the data";
        return false;
    }
    if (!c.U32(out.uiWordCount) || !c.Skip(uint64_t(out.uiWordCount) * 4)) {
        *why = "word section beyond the data";
        return false;
    }
    if (!c.U32(out.uiStaticCount) || !c.Skip(uint64_t(out.uiStaticCount) * 44)) {
        *why = "static vertices beyond the data";
        return false;
    }
    if (!c.U32(out.uiDynamicCount) || out.uiDynamicCount > PSSoftBody::kMaxParticles) {
        *why = "bad dynamic particle count";
        return false;
    }
    out.pDynamic = data + c.uiAt;
    if (!c.Skip(uint64_t(out.uiDynamicCount) * 40)) {
        *why = "dynamic particles beyond the data";
        return false;
    }
    if (!c.U32(out.uiLinkCount1)) {
        *why = "link section beyond the data";
        return false;
    }
    out.pLinks1 = data + c.uiAt;
    if (!c.Skip(uint64_t(out.uiLinkCount1) * 4) || !c.U32(out.uiLinkCount2)) {
        *why = "link section beyond the data";
        return false;
    }
    out.pLinks2 = data + c.uiAt;
    if (!c.Skip(uint64_t(out.uiLinkCount2) * 4) || !c.U32(out.uiFinalWord)) {
        *why = "second link section beyond the data";
        return false;
    }
    // Links number the static vertices first and the dynamic particles after them: with 100 static
    // and 20 dynamic, only 100 to 119 are accepted.
    const uint64_t lo = out.uiStaticCount, hi = uint64_t(out.uiStaticCount) + out.uiDynamicCount;
    for (int s = 0; s < 2; ++s) {
        const uint8_t* l = s ? out.pLinks2 : out.pLinks1;
        const uint32_t n = s ? out.uiLinkCount2 : out.uiLinkCount1;
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t a = ReadU16(l + 4 * i), b = ReadU16(l + 4 * i + 2);
            if (a < lo || a >= hi || b < lo || b >= hi) {
                *why = "link vertex outside the dynamic particles";
                return false;
            }
        }
    }
    for (uint32_t i = 0; i < out.uiDynamicCount; ++i) {
        const uint8_t* r = out.pDynamic + 40 * i;
        for (int k = 0; k < 4; ++k)
            if (!std::isfinite(ReadF32(r + 4 * k))) {
                *why = "dynamic particle not finite";
                return false;
            }
    }
    return true;
}

bool SBMesh::Build(const SBMeshParams& p) {
    // The count sets the length of the first section, so a wrong value would shift every later
    // section. An odd count rounds down, 7 to 3.
    const uint32_t entries = p.ucHalve ? p.uiEntryCount / 2 : p.uiEntryCount;
    SBMeshData d;
    const char* why = nullptr;
    if (!SBReadMeshData(p.pData, p.uiDataSize, entries, d, &why)) {
        VK_LOG("softbody", "mesh data refused: %s", why);
        return false;
    }
    const uint32_t P = d.uiDynamicCount;
    if (!AllocSpringParticles(P)) return false;
    // A mesh without dynamic particles is valid and keeps a null record array, so null means
    // failure only when P is not 0.
    SBMeshDynamicParticle* recs = P ? new (std::nothrow) SBMeshDynamicParticle[P] : nullptr;
    if (P && !recs) return false;
    mMesh.pData = p.pData;
    mMesh.uiStaticCount = d.uiStaticCount;
    mMesh.uiDynamicCount = P;
    mMesh.pDynamic = recs;
    mMesh.uiFinalWord = d.uiFinalWord;
    mMesh.uiPrimIndex = p.uiPrimIndex;
    mMesh.uiEntryCount = entries;
    mMesh.ucHalve = p.ucHalve;
    // An empty range to start with, lowest above highest. The first pinned particle sets both
    // ends, and a mesh with none keeps the empty range that the synch tests for.
    mMesh.uiLowestPinned = P;
    mMesh.uiHighestPinned = 0;
    for (uint32_t i = 0; i < P; ++i) {
        const uint8_t* r = d.pDynamic + 40 * i;
        SBMeshDynamicParticle& rec = recs[i];
        for (int k = 0; k < 3; ++k) rec.afPosition[k] = ReadF32(r + 4 * k);
        rec.fWeight = ReadF32(r + 12);
        std::memcpy(rec.aucBones, r + 32, 4);
        std::memcpy(rec.aucWeights, r + 36, 4);
        SBSpringParticle& q = mParticles[i];
        q.vPosition = q.vPrevPosition = BUVector3(rec.afPosition[0], rec.afPosition[1], rec.afPosition[2]);
        q.vNormal = BUVector3(0, 1, 0);
        q.vVelocity = BUVector3(0, 0, 0);
        q.fMass = rec.fWeight;
        q.uiWord = ReadU32(r + 16);
        q.vVector = BUVector3(ReadF32(r + 20), ReadF32(r + 24), ReadF32(r + 28));
        // Zero and negative weights count as pinned too, which also keeps the division below away
        // from zero. fMass keeps the record's weight, so fInvMass is what tells pinned particles
        // apart.
        if (rec.fWeight <= kPinnedMass) {
            q.fInvMass = 0.0f;
            if (i < mMesh.uiLowestPinned) mMesh.uiLowestPinned = i;
            if (i > mMesh.uiHighestPinned) mMesh.uiHighestPinned = i;
        } else {
            q.fInvMass = 1.0f / rec.fWeight;
        }
    }
    // Both link sections become ordinary links. Subtracting the static count turns a vertex number
    // into a particle index, 105 - 100 = 5, and cannot go below zero because the reader checked
    // the range.
    for (int s = 0; s < 2; ++s) {
        const uint8_t* l = s ? d.pLinks2 : d.pLinks1;
        const uint32_t n = s ? d.uiLinkCount2 : d.uiLinkCount1;
        for (uint32_t i = 0; i < n; ++i)
            if (!CreateNewLink(ReadU16(l + 4 * i) - d.uiStaticCount, ReadU16(l + 4 * i + 2) - d.uiStaticCount))
                return false;
    }
    FinalizeInit();
    return true;
}

void SBMesh::Synch(bool pinnedOnly) { SynchParticlePositionFromGO(pinnedOnly); }

void PSSoftBody::SynchParticlePositionFromGO(bool pinnedOnly) {
    if (mucType != kSBSpringSystem_Mesh || !mpOwner || mpOwner->GetType() != kGOType_3dObj) return;
    const uint32_t P = mMesh.uiDynamicCount;
    if (P == 0 || !mMesh.pDynamic) return;
    const GO3dObj* o = static_cast<const GO3dObj*>(mpOwner);
    BUMatrix world = o->GetWorldMatrix();
    if (!(muiFlags & kFlag_Quick) && o->GetPhysic() && o->GetPhysic()->GetOwner())
        world = o->GetPhysic()->GetOwner()->GetWorldMatrix();
    uint32_t first = 0, last = P - 1;
    if (pinnedOnly) {
        // Without a pinned particle there is nothing to move, and the bounds would not describe a
        // usable range.
        if (mMesh.uiLowestPinned > mMesh.uiHighestPinned || mMesh.uiLowestPinned >= P) return;
        first = mMesh.uiLowestPinned;
        last = mMesh.uiHighestPinned;
    }
    const uint32_t count = last - first + 1;
    // Positions are copied out to a packed array for the skinning call, as they lie inside larger
    // particle structures. If the allocation fails, the particles stay where they are.
    BUVector3* skinned = new (std::nothrow) BUVector3[count];
    if (!skinned) return;
    for (uint32_t i = 0; i < count; ++i) skinned[i] = mParticles[first + i].vPosition;
    o->SkinDynamicParticles(skinned, count, mMesh.pDynamic + first, world, pinnedOnly);
    for (uint32_t i = 0; i < count; ++i) {
        SBSpringParticle& q = mParticles[first + i];
        // The range can hold free particles between pinned ones. With 2 and 5 pinned, 3 and 4 pass
        // through the array as well but must keep their simulated positions.
        if (pinnedOnly && q.fInvMass != 0.0f) continue;
        // Both positions are set, so the jump to the skin leaves no difference between the current
        // and the previous one.
        q.vPosition = q.vPrevPosition = skinned[i];
    }
    delete[] skinned;
}
