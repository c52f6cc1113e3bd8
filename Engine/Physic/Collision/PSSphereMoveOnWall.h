// PSSphereMoveOnWall: moves a sphere over environment triangles as a character clinging to any
// surface. The sphere rests on one supporting triangle at its radius above the plane, travels in
// that plane, rolls around convex and concave edges onto the next triangle, climbs carrying walls,
// slides along or stops against obstacles, and reports where it ended.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class PSEnvColTriangle;
struct PSEnvColMaterial;

// The request record game code builds (tag 0x4E3F0015, 72 bytes).
struct SphereMoveOnWallInputData {
    static constexpr uint32_t kTag = 0x4E3F0015;
    static constexpr uint32_t kSize = 72;
    static constexpr uint32_t kFlag_EdgeSliding = 0x1;
    static constexpr uint32_t kFlag_Continue = 0x2;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 1.0f, 0.0f};
    BUVector3 vMovement{0.0f, 0.0f, 0.0f};
    uint32_t hRequester = 0xFFFFFFFFu;
    float fRadius = 1.0f;
    uint32_t uiCollisionMask = 0xFFFFFFFFu;
    uint32_t uiCollisionExcludedMask = 0;
    uint32_t uiSupportMask = 0xFFFFFFFFu;
    uint32_t uiSupportExcludedMask = 0;
    uint32_t uiFlags = 0;
};
static_assert(sizeof(SphereMoveOnWallInputData) == 72, "the crawl request is a 72-byte record");

// The result record (tag 0x4E3F0016; its size word is 52, the game's record size with a 32-bit
// material pointer).
struct SphereMoveOnWallOutputData {
    static constexpr uint32_t kTag = 0x4E3F0016;
    static constexpr uint32_t kSize = 52;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vPosition{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 1.0f, 0.0f};
    BUVector3 vDirection{0.0f, 0.0f, 0.0f};
    float fFraction = 0.0f;
    PSEnvColMaterial* pMaterial = nullptr;
};

// One call's worth of state; built on the caller's stack. Owns nothing between calls.
class PSSphereMoveOnWall {
public:
    enum Result_e : int32_t { kResult_Ran = 0, kResult_NoSupport = 3, kResult_Sliding = 4, kResult_Stopped = 5 };
    static constexpr uint32_t kMaxIterations = 65;
    static constexpr uint32_t kMaxCollisionNormals = 4;
    static constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

    struct Cursor {
        PSEnvColTriangle* pSupport = nullptr;
        BUVector3 vCentre{0.0f, 0.0f, 0.0f};
        BUVector3 vDirection{0.0f, 0.0f, 0.0f};
        BUVector3 vNormal{0.0f, 1.0f, 0.0f};
        BUVector3 vContact{0.0f, 0.0f, 0.0f};
        BUVector3 vSurfaceNormal{0.0f, 1.0f, 0.0f};
        BUVector3 vWantedDirection{0.0f, 0.0f, 0.0f};
        float fTravelled = 0.0f;
        bool bWrapping = false;
        PSEnvColTriangle* pPrevious = nullptr;
        BUVector3 avCollisionNormals[kMaxCollisionNormals];
        uint32_t uiCollisionCount = 0;
        bool bBlocked = false;
        BUVector3 vBlockedNormal{0.0f, 0.0f, 0.0f};
        BUVector3 vBlockedPoint{0.0f, 0.0f, 0.0f};
        BUVector3 vLastDirection{0.0f, 0.0f, 0.0f};
        BUVector3 vWrapDirection{0.0f, 0.0f, 0.0f};
    };

    struct CheckCollisionsIn {
        BUVector3 vStart{0.0f, 0.0f, 0.0f};
        BUVector3 vMovement{0.0f, 0.0f, 0.0f};
        PSEnvColTriangle* const* ppTriangles = nullptr;
        uint32_t uiCount = 0;
        const PSEnvColTriangle* pLeaveOut0 = nullptr;
        const PSEnvColTriangle* pLeaveOut1 = nullptr;
        BUVector3 vReference{0.0f, 0.0f, 0.0f};
        float fIgnoreRadius = 0.0f;
        float fLargestFraction = 1.0f;
    };
    struct CheckCollisionsOut {
        float fFraction = 1.0f;
        BUVector3 vNormal{0.0f, 0.0f, 0.0f};
        BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    };

    PSSphereMoveOnWall() = default;
    explicit PSSphereMoveOnWall(const SphereMoveOnWallInputData& in) : mIn(in) {}

    // Extra candidate triangles tested before the requester's cache and the object cache (not
    // owned; may be null).
    void SetTriangles(PSEnvColTriangle* const* triangles, uint32_t count) {
        mppExtra = triangles;
        muiExtraCount = triangles ? count : 0;
    }

    // Runs the move; always fills out. 0 ran, 3 no support (or a bad record), 4 sliding,
    // 5 stopped.
    int32_t Move(SphereMoveOnWallOutputData& out);
    // Iterations the last Move ran.
    uint32_t GetIterations() const { return muiIterations; }
    // Roll steps Interpolate took during the last Move.
    uint32_t GetRollSteps() const { return muiRollSteps; }

    // One step along the support triangle: 0 when the sphere stopped, else 1.
    int32_t MoveOnPrim(Cursor& c, float total);
    // The nearest blocking candidate of the swept sphere, or null.
    PSEnvColTriangle* CheckCollisions(const CheckCollisionsIn& in, CheckCollisionsOut& out, bool checkSupport) const;
    // Sphere of radius r moving from p by v against one triangle, up to tmax.
    static bool CheckCollision(const PSEnvColTriangle& t, const BUVector3& p, const BUVector3& v, float r, float tmax,
                               float& fraction, BUVector3& point);
    // 3 stopped, 2 switched onto the obstacle, 1 sliding along it, 0 the switch was refused.
    int32_t HandleCollision(Cursor& c, PSEnvColTriangle* t, const CheckCollisionsOut& hit);
    bool GetSlidingDir(BUVector3& out, Cursor& c, const PSEnvColTriangle* t, uint32_t edge) const;

    // Support triangles and edge wrapping.
    static bool GetNextDirection(BUVector3& out, const Cursor& c, const PSEnvColTriangle* t);
    static void FindSupport(BUVector3& out, const BUVector3& x, const PSEnvColTriangle* t);
    static uint32_t GetBaseEdgeForInterpolate(Cursor& c);
    bool SwitchPrim(Cursor& c, PSEnvColTriangle* t, const BUVector3& x, bool unused) const;
    bool ShouldSwitch(Cursor& c, const PSEnvColTriangle* t, const BUVector3& slide) const;
    bool FindFirstPrim(Cursor& c) const;
    PSEnvColTriangle* FindNextPrim(const Cursor& c) const;
    int32_t Interpolate(Cursor& c, float total);

    // Whether the triangle may carry (support masks) or block (collision masks) the sphere.
    bool CanCarry(const PSEnvColTriangle* t) const;
    bool CanBlock(const PSEnvColTriangle* t) const;

    // The candidate list in use (for the helpers called outside Move).
    void SetCandidates(PSEnvColTriangle* const* triangles, uint32_t count) {
        mppCandidates = triangles;
        muiCandidateCount = count;
    }
    const SphereMoveOnWallInputData& GetInput() const { return mIn; }

private:
    SphereMoveOnWallInputData mIn;
    uint32_t muiCandidateCount = 0;
    PSEnvColTriangle* const* mppCandidates = nullptr;
    PSEnvColTriangle* const* mppExtra = nullptr;
    uint32_t muiExtraCount = 0;
    uint32_t muiIterations = 0;
    uint32_t muiRollSteps = 0;
};
