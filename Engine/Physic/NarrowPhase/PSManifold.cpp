// Persistent contact manifolds.
#include "Engine/Physic/NarrowPhase/PSManifold.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Engine/Physic/NarrowPhase/PSManifoldMgr.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Physic/PSRigidBodyPrim.h"

namespace {

constexpr float kDriftFactorSq = 0.0025f;  // (0.05)^2 of the threshold squared

// Row-vector transform with the translation in row 3; the fourth column is ignored.
BUVector3 AffinePoint(const BUMatrix& m, const BUVector3& p) {
    return BUVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                     p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                     p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Without a body the local space is the world itself, which matches the identity matrix
// RefreshContactPoints uses for a missing body.
BUVector3 ToLocal(const PSRigidBody* b, const BUVector3& world) {
    if (!b) return world;
    BUVector3 out;
    b->GetInvTransform().TransformPoint(out, world);
    return out;
}

}  // namespace

// Numbers the primitives of an object in one sequence: those of its own body first, then its
// primitive bodies by index. With 3 own primitives, the primitive body of index 2 gets id 5 and
// part is ignored. A body of another kind, or one without an owner, keeps the part number.
uint32_t GetPrimitiveId(const PSRigidBody* body, uint32_t part) {
    if (!body || !body->IsPrimitiveBody()) return part;
    const GOGameObj* owner = body->GetRigidBodyOwner();
    if (!owner) return part;
    const PSRigidBodyGO* own = owner->GetPhysic();
    const uint32_t ownPrims = own ? own->GetColModel().GetNbPrim() : 0;
    return ownPrims + static_cast<const PSRigidBodyPrim*>(body)->GetIndex();
}

// The points come from PSManifoldMgr::AllocPoint and belong to this manifold, so they must go back
// through FreePoint.
PSManifold::~PSManifold() {
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        PSManifoldMgr::FreePoint(mapPoints[i]);
        mapPoints[i] = nullptr;
    }
    muiNbPoints = 0;
}

// Returns the points and resets the recorded contacts and the notification count. The bodies, the
// breaking threshold and muiFirstContactNotices stay as they are.
void PSManifold::Clear() {
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        PSManifoldMgr::FreePoint(mapPoints[i]);
        mapPoints[i] = nullptr;
    }
    muiNbPoints = 0;
    muiNbRecorded = 0;
    muiNotifications = 0;
}

void PSManifold::RecordContact(const BUVector3& normal, const BUVector3& point, float distance, bool swap,
                               uint32_t partA, uint32_t partB, PSEnvColTriangle* triangle) {
    // Contacts beyond the capacity are dropped without a sign; AddContactPoint still returns 1 for
    // them.
    if (muiNbRecorded >= muiRecordCapacity) return;
    mpRecorded[muiNbRecorded++] = PSRecordedContact{normal, point, distance, swap, partA, partB, triangle};
}

// The product of both frictions, limited to -10 to 10, so 0.5 and 0.8 give 0.4. A material takes
// the place of body B, and a missing side counts as 0, which makes the whole product 0.
float PSManifold::CalculateCombinedFriction(const PSEnvColMaterial* material) const {
    const float fa = pBodyA ? pBodyA->GetPhysicParams().fFriction : 0.0f;
    float fb = 0.0f;
    if (material)
        fb = material->fFriction;
    else if (pBodyB)
        fb = pBodyB->GetPhysicParams().fFriction;
    float f = fa * fb;
    if (f < -10.0f) f = -10.0f;
    if (f > 10.0f) f = 10.0f;
    return f;
}

// An average in which each side counts by one minus its weight: 0.2 with weight 0 and 0.8 with
// weight 0.5 give (0.2 + 0.4) / 1.5 = 0.4. A weight of 1 removes that side's say. As with
// friction, a material replaces body B.
float PSManifold::CalculateCombinedRestitution(const PSEnvColMaterial* material) const {
    const float ra = pBodyA ? pBodyA->GetPhysicParams().fRestitution : 0.0f;
    const float wa = pBodyA ? pBodyA->GetPhysicParams().fRestitutionWeight : 0.0f;
    float rb = 0.0f, wb = 0.0f;
    if (material) {
        rb = material->fRestitution;
        wb = material->fRestitutionWeight;
    } else if (pBodyB) {
        rb = pBodyB->GetPhysicParams().fRestitution;
        wb = pBodyB->GetPhysicParams().fRestitutionWeight;
    }
    // With both weights at 1 the division below would be 0 / 0.
    if (wa == 1.0f && wb == 1.0f) return 0.0f;
    return ((1.0f - wa) * ra + (1.0f - wb) * rb) / (2.0f - wa - wb);
}

// Describes the contact as the receiver sees it. The stored normal points from B to A, so it is
// negated for B and each receiver gets a normal pointing towards itself. The primitive ids change
// places in the same way, and the point sent is the one on the other body. Nothing is sent when
// the receiver's owner has no logic instance.
void PSManifold::FillAndSendMessage(const PSManifoldPoint& pt, bool toB, bool ownFlag) {
    PSRigidBody* receiver = toB ? pBodyB : pBodyA;
    PSRigidBody* other = toB ? pBodyA : pBodyB;
    GOGameObj* o = receiver ? receiver->GetRigidBodyOwner() : nullptr;
    GLLogicInstance* logic = o ? o->GetLogicInstance() : nullptr;
    if (!logic) return;
    PhysicPrimCollision_MsgData msg;
    msg.vNormal = toB ? -pt.vNormal : pt.vNormal;
    GOGameObj* oo = other ? other->GetRigidBodyOwner() : nullptr;
    msg.hOther = oo ? oo->GetHandle() : 0;
    msg.uiOwnPrimitiveId = GetPrimitiveId(receiver, toB ? pt.usPartB : pt.usPartA);
    msg.uiOtherPrimitiveId = GetPrimitiveId(other, toB ? pt.usPartA : pt.usPartB);
    msg.ucOwnFlag = ownFlag ? 1 : 0;
    msg.vPoint = toB ? pt.vWorldPointA : pt.vWorldPointB;
    logic->SendMessage(kMsg_PhysicPrimCollision, &msg);
}

// Two primitive flags decide who is told: 0x10 informs the owner of the flagged primitive itself,
// 0x20 the owner of the one it touches. If A's primitive has 0x10 and B's has 0x20, A's logic gets
// two messages, with ucOwnFlag 1 and then 0. The notice counter rises even if nobody is told.
void PSManifold::SendNotifications(const PSManifoldPoint& pt) {
    ++muiFirstContactNotices;
    const PSColModelPrim* pa = pBodyA ? pBodyA->GetColModel().GetPrim(pt.usPartA) : nullptr;
    const PSColModelPrim* pb = pBodyB ? pBodyB->GetColModel().GetPrim(pt.usPartB) : nullptr;
    const uint32_t fa = pa ? pa->uiFlags : 0, fb = pb ? pb->uiFlags : 0;
    GOGameObj* oa = pBodyA ? pBodyA->GetRigidBodyOwner() : nullptr;
    GOGameObj* ob = pBodyB ? pBodyB->GetRigidBodyOwner() : nullptr;
    if (oa && oa->GetLogicInstance()) {
        if (fa & 0x10) FillAndSendMessage(pt, false, true);
        if (fb & 0x20) FillAndSendMessage(pt, false, false);
    }
    if (ob && ob->GetLogicInstance()) {
        if (fb & 0x10) FillAndSendMessage(pt, true, true);
        if (fa & 0x20) FillAndSendMessage(pt, true, false);
    }
}

// Adds or refreshes one contact and returns 1 when it was handled, 0 when it was refused or no
// point could be allocated. A new point close to a stored one updates it, otherwise it takes a
// free place, and in a full manifold SortContactPoints picks the slot to overwrite.
int PSManifold::AddContactPoint(const BUVector3& normal, const BUVector3& point, float distance, bool swap,
                                uint32_t partA, uint32_t partB, PSEnvColTriangle* triangle, bool) {
    if (distance > mfBreakingThreshold) return 0;
    if (!pBodyA || partA == 0xFFFFFFFFu) {
        // A manifold without bodies records; a query takes at most four raw points.
        RecordContact(normal, point, distance, swap, partA, partB, triangle);
        return 1;
    }
    GOGameObj* oa = pBodyA->GetRigidBodyOwner();
    GOGameObj* ob = pBodyB ? pBodyB->GetRigidBodyOwner() : nullptr;
    // An object and its direct parent do not collide with each other.
    if (oa && ob && (oa->GetParent() == ob || ob->GetParent() == oa)) return 0;

    PSManifoldPoint pt;
    BUVector3 wA, wB;
    // Both branches keep the same rule: point A minus point B equals vNormal times the distance.
    // With swap the given point lies on A and the normal is turned round. Unswapped, point (0, 0,
    // 0), normal (0, 1, 0) and distance -0.01 put A's point at (0, -0.01, 0), inside B.
    if (swap) {
        pt.vNormal = -normal;
        wA = point;
        wB = point + normal * distance;
    } else {
        pt.vNormal = normal;
        wA = point + normal * distance;
        wB = point;
    }
    pt.vWorldPointA = wA;
    pt.vWorldPointB = wB;
    // The local points are what lasts: RefreshContactPoints rebuilds the world points from them as
    // the bodies move.
    pt.vLocalPointA = ToLocal(pBodyA, wA);
    pt.vLocalPointB = ToLocal(pBodyB, wB);
    pt.fDistance = distance;
    PSEnvColMaterial* material = triangle ? triangle->pMaterial : nullptr;
    pt.fCombinedFriction = CalculateCombinedFriction(material);
    pt.fCombinedRestitution = CalculateCombinedRestitution(material);
    pt.usPartA = uint16_t(partA);
    pt.usPartB = uint16_t(partB);
    pt.pTriangle = triangle;
    pt.pMaterial = material;

    const float T2 = mfBreakingThreshold * mfBreakingThreshold;
    int nearest = -1;
    // Starting at the squared threshold means only a stored point strictly nearer than the
    // threshold on body A can match. With a threshold of 0.02, a point 0.015 away is the same
    // contact and one 0.03 away is new.
    float best = T2;
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        const float d2 = (mapPoints[i]->vLocalPointA - pt.vLocalPointA).LengthSq();
        if (d2 < best) {
            best = d2;
            nearest = int(i);
        }
    }
    // Must run before the point is stored, because an empty manifold is what marks the first
    // contact. Later points send nothing until the manifold has emptied again.
    if (muiNbPoints == 0) SendNotifications(pt);
    if (nearest >= 0) {
        PSManifoldPoint& dst = *mapPoints[nearest];
        // The contact goes on, so its accumulated impulse and age survive while everything else is
        // replaced.
        const float impulse = dst.fAppliedImpulse;
        const uint32_t life = dst.uiLifeTime;
        dst = pt;
        dst.fAppliedImpulse = impulse;
        dst.uiLifeTime = life;
        return 1;
    }
    if (muiNbPoints < kMaxPoints) {
        PSManifoldPoint* p = PSManifoldMgr::AllocPoint();
        if (!p) return 0;
        *p = pt;
        mapPoints[muiNbPoints++] = p;
        return 1;
    }
    const int slot = SortContactPoints(pt);
    // The areas compared are never negative, so a slot is always found unless all four are NaN;
    // the new point is then left out.
    if (slot < 0) return 1;
    *mapPoints[slot] = pt;
    return 1;
}

// Reports a contact without storing a point. Since nothing is stored, the messages go out on each
// call within the threshold, not only on the first contact as in AddContactPoint. Without body A
// or a valid part, only the last notification and the count are updated.
void PSManifold::SendNoContactResponseNotification(const BUVector3& normal, const BUVector3& point, float distance,
                                                   bool swap, uint32_t partA, uint32_t partB,
                                                   PSEnvColTriangle* triangle) {
    if (distance > mfBreakingThreshold) return;
    mLastNotification = PSRecordedContact{normal, point, distance, swap, partA, partB, triangle};
    ++muiNotifications;
    if (!pBodyA || partA == 0xFFFFFFFFu) return;
    PSManifoldPoint pt;
    pt.vWorldPointA = point + normal * distance;
    pt.vWorldPointB = point;
    pt.vNormal = swap ? -normal : normal;
    pt.fDistance = distance;
    pt.usPartA = uint16_t(partA);
    pt.usPartB = uint16_t(partB);
    pt.pTriangle = triangle;
    pt.pMaterial = triangle ? triangle->pMaterial : nullptr;
    SendNotifications(pt);
}

// Chooses which of the four stored points gives way to pt; all four must be present. Each score is
// the squared cross product of two spans between the points left after pt replaces that slot, a
// measure of the area covered, and the largest wins. For stored points at (0,0,0), (1,0,0),
// (0,0,1), (1,0,1) and a new one at (2,0,2), the scores are 4, 4, 4 and 16, so the last is
// replaced.
int PSManifold::SortContactPoints(const PSManifoldPoint& pt) const {
    // Stays -1 when the new point is at least as deep as all stored ones. Otherwise the deepest
    // stored point scores 0 below, so any slot with a positive area is given up before it.
    int deepest = -1;
    float depth = pt.fDistance;
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        if (mapPoints[i]->fDistance < depth) {
            depth = mapPoints[i]->fDistance;
            deepest = int(i);
        }
    }
    const BUVector3& N = pt.vLocalPointA;
    const BUVector3& p0 = mapPoints[0]->vLocalPointA;
    const BUVector3& p1 = mapPoints[1]->vLocalPointA;
    const BUVector3& p2 = mapPoints[2]->vLocalPointA;
    const BUVector3& p3 = mapPoints[3]->vLocalPointA;
    float a[4];
    a[0] = deepest == 0 ? 0.0f : ((N - p1) ^ (p3 - p2)).LengthSq();
    a[1] = deepest == 1 ? 0.0f : ((N - p0) ^ (p3 - p2)).LengthSq();
    a[2] = deepest == 2 ? 0.0f : ((N - p0) ^ (p3 - p1)).LengthSq();
    a[3] = deepest == 3 ? 0.0f : ((N - p0) ^ (p2 - p1)).LengthSq();
    int best = -1;
    float value = -FLT_MAX;
    for (int i = 0; i < 4; ++i) {
        if (a[i] > value) {
            value = a[i];
            best = i;
        }
    }
    return best;
}

// Adds a contact with the environment as side B. GetNewEnvContactPoint picks the point to write,
// and the geometry and material are filled in here. The applied impulse and lifetime are left
// alone, so a matched contact keeps its history. Null means too far away, no body A, no point
// allocated, or not worth keeping beside the stored ones.
PSManifoldPoint* PSManifold::AddEnvContactPoint(const BUVector3& pointOnEnv, const BUVector3& normal, float distance,
                                                uint32_t partA, PSEnvColTriangle* triangle,
                                                PSEnvColMaterial* material) {
    if (!pBodyA || distance > GetContactBreakingThreshold()) return nullptr;
    const BUVector3 onA = pointOnEnv + normal * distance;
    BUVector3 local;
    pBodyA->GetInvTransform().TransformPoint(local, onA);
    PSManifoldPoint* pt = GetNewEnvContactPoint(local, normal, distance);
    if (!pt) return nullptr;
    pt->vLocalPointA = local;
    // The environment point serves as both local and world point, which agree under the identity
    // used when there is no body B.
    pt->vLocalPointB = pointOnEnv;
    pt->vWorldPointA = onA;
    pt->vWorldPointB = pointOnEnv;
    pt->vNormal = normal;
    pt->fDistance = distance;
    pt->fCombinedFriction = CalculateCombinedFriction(material);
    pt->fCombinedRestitution = CalculateCombinedRestitution(material);
    pt->usPartA = uint16_t(partA);
    pt->usPartB = 0xFFFF;
    pt->pTriangle = triangle;
    pt->pMaterial = material;
    return pt;
}

// Finds the point that an environment contact at L, in body A's space, should be written to: a
// matching stored one, a free place, or the slot of the point that adds least. The caller must
// overwrite the geometry of the returned point.
PSManifoldPoint* PSManifold::GetNewEnvContactPoint(const BUVector3& L, const BUVector3& n, float d) {
    const float T = mfBreakingThreshold;
    // A match must lie within a fifth of the threshold (0.004 for 0.02) and its normal within
    // about 36 degrees. The radius shrinks with each hit, so the nearest such point is found.
    float radius = (0.2f * T) * (0.2f * T);
    int cand = -1;
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        const float d2 = (mapPoints[i]->vLocalPointA - L).LengthSq();
        if (d2 <= radius && mapPoints[i]->vNormal.Dot(n) >= 0.81f) {
            cand = int(i);
            radius = d2;
        }
    }
    // At a matched place the deeper contact stays. With -0.01 stored, a new -0.02 takes the point
    // over, while -0.005 is refused; the 0.0001 lets an equal depth still refresh it.
    if (cand >= 0) return mapPoints[cand]->fDistance + 0.0001f >= d ? mapPoints[cand] : nullptr;
    if (muiNbPoints < kMaxPoints) {
        PSManifoldPoint* p = PSManifoldMgr::AllocPoint();
        if (!p) return nullptr;
        *p = PSManifoldPoint{};
        mapPoints[muiNbPoints++] = p;
        return p;
    }
    // Five candidates for four places: the deep ones first, then spread.
    BUVector3 pos[5];
    float dist[5];
    for (uint32_t i = 0; i < 4; ++i) {
        pos[i] = mapPoints[i]->vLocalPointA;
        dist[i] = mapPoints[i]->fDistance;
    }
    // Index 4 stands for the new contact, 0 to 3 for the stored points.
    pos[4] = L;
    dist[4] = d;
    float dmin = dist[0];
    for (uint32_t i = 1; i < 5; ++i)
        if (dist[i] < dmin) dmin = dist[i];
    // Points within one percent of the threshold of the deepest count as equally deep: for 0.02
    // and a deepest of -0.01, all up to -0.0098.
    const float band = dmin + 0.01f * T;
    bool deep[5];
    uint32_t nDeep = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        deep[i] = dist[i] <= band;
        if (deep[i]) ++nDeep;
    }
    int dropped = -1;
    // Exactly four deep points fill the places, so the shallow one goes without looking at the
    // spread.
    if (nDeep == 4) {
        for (uint32_t i = 0; i < 5; ++i)
            if (!deep[i]) dropped = int(i);
    } else {
        bool kept[5] = {false, false, false, false, false};
        int A = -1, B = -1;
        BUVector3 V(0.0f, 0.0f, 0.0f);
        // The start value of -1 lets even a point lying exactly on c be chosen, so an index comes
        // back as long as an unkept point with a valid distance remains.
        auto farthestFrom = [&](const BUVector3& c) {
            int idx = -1;
            float bestD = -1.0f;
            for (uint32_t i = 0; i < 5; ++i) {
                if (kept[i]) continue;
                const float d2 = (pos[i] - c).LengthSq();
                if (d2 > bestD) {
                    bestD = d2;
                    idx = int(i);
                }
            }
            return idx;
        };
        uint32_t nKept = 0;
        // With all five equally deep, depth decides nothing, so the choice starts at an outer
        // point, the one farthest from the centre of their bounding box.
        if (nDeep == 5) {
            BUVector3 lo = pos[0], hi = pos[0];
            for (uint32_t i = 1; i < 5; ++i) {
                lo = BUVector3(std::fmin(lo.x, pos[i].x), std::fmin(lo.y, pos[i].y), std::fmin(lo.z, pos[i].z));
                hi = BUVector3(std::fmax(hi.x, pos[i].x), std::fmax(hi.y, pos[i].y), std::fmax(hi.z, pos[i].z));
            }
            A = farthestFrom((lo + hi) * 0.5f);
            kept[A] = true;
            nKept = 1;
        } else if (nDeep == 1 || nDeep == 0) {
            for (uint32_t i = 0; i < 5; ++i)
                if (deep[i]) A = int(i);
            if (A < 0) A = 0;
            kept[A] = true;
            nKept = 1;
        } else {
            // Two or three deep points are all kept, and the first two by index become the line
            // AB.
            for (uint32_t i = 0; i < 5; ++i) {
                if (!deep[i]) continue;
                kept[i] = true;
                if (A < 0)
                    A = int(i);
                else if (B < 0)
                    B = int(i);
                ++nKept;
            }
        }
        if (nKept == 1) {
            B = farthestFrom(pos[A]);
            kept[B] = true;
            nKept = 2;
        }
        if (nKept == 2) {
            const BUVector3 AB = pos[B] - pos[A];
            const float ab2 = AB.LengthSq();
            // The third point is the one farthest from the segment AB, which gives the widest
            // triangle. V keeps the vector from that point to its nearest spot on the segment.
            int C = -1;
            float bestD = -1.0f;
            for (uint32_t i = 0; i < 5; ++i) {
                if (kept[i]) continue;
                BUVector3 v;
                // A and B may coincide; the distance is then taken to A, which avoids dividing by
                // almost zero.
                if (ab2 > 9.999999e-9f) {
                    float t = (pos[i] - pos[A]).Dot(AB) / ab2;
                    // Limiting t to 0 to 1 measures to the segment and not to the endless line
                    // through it.
                    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                    v = pos[A] + AB * t - pos[i];
                } else {
                    v = pos[A] - pos[i];
                }
                if (v.LengthSq() > bestD) {
                    bestD = v.LengthSq();
                    C = int(i);
                    V = v;
                }
            }
            kept[C] = true;
            nKept = 3;
        }
        int r0 = -1, r1 = -1;
        for (uint32_t i = 0; i < 5; ++i) {
            if (kept[i]) continue;
            if (r0 < 0)
                r0 = int(i);
            else
                r1 = int(i);
        }
        if (r1 < 0) {
            dropped = r0;
        } else {
            // V points away from the third point across AB, so the larger value lies farther out
            // on the other side and is kept. With A (0,0,0), B (2,0,0) and third point (1,0,3), V
            // is (0,0,-3): (1,0,-1) scores 3 and stays, (1,0,1) scores -3 and is dropped.
            const float s0 = (pos[r0] - pos[A]).Dot(V), s1 = (pos[r1] - pos[A]).Dot(V);
            dropped = s0 >= s1 ? r1 : r0;
        }
    }
    // Index 4 is the new contact itself: it lost, and the stored points stay untouched.
    if (dropped < 0 || dropped == 4) return nullptr;
    PSManifoldPoint* p = mapPoints[dropped];
    // Impulse and age belong to the contact being evicted and must not pass to the new one in its
    // slot.
    p->fAppliedImpulse = 0.0f;
    p->uiLifeTime = 0;
    return p;
}

// Follows the moved bodies in two passes: first all world points, distances and ages are renewed
// from the local points, then contacts that have separated or slid apart are removed. The normal
// keeps its stored world direction and does not turn with the bodies.
void PSManifold::RefreshContactPoints() {
    if (muiNbPoints == 0) return;
    // Body transforms are rigid (or scaled) affine matrices: no homogeneous divide needed.
    BUMatrix identity;
    identity.SetIdentity();
    const BUMatrix& ma = pBodyA ? pBodyA->GetTransform() : identity;
    const BUMatrix& mb = pBodyB ? pBodyB->GetTransform() : identity;
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        PSManifoldPoint& p = *mapPoints[i];
        ++p.uiLifeTime;
        p.vWorldPointA = AffinePoint(ma, p.vLocalPointA);
        p.vWorldPointB = AffinePoint(mb, p.vLocalPointB);
        // Positive is a gap along the normal, negative is penetration.
        p.fDistance = (p.vWorldPointA - p.vWorldPointB).Dot(p.vNormal);
    }
    const float T = mfBreakingThreshold;
    // Runs backwards because RemoveContactPoint moves the last point into the gap; that point has
    // then already been checked.
    for (int i = int(muiNbPoints) - 1; i >= 0; --i) {
        PSManifoldPoint& p = *mapPoints[i];
        if (p.fDistance > T) {
            RemoveContactPoint(uint32_t(i));
            continue;
        }
        // Takes out the part along the normal, leaving how far the two points slid sideways. The
        // limit is 5 percent of the threshold: for 0.02 a slide of 0.002 exceeds 0.001 and ends
        // the contact.
        const BUVector3 drift = p.vWorldPointB - (p.vWorldPointA - p.vNormal * p.fDistance);
        if (drift.LengthSq() > T * T * kDriftFactorSq) RemoveContactPoint(uint32_t(i));
    }
}

// Fills the gap with a copy of the last point and frees the last one, so the order is not kept and
// a pointer to the last point must not be used afterwards. An index out of range is ignored.
void PSManifold::RemoveContactPoint(uint32_t i) {
    if (i >= muiNbPoints) return;
    const uint32_t last = muiNbPoints - 1;
    if (i != last) *mapPoints[i] = *mapPoints[last];
    PSManifoldMgr::FreePoint(mapPoints[last]);
    mapPoints[last] = nullptr;
    --muiNbPoints;
}

// Removes the contacts whose material's collision mask shares a bit with bits; points without a
// material stay.
void PSManifold::RemoveOldContactPoints(uint32_t bits) {
    for (int i = int(muiNbPoints) - 1; i >= 0; --i) {
        const PSEnvColMaterial* m = mapPoints[i]->pMaterial;
        if (m && (m->mAttrib.uiCollisionMask & bits)) RemoveContactPoint(uint32_t(i));
    }
}

// Removes the contacts in which part appears on either side, again backwards because of the swap
// on removal.
void PSManifold::RefreshEnvCache(uint32_t part) {
    for (int i = int(muiNbPoints) - 1; i >= 0; --i)
        if (mapPoints[i]->usPartA == part || mapPoints[i]->usPartB == part) RemoveContactPoint(uint32_t(i));
}

bool PSManifold::HasChangedMaterialPoint() const {
    for (uint32_t i = 0; i < muiNbPoints; ++i) {
        const PSEnvColMaterial* m = mapPoints[i]->pMaterial;
        if (m && (m->mAttrib.uiFlags & PSEnvColMaterial::kFlag_Changed)) return true;
    }
    return false;
}

// Lowers body A's deepest collision to the smallest distance here. It never raises it, so several
// manifolds can contribute in any order.
void PSManifold::RefreshEnvDepth() {
    if (!pBodyA || muiNbPoints == 0) return;
    float m = mapPoints[0]->fDistance;
    for (uint32_t i = 1; i < muiNbPoints; ++i)
        if (mapPoints[i]->fDistance < m) m = mapPoints[i]->fDistance;
    if (m < pBodyA->GetDeepestCollision()) pBodyA->SetDeepestCollision(m);
}

// A body with the kPhys_EnvPhysics flag acts as environment for the other, so its flag passes the
// depth to the opposite body. Starting at 0 means that separated points count as 0 and not as a
// gap.
void PSManifold::RefreshEnvPriorityDepth() {
    if (!pBodyA || !pBodyB) return;
    const bool fa = (pBodyA->GetFlags() & PSRigidBody::kPhys_EnvPhysics) != 0;
    const bool fb = (pBodyB->GetFlags() & PSRigidBody::kPhys_EnvPhysics) != 0;
    if (!fa && !fb) return;
    float m = 0.0f;
    for (uint32_t i = 0; i < muiNbPoints; ++i)
        if (mapPoints[i]->fDistance < m) m = mapPoints[i]->fDistance;
    if (fa && m < pBodyB->GetDeepestCollision()) pBodyB->SetDeepestCollision(m);
    if (fb && m < pBodyA->GetDeepestCollision()) pBodyA->SetDeepestCollision(m);
}

// The deepest contact, and the first of equals. An empty manifold also gives 0, so the count has
// to be checked before the index is used.
uint32_t PSManifold::GetBestContactPoint() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < muiNbPoints; ++i)
        if (mapPoints[i]->fDistance < mapPoints[best]->fDistance) best = i;
    return best;
}

// The caller must hand in out with its tag and size already set; a mismatch or a bad index returns
// false before anything is written.
bool ManifoldGetContactPointInfo(const PSManifold& m, uint32_t index, PSContactPoint_Info& out) {
    if (out.uiTag != PSContactPoint_Info::kTag || out.uiSize != PSContactPoint_Info::kSize) return false;
    if (index >= m.GetNbContactPoints() || index >= PSManifold::kMaxPoints) return false;
    const PSManifoldPoint& p = m.GetContactPoint(index);
    out.vLocalPointA = p.vLocalPointA;
    out.vLocalPointB = p.vLocalPointB;
    out.vWorldPointA = p.vWorldPointA;
    out.vWorldPointB = p.vWorldPointB;
    out.vNormal = p.vNormal;
    out.uiPrimitiveA = m.pBodyA ? GetPrimitiveId(m.pBodyA, p.usPartA) : p.usPartA;
    out.uiPrimitiveB = m.pBodyB ? GetPrimitiveId(m.pBodyB, p.usPartB) : p.usPartB;
    out.fDistance = p.fDistance;
    // These two stay when the point has no material, or one that is not in its map's table.
    // auiMaterial is written only for a point that has a material.
    out.iMaterialIndex = -1;
    out.uiMapId = 0xFFFFFFFFu;
    if (const PSEnvColMaterial* mat = p.pMaterial) {
        // Two 16-bit halves in one word, the surface id in the upper one: surface 3 with 5 in the
        // lower half gives 0x00030005.
        out.auiMaterial[0] = uint32_t(mat->uiUnused) | uint32_t(mat->uiSurfaceId) << 16;
        out.auiMaterial[1] = mat->mAttrib.uiFlags;
        out.auiMaterial[2] = mat->mAttrib.uiCollisionMask;
        // The floats are stored bit for bit in integer slots; a plain assignment would convert
        // their values.
        std::memcpy(&out.auiMaterial[3], &mat->fFriction, 4);
        std::memcpy(&out.auiMaterial[4], &mat->fRestitutionWeight, 4);
        std::memcpy(&out.auiMaterial[5], &mat->fRestitution, 4);
        // Every map of the world is a loaded collision map, which knows its environment.
        if (const PSCollisionMapBC* map = mat->pMap) {
            const PSEnvColMaterial* first = map->GetMaterial(0);
            // The material's index is its offset in the map's table, so the pointer has to lie
            // within that table before the subtraction means anything.
            if (first && mat >= first && mat < first + map->GetMaterialCount()) {
                out.iMaterialIndex = int32_t(mat - first);
                out.uiMapId = static_cast<const PSCollisionMap*>(map)->hEnvironment;
            }
        }
    }
    const PSEnvColTriangle* t = p.pTriangle;
    const auto put = [](float* dst, const BUVector3& v) {
        dst[0] = v.x;
        dst[1] = v.y;
        dst[2] = v.z;
    };
    // Without a triangle, all its fields are set to zero, so nothing from an earlier use of out
    // remains.
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    put(out.afTrianglePlane, t ? t->vNormal : zero);
    for (int i = 0; i < 3; ++i) {
        put(&out.afTriangleVertices[i * 3], t ? t->av[i] : zero);
        // Each edge plane takes four floats, its normal and then d, so the edges start at 0, 4 and
        // 8.
        put(&out.afEdgePlanes[i * 4], t ? t->aEdgePlanes[i].normal : zero);
        out.afEdgePlanes[i * 4 + 3] = t ? t->aEdgePlanes[i].d : 0.0f;
    }
    out.afTrianglePlane[3] = t ? t->fD : 0.0f;
    return true;
}
