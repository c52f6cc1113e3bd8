/*
 * Turns a target position into stick values, one waypoint at a time. SetTargetPosition finds the
 * ground under the target and starts a protocol, which either asks the PathfindingModule for a
 * path or aims at a surface ahead. GetSimulatedAnalogInput is then meant to be called repeatedly:
 * it refreshes the object's pose, picks a heading toward the waypoint or the current path point,
 * and converts it to the camera's axes. The path flags and the active bit carry the progress
 * between calls, so the navigated object and camera should be set before the target.
 */
#include "GameAssets/GameLogic/BaseHero/Helper/AutopilotHelper.h"

#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace {

constexpr uint32_t kAutopilotProbeMask = 0x02280001u;
constexpr uint32_t kProbeFlags = 0x201u;

bool Finite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// `out` is filled only if the physics facade exists, so callers must look at the result first. The
// object is ignored by its own probe.
uint32_t RayCast(const BXVector3& from, const BXVector3& delta, float radius, GameObjHandle self, PSRayIntersectionOut* out) {
    if (gpAPIPhysic == nullptr) return kRayResult_None;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = delta;
    in.fRadius = radius;
    in.uiFlags = kProbeFlags;
    in.uiEnvMask = kAutopilotProbeMask;
    in.hIgnored = self;
    in.hRequester = self;
    return gpAPIPhysic->RayIntersect(in, *out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The autopilot

AutopilotHelper::AutopilotHelper() { mModule.mfAgentRadius = kAgentRadius; }

// The module's owner must be the same object that is steered, so both are set together.
void AutopilotHelper::SetNavigatedObject(GameObjHandle object, GameObjHandle self) {
    mhObject = object == kGameObjHandle_Self ? self : object;
    mModule.mhOwner = mhObject;
}

void AutopilotHelper::SetCameraAxes(const BXVector3& right, const BXVector3& up, const BXVector3& forward) {
    mavCamAxes[0] = right, mavCamAxes[1] = up, mavCamAxes[2] = forward;
}

// A pose hook replaces the engine's transform completely and its values are not checked. Otherwise
// each engine value is taken only when finite, and the axes only when not near zero length, so a
// bad read keeps the last good pose.
void AutopilotHelper::RefreshObject() {
    if (mpfnPose != nullptr) {
        mpfnPose(&mvObjectPos, &mvObjectUp, &mvObjectForward, mpPoseUser);
        return;
    }
    if (gpAPIGameObj == nullptr || mhObject == kInvalidGameObjHandle) return;
    BUVector3 right, up, at, pos;
    gpAPIGameObj->GetPos(mhObject, nullptr, &right, &up, &at, &pos);
    if (Finite(pos)) mvObjectPos = pos;
    if (Finite(up) && BXVector3(up).SquaredLength() > 1e-6f) mvObjectUp = up;
    if (Finite(at) && BXVector3(at).SquaredLength() > 1e-6f) mvObjectForward = at;
}

// The hook does not receive the radius. A physics hit with a point or normal that is not finite
// counts as a miss, although both outputs have been written by then.
bool AutopilotHelper::Ray(const BXVector3& from, const BXVector3& delta, float radius, BXVector3* point,
                          BXVector3* normal) const {
    if (mpfnRay != nullptr) return mpfnRay(from, delta, point, normal, mpRayUser);
    PSRayIntersectionOut out;
    if (RayCast(from, delta, radius, mhObject, &out) == kRayResult_None) return false;
    *point = out.vPoint;
    *normal = out.vNormal;
    return Finite(*point) && Finite(*normal);
}

// Removes the part of the offset along the object's up axis. With up (0, 1, 0), a point at offset
// (0.3, 5, 0.4) gives 0.25, which is under kReachedSq: it counts as reached despite the 5 m of
// height.
float AutopilotHelper::PlanarDistanceSq(const BXVector3& p) const {
    BXVector3 d = p - mvObjectPos;
    d -= mvObjectUp * (d * mvObjectUp);
    return d.SquaredLength();
}

bool AutopilotHelper::SetTargetPosition(const BXVector3& position) {
    mvTarget = position;
    BXVector3 point, normal;
    // The probe goes only 0.1 m down. A target higher above the ground misses it and is used as it
    // stands, with a normal pointing straight up.
    if (Ray(position, BXVector3(0.0f, -0.1f, 0.0f), 0.0f, &point, &normal)) {
        mvTargetNormal = normal;
        mvTargetGround = point;
    } else {
        mvTargetNormal = BXVector3(0.0f, 1.0f, 0.0f);
        mvTargetGround = position;
    }
    mucMode = 0;
    mucPreviousMode = 0;
    return ComputeNextNavigationalProtocol();
}

// Clears the path flags and state first, so returning false leaves the autopilot inactive. Targets
// near the direction of the object's up axis lead to a surface probe; the others are approached in
// the object's plane.
bool AutopilotHelper::ComputeNextNavigationalProtocol() {
    // 1.
    mvWaypoint = BXVector3();
    mvPathPoint = BXVector3();
    muiPathFlags = 0;
    muiState = 0;
    RefreshObject();
    // 2. A target on a surface facing away from the object.
    if (mvTargetNormal * mvObjectUp < -0.2f) return false;
    // 3.
    mvWaypoint = mvTargetGround;
    BXVector3 dir = mvTargetGround - mvObjectPos;
    if (dir.SquaredLength() > 1e-12f && Finite(dir)) {
        dir *= 1.0f / dir.Length();
    } else {
        dir = BXVector3(0.0f, 0.0f, 1.0f);
    }
    // 4.
    if (dir * mvObjectUp < 0.7f) {
        // Moves the waypoint into the plane through the object. The limit of 0.7 above means that
        // targets within about 45 degrees of the up axis do not come here. Only modes 0 and 1 ask
        // for a path; other modes head straight for the waypoint.
        mvWaypoint -= mvObjectUp * ((mvWaypoint - mvObjectPos) * mvObjectUp);
        if (mucMode == kNav_Keep || mucMode == kNav_Ground) RequestProtocolNavMeshPath();
    } else {
        DetectNearestSurfaceTransition(&mvWaypoint);
    }
    // 5.
    muiState = kState_Active;
    return true;
}

void AutopilotHelper::RequestProtocolNavMeshPath() {
    PathRequestSettings settings;
    settings.vGoal = mvWaypoint;
    settings.vStart = mvObjectPos;
    mModule.mfLookAhead = kLookAhead;
    mModule.RequestPath(settings);
    // kPath_Ready here marks that the first path point has not been taken yet, not that the search
    // is done. AdaptWaypointToNavMesh clears it on taking that point.
    muiPathFlags |= kPath_Requested | kPath_Ready;
}

void AutopilotHelper::DetectNearestSurfaceTransition(BXVector3* waypoint) {
    BXVector3 point, normal;
    // The probe starts one unit up from the object and runs along its forward axis. On a miss the
    // waypoint stays on the target's ground point.
    if (Ray(mvObjectPos + mvObjectUp, mvObjectForward, 0.5f, &point, &normal)) *waypoint = point - normal;
}

bool AutopilotHelper::IsCurrentProtocolComplete() const {
    return (muiState & kState_Active) == 0 || PlanarDistanceSq(mvWaypoint) < kReachedSq;
}

bool AutopilotHelper::IsCurrentNavMeshPathPosReached() const { return PlanarDistanceSq(mvPathPoint) < kReachedSq; }

// `heading` arrives holding the waypoint and is replaced only once a path point exists. While the
// request is queued, or after it failed, the object therefore walks straight at the waypoint.
void AutopilotHelper::AdaptWaypointToNavMesh(BXVector3* heading) {
    // 1.
    if ((muiPathFlags & kPath_Requested) != 0) {
        const uint8_t state = mModule.mucState;
        if (state == PathfindingModule::kState_Queued) {
            muiPathFlags |= kPath_Ready;
            return;
        }
        if (state != PathfindingModule::kState_Ready) {
            // Assigning the flags drops kPath_Requested too, so the module is not read again for
            // this request. The stored position lets the retry below wait until the object is more
            // than 2 m away.
            muiPathFlags = kPath_Failed;
            mvPathPoint = mvObjectPos;
            mvFailPos = mvObjectPos;
            return;
        }
        // 2. The path is there: its first point, one look-ahead along it. 3. Each point reached
        // gives the next.
        const bool first = (muiPathFlags & kPath_Ready) != 0;
        if (first || IsCurrentNavMeshPathPosReached()) {
            muiPathFlags &= ~kPath_Ready;
            BXVector3 p;
            const uint8_t result = mModule.PathAdvance(mvObjectPos, &p, true, true, 20.0f, 2.0f, false);
            muiState &= ~kState_SpecialPoint;
            if (result != PathfindingModule::kStatus_Moving && result != PathfindingModule::kStatus_Special) {
                // A path with no further point starts a new protocol, which may request another
                // path. This call still returns the heading it was given.
                ComputeNextNavigationalProtocol();
                return;
            }
            if (result == PathfindingModule::kStatus_Special) muiState |= kState_SpecialPoint;
            mvPathPoint = p;
        }
        *heading = mvPathPoint;
        return;
    }
    // 4. A failed path is tried again once the object has moved on.
    if ((muiPathFlags & kPath_Failed) != 0 && (mvObjectPos - mvFailPos).SquaredLength() > 4.0f) {
        muiPathFlags &= ~kPath_Failed;
        ComputeNextNavigationalProtocol();
    }
}

bool AutopilotHelper::GetNextHeading(BXVector3* heading) {
    // Starts a new protocol when the waypoint is reached or the navigation mode has changed since
    // the last heading. Storing the mode first keeps one change from restarting the protocol on
    // each call.
    if (IsCurrentProtocolComplete() || mucMode != mucPreviousMode) {
        mucPreviousMode = mucMode;
        if (!ComputeNextNavigationalProtocol()) return false;
    }
    BXVector3 h = mvWaypoint;
    AdaptWaypointToNavMesh(&h);
    h -= mvObjectPos;
    h -= mvObjectUp * (h * mvObjectUp);
    // Within 0.1 m the direction is too short to normalise reliably, so the object's forward axis
    // is used. The negated comparison also catches NaN.
    if (!(h.SquaredLength() >= 0.01f) || !Finite(h)) {
        h = mvObjectForward;
    } else {
        h *= 1.0f / h.Length();
    }
    *heading = h;
    return true;
}

float AutopilotHelper::GetSimulatedAnalogInput(float* x, float* y, uint8_t mode) {
    float sx = 0.0f, sy = 0.0f, result = 0.0f;
    RefreshObject();
    if (mode != kNav_Keep) mucMode = mode;
    // Arrival is measured to the target's ground point, not the waypoint, because a waypoint may
    // be only a stage on the way. Clearing the active bit makes this call return 0.
    if ((muiState & kState_Active) != 0 && PlanarDistanceSq(mvTargetGround) < kReachedSq) muiState &= ~kState_Active;
    BXVector3 heading;
    if ((muiState & kState_Active) != 0 && GetNextHeading(&heading)) {
        BXVector3 axes[3] = {mavCamAxes[0], mavCamAxes[1], mavCamAxes[2]};
        if (mhCamera != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            BUVector3 r, u, f, p;
            gpAPIGameObj->GetPos(mhCamera, nullptr, &r, &u, &f, &p);
            axes[0] = r, axes[1] = u, axes[2] = f;
        }
        if (TranslateToCameraRelativeAxisValues(heading, mvObjectUp, axes[0], axes[1], axes[2], &sx, &sy)) result = 1.0f;
    }
    if (x != nullptr) *x = result != 0.0f ? sx : 0.0f;
    if (y != nullptr) *y = result != 0.0f ? sy : 0.0f;
    return result;
}

// Flattens two camera axes onto the object's plane and projects the heading on them. The camera
// axis closest to the object's up axis is the one left out, as it would collapse there. With a
// level camera and up (0, 1, 0), X is R and Y is F, so the heading (0, 0, 1) gives the stick (0,
// 1).
bool AutopilotHelper::TranslateToCameraRelativeAxisValues(const BXVector3& h, const BXVector3& n, const BXVector3& R,
                                                          const BXVector3& U, const BXVector3& F, float* x, float* y) {
    *x = 0.0f, *y = 0.0f;
    if (!Finite(h) || !Finite(n) || !Finite(R) || !Finite(U) || !Finite(F)) return false;
    const float a = R * n, b = U * n, c = F * n;
    BXVector3 X, Y;
    if (std::fabs(a) > std::fabs(b) && std::fabs(a) > std::fabs(c)) {
        X = F - n * c;
        if (a < 0.0f) X = -X;
        Y = U - n * b;
    } else if (std::fabs(b) > std::fabs(a) && std::fabs(b) > std::fabs(c)) {
        X = R - n * a;
        Y = F - n * c;
        if (b < 0.0f && b < n.y) Y = -Y;
    } else {
        X = R - n * a;
        Y = U - n * b;
        // Looking down at the object, the camera's up axis points forward on its plane. Looking up
        // from below it points backward, hence the change of sign.
        if (c > 0.0f) Y = -Y;
    }
    // Axes that collapse on the object's plane give no direction.
    if (X.SquaredLength() < 1e-8f && Y.SquaredLength() < 1e-8f) return false;
    const float sx = h * X, sy = h * Y;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    *x = sx, *y = sy;
    return true;
}
