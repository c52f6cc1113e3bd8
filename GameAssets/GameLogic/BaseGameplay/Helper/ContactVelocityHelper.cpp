// ContactVelocityHelper: contact softening and the support's velocity.
#include "GameAssets/GameLogic/BaseGameplay/Helper/ContactVelocityHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"

namespace {

// Damps the calling body's velocity at its contacts and chooses the body it rides on. PreUpdate
// opens a step by clearing the contact flag, letting the kept ratio recover and reading the
// support's velocity. Update then softens the velocity at each contact point and collects floor
// candidates. PostUpdate closes the step by lowering the ratio to the speed that was left and by
// settling the support for the next PreUpdate.
bool CvhFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

BXVector3 OwnVelocity() {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    return v;
}

}  // namespace

void ContactVelocityHelper::PreUpdate(float dt, float maxRatio) {
    mbContact = 0;
    if (std::isfinite(dt) && std::isfinite(maxRatio) && mfRatio != maxRatio) {
        // The cap also pulls down a ratio that is above it. With ratio 0.5, rate 2 and dt 0.016
        // the result is 0.532.
        mfRatio = std::fmin(mfRatio + mfRecoveryRate * dt, maxRatio);
    }
    // The support's velocity.
    mvVelocity = BXVector3();
    if (mhSupport == kInvalidGameObjHandle || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    // A killed support is forgotten here, and the velocity was already zeroed, so the rider gets
    // no motion from it.
    if (gpAPIGameObj->IsKilled(mhSupport, nullptr)) {
        mhSupport = kInvalidGameObjHandle;
        return;
    }
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(mhSupport, nullptr, v);
    const BXVector3 scaled = BXVector3(v) * maxRatio;
    if (CvhFinite(scaled)) mvVelocity = scaled;
}

bool ContactVelocityHelper::Soften(BXVector3& v, const BXVector3& n) {
    if (!CvhFinite(v) || !CvhFinite(n)) return false;
    const float speedSq = v.SquaredLength();
    const float into = v * n;
    if (speedSq < 1e-6f || into > 0.0f) return false;
    // Only the first contact after PreUpdate stores the speed, because later ones see a velocity
    // that is already softened.
    if (mbContact == 0) {
        mfSpeedSqBeforeContact = speedSq;
        mbContact = 1;
    }
    // For a unit normal this scales just the inward part. With v (3, -4, 0), n (0, 1, 0) and ratio
    // 0.25, into is -4 and v becomes (3, -1, 0); the sliding part is untouched.
    v -= n * (into * (1.0f - mfRatio));
    return true;
}

void ContactVelocityHelper::NoteSupport(GameObjHandle other, const BXVector3& normal) {
    // For a unit normal, 0.6 accepts slopes up to about 53 degrees. The negated test also rejects
    // NaN.
    if (!(normal.y > 0.6f)) return;  // not a floor
    mbGroundSeen = true;
    if (other != kInvalidGameObjHandle) mhCandidate = other;
}

void ContactVelocityHelper::Update(const PSRedirector_Update_MsgData* msg) {
    if (msg == nullptr || msg->pManifold == nullptr || gpAPIPhysic == nullptr) return;
    uint32_t count = gpAPIPhysic->ManifoldGetNbContactPoints(msg->pManifold);
    if (count > kMaxContacts) count = kMaxContacts;
    if (count > PSManifold::kMaxPoints) count = PSManifold::kMaxPoints;
    if (count == 0) return;
    PSContactPoint_Info points[PSManifold::kMaxPoints];
    gpAPIPhysic->ManifoldGetContactPointInfo(msg->pManifold, points);
    const bool ownerIsSecond = msg->uiSide == 2;
    const GameObjHandle other = ownerIsSecond ? msg->hObjA : msg->hObjB;
    const float side = ownerIsSecond ? -1.0f : 1.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const BXVector3 n = BXVector3(points[i].vNormal) * side;
        NoteSupport(other, n);
        if (msg->hObjA == kInvalidGameObjHandle) continue;
        // The velocity is read again for each point, so a softening does not start from a value
        // taken before the previous one.
        BXVector3 v = OwnVelocity();
        if (Soften(v, n) && CvhFinite(v)) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    }
}

// Both speeds are squared, hence the root: 25 before and 4 after give 0.4. The minimum lets
// contacts only lower the ratio, while a body almost at rest drops to 0 even without a contact.
void ContactVelocityHelper::FinishStep(float speedSq) {
    if (!std::isfinite(speedSq)) return;
    if (speedSq < 1e-6f) {
        mfRatio = 0.0f;
    } else if (mbContact != 0 && mfSpeedSqBeforeContact > 0.0f) {
        mfRatio = std::fmin(mfRatio, std::sqrt(speedSq / mfSpeedSqBeforeContact));
    }
}

void ContactVelocityHelper::PostUpdate() {
    FinishStep(OwnVelocity().SquaredLength());
    // Standing on the level (or on nothing) ends the ride; a floor body starts it.
    if (mhCandidate != kInvalidGameObjHandle) {
        mhSupport = mhCandidate;
    } else if (mbGroundSeen) {
        mhSupport = kInvalidGameObjHandle;
    }
    mhCandidate = kInvalidGameObjHandle;
    mbGroundSeen = false;
}
