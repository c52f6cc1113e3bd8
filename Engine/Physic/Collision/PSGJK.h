// The convex pair test: the GJK distance loop over a Voronoi simplex solver, a second,
// determinant-based GJK that decides overlap, and the expanding-polytope penetration depth.
// Every work object is fixed-size and lives on the caller's stack; nothing allocates, so pair
// tests may run on several threads at once.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUMatrix3.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Collision/PSShape.h"

class PSEnvColTriangle;

// out[i][j] = sum_k a[k][j] b[k][i].
void TransposeTimes(const BUMatrix3& a, const BUMatrix3& b, BUMatrix3& out);

struct PSSubSimplexClosestResult {
    BUVector3 vClosest{0.0f, 0.0f, 0.0f};
    float afBary[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t ucDegenerate = 0;
    uint32_t uiUsed = 0;  // bit i: vertex i

    void Reset() {
        ucDegenerate = 0;
        afBary[0] = afBary[1] = afBary[2] = afBary[3] = 0.0f;
        uiUsed = 0;
    }
    bool IsValid() const { return afBary[0] >= 0.0f && afBary[1] >= 0.0f && afBary[2] >= 0.0f && afBary[3] >= 0.0f; }
};

// The simplex of the distance loop: points W of the Minkowski difference with their support
// points P on A and Q on B, the closest point found by Voronoi regions.
class PSVoronoiSimplexSolver {
public:
    void Reset();
    void AddVertex(const BUVector3& w, const BUVector3& p, const BUVector3& q);
    bool Closest(BUVector3& v);
    void BackupClosest(BUVector3& v) const { v = mvCachedV; }
    void ComputePoints(BUVector3& a, BUVector3& b);
    bool IsInSimplex(const BUVector3& w) const;
    void RemoveVertex(unsigned int i);
    bool UpdateClosestVectorAndPoints();
    uint32_t NumVertices() const { return muiNumVertices; }

    static bool ClosestPtPointTriangle(const BUVector3& p, const BUVector3& a, const BUVector3& b, const BUVector3& c,
                                       PSSubSimplexClosestResult& result);
    // True when p is separated from the tetrahedron (the result holds the closest point).
    static bool ClosestPtPointTetrahedron(const BUVector3& p, const BUVector3& a, const BUVector3& b,
                                          const BUVector3& c, const BUVector3& d, PSSubSimplexClosestResult& result);
    // 1 when p and d lie on opposite sides of plane abc, 0 when on the same side, -1 when d
    // lies (nearly) in the plane.
    static int PointOutsideOfPlane(const BUVector3& p, const BUVector3& a, const BUVector3& b, const BUVector3& c,
                                   const BUVector3& d);

private:
    PSSubSimplexClosestResult mCached;
    BUVector3 mavW[5], mavP[5], mavQ[5];
    BUVector3 mvLast{1e18f, 1e18f, 1e18f};
    BUVector3 mvCachedP1{0.0f, 0.0f, 0.0f}, mvCachedP2{0.0f, 0.0f, 0.0f}, mvCachedV{0.0f, 0.0f, 0.0f};
    uint32_t muiNumVertices = 0;
    uint8_t mucCachedValid = 0;
    uint8_t mucNeedsUpdate = 1;
};

struct PSGJKClosesPointInput {
    float fMaximumDistanceSquared = 1e30f;
    BUMatrix mTransformA;
    BUMatrix mTransformB;
};

// The two shapes seen from shape 0's frame.
struct PSMinkowskiDiff {
    const PSConvexPrim* apShapes[2] = {nullptr, nullptr};
    BUMatrix3 mToShape1;  // a direction from shape 0's frame into shape 1's
    BUMatrix mToShape0;   // a point from shape 1's frame into shape 0's
    uint8_t ucUseMargin = 1;

    BUVector3 Support(const BUVector3& d, unsigned int index) const;
    BUVector3 Support1(const BUVector3& d) const;
};

class PSGJK {
public:
    struct PSVertex {
        PSVertex() {}
        BUVector3 d;  // unit search direction
        BUVector3 w;  // support of the difference in d
    };
    struct PSSimplex {
        PSVertex* c[4];
        float p[4];
        uint32_t rank;
    };
    enum Status : uint32_t { kValid = 0, kInside = 1, kFailed = 2 };

    uint32_t Evaluate(const PSMinkowskiDiff& shape, const BUVector3& guess);
    bool EncloseOrigin();
    void GetSupport(const BUVector3& v, PSVertex& out) const;
    void AppendVertice(PSSimplex& s, const BUVector3& v);
    static float Det(const BUVector3& a, const BUVector3& b, const BUVector3& c);
    static float ProjectOrigin(const BUVector3& a, const BUVector3& b, float* w, uint32_t& m);
    static float ProjectOrigin(const BUVector3& a, const BUVector3& b, const BUVector3& c, float* w, uint32_t& m);
    static float ProjectOrigin(const BUVector3& a, const BUVector3& b, const BUVector3& c, const BUVector3& d,
                               float* w, uint32_t& m);

    PSSimplex* mpSimplex = nullptr;
    uint32_t muiStatus = kFailed;
    PSMinkowskiDiff mShape;
    BUVector3 mvRay{0.0f, 0.0f, 0.0f};
    float mfDistance = 0.0f;

private:
    void RemoveVertice(PSSimplex& s) { mapFree[muiNFree++] = s.c[--s.rank]; }

    PSVertex* mapFree[4];
    PSVertex maStore[4];
    PSSimplex maSimplices[2];
    uint32_t muiNFree = 0;
    uint32_t muiCurrent = 0;
};

class PSEPA {
public:
    static constexpr uint32_t kMaxVertices = 64;
    static constexpr uint32_t kMaxFaces = 128;
    static constexpr uint32_t kMaxPasses = 255;
    enum Status : uint32_t {
        kValid = 0,
        kDegenerated = 2,
        kNonConvex = 3,
        kInvalidHull = 4,
        kOutOfFaces = 5,
        kOutOfVertices = 6,
        kAccuracyReached = 7,
        kFallBack = 8,
        kFailed = 9
    };
    struct PSFace {
        PSFace() {}
        BUVector3 n;
        float d;
        float p;
        PSGJK::PSVertex* c[3];
        PSFace* f[3];
        PSFace* l[2];
        uint8_t e[3];
        uint8_t pass;
    };
    struct PSList {
        PSFace* root = nullptr;
        uint32_t count = 0;
    };
    struct PSHorizon {
        PSFace* cf = nullptr;
        PSFace* ff = nullptr;
        uint32_t nf = 0;
    };

    uint32_t Evaluate(PSGJK& gjk, const BUVector3& guess);
    PSFace* NewFace(PSGJK::PSVertex* a, PSGJK::PSVertex* b, PSGJK::PSVertex* c, bool forced);
    bool Expand(unsigned int pass, PSGJK::PSVertex* w, PSFace* f, unsigned int e, PSHorizon& horizon);

    PSGJK::PSVertex* apResult[3] = {nullptr, nullptr, nullptr};
    float afResultWeights[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiResultRank = 0;
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    float fDepth = 0.0f;
    uint32_t uiStatus = kFailed;

private:
    PSFace* FindBest();

    PSGJK::PSVertex maVertices[kMaxVertices];
    PSFace maFaces[kMaxFaces];
    uint32_t muiNextVertex = 0;
    PSList mHull;
    PSList mStock;
};

class PSGJKPair {
public:
    PSGJKPair(const PSConvexPrim* a, const PSConvexPrim* b) : mpA(a), mpB(b) {}
    ~PSGJKPair() {}

    static void Initialize(const PSConvexPrim* a, const BUMatrix& ta, const PSConvexPrim* b, const BUMatrix& tb,
                           PSMinkowskiDiff& out, bool useMargins);
    static bool CalculatePenetrationDepth(const PSConvexPrim* a, const PSConvexPrim* b, const BUMatrix& ta,
                                          const BUMatrix& tb, BUVector3& normal, BUVector3& onA, BUVector3& onB,
                                          bool useMargins);
    // True when a valid result was found; the contact (normal from B toward A, point on B,
    // signed distance) goes to the record's manifold.
    bool GetClosestPoints(const PSGJKClosesPointInput& in, PSCheckColPrimVsPrim& info,
                          PSEnvColTriangle* triangle, bool addContact);

    const PSConvexPrim* mpA;
    const PSConvexPrim* mpB;
    float mfCachedDistance = 0.0f;
    uint32_t muiIterations = 0;
    uint32_t muiCatchDegeneracies = 1;
    BUVector3 mvCachedAxis{0.0f, 0.0f, 1.0f};
    int32_t miDegenerateCode = 0;
    int32_t miLastUsedMethod = -1;
    PSVoronoiSimplexSolver mSolver;
    // The last result (also without a manifold): normal, point on B, signed distance.
    BUVector3 mvNormal{0.0f, 1.0f, 0.0f};
    BUVector3 mvPointOnB{0.0f, 0.0f, 0.0f};
    float mfDistance = 0.0f;
};
