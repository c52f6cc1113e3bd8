// The crawl sphere's support triangles: the direction on the next plane, the scored searches
// for a first and a next support, the switch, and the roll around an edge.
#include <algorithm>
#include <cmath>

#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace wallcrawl {
// Chooses which triangle carries the sphere and rolls the sphere across the edge between two of
// them. The searches score the candidate list by distance first and use direction and facing to
// settle near ties. SwitchPrim then turns the cursor's direction into the new plane, records the
// contact point and sets bWrapping if the sphere still has to turn. Interpolate carries out that
// turn in small swept steps, starting from the normal, contact and previous support SwitchPrim
// stored. It can switch again when it runs past the end of the edge, or hand over to
// HandleCollision when something blocks the way.
float EdgeDist(const PSEnvColTriangle& t, uint32_t i, const BUVector3& x);
float Height(const PSEnvColTriangle& t, const BUVector3& x);
BUVector3 ClosestOnEdge(const PSEnvColTriangle& t, uint32_t i, const BUVector3& x);
BUVector3 Normalized(const BUVector3& v);
}  // namespace wallcrawl

using namespace wallcrawl;

// Turns the travel direction from the current surface plane into T's plane without changing its
// length. The part along the fold line L is kept, and the remainder, of length p, is laid along
// the in-plane axis M. For example, with S = (0,1,0), a wall normal N = (-1,0,0) and v = (1,0,0),
// the result is (0,1,0), so the sphere climbs. Reads vSurfaceNormal as the old plane, so it must
// run before that field is overwritten.
bool PSSphereMoveOnWall::GetNextDirection(BUVector3& out, const Cursor& c, const PSEnvColTriangle* T) {
    if (!T) return false;
    const BUVector3 S = c.vSurfaceNormal;
    const BUVector3 N = T->vNormal;
    const float cs = S.Dot(N);
    const BUVector3 v = c.vDirection;
    // Planes folded back on each other give no dependable fold line, so the caller has to treat
    // the triangle as unreachable.
    if (cs < -0.99f) return false;
    // Nearly parallel planes would make the cross product vanish; projecting and rescaling to the
    // old length avoids dividing by it.
    if (cs >= 0.99f) {
        const BUVector3 p = v - N * v.Dot(N);
        const float lp = p.Length();
        out = lp > 0.0f ? p * (v.Length() / lp) : p;
        return true;
    }
    const BUVector3 L = Normalized(S ^ N);
    const float a = v.Dot(L);
    const float p = (v - L * a).Length();
    BUVector3 M = Normalized(L ^ N);
    const float mv = M.Dot(v), ms = M.Dot(S), vn = v.Dot(N);
    bool reverse;
    // The result uses -M, so these tests pick its sign. On a gentle fold it must agree with the
    // old direction, and past a right angle it must oppose it. Near 90 degrees M.v is too small to
    // trust, so the side decides: moving along N goes down away from S, moving against N climbs
    // along S.
    if (cs > 0.1f) reverse = mv > 0.0f;
    else if (cs < -0.1f) reverse = mv < 0.0f;
    else reverse = vn >= 0.0f ? ms < 0.0f : ms > 0.0f;
    if (reverse) M = -M;
    out = L * a - M * p;
    return true;
}

// Takes the first edge that x lies outside, not the farthest one; only a point outside no edge is
// dropped straight onto the plane.
void PSSphereMoveOnWall::FindSupport(BUVector3& out, const BUVector3& x, const PSEnvColTriangle* T) {
    for (uint32_t i = 0; i < 3; ++i) {
        if (EdgeDist(*T, i, x) > 0.0f) {
            out = ClosestOnEdge(*T, i, x);
            return;
        }
    }
    out = x - T->vNormal * Height(*T, x);
}

// Finds the edge the contact rests on, which the roll will run along. Returns kNoEdge when the
// normal has practically reached the surface normal or no edge is near.
uint32_t PSSphereMoveOnWall::GetBaseEdgeForInterpolate(Cursor& c) {
    const PSEnvColTriangle* T = c.pSupport;
    if (!T) return kNoEdge;
    const float cs = std::clamp(c.vNormal.Dot(c.vSurfaceNormal), -1.0f, 1.0f);
    if (cs > 0.99f) return kNoEdge;
    uint32_t taken = kNoEdge;
    float at = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        // Edge distance is negative inside, so this keeps edges the contact is outside of or
        // within 0.001 of.
        if (EdgeDist(*T, i, c.vContact) < -0.001f) continue;
        const float a = T->aEdgePlanes[i].normal.Dot(c.vDirection);
        if (taken == kNoEdge) {
            taken = i;
            at = a;
            continue;
        }
        // With two edges the contact is at a corner. The edge chosen is the one the direction
        // enters across while it leaves through the other: values -0.5 then 0.5 give the first
        // edge, 0.5 then -0.5 the second. Other combinations give no edge.
        if (a < -0.1f && at > 0.05f) return i;
        if (at > -0.1f) return kNoEdge;
        if (a < 0.05f) return kNoEdge;
        return taken;
    }
    return taken;
}

// Makes T the support and decides whether the sphere can sit on it at once or must roll there. A
// false return comes before any cursor field is written, so the caller keeps its old support.
bool PSSphereMoveOnWall::SwitchPrim(Cursor& c, PSEnvColTriangle* T, const BUVector3& x, bool unused) const {
    (void)unused;
    if (!T) return false;
    const float r = mIn.fRadius;
    const BUVector3 N = T->vNormal;
    BUVector3 q = x - N * Height(*T, x);
    bool inside = true;
    for (uint32_t i = 0; i < 3; ++i) {
        if (EdgeDist(*T, i, q) > 0.0f) {
            q = ClosestOnEdge(*T, i, q);
            inside = false;
            break;
        }
    }
    BUVector3 nd(0.0f, 0.0f, 0.0f);
    if (!GetNextDirection(nd, c, T)) return false;
    c.vDirection = nd;
    c.vLastDirection = nd;
    const BUVector3 c0 = c.vCentre;
    c.pPrevious = c.pSupport;
    c.pSupport = T;
    c.vContact = q;
    c.vSurfaceNormal = N;
    c.bWrapping = false;
    // A first placement has no earlier surface to roll from, so the sphere is snapped to its
    // radius above the contact. With kFlag_Continue the centre is left where it is.
    if (!c.pPrevious && !(mIn.uiFlags & SphereMoveOnWallInputData::kFlag_Continue)) {
        c.vCentre = q + N * r;
        c.vNormal = N;
        c.vWantedDirection = nd;
        return true;
    }
    c.bWrapping = true;
    const BUVector3 c0p = c0 - N * Height(*T, c0);
    // If the contact is directly below the centre in T's plane, there is nothing to turn.
    if ((q - c0p).Length() <= 1e-4f) c.bWrapping = false;
    if (c.bWrapping) {
        const BUVector3 k = c0 - q;
        if (k.LengthSq() > 0.0f) {
            // The roll starts from the line between contact and centre, so Interpolate can begin
            // at the sphere's present attitude.
            c.vNormal = k * (1.0f / k.Length());
            if (inside || c.vNormal.Dot(N) > 0.9999f) c.bWrapping = false;
        }
    }
    // vWantedDirection is left alone while a roll is pending; it is replaced only when the sphere
    // already sits on T.
    if (c.bWrapping) return true;
    c.vNormal = N;
    c.vWantedDirection = nd;
    return true;
}

// Decides whether moving onto T makes sense given the slide direction. A zero slide is valid
// input, and then only the new direction and the distances can cause a refusal.
bool PSSphereMoveOnWall::ShouldSwitch(Cursor& c, const PSEnvColTriangle* T, const BUVector3& slide) const {
    const float r = mIn.fRadius;
    const BUVector3 F = c.vCentre - c.vSurfaceNormal * r;
    BUVector3 C;
    FindSupport(C, c.vCentre, T);
    // Touching cases are accepted straight away: the nearest point on T is within 0.002 of the
    // sphere's foot (4e-6 is that squared), or the centre is within the radius plus 0.001.
    if ((C - F).LengthSq() < 4e-6f || (c.vCentre - C).Length() < r + 0.001f) return true;
    BUVector3 nd(0.0f, 0.0f, 0.0f);
    if (!GetNextDirection(nd, c, T)) return false;
    for (uint32_t i = 0; i < 3; ++i) {
        const float e = EdgeDist(*T, i, c.vCentre);
        const float a = T->aEdgePlanes[i].normal.Dot(nd);
        const float b = T->aEdgePlanes[i].normal.Dot(slide);
        // Outside an edge, refuse if the new direction heads outward more than the slide does;
        // beyond a quarter radius, refuse any outward slide.
        if (e > 0.001f && b < a) return false;
        if (e > r * 0.25f && b > 1e-4f) return false;
    }
    const float h = Height(*T, F);
    // The foot is well behind T's plane while the slide heads out along T's normal.
    if (h < -r * 0.25f && slide.Dot(T->vNormal) > 0.1f) return false;
    return true;
}

namespace {

// The edge with the largest positive edge distance (the first of equal ones), or 3.
uint32_t OutsideEdge(const PSEnvColTriangle& T, const BUVector3& x, float& dist) {
    uint32_t o = 3;
    dist = 0.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        const float e = EdgeDist(T, i, x);
        if (e > 0.0f && e > dist) {
            o = i;
            dist = e;
        }
    }
    return o;
}

}  // namespace

// Picks the starting support among candidates within R of the centre, which is 2.1 for a radius of
// 1, then switches onto it. Fails if there is no candidate or the switch is refused.
bool PSSphereMoveOnWall::FindFirstPrim(Cursor& c) const {
    const float r = mIn.fRadius;
    const float R = 2.0f * (r + 0.05f);
    float bestDist = R, bestG = 1000.0f, bestSide = -10.0f, bestComb = 10000.0f;
    PSEnvColTriangle* best = nullptr;
    for (uint32_t k = 0; k < muiCandidateCount; ++k) {
        PSEnvColTriangle* T = mppCandidates[k];
        if (!T || !CanCarry(T)) continue;
        const float h = Height(*T, c.vCentre);
        if (std::fabs(h) > R) continue;
        const float side = h < 0.0f ? -1.0f : 1.0f;
        float od = 0.0f;
        const uint32_t o = OutsideEdge(*T, c.vCentre, od);
        float dist, G;
        if (o == 3) {
            dist = std::fabs(h);
            G = 0.0f;
        } else {
            if (od > R) continue;
            const BUVector3 p = ClosestOnEdge(*T, o, c.vCentre);
            if ((p - c.vCentre).LengthSq() > R * R) continue;
            dist = (p - c.vCentre).Length();
            // Measures how far the direction points away from a triangle the centre is already
            // outside; heading back towards it costs nothing.
            G = std::max(0.0f, c.vDirection.Dot(T->aEdgePlanes[o].normal));
        }
        // Each weight outweighs all lower ones together, so distance decides, then G, then being
        // in front of the plane, then the combined value. The starting bests let the first
        // eligible candidate win, and on a full tie the later one replaces the earlier.
        int score = 0;
        if (dist > bestDist + 1e-4f) score -= 100000;
        if (dist < bestDist - 1e-4f) score += 100000;
        if (G > bestG + 1e-4f) score -= 1000;
        if (G < bestG - 1e-4f) score += 1000;
        if (side < bestSide) score -= 100;
        if (side > bestSide) score += 100;
        const float comb = dist + 2.0f * G;
        score += comb <= bestComb ? 10 : -10;
        if (score > 0) {
            best = T;
            bestDist = dist;
            bestG = G;
            bestSide = side;
            bestComb = comb;
        }
    }
    if (!best) return false;
    return SwitchPrim(c, best, c.vCentre, false);
}

// Scores like FindFirstPrim but skips the current support and prefers triangles the sphere can
// travel on. It leaves the cursor unchanged; the caller does the switch.
PSEnvColTriangle* PSSphereMoveOnWall::FindNextPrim(const Cursor& c) const {
    const float r = mIn.fRadius;
    // This start value is the effective limit. With radius 1, a candidate at 1.8 passes the 2.0
    // gates below but scores -98889 and loses.
    float bestDist = 1.5f * r, bestReach = -1e9f, bestSide = -10.0f, bestCont = -1.0f, bestComb = 1000.0f;
    PSEnvColTriangle* best = nullptr;
    for (uint32_t k = 0; k < muiCandidateCount; ++k) {
        PSEnvColTriangle* T = mppCandidates[k];
        if (!T || T == c.pSupport || !CanCarry(T)) continue;
        const float h = Height(*T, c.vCentre);
        if (std::fabs(h) > 2.0f * r) continue;
        BUVector3 nd(0.0f, 0.0f, 0.0f);
        if (!GetNextDirection(nd, c, T)) continue;
        const float side = h < 0.0f ? -1.0f : 1.0f;
        float cont = 1.0f;
        float reach = 1.0f;
        float od = 0.0f;
        const uint32_t o = OutsideEdge(*T, c.vCentre, od);
        for (uint32_t i = 0; i < 3; ++i) {
            const float ne = nd.Dot(T->aEdgePlanes[i].normal);
            // Travel along nd before crossing an edge it faces; negative if that edge has already
            // been passed.
            if (ne > 0.001f) reach = std::min(reach, -EdgeDist(*T, i, c.vCentre) / ne);
        }
        float dist;
        if (o == 3) {
            // The sphere would leave this triangle at once, so it is no use as a next support.
            if (c.pSupport && reach < 0.001f) continue;
            dist = std::fabs(h);
        } else {
            if (od > 2.0f * r) continue;
            if (nd.Dot(T->aEdgePlanes[o].normal) > 1e-4f) cont = -1.0f;
            const BUVector3 p = ClosestOnEdge(*T, o, c.vCentre);
            if ((p - c.vCentre).LengthSq() > 4.0f * r * r) continue;
            dist = (p - c.vCentre).Length();
        }
        // Capped so that only triangles about to be left are marked down; longer runs all count
        // the same.
        reach = std::min(reach, 0.005f);
        int score = 0;
        if (dist > bestDist + 0.001f) score -= 100000;
        if (dist < bestDist - 0.001f) score += 100000;
        if (reach < bestReach - 0.001f) score -= 1000;
        if (reach > bestReach + 0.001f) score += 1000;
        if (side < bestSide) score -= 100;
        if (side > bestSide) score += 100;
        if (cont < bestCont) score -= 10;
        if (cont > bestCont) score += 10;
        const float comb = dist - reach;
        score += comb <= bestComb ? 1 : -1;
        if (score > 0) {
            best = T;
            bestDist = dist;
            bestReach = reach;
            bestSide = side;
            bestCont = cont;
            bestComb = comb;
        }
    }
    return best;
}

// Rolls the sphere from its current normal W to the surface normal S, sweeping each step for
// obstacles and charging the movement to fTravelled. Returns 0 when the sphere stopped, else 1,
// including when it switched triangles.
int32_t PSSphereMoveOnWall::Interpolate(Cursor& c, float total) {
    PSEnvColTriangle* T = c.pSupport;
    if (!T) return 0;
    const float r = mIn.fRadius;
    const BUVector3 W = c.vNormal;
    const BUVector3 P0 = c.vCentre - W * r;
    const BUVector3 S = c.vSurfaceNormal;
    const float cs = std::clamp(W.Dot(S), -1.0f, 1.0f);
    // Sharper turns get more steps: a 90 degree turn gives K = 5, steps of one sixth and at most
    // 15 passes. The spare passes cover steps cut short by an obstacle or the edge's end.
    const int K = int((1.0f - cs) * 5.0f);
    const float du = 1.0f / float(K + 1);
    const int maxIter = 2 * (K + 1) + 3;

    const uint32_t b = GetBaseEdgeForInterpolate(c);
    bool edgeMode = b != kNoEdge;
    float A = 0.0f, a = 0.0f, endOffset = 0.0f;
    BUVector3 D(0.0f, 0.0f, 0.0f);
    if (edgeMode) {
        A = std::fabs(c.vDirection.Dot(T->aEdgePlanes[b].normal));
        D = Normalized(T->av[(b + 1) % 3] - T->av[b]);
        a = c.vDirection.Dot(D);
        BUVector3 end = T->av[(b + 1) % 3];
        // D is turned to the travel side, so a is not negative and end is the vertex ahead; D.x +
        // endOffset is then negative until x passes that vertex.
        if (a < 0.0f) {
            D = -D;
            a = -a;
            end = T->av[b];
        }
        endOffset = -D.Dot(end);
    }

    const BUVector3 Tt = c.vContact + S * r;
    const PSEnvColTriangle* prev = c.pPrevious;
    const PSEnvColTriangle* leaveOut = prev;
    // The previous triangle is normally left out of the sweep, since the sphere is rolling off it.
    // It is tested again when the final position would press into it above its interior.
    if (prev && std::fabs(Height(*prev, Tt)) < r - 0.001f && prev->vNormal.Dot(Tt - c.vCentre) < -0.001f &&
        EdgeDist(*prev, 0, Tt) <= -1e-4f && EdgeDist(*prev, 1, Tt) <= -1e-4f && EdgeDist(*prev, 2, Tt) <= -1e-4f)
        leaveOut = nullptr;

    float u = 0.0f, freeRun = 0.0f;
    for (int it = 0; it < maxIter; ++it) {
        ++muiRollSteps;
        float u1 = u + du;
        // Rounding in the summed steps could otherwise leave a tiny extra step before the turn is
        // complete.
        if (u1 >= 0.9999f) u1 = 1.0f;
        BUVector3 n = Normalized(W + (S - W) * u1);
        BUVector3 C1 = P0 + (c.vContact - P0) * u1 + n * r;
        BUVector3 m = C1 - c.vCentre;
        BUVector3 Q(0.0f, 0.0f, 0.0f);
        if (edgeMode) {
            const BUVector3 across = m - D * m.Dot(D);
            const float la = across.Length();
            // Adds travel along the edge in the ratio of the direction's own parts: with a = 0.6,
            // A = 0.8 and an across shift of 0.1, the run is 0.075. A direction parallel to the
            // edge has no ratio, so it takes the whole distance and is cut below.
            Q = (A > 0.0f && la > 0.0f) ? D * ((la / A) * a) : D * total;
            C1 += Q;
            m += Q;
        }
        float l = m.Length();
        if (l == 0.0f) {
            c.bWrapping = false;
            return 0;
        }
        c.vWrapDirection = m * (1.0f / l);
        float f = 1.0f;
        // Trims the step to the distance left: 0.9 travelled, a step of 0.3 and a total of 1.0
        // give a third of the step.
        if (c.fTravelled + l > total) f = (total - c.fTravelled) / l;
        bool endReached = false;
        if (edgeMode && D.Dot(m) > 1e-4f) {
            // Fraction at which the centre draws level with the end vertex, or zero if it is
            // already past.
            const float t = std::max(0.0f, -(D.Dot(c.vCentre) + endOffset) / D.Dot(m));
            if (t < f) {
                f = t;
                endReached = true;
            }
        }
        float u2 = u1;
        if (f < 1.0f) {
            l *= f;
            m = m * f;
            u2 = u + (u1 - u) * f;
            // The pose is rebuilt from the shortened turn, because scaling the straight movement
            // alone would leave the normal out of step with the centre.
            n = Normalized(W + (S - W) * u2);
            C1 = P0 + (c.vContact - P0 + Q) * u2 + n * r;
        }
        CheckCollisionsIn in;
        in.vStart = c.vCentre;
        in.vMovement = m;
        in.ppTriangles = mppCandidates;
        in.uiCount = muiCandidateCount;
        in.pLeaveOut0 = T;
        in.pLeaveOut1 = leaveOut;
        in.vReference = c.vContact;
        in.fIgnoreRadius = r * 0.25f;
        in.fLargestFraction = 1.0f;
        CheckCollisionsOut hit;
        PSEnvColTriangle* obstacle = CheckCollisions(in, hit, true);
        if (!obstacle) {
            freeRun += l;
        } else {
            const float g = hit.fFraction;
            l *= g;
            m = m * g;
            u2 = u + (u2 - u) * g;
            n = Normalized(W + (S - W) * u2);
            C1 = P0 + (c.vContact - P0 + Q) * u2 + n * r;
            freeRun = 0.0f;
        }
        // The position at impact is stored before HandleCollision runs, since that call works on
        // the cursor.
        c.vNormal = n;
        c.vCentre = C1;
        c.fTravelled += l;
        // Remembered collision normals are dropped only after some unobstructed travel, so
        // contacts in quick succession still count together.
        if (freeRun >= 1e-4f) c.uiCollisionCount = 0;
        if (obstacle) {
            const int32_t res = HandleCollision(c, obstacle, hit);
            if (res == 3) return 0;
            if (res != 1) return 1;
            const BUVector3 h = hit.vNormal;
            const float k = std::max(h.Dot(P0 - c.vContact), 1e-4f);
            BUVector3 w = h * k;
            // Slides the contact within the surface plane until it clears the obstacle. If P0 is
            // 0.02 farther along the hit normal than the contact, the shift measured along that
            // normal is 0.0201.
            w = w - S * w.Dot(S);
            // Zero means the obstacle's normal has no part in the surface plane, so no shift can
            // clear it and the sphere stops.
            const float wh = w.Dot(h);
            if (wh == 0.0f) {
                c.vDirection = BUVector3(0.0f, 0.0f, 0.0f);
                return 0;
            }
            c.vContact += w * ((k + 1e-4f) / wh);
            return 1;
        }
        if (endReached) {
            PSEnvColTriangle* next = FindNextPrim(c);
            BUVector3 slide(0.0f, 0.0f, 0.0f);
            if (mIn.uiFlags & SphereMoveOnWallInputData::kFlag_EdgeSliding) GetSlidingDir(slide, c, T, b);
            // Refusing prev keeps the sphere from hopping straight back to the triangle it just
            // left.
            if (next && next != prev && ShouldSwitch(c, next, slide) && SwitchPrim(c, next, c.vCentre, false))
                return 1;
            // With no acceptable neighbour the roll goes on around the corner, without the run
            // along the edge.
            edgeMode = false;
        }
        if (c.fTravelled + 1e-4f > total) {
            c.fTravelled = total;
            break;
        }
        u = u2;
        if (u >= 1.0f) break;
    }
    // Distance left over ends the wrap. If the distance ran out, bWrapping stays set and vNormal
    // holds the angle reached.
    if (c.fTravelled < total) c.bWrapping = false;
    return 1;
}
