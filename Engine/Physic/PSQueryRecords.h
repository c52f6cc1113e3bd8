// The query records that rays, sphere casts and arc tests hand to the collision shapes and the
// ray-cast code: the ray request and its result, the sphere-overlap query and its output, and
// the arc query the tests use, and the tagged records game code passes to the facade.
//
// Word names of the ray request and result: the ray request's words are the object collision
// mask, the excluded mask, the ignored object, the environment collision mask, the environment
// excluded mask, the flags, the disable mask, the requester and the request number; the
// result's are the mask word and the environment. Other documents that call them the first
// exclusion mask, filter word, second exclusion mask, owner handle, request id, material
// collision flags or collision map identifier mean these same words; the names here hold.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUPlane.h"
#include "BaseUtils/Math/BUVector3.h"

class PSShape;

// A ray request: origin + s x delta, 0 <= s <= 1, thin (radius <= 0) or fat.
struct PSRayIntersectIn {
    // Flags read by the shapes' ray tests.
    static constexpr uint32_t kFlag_BackFaces = 0x1;        // one-sided triangles hit from behind too
    static constexpr uint32_t kFlag_FarBodies = 0x2;        // only bodies with entity flag 0x80
    static constexpr uint32_t kFlag_BodyCache = 0x4;        // environment through the body's cache
    static constexpr uint32_t kFlag_PhysicFlag8 = 0x8;      // only bodies with physic flag 0x8
    static constexpr uint32_t kFlag_PrimFilter = 0x20;      // the collision model's primitive filter
    static constexpr uint32_t kFlag_FirstContact = 0x40;    // every stage stops at its first hit
    static constexpr uint32_t kFlag_NearestFace = 0x80;     // a start inside reports the nearest face
    static constexpr uint32_t kFlag_SurfacePoint = 0x200;   // a fat ray reports the point on the surface
    static constexpr uint32_t kFlag_ReportObjects = 0x400;  // every object hit sent as message 119
    static constexpr uint32_t kFlag_SurfaceInRange = 0x800; // touching point must project on the segment
    static constexpr uint32_t kFlag_ReportEnv = 0x1000;     // every triangle hit sent as message 132

    // Clears the excluded masks, the flags and the user word; the rest is the caller's.
    PSRayIntersectIn() = default;
    // Masks and flags in the order: object collision, excluded, environment collision, flags,
    // disable, environment excluded; request number 0.
    PSRayIntersectIn(uint32_t objMask, uint32_t excluded, uint32_t envMask, uint32_t flags, uint32_t disable,
                     uint32_t envExcluded)
        : uiObjMask(objMask), uiExcludedMask(excluded), uiEnvMask(envMask), uiEnvExcludedMask(envExcluded),
          uiFlags(flags), uiDisableMask(disable) {}

    BUVector3 vOrigin{0.0f, 0.0f, 0.0f};
    BUVector3 vDelta{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    uint32_t uiObjMask = 0;
    uint32_t uiExcludedMask = 0;
    uint32_t hIgnored = 0xFFFFFFFFu;
    uint32_t uiEnvMask = 0;
    uint32_t uiEnvExcludedMask = 0;
    uint32_t uiFlags = 0;
    uint32_t uiDisableMask = 0;
    PSShape* pTempSphere = nullptr;
    uint32_t uiUser = 0;
    uint32_t hRequester = 0x80000006u;
    uint32_t uiRequest = 0;
};

// The result of a ray test against the world.
struct PSRayIntersectOut {
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    uint32_t hObject = 0xFFFFFFFFu;  // GameObjHandle of the hit object, -1 none
    int32_t iPrimitive = -1;
    uint32_t uiMask = 0;
    int32_t iMaterial = -1;
    uint32_t hEnvironment = 0xFFFFFFFFu;
    float fFraction = 0.0f;
};

// The kind of a ray result.
enum RayIntersectResults_e : int32_t { kRayResult_None = 0, kRayResult_Env = 1, kRayResult_Object = 2 };

// The game's ray request record (tag 0x4E3F0003, 76 bytes), copied word by word into a
// PSRayIntersectIn. The size is the record's own word, checked against kSize, never sizeof.
struct PSRayIntersectionIn {
    static constexpr uint32_t kTag = 0x4E3F0003;
    static constexpr uint32_t kSize = 76;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vOrigin{0.0f, 0.0f, 0.0f};
    BUVector3 vDelta{0.0f, 0.0f, 1.0f};
    float fRadius = 0.0f;
    float fUnused = 0.0f;
    uint32_t uiFlags = 0;
    uint32_t uiObjMask = 0;
    uint32_t uiEnvMask = 0;
    uint32_t uiDisableMask = 0;
    uint32_t uiExcludedMask = 0;
    uint32_t hIgnored = 0xFFFFFFFFu;
    uint32_t uiEnvExcludedMask = 0;
    uint32_t hRequester = 0x80000001u;
    uint32_t uiUser = 0;
};

// The game's arc query record (tag 0x4E3F0014, 76 bytes).
struct TestArcCircleCollisionInputData {
    static constexpr uint32_t kTag = 0x4E3F0014;
    static constexpr uint32_t kSize = 76;

    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vStart{0.0f, -1.0f, 0.0f};
    BUVector3 vEnd{0.0f, 0.0f, 1.0f};
    float fRadius = 0.0f;
    uint32_t uiEnvMask = 0xFFFFFFFFu;
    uint32_t uiEnvExcludedMask = 0;
    float fLowerNormalBound = 0.0f;
    float fUpperNormalBound = 0.0f;
    uint32_t uiObjMask = 0;
    uint32_t uiDisableMask = 0;
    uint32_t uiExcludedMask = 0;
};

// The sphere-overlap query (tag 0x4E3F000F; 56 bytes with the user word, 48 without).
struct PSSphereCastIn {
    static constexpr uint32_t kTag = 0x4E3F000F;
    static constexpr uint32_t kSize = 56;          // with the user word
    static constexpr uint32_t kSizeNoUser = 48;    // without it
    static constexpr uint32_t kFlag_WantContact = 0x100;  // fill the output

    uint32_t uiTag = kTag;
    uint32_t uiSize = 56;
    uint32_t hRequester = 0x80000006u;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    uint32_t uiFlags = 0;
    uint32_t uiObjMask = 0;
    uint32_t uiEnvMask = 0;
    uint32_t uiDisableMask = 0;
    uint32_t uiExcludedMask = 0;
    uint32_t hIgnored = 0xFFFFFFFFu;
    uint32_t uiUser = 0;
};

// Payload of the sphere-cast hit message (108) sent to the query's requester for each body hit:
// the hit body's owner, then, for a 56-byte query only, the query's user word, the cast's
// centre and radius (zero for the 48-byte query).
struct SphereCastHit_MsgData {
    static constexpr uint32_t kSizeFull = 24;   // after a 56-byte query
    static constexpr uint32_t kSizeShort = 4;   // after a 48-byte query: the handle only
    uint32_t hObject = 0xFFFFFFFFu;
    uint32_t uiUser = 0;
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
};
static_assert(sizeof(SphereCastHit_MsgData) == SphereCastHit_MsgData::kSizeFull, "message 108 is 24 bytes");

// The sphere-overlap output: where the query sphere's centre must go to just touch the shape.
struct PSSphereCastOut {
    uint32_t uiHeader0 = 0;
    uint32_t uiHeader1 = 0;
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
};

// The arc query of the tests: the sector of the circle of the given radius around the centre,
// in the arc plane, between the start and end planes.
struct TestArcCircleCollisionIn {
    BUVector3 vCentre{0.0f, 0.0f, 0.0f};
    BUVector3 vStart{0.0f, 0.0f, 0.0f};
    BUVector3 vEnd{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    uint32_t uiEnvMask = 0xFFFFFFFFu;
    BUPlane arcPlane{BUVector3(0.0f, 1.0f, 0.0f), 0.0f};
    BUVector3 vArcPlaneAbsNormal{0.0f, 1.0f, 0.0f};
    BUPlane startPlane{BUVector3(0.0f, 1.0f, 0.0f), 0.0f};
    BUPlane endPlane{BUVector3(0.0f, 1.0f, 0.0f), 0.0f};
    BUVector3 vStartPlaneAbsNormal{0.0f, 1.0f, 0.0f};
    BUVector3 vEndPlaneAbsNormal{0.0f, 1.0f, 0.0f};
    uint32_t uiEnvExcludedMask = 0;
    float fLowerNormalBound = 0.0f;
    float fUpperNormalBound = 0.0f;
    uint32_t uiObjMask = 0;
    uint32_t uiDisableMask = 0;
    uint32_t uiExcludedMask = 0;
};
