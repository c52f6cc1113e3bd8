// PSManifold: the contact manifold between two bodies. This version records: it keeps every
// contact the shape tests hand it (up to kMaxRecorded) as given, refusing those farther apart
// than the breaking threshold, and counts the notifications of pairs without contact response.
// The persistent manifolds of up to four points replace it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"

class PSRigidBody;
class PSEnvColTriangle;

// One recorded contact: the normal points from the second shape of the test toward the first,
// the point lies on the second shape, the distance is negative when they penetrate.
struct PSRecordedContact {
    BUVector3 vNormal;
    BUVector3 vPoint;
    float fDistance;
    bool bSwapped;
    uint32_t uiPartA;
    uint32_t uiPartB;
    const PSEnvColTriangle* pTriangle;

    // The contact in the caller's order: when the test ran with the two shapes exchanged, the
    // normal is turned round and the point moved onto the other shape.
    BUVector3 GetCallerNormal() const { return bSwapped ? -vNormal : vNormal; }
    BUVector3 GetCallerPoint() const { return bSwapped ? vPoint + vNormal * fDistance : vPoint; }
};

// Main thread (or one query thread for a manifold on its stack).
class PSManifold {
public:
    static constexpr uint32_t kMaxRecorded = 32;

    PSRigidBody* pBodyA = nullptr;
    PSRigidBody* pBodyB = nullptr;

    // 1 when the contact was taken, 0 when refused (farther than the breaking threshold, or
    // the record is full).
    int AddContactPoint(const BUVector3& normal, const BUVector3& point, float distance, bool swap, uint32_t partA,
                        uint32_t partB, PSEnvColTriangle* triangle, bool unused);
    // The same contact for a pair without contact response: counted and kept as the last
    // notification; ignored beyond the breaking threshold.
    void SendNoContactResponseNotification(const BUVector3& normal, const BUVector3& point, float distance, bool swap,
                                           uint32_t partA, uint32_t partB, PSEnvColTriangle* triangle);

    uint32_t GetNbContactPoints() const { return muiNbPoints; }
    const PSRecordedContact& GetContact(uint32_t i) const { return maPoints[i]; }
    uint32_t GetNotificationCount() const { return muiNotifications; }
    const PSRecordedContact& GetLastNotification() const { return mLastNotification; }
    // Forgets every recorded contact and notification.
    void Clear() {
        muiNbPoints = 0;
        muiNotifications = 0;
    }

    void SetContactBreakingThreshold(float t) { mfBreakingThreshold = t; }
    float GetContactBreakingThreshold() const { return mfBreakingThreshold; }
    void SetContactLimit(float l) { mfContactLimit = l; }
    // Environment manifolds: refresh after moved primitives, refresh the points, drop the
    // points whose material mask shares a bit with mask; whether a point's material changed.
    void RefreshEnvCacheFromMovedPrimitives() {}
    void RefreshContactPoints() {}
    void RemoveOldContactPoints(uint32_t mask) { (void)mask; }
    bool HasChangedMaterialPoint() const { return false; }

private:
    PSRecordedContact maPoints[kMaxRecorded];
    PSRecordedContact mLastNotification{};
    uint32_t muiNbPoints = 0;
    uint32_t muiNotifications = 0;
    float mfBreakingThreshold = 0.0f;
    float mfContactLimit = 0.0f;
};
