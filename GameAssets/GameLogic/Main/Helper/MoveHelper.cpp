// The look helper: turning an object toward a direction, a point, a quaternion or about an axis.
#include "GameAssets/GameLogic/Main/Helper/MoveHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// Turns an object step by step until its forward axis meets a wanted direction. The setters store
// a target, a mode and a speed range; UpdateLook, called with the frame time, reads the object's
// axes into mCurrent, refreshes the direction or quaternion if needed, lets the update method of
// the mode turn mCurrent and writes its up and forward axes back. The update methods take their
// step from GetRotateSpeed and return the angle measured before it, so the update that arrives
// still reports that angle. TeleportLook sets the orientation in one go and leaves the stored
// state alone.
constexpr float kMoveMinAngle = 0.001f;
constexpr float kMoveFullTurn = 6.2831855f;

bool MoveUpIsStraight(const BXVector3& up) { return up.x == 0.0f && up.y == 1.0f && up.z == 0.0f; }

}  // namespace

MoveHelper::MoveHelper()
    : mvReservedDirection(0.0f, 0.0f, 1.0f),
      mafReserved{2.0f, 20.0f, 1.0f, 20.0f},
      muiTargetKind(kTarget_Direction),
      muiUpdateMode(kUpdate_Rotate),
      mvLookPos(0.0f, 0.0f, 0.0f),
      mvLookDir(0.0f, 0.0f, 1.0f),
      mvLookUp(0.0f, 1.0f, 0.0f),
      mCurrent(BXMatrix3::sZero),
      mTargetQuat(0.0f, 0.0f, 0.0f, 0.0f),
      mfLookZoneMin(kDefaultZoneMin),
      mfLookZoneMax(kDefaultZoneMax),
      mfTurnSpeedMin(kDefaultSpeedMin),
      mfTurnSpeedMax(kDefaultSpeedMax),
      mbChanged(1),
      mvLastPos(0.0f, 0.0f, 0.0f),
      mvLastUp(0.0f, 0.0f, 1.0f),
      mvTurnAxis(0.0f, 0.0f, 0.0f),
      mbForceDirection(0),
      muiForcedSense(0) {}

// The direction is stored as given. The cross product in UpdateRotateLookAt and the dot product in
// FixQuaternion scale with its length, so a unit vector is expected. An up other than +Y ends mode
// kUpdate_None, in which nothing would turn.
void MoveHelper::SetLookAt(const BXVector3& at, const BXVector3& up) {
    muiTargetKind = kTarget_Direction;
    mvLookDir = at;
    mvLookUp = up;
    if (!MoveUpIsStraight(up) && muiUpdateMode == kUpdate_None) muiUpdateMode = kUpdate_Rotate;
    mbChanged = 1;
}

void MoveHelper::SetLookPos(const BXVector3& position, const BXVector3& up) {
    muiTargetKind = kTarget_Position;
    mvLookPos = position;
    mvLookUp = up;
    if (!MoveUpIsStraight(up) && muiUpdateMode == kUpdate_None) muiUpdateMode = kUpdate_Rotate;
    mbChanged = 1;
}

void MoveHelper::SetLookOri(const BXMatrix3& orientation) {
    muiTargetKind = kTarget_Direction;
    mvLookDir = orientation.row[2];
    mvLookUp = orientation.row[1];
    mbChanged = 1;
}

void MoveHelper::GetLookOri(BXMatrix3& out) const { out.FromAtAndWantedUp(mvLookDir, mvLookUp); }

void MoveHelper::SetLookUpdate(uint32_t mode) {
    if (mode != kUpdate_None) {
        muiUpdateMode = mode;
    } else {
        muiUpdateMode = mvLookUp.y == 1.0f ? kUpdate_None : kUpdate_Rotate;
    }
    mbChanged = 1;
}

void MoveHelper::SetLookZone(float a, float b) {
    mfLookZoneMin = std::fmin(a, b);
    mfLookZoneMax = std::fmax(a, b);
}

void MoveHelper::SetLookMaxSpeed(float a, float b) {
    mfTurnSpeedMin = std::fmin(a, b);
    mfTurnSpeedMax = std::fmax(a, b);
}

// Gives the signed step for this frame, not a speed. The speed rises linearly across the zone:
// with zone 0.1 to 0.5 and speeds 1 to 3, angle 0.3 gives 1 + 2 * 0.2 / 0.4 = 2, and dt 0.1 a step
// of 0.2. Equal zone bounds end in one of the first two branches, so the division does not meet 0.
float MoveHelper::GetRotateSpeed(float dt, float angle) const {
    const float a = std::fabs(angle);
    float speed;
    if (a < mfLookZoneMin) {
        speed = mfTurnSpeedMin;
    } else if (a >= mfLookZoneMax) {
        speed = mfTurnSpeedMax;
    } else {
        speed = mfTurnSpeedMin + (mfTurnSpeedMax - mfTurnSpeedMin) * (a - mfLookZoneMin) / (mfLookZoneMax - mfLookZoneMin);
    }
    // Capping the step at the angle prevents overshoot and yields the angle itself on arrival,
    // which UpdateRotateLookAt compares with ==.
    const float step = std::fmin(speed * dt, a);
    return angle < 0.0f ? -step : step;
}

float MoveHelper::UpdateLook(float dt, GameObjHandle object, bool local, bool safe) {
    if (gpAPIGameObj == nullptr) return 0.0f;
    GetObjParams query;
    BXVector3 position;
    if (local) {
        gpAPIGameObj->GetLocalPos(object, &query, &mCurrent.row[0], &mCurrent.row[1], &mCurrent.row[2], &position);
    } else {
        gpAPIGameObj->GetPos(object, &query, &mCurrent.row[0], &mCurrent.row[1], &mCurrent.row[2], &position);
    }
    if (muiTargetKind == kTarget_Position) {
        // The direction depends on the object's own place, so it is derived again when the object
        // has moved as well as when the target has changed.
        if (!(position == mvLastPos) || mbChanged != 0) {
            mbChanged = 0;
            mvLookDir = mvLookPos - position;
            if (mvLookDir.SquaredLength() > 1e-6f) {
                mvLookDir.Normalize();
            } else {
                // The target lies within 0.001 of the object and gives no direction to normalize.
                mvLookDir = BXVector3::sUnitZ;
            }
            if (muiUpdateMode == kUpdate_Quaternion) FixQuaternion();
        }
    } else if (mbChanged != 0 && muiUpdateMode == kUpdate_Quaternion) {
        FixQuaternion();
    }
    float remaining = 0.0f;
    switch (muiUpdateMode) {
        case kUpdate_Rotate: remaining = UpdateRotateLookAt(dt); break;
        case kUpdate_Quaternion: remaining = UpdateQuaternionLookAt(dt); break;
        case kUpdate_Axis: remaining = UpdateAxisLookAt(dt); break;
        default: break;
    }
    const BXVector3 up = mCurrent.row[1];
    const BXVector3 at = mCurrent.row[2];
    if (safe) {
        gpAPIGameObj->SafeSetPos(kGameObjHandle_Held, &query, &up, &at, nullptr);
    } else {
        gpAPIGameObj->SetPos(kGameObjHandle_Held, &query, &up, &at, nullptr);
    }
    // Kept for the next update: the up for FixQuaternion, the position for the test whether the
    // object has moved.
    mvLastUp = up;
    mvLastPos = position;
    return remaining;
}

void MoveHelper::TeleportLook(GameObjHandle object, bool local) const {
    if (gpAPIGameObj == nullptr) return;
    GetObjParams query;
    BXVector3 side, up, at, position;
    if (local) {
        gpAPIGameObj->GetLocalPos(object, &query, &side, &up, &at, &position);
    } else {
        gpAPIGameObj->GetPos(object, &query, &side, &up, &at, &position);
    }
    BXMatrix3 m;
    m.FromAtAndWantedUp(muiTargetKind == kTarget_Position ? mvLookPos - position : mvLookDir, mvLookUp);
    gpAPIGameObj->SetPos(kGameObjHandle_Held, &query, &m.row[1], &m.row[2], nullptr);
}

void MoveHelper::FixQuaternion() {
    BXMatrix3 m;
    // Above 0.98 a unit direction lies within about 11.5 degrees of the wanted up, which then
    // hardly fixes the roll; the up of the last update takes its place.
    m.FromAtAndWantedUp(mvLookDir, mvLookDir * mvLookUp > 0.98f ? mvLastUp : mvLookUp);
    BXQuaternion q;
    q.FromRotationMatrix(m);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length > 1e-6f) {
        mTargetQuat = BXQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
    } else {
        mTargetQuat = BXQuaternion(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

float MoveHelper::UpdateRotateLookAt(float dt) {
    BXVector3 up = mCurrent.row[1];
    BXVector3 at = mCurrent.row[2];
    float theta1 = MathUtil::Get3DVectorAngle(mvLookDir, at);
    if (theta1 < kMoveMinAngle) {
        theta1 = 0.0f;
    } else {
        const float step = GetRotateSpeed(dt, theta1);
        if (step == theta1) {
            mCurrent.FromAtAndWantedUp(mvLookDir, up);
        } else {
            // The cross product is used as it is (its length sin θ1 shortens the turn); exactly
            // opposite vectors give none, and then a perpendicular axis starts the turn.
            BXVector3 axis = mvLookDir.Cross(at);
            if (axis.SquaredLength() == 0.0f) axis = MathUtil::GetPerpendicularAxis(at);
            at.Rotate(axis, step);
            mCurrent.FromAtAndWantedUp(at, up);
        }
        up = mCurrent.row[1];
        at = mCurrent.row[2];
    }
    float theta2 = 0.0f;
    // Second stage: a roll about the new forward axis. It is skipped within about 2.6 degrees of
    // the look up or its opposite.
    if (std::fabs(up * mvLookUp) < 0.999f) {
        BXVector3 w = at.Cross(mvLookUp);
        w.Normalize();
        // This is the look up without its part along at, the nearest up this forward axis allows.
        const BXVector3 wantedUp = w.Cross(at);
        theta2 = MathUtil::Get3DVectorAngle(up, wantedUp);
        if (theta2 >= kMoveMinAngle) {
            const float step2 = GetRotateSpeed(dt, theta2);
            if (step2 == theta2) {
                up = wantedUp;
            } else {
                up.Rotate(at, up * w < 0.0f ? -step2 : step2);
            }
            mCurrent.FromAtAndWantedUp(at, up);
        }
    }
    const float sum = theta1 + theta2;
    return sum < kMoveMinAngle ? 0.0f : sum;
}

float MoveHelper::UpdateQuaternionLookAt(float dt) {
    BXQuaternion qc;
    qc.FromRotationMatrix(mCurrent);
    const BXQuaternion& qt = mTargetQuat;
    float c = qc.x * qt.x + qc.y * qt.y + qc.z * qt.z + qc.w * qt.w;
    // q and -q are the same orientation; flipping the sign picks the shorter way.
    if (c < 0.0f) {
        qc = BXQuaternion(-qc.x, -qc.y, -qc.z, -qc.w);
        c = -c;
    }
    // The angle between quaternions is half the turn in space: 90 degrees gives 0.785. The zone,
    // the speeds and the returned value thus apply to half angles.
    const float theta = std::acos(MathUtil::Clamp(c, -1.0f, 1.0f));
    if (theta < kMoveMinAngle) return 0.0f;
    const float f = GetRotateSpeed(dt, theta) / theta;
    float w0, w1;
    // For small angles a linear blend does, and it avoids dividing by a sine near 0.
    if (1.0f - c < 0.05f) {
        w0 = 1.0f - f;
        w1 = f;
    } else {
        const float omega = std::acos(c);
        const float s = std::sin(omega);
        w0 = std::sin((1.0f - f) * omega) / s;
        w1 = std::sin(f * omega) / s;
    }
    const BXQuaternion q(w0 * qc.x + w1 * qt.x, w0 * qc.y + w1 * qt.y, w0 * qc.z + w1 * qt.z, w0 * qc.w + w1 * qt.w);
    mCurrent = q.ToRotationMatrix();
    return theta;
}

float MoveHelper::UpdateAxisLookAt(float dt) {
    const BXVector3& n = mvTurnAxis;
    BXVector3 at = mCurrent.row[2];
    const BXVector3 up = mCurrent.row[1];
    const BXVector3 nl = n.Cross(mvLookDir);
    // Crossing with the axis twice drops the part along it, so just the heading around a unit axis
    // counts: about (0, 1, 0), (0.6, 0.5, 0.6) becomes (0.6, 0, 0.6).
    const BXVector3 pl = nl.Cross(n);
    const BXVector3 pa = n.Cross(at).Cross(n);
    const float s = pa * nl;
    float theta = MathUtil::Get3DVectorAngle(pl, pa);
    if (mbForceDirection != 0 && ((muiForcedSense == 0 && s > 0.0f) || (muiForcedSense == 1 && s < 0.0f))) {
        theta = kMoveFullTurn - theta;
    }
    float step = std::fmin(GetRotateSpeed(dt, theta), theta);
    bool negate;
    if (mbForceDirection == 0) {
        negate = s < 0.0f;
    } else {
        negate = muiForcedSense == 0 ? s > 0.0f : s < 0.0f;
    }
    if (negate) step = -step;
    at.Rotate(n, step);
    mCurrent.FromAtAndWantedUp(at, up);
    return theta < kMoveMinAngle ? 0.0f : theta;
}
