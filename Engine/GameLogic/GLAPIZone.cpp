// Facade table APIZone: the entry bodies.
#include "Engine/GameLogic/GLAPIZone.h"

// Answers zone queries on the zones that a handle and its parameters select. The two containment
// tests go through the matches until one succeeds, while distance, sphere and nearest point use
// the first match alone. With no zone found the answers are false, 0.0, untouched outputs or the
// input point.
#define VK_API_SERVICE Zone
#include "Engine/GameLogic/GLAPITableImpl.h"

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOZone.h"

bool GLAPIZone::IsObjInZone(GameObjHandle h, GetObjParams* p, GameObjHandle objH, GetObjParams* objP) {
    // Every zone match against every object match (the object loop restarts per zone); stops
    // at the first object inside a zone.
    for (GOZone* z = GLAPINext<GOZone>(h, p, nullptr); z != nullptr; z = GLAPINext<GOZone>(h, p, z)) {
        for (GOGameObj* o = GLAPINext<GOGameObj>(objH, objP, nullptr); o != nullptr;
             o = GLAPINext<GOGameObj>(objH, objP, o)) {
            // Only the object's position counts: an object that reaches into the zone with its
            // position outside is not in it.
            if (z->IsPointInZone(o->GetWorldPosition())) return true;
        }
    }
    return false;
}

bool GLAPIZone::IsPointInZone(GameObjHandle h, GetObjParams* p, const BUVector3& point) {
    for (GOZone* z = GLAPINext<GOZone>(h, p, nullptr); z != nullptr; z = GLAPINext<GOZone>(h, p, z)) {
        if (z->IsPointInZone(point)) return true;
    }
    return false;
}

float GLAPIZone::GetDistanceToBoundingSphere(GameObjHandle h, GetObjParams* p, const BUVector3& point) {
    return ForFirst<GOZone>(h, p, 0.0f, [&](GOZone& z) { return z.GetDistanceToBoundingSphere(point); });
}

void GLAPIZone::GetBSphere(GameObjHandle h, GetObjParams* p, BUVector3* centre, float* radius) {
    // The returned 0 is a dummy, as the results leave through the pointers, either of which may be
    // null.
    ForFirst<GOZone>(h, p, 0, [&](GOZone& z) {
        const BUSphere& s = z.GetBSphere();
        if (centre != nullptr) *centre = s.center;
        if (radius != nullptr) *radius = s.radius;
        return 0;
    });
}

void GLAPIZone::GetNearestPoint(GameObjHandle h, GetObjParams* p, const BUVector3& point, BUVector3& result) {
    const BUVector3 in = point;  // the result may be the point itself
    // The flag tells a found zone from none, since the result alone cannot.
    if (ForFirst<GOZone>(h, p, false, [&](GOZone& z) {
            z.GetNearestPoint(in, &result);
            return true;
        })) {
        return;
    }
    result = in;
}
