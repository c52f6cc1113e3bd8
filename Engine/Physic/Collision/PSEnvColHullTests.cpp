// The hull against one environment triangle: the convex pair test between the hull and the
// triangle gives the nearest features; a hull resting on the triangle's face keeps up to four
// of its vertices as contacts (the lowest and the outermost toward each edge).
#include "Engine/Physic/Collision/PSEnvColHullTests.h"

#include <cfloat>
#include <cmath>

#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSEnvColTests.h"
#include "Engine/Physic/Collision/PSGJK.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

// A triangle in world space seen by the convex pair test (no margin).
class PSEnvTriangleSupport : public PSConvexPrim {
public:
    explicit PSEnvTriangleSupport(const PSEnvColTriangle& t) : PSConvexPrim(kCMColPrimType_None), mTri(t) {}
    void CalculateAabb(const BUMatrix&, BUVector3&, BUVector3&) const override {}
    void PrecalcData(const BUFrame*, const BUMatrix*, const BUMatrix&, bool) override {}
    bool CheckCollisionRB(PSShape*, PSCheckColPrimVsPrim&) override { return false; }
    uint32_t CheckEnvColRB(PSEnvColTriangle*, float, PSColTestContactInfo*) override { return 0; }
    bool TestColPrimRayIntersection(const PSRayIntersectIn&, PSRayIntersectOut&, float&) override { return false; }
    bool TestColPrimSphereCast(const PSSphereCastIn&, PSSphereCastOut*) override { return false; }
    float GetMargin() const override { return 0.0f; }
    BUVector3 GetSupportVertexWithoutMargin(const BUVector3& d) const override {
        const float a = d.Dot(mTri.av[0]), b = d.Dot(mTri.av[1]), c = d.Dot(mTri.av[2]);
        return a >= b ? (a >= c ? mTri.av[0] : mTri.av[2]) : (b >= c ? mTri.av[1] : mTri.av[2]);
    }

private:
    const PSEnvColTriangle& mTri;
};

BUVector3 HullEnvToWorld(const BUMatrix& m, const BUVector3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}

}  // namespace

uint32_t TestConvexHullStaticColWithEnv(const TestConvexHullStaticColWithEnvData& in, PSColTestContactInfo* out) {
    const PSEnvColTriangle& tri = *in.pTriangle;
    const CMConvexHullDef& def = *in.pDef;
    if (!in.pHull || def.uiVertexCount == 0) return 0;
    const bool twoSided = (tri.uiFlags & PSEnvColTriangle::kTwoSided) != 0;
    const BUVector3 centre = in.mWorld.GetRow(3);
    // The working plane faces the hull's centre on a two-sided triangle.
    BUVector3 n = tri.vNormal;
    float d = tri.fD;
    if (n.Dot(centre) + d < 0.0f) {
        if (!twoSided) return 0;
        n = -n;
        d = -d;
    }
    // Whole-hull rejection against the plane: the lowest vertex.
    float lowest = FLT_MAX;
    for (uint32_t i = 0; i < def.uiVertexCount; ++i) {
        const float h = n.Dot(HullEnvToWorld(in.mWorld, def.pVertices[i])) + d;
        if (h < lowest) lowest = h;
    }
    if (lowest > in.fMargin) return 0;

    PSEnvTriangleSupport triShape(tri);
    BUMatrix id;
    id.SetIdentity();
    PSGJKClosesPointInput gin;
    const float reach = PSColConvexHull::kMargin + in.fMargin;
    gin.fMaximumDistanceSquared = reach * reach;
    gin.mTransformA = in.mWorld;
    gin.mTransformB = id;
    PSGJKPair pair(in.pHull, &triShape);
    PSCheckColPrimVsPrim rec;
    if (!pair.GetClosestPoints(gin, rec, nullptr, false)) return 0;
    if (pair.mfDistance > in.fMargin) return 0;
    BUVector3 normal = pair.mvNormal;
    float distance = pair.mfDistance;
    const BUVector3 point = pair.mvPointOnB;
    // At an interior edge or vertex the contact takes the face normal.
    bool interior = false;
    for (uint32_t e = 0; e < 3; ++e) {
        const float g = tri.aEdgePlanes[e].normal.Dot(point) + tri.aEdgePlanes[e].d;
        if (g > -1e-4f && ((tri.uiFlags >> (PSEnvColTriangle::kInteriorEdgeShift + e)) & 1u)) interior = true;
    }
    if (interior) {
        normal = n;
        distance = lowest;
        if (distance > in.fMargin) return 0;
    }
    if (!twoSided && normal.Dot(tri.vNormal) <= 0.0f) return 0;
    // Resting on the face: the hull's vertices near the lowest that lie over the triangle.
    if (normal.Dot(n) > 0.95f) {
        const float thr = 0.1f * def.vBoxHalfExtents.Length();
        // Candidates: vertices near the lowest whose projection lies over the triangle.
        constexpr uint32_t kMaxCandidates = 64;
        uint32_t cand[kMaxCandidates];
        uint32_t nc = 0;
        int lowPick = -1;
        float lowBest = FLT_MAX;
        for (uint32_t i = 0; i < def.uiVertexCount && nc < kMaxCandidates; ++i) {
            const BUVector3 v = HullEnvToWorld(in.mWorld, def.pVertices[i]);
            const float h = n.Dot(v) + d;
            if (h > lowest + thr || h > in.fMargin) continue;
            const BUVector3 q = v - n * h;
            bool inside = true;
            for (uint32_t e = 0; e < 3 && inside; ++e)
                if (tri.aEdgePlanes[e].normal.Dot(q) + tri.aEdgePlanes[e].d > 0.0f) inside = false;
            if (!inside) continue;
            if (h < lowBest) {
                lowBest = h;
                lowPick = int(nc);
            }
            cand[nc++] = i;
        }
        if (lowPick >= 0) {
            // The lowest first, then each time the candidate farthest from those kept: the
            // outermost points of the resting patch.
            uint32_t pick[4];
            uint32_t count = 0;
            pick[count++] = cand[lowPick];
            while (count < 4) {
                float bestD = 1e-6f;
                int best = -1;
                for (uint32_t c = 0; c < nc; ++c) {
                    const BUVector3 v = def.pVertices[cand[c]];
                    float md = FLT_MAX;
                    for (uint32_t k = 0; k < count; ++k) {
                        const float dd = (def.pVertices[pick[k]] - v).LengthSq();
                        if (dd < md) md = dd;
                    }
                    if (md > bestD) {
                        bestD = md;
                        best = int(c);
                    }
                }
                if (best < 0) break;
                pick[count++] = cand[best];
            }
            for (uint32_t k = 0; k < count; ++k) {
                const BUVector3 v = HullEnvToWorld(in.mWorld, def.pVertices[pick[k]]);
                const float h = n.Dot(v) + d;
                out[k].fDistance = h;
                out[k].vNormal = n;
                out[k].vPoint = v - n * h;
            }
            return count;
        }
    }
    out[0].fDistance = distance;
    out[0].vNormal = normal;
    out[0].vPoint = point;
    return 1;
}
