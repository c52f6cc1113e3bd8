/*
 * Turns a level-data argument record into live handles and uses them to hold a hero on a spline.
 * Args::Read copies the raw fields out of a bounded buffer, Resolved::From looks up their CRCs,
 * and Follow is then run with the result and the step's dt. A missing spline or animation stays an
 * invalid handle, and Follow still steers, turns and places the hero without a spline.
 */
#include "GameAssets/GameLogic/BaseHero/Module/ExternalControl/VKSplineFollow.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

namespace vkspline {

namespace {

// Copied byte by byte because a record in the level data need not be aligned for a 32-bit read.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Both 0 and -1 count as no animation and give -1 without a lookup.
uint32_t Anim(uint32_t crc) {
    if (gpAPIResource == nullptr || crc == 0xFFFFFFFFu || crc == 0) return 0xFFFFFFFFu;
    return gpAPIResource->FindResourceFromCRC(5, crc);
}

}  // namespace

bool Args::Read(const void* record, const void* begin, const void* end, Args& out) {
    out = Args();
    const auto* p = static_cast<const uint8_t*>(record);
    const auto* b = static_cast<const uint8_t*>(begin);
    const auto* e = static_cast<const uint8_t*>(end);
    // The order matters: p > e is ruled out before the subtraction, since a negative difference
    // cast to size_t would look like a huge remainder. With 16 bytes left the record is refused,
    // as it needs 20.
    if (p == nullptr || b == nullptr || e == nullptr || p < b || p > e || size_t(e - p) < kSize) return false;
    out.uiSplineCRC = ReadU32(p);
    float speed = 0.0f;
    std::memcpy(&speed, p + 4, 4);
    // A speed that is not a number or beyond a run (20 m/s) is refused.
    out.fSpeed = std::isfinite(speed) && speed >= 0.0f && speed <= 20.0f ? speed : 0.0f;
    out.uiRunAnimCRC = ReadU32(p + 8);
    out.uiHurtAnimCRC = ReadU32(p + 12);
    out.uiEndAnimCRC = ReadU32(p + 16);
    return true;
}

void Resolved::From(const Args& args) {
    // Unlike the animations, only -1 means none here; a CRC of 0 is still looked up.
    hSpline = args.uiSplineCRC != 0xFFFFFFFFu && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, args.uiSplineCRC)
                                                                         : kInvalidGameObjHandle;
    fSpeed = args.fSpeed;
    hRunAnim = Anim(args.uiRunAnimCRC);
    hHurtAnim = Anim(args.uiHurtAnimCRC);
    hEndAnim = Anim(args.uiEndAnimCRC);
}

void Follow(BaseHeroVK* hero, GameObjHandle heroObj, const Resolved& r, GameObjHandle faceTo, float dt) {
    if (hero == nullptr || gpAPIGameObj == nullptr || heroObj == kInvalidGameObjHandle) return;
    hero->UpdateOrientationFromInput(dt, false, true);
    hero->UpdateGroundVelocityFromInput(r.fSpeed, r.fSpeed);
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(heroObj, nullptr, &x, &y, &z, &pos);
    if (r.hSpline != kInvalidGameObjHandle && gpAPIBSpline != nullptr) {
        // Starts at the hero's own position, so a query that writes nothing leaves him in place.
        BUVector3 onSpline(pos), tangent(0.0f, 0.0f, 0.0f);
        const float t = gpAPIBSpline->GetNearestPoint(r.hSpline, nullptr, 0, pos, &onSpline, &tangent);
        // Only the horizontal place is taken from the spline: the hero keeps his height.
        if (std::isfinite(t) && std::isfinite(onSpline.x) && std::isfinite(onSpline.z)) {
            pos.x = onSpline.x;
            pos.z = onSpline.z;
        }
    }
    BUVector3 front = z;
    if (faceTo != kInvalidGameObjHandle) {
        BUVector3 fx, fy, fz, at;
        gpAPIGameObj->GetPos(faceTo, nullptr, &fx, &fy, &fz, &at);
        const float dx = at.x - pos.x, dz = at.z - pos.z;
        const float len = std::sqrt(dx * dx + dz * dz);
        // The direction is flat and of unit length: an offset of (3, 4) has length 5 and gives
        // (0.6, 0, 0.8). Nearly on top of the target there is no usable direction, so the hero
        // keeps his own front and the division by zero is avoided.
        if (len > 1e-4f) front = BUVector3(dx / len, 0.0f, dz / len);
    }
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->SetPos(heroObj, nullptr, &up, &front, &pos);
}

}  // namespace vkspline
