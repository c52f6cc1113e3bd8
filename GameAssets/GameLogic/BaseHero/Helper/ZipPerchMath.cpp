// The arithmetic of the hero's web zip and perching.
#include "GameAssets/GameLogic/BaseHero/Helper/ZipPerchMath.h"

#include <algorithm>
#include <cmath>

#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace zipperch {

namespace {

BXVector3 Raised(const BXVector3& v, float h) { return BXVector3(v.x, v.y + h, v.z); }
BXVector3 Flat(const BXVector3& v) { return BXVector3(v.x, 0.0f, v.z); }

}  // namespace

BXVector3 ApproachOffset(const BXVector3& hero, const BXVector3& target, float h, const ZipTuning& tuning) {
    // The length comes from the tuning and h alone, not from how far away the hero is: a lead of 2
    // and h of 1 give 6 for any distance.
    const float length = 2.0f * (tuning.fApproachLead + h);
    BXVector3 d = Flat(hero - target);
    const float flat = d.Length();
    // Within 0.1 horizontally the direction is too short to scale reliably, so the offset falls
    // back to the +Z axis at full length.
    if (flat < 0.1f) return BXVector3(0.0f, 0.0f, length);
    return d * (length / flat);
}

namespace {

// The two controls from start P toward target T ending at `end`: hero above, less than
// max(min rise, h) below, or further below. A new path (`shifted`) also pulls its end control
// back toward the hero by half the approach offset; a re-fit's end already holds its delta.
void ZipControls(const BXVector3& start, const BXVector3& target, float h, const BXVector3& end, bool shifted,
                 const ZipTuning& tuning, BXVector3& startOut, BXVector3& endIn) {
    const float minRise = tuning.fMinRise;
    // Equal heights fail this test and go on with below = 0, which makes k zero and raises both
    // controls by at least minRise.
    if (start.y > target.y) {
        startOut = Raised(start, minRise);
        endIn = Raised(end, minRise);
        return;
    }
    const float m = std::max(minRise, h);
    const BXVector3 d = ApproachOffset(start, target, h, tuning);
    const float below = target.y - start.y;
    if (below < m) {
        // r grows from 0 at equal height towards 1 at the limit m; with minRise 1.5, h 1 and below
        // 0.75 it is 0.5. As it nears 1, startOut approaches the point the last case uses, so the
        // start control does not jump between the two cases.
        const float r = m > 1e-6f ? below / m : 0.0f;
        const BXVector3 k = Flat(target + d - start) * r;
        startOut = Raised(start + k, std::max(below, minRise));
        endIn = Raised(shifted ? end - k * 0.5f : end, std::max(below * 0.25f, minRise));
    } else {
        startOut = BXVector3(target.x + d.x, target.y, target.z + d.z);
        endIn = Raised(shifted ? end - Flat(d) * 0.5f : end, below * 0.25f);
    }
}

}  // namespace

ZipPathShape BuildZipPath(const BXVector3& hero, const BXVector3& target, float h, const ZipTuning& tuning) {
    ZipPathShape shape;
    shape.vStart = hero;
    shape.vEnd = Raised(target, h);
    ZipControls(hero, target, h, shape.vEnd, true, tuning, shape.vStartOut, shape.vEndIn);
    return shape;
}

void RefitZipControls(const BXVector3& start, const BXVector3& target, const BXVector3& delta, float h,
                      const ZipTuning& tuning, BXVector3& startOut, BXVector3& endIn) {
    ZipControls(start, target, h, Raised(target, h) + delta, false, tuning, startOut, endIn);
}

float ZipProgress(float time, float duration) {
    // The negated test also catches a NaN duration. The quotient is not clamped, so a late time
    // gives more than 1, which ZipPathParam maps to 1.
    if (!(duration > 0.0f) || !std::isfinite(time)) return 1.0f;
    return time / duration;
}

float ZipPathParam(float progress, float start, float end) {
    if (progress < start) return 0.0f;
    // Testing the width here keeps the division below away from zero. With 0.1 and 0.9, a progress
    // of 0.3 gives 0.25.
    if (progress >= end || end - start <= 1e-6f) return 1.0f;
    return (progress - start) / (end - start);
}

void ZipSmoothing(float angle, bool kicking, const ZipTuning& tuning, float& b, float& a) {
    if (kicking) {
        b = 0.35f, a = 0.9f;
        return;
    }
    // The angle serves directly as the blend weight: -0.5 lands halfway between the straight and
    // the down values, and anything past 1 either way counts as fully up or down.
    const float w = std::clamp(angle, -1.0f, 1.0f);
    if (w > 0.0f) {
        b = tuning.fStraightB + (tuning.fUpB - tuning.fStraightB) * w;
        a = tuning.fStraightA + (tuning.fUpA - tuning.fStraightA) * w;
    } else {
        b = tuning.fStraightB + (tuning.fDownB - tuning.fStraightB) * -w;
        a = tuning.fStraightA + (tuning.fDownA - tuning.fStraightA) * -w;
    }
}

float SmoothZipParam(float u0, float b, float a) { return MathUtil::DoCubicSmoothing(u0, b, a, 0.0f, 1.0f); }

float WallUpBlend(float u, float length) {
    if (length <= 1.5f) return 1.0f;
    // The blend is full once 1.5 of path remains: for a length of 6, u = 0.75 gives 4.5 / 4.5 = 1.
    return std::min(1.0f, u * length / (length - 1.5f));
}

ZipAnimSpeeds ComputeZipAnimSpeeds(float length, float shortLimit, float longLimit, float durationX,
                                   float durationY) {
    ZipAnimSpeeds s;
    if (!(length > 1e-6f) || !(durationX > 1e-6f) || !(durationY > 1e-6f)) return s;
    if (length < shortLimit) {
        s.fBlend = 0.0f;
        s.fSpeedX = shortLimit / length;
        // Y is sped up to finish together with X. With a limit of 6, length 3 and durations 1 and
        // 2, X runs at 2 and ends after 0.5, so Y runs at 4.
        s.fSpeedY = durationY / (durationX / s.fSpeedX);
    } else if (length > longLimit) {
        s.fBlend = 1.0f;
        s.fSpeedY = longLimit / length;
        s.fSpeedX = durationX / (durationY / s.fSpeedY);
    } else {
        s.fBlend = longLimit - shortLimit > 1e-6f ? (length - shortLimit) / (longLimit - shortLimit) : 1.0f;
        // m is the shared play time, blended between the two durations; dividing each duration by
        // it makes both animations end together. Durations 1 and 2 at blend 0.5 give 1.5.
        const float m = durationX + (durationY - durationX) * s.fBlend;
        s.fSpeedX = durationX / m;
        s.fSpeedY = durationY / m;
    }
    return s;
}

float LockedPhaseTime(float timeX, float durationX, float timeY, float durationY) {
    if (!(durationX > 1e-6f) || !(durationY > 1e-6f)) return -1.0f;
    const float phaseX = timeX / durationX;
    if (std::fabs(phaseX - timeY / durationY) < 0.01f) return -1.0f;
    // X's phase is rescaled to Y's duration: X at 0.5 of 1 and Y at 0.8 of 2 have phases 0.5 and
    // 0.4, so Y is set to 1.0.
    return phaseX * durationY;
}

bool NeededAccel(const BXVector3& position, const BXVector3& velocity, float g, float dt, const BXVector3& target,
                 BXVector3& accel) {
    if (!(std::fabs(g) >= 1e-6f) || !std::isfinite(g)) return false;
    const float vy = velocity.y;
    // Discriminant of height = vy t + g t² / 2. A negative one means the target's height is never
    // reached; the negated test below also rejects NaN.
    const float disc = vy * vy + 2.0f * g * (target.y - position.y);
    if (!(disc >= 1e-6f)) return false;
    const float root = std::sqrt(disc);
    // The later crossing is taken for either sign of g, so a jump lands on its way down. With vy
    // 10, g -10 and a target 3.75 higher, the roots are 0.5 and 1.5, and 1.5 wins.
    const float t = std::max((root - vy) / g, (-vy - root) / g);
    if (!(t >= 0.0f)) return false;
    if (t == 0.0f) {
        if (!(dt > 0.0f)) return false;
        // The target height is reached now, so no flight time is left to divide by; this cancels
        // the whole velocity, vertical part included, within one frame.
        accel = velocity * (-1.0f / dt);
        return true;
    }
    const BXVector3 flatV = Flat(velocity);
    // Solves distance = v t + a t² / 2 for the horizontal part: distance 6, speed 2 and t 1.5 give
    // about 2.67, arriving at a speed of 6.
    const BXVector3 a = (Flat(target - position) - flatV * t) * (2.0f / (t * t));
    if (a.SquaredLength() > kMaxPerchAccel * kMaxPerchAccel) return false;
    if ((flatV + a * t).SquaredLength() >= kMaxPerchArrivalSpeed * kMaxPerchArrivalSpeed) return false;
    // The vertical component must stay g, because t was solved for that motion.
    accel = BXVector3(a.x, g, a.z);
    return true;
}

float SegmentDistanceSq(const BXVector3& p, const BXVector3& from, const BXVector3& delta) {
    const float ll = delta.SquaredLength();
    float t = 0.0f;
    // A segment of almost no length keeps t at 0, so the result is the distance to its start.
    if (ll > 1e-12f) t = std::clamp(((p - from) * delta) / ll, 0.0f, 1.0f);
    return (p - (from + delta * t)).SquaredLength();
}

float PathPerchScore(const BXVector3& perch, const BXVector3& hero, const BXVector3& velocity, float lookAhead,
                     float catchRadius) {
    const float d2 = SegmentDistanceSq(perch, hero, velocity * (2.0f * lookAhead));
    const float limit = catchRadius < 1e-6f ? 1.0f : catchRadius * catchRadius;
    if (!(d2 < limit)) return kRejectedScore;
    return std::sqrt(d2);
}

bool GetOffTimer::Update(float magnitude, const BXVector3& direction, bool rewarded, float dt) {
    // Any failed condition restarts the hold and takes the current direction as the new reference.
    // While the hold lasts the reference stays fixed, so a slow turn adds up and finally breaks
    // it.
    if (magnitude < 0.7f || direction * vDirection < 0.95f || !rewarded) {
        fTimer = 0.0f;
        vDirection = magnitude < 1e-6f ? BXVector3(1.0f, 0.0f, 0.0f) : direction;
        return false;
    }
    fTimer += dt;
    return fTimer > kGetOffHoldTime;
}

float GetOffSpeed(float distanceToHit, float rootMotion, float duration) {
    if (!(duration > 1e-6f)) return 0.0f;
    return std::max(0.0f, (distanceToHit + 0.8f - rootMotion) / duration);
}

AdaptResult AdaptZipPath(ZipPathWorld& world, uint32_t a, uint32_t b, uint32_t attempts, float travelled,
                         const BXVector3& up, void (*onHit)(void* user, uint32_t n), void* user) {
    AdaptResult result;
    const float s = travelled + 0.25f;
    float e = world.Length() - 0.25f;
    // Too little path is left to sweep; the result comes back with every flag false, so bClear is
    // not set either.
    if (e - s <= 0.25f) return result;
    BXVector3 firstA[3], firstB[3];
    // Saved before any bend, so that the last attempt can put back the original nodes.
    world.GetNode(a, firstA[0], firstA[1], firstA[2]);
    world.GetNode(b, firstB[0], firstB[1], firstB[2]);
    const BXVector3 offset(0.0f, kSweepLift, 0.0f);
    while (attempts > 0) {
        // Sweep in at most three segments, lifted 1.5 above the path.
        const float length = world.Length();
        // Spans up to 3 get pieces of at most 1; longer ones stretch, so 10 becomes three of about
        // 3.33. The floor of 1 keeps the count above zero if a bend has shortened the span.
        const uint32_t k = std::min(3u, uint32_t(std::max(1.0f, std::ceil((e - s) / 1.0f))));
        const float segment = (e - s) / float(k);
        float d = s;
        BXVector3 p0 = world.PosAtDistance(d) + offset;
        bool hit = false;
        float hitDistance = 0.0f;
        BXVector3 point, normal;
        for (uint32_t i = 0; i < k && d < length; ++i) {
            const BXVector3 p1 = world.PosAtDistance(std::min(d + segment, length)) + offset;
            float fraction = 0.0f;
            if ((p1 - p0).SquaredLength() > 1e-6f) {
                ++result.uiSweeps;
                if (world.Sweep(p0, p1, fraction, point, normal)) {
                    hit = true;
                    // Turns the fraction within the piece into a distance along the path, which
                    // selects the kind of bend below.
                    hitDistance = d + segment * fraction;
                    break;
                }
            }
            p0 = p1;
            d += segment;
        }
        if (!hit) {
            result.bClear = true;
            return result;
        }
        ++result.uiHits;
        if (onHit != nullptr) onHit(user, result.uiHits);
        // No sweep would be left to check another bend, so the last attempt undoes all earlier
        // ones; three attempts allow at most two bends.
        if (attempts == 1) {
            world.SetNode(a, firstA[0], firstA[1], firstA[2]);
            world.SetNode(b, firstB[0], firstB[1], firstB[2]);
            result.bBlocked = true;
            result.bRestored = true;
            return result;
        }
        BXVector3 pa, ia, oa, pb, ib, ob;
        // Read again on each pass because bends accumulate on the current nodes.
        world.GetNode(a, pa, ia, oa);
        world.GetNode(b, pb, ib, ob);
        if (hitDistance <= 0.5f) {
            const BXVector3 o = normal * 0.5f;
            pa += o, oa += o;
        } else if (hitDistance <= 1.5f) {
            pa += up, oa += up;
        } else {
            BXVector3 u = pa - point;
            u.Normalize();
            BXVector3 o;
            if (normal * u > 0.9f) {
                o = up * (0.2f * e);
            } else {
                BXVector3 side = normal.Cross(u);
                side.Normalize();
                o = side.Cross(u) * (0.2f * e);
            }
            // Only the two inner controls move here, so both end positions stay put while the
            // curve between them bends.
            oa += o, ib += o;
        }
        world.SetNode(a, pa, ia, oa);
        world.SetNode(b, pb, ib, ob);
        result.bChanged = true;
        // The bend changed the path's length, so the end of the sweep is measured anew; the start
        // s stays.
        e = world.Length() - 0.25f;
        --attempts;
    }
    // Reached only when attempts was 0 on entry, since the loop's final attempt returns from
    // inside.
    return result;
}

}  // namespace zipperch
