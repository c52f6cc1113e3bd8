// PSManifold: the persistent contact manifold between two rigid bodies, or between a body and
// the static environment: at most four points kept across substeps, re-projected with the
// bodies' transforms each substep and dropped when they separate or slide away. The solver
// warm-starts from the impulses stored in the points.
//
// A manifold without bodies (the shape tests' and queries' own, on the stack: PSQueryManifold)
// records the contacts it is given as they come (up to kMaxRecorded), which is what those
// callers read. The pooled manifolds of the world carry no record storage, which keeps them
// small for the passes that walk every manifold each substep.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class PSRigidBody;
class PSManifoldMgr;
class PSEnvColTriangle;
struct PSEnvColMaterial;

// One recorded contact of a manifold without bodies: the normal points from the second shape
// of the test toward the first, the point lies on the second shape.
struct PSRecordedContact {
    BUVector3 vNormal;
    BUVector3 vPoint;
    float fDistance;
    bool bSwapped;
    uint32_t uiPartA;
    uint32_t uiPartB;
    const PSEnvColTriangle* pTriangle;

    BUVector3 GetCallerNormal() const { return bSwapped ? -vNormal : vNormal; }
    BUVector3 GetCallerPoint() const { return bSwapped ? vPoint + vNormal * fDistance : vPoint; }
};

// Message 7: a primitive touched another body (sent once, when the manifold gets its first point,
// to the objects whose primitives ask for it with primitive flags 0x10 and 0x20).
constexpr uint32_t kMsg_PhysicPrimCollision = 7;
struct PhysicPrimCollision_MsgData {
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};  // from the other body toward the receiver
    uint32_t hOther = 0;                  // the other body's owner (a game object handle)
    uint32_t uiOwnPrimitiveId = 0;
    uint32_t uiOtherPrimitiveId = 0;
    uint8_t ucOwnFlag = 0;               // 1: from the receiver's own flag 0x10; 0: the other's 0x20
    BUVector3 vPoint{0.0f, 0.0f, 0.0f};  // on the other body
};

// One persistent contact point.
struct PSManifoldPoint {
    BUVector3 vLocalPointA{0.0f, 0.0f, 0.0f};
    BUVector3 vLocalPointB{0.0f, 0.0f, 0.0f};
    BUVector3 vWorldPointA{0.0f, 0.0f, 0.0f};
    BUVector3 vWorldPointB{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 1.0f, 0.0f};  // world, from B toward A
    float fDistance = 0.0f;
    float fCombinedFriction = 0.0f;
    float fCombinedRestitution = 0.0f;
    float fAppliedImpulse = 0.0f;
    uint32_t uiLifeTime = 0;
    BUVector3 vLateralFrictionDir1{0.0f, 0.0f, 0.0f};
    BUVector3 vLateralFrictionDir2{0.0f, 0.0f, 0.0f};
    uint16_t usPartA = 0;
    uint16_t usPartB = 0xFFFF;
    PSEnvColTriangle* pTriangle = nullptr;
    PSEnvColMaterial* pMaterial = nullptr;
};

// The description of one contact point game code can ask for (212 bytes): the point's five
// vectors in its own order, the primitive ids of both sides, the environment material's first
// six words, the environment triangle (plane, vertices, edge planes; zero without one), the
// distance, and the material's index in its map and the map's id (-1 without a material).
struct PSContactPoint_Info {
    static constexpr uint32_t kTag = 0x4E3F000D;
    static constexpr uint32_t kSize = 212;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vLocalPointA{0.0f, 0.0f, 0.0f};
    BUVector3 vLocalPointB{0.0f, 0.0f, 0.0f};
    BUVector3 vWorldPointA{0.0f, 0.0f, 0.0f};
    BUVector3 vWorldPointB{0.0f, 0.0f, 0.0f};
    BUVector3 vNormal{0.0f, 0.0f, 0.0f};
    uint32_t uiPrimitiveA = 0;
    uint32_t uiPrimitiveB = 0;
    uint32_t auiMaterial[6] = {0, 0, 0, 0, 0, 0};
    float afTrianglePlane[4] = {0, 0, 0, 0};
    float afTriangleVertices[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    float afEdgePlanes[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float fDistance = 0.0f;
    int32_t iMaterialIndex = 0;
    uint32_t uiMapId = 0;
};
static_assert(sizeof(PSContactPoint_Info) == 212, "PSContactPoint_Info is a 212-byte record");

// Main thread (or one query thread for a manifold on its stack).
class PSManifold {
public:
    static constexpr uint32_t kMaxRecorded = 32;
    static constexpr uint32_t kMaxPoints = 4;

    virtual ~PSManifold();
    PSManifold(const PSManifold&) = delete;
    PSManifold& operator=(const PSManifold&) = delete;

    PSRigidBody* pBodyA = nullptr;
    PSRigidBody* pBodyB = nullptr;
    PSManifold* pNext = nullptr;  // the manager's list (newest first)
    PSManifold* pPrev = nullptr;  // its predecessor there, so that unlinking takes no walk
    const PSManifoldMgr* pList = nullptr;  // the manager whose list holds it, or null
    uint32_t uiSlot = 0;                   // its place in that manager's slot array

    // An object contact: normal from B toward A (from the tested shape's partner toward it),
    // point on B, signed distance. 1 when taken, 0 when refused.
    int AddContactPoint(const BUVector3& normal, const BUVector3& point, float distance, bool swap, uint32_t partA,
                        uint32_t partB, PSEnvColTriangle* triangle, bool unused);
    void SendNoContactResponseNotification(const BUVector3& normal, const BUVector3& point, float distance, bool swap,
                                           uint32_t partA, uint32_t partB, PSEnvColTriangle* triangle);
    // The slot an environment contact goes to (local point on A, normal, distance): a stored
    // point to overwrite, a new one, or null when the contact is discarded.
    PSManifoldPoint* GetNewEnvContactPoint(const BUVector3& localA, const BUVector3& normal, float distance);
    // Stores an environment contact of body A's primitive partA: the point on the environment,
    // the normal from the environment toward A, the signed distance; the slot chosen by
    // GetNewEnvContactPoint, with the combined friction and restitution of the material. Null
    // (nothing stored) when the contact is discarded or the manifold has no body A.
    PSManifoldPoint* AddEnvContactPoint(const BUVector3& pointOnEnv, const BUVector3& normal, float distance,
                                        uint32_t partA, PSEnvColTriangle* triangle, PSEnvColMaterial* material);
    // For a fifth object contact: the slot to replace, or -1.
    int SortContactPoints(const PSManifoldPoint& pt) const;
    void RefreshContactPoints();
    void RemoveContactPoint(uint32_t i);
    void RemoveOldContactPoints(uint32_t bits);
    void RefreshEnvCache(uint32_t part);
    void RefreshCacheFromMovedPrimitives() {}
    void RefreshEnvCacheFromMovedPrimitives() {}
    bool HasChangedMaterialPoint() const;
    // Lowers body A's deepest-collision distance to the smallest point distance.
    void RefreshEnvDepth();
    void RefreshEnvPriorityDepth();
    // Index of the point with the smallest distance; 0 when empty.
    uint32_t GetBestContactPoint() const;
    // The pair values of an environment contact (material given) or an object contact.
    float CalculateCombinedFriction(const PSEnvColMaterial* material) const;
    float CalculateCombinedRestitution(const PSEnvColMaterial* material) const;

    uint32_t GetNbContactPoints() const { return muiNbPoints + muiNbRecorded; }
    PSManifoldPoint& GetContactPoint(uint32_t i) { return *mapPoints[i]; }
    const PSManifoldPoint& GetContactPoint(uint32_t i) const { return *mapPoints[i]; }
    const PSRecordedContact& GetContact(uint32_t i) const { return mpRecorded[i]; }
    uint32_t GetNotificationCount() const { return muiNotifications; }
    const PSRecordedContact& GetLastNotification() const { return mLastNotification; }
    // Notices sent for a first contact (message 7) so far.
    uint32_t GetFirstContactNotices() const { return muiFirstContactNotices; }
    void Clear();

    void SetContactBreakingThreshold(float t) { mfBreakingThreshold = t; }
    float GetContactBreakingThreshold() const { return mfBreakingThreshold; }
    void SetContactLimit(float l) { mfContactLimit = l; }
    float GetContactLimit() const { return mfContactLimit; }

protected:
    // Made by the manager's pool, or as a PSQueryManifold (a plain one on the stack would have
    // nowhere to record).
    PSManifold() = default;
    friend class PSManifoldMgr;
    // Where a manifold without bodies records its contacts (none when null).
    void SetRecordStorage(PSRecordedContact* storage, uint32_t capacity) {
        mpRecorded = storage;
        muiRecordCapacity = capacity;
    }

private:
    void RecordContact(const BUVector3& normal, const BUVector3& point, float distance, bool swap, uint32_t partA,
                       uint32_t partB, PSEnvColTriangle* triangle);
    void SendNotifications(const PSManifoldPoint& pt);
    void FillAndSendMessage(const PSManifoldPoint& pt, bool toB, bool ownFlag);

    uint32_t muiNbPoints = 0;
    float mfBreakingThreshold = 0.0f;
    float mfContactLimit = 3.402823466e+38f;
    PSManifoldPoint* mapPoints[kMaxPoints] = {};
    uint32_t muiNbRecorded = 0;
    uint32_t muiNotifications = 0;
    uint32_t muiFirstContactNotices = 0;
    PSRecordedContact mLastNotification{};
    PSRecordedContact* mpRecorded = nullptr;
    uint32_t muiRecordCapacity = 0;
};

// A manifold without bodies with room to record kMaxRecorded contacts, for shape tests and
// queries on the stack.
class PSQueryManifold : public PSManifold {
public:
    PSQueryManifold() { SetRecordStorage(maStorage, kMaxRecorded); }

private:
    PSRecordedContact maStorage[kMaxRecorded];
};

// The id of a body's primitive in contact reports: for a member body of a primitive group with an
// owner, the number of primitives of the owner's own collision model plus the member's index in
// its group; the part index otherwise.
uint32_t GetPrimitiveId(const PSRigidBody* body, uint32_t part);

// Fills a contact point description; false when the tag or size is wrong or the index is out of
// range.
bool ManifoldGetContactPointInfo(const PSManifold& m, uint32_t index, PSContactPoint_Info& out);
