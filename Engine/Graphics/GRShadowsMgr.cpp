// Object shadows: casters per camera, grouping, orienting lights, light-space matrices,
// blob / rendered blend and distance fades.
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/Graphics/GRShadowsMgrHolder.h"
#include "Engine/Graphics/GRLightShadowsMgr.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Graphics/GROctreeProjection.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Resources/RZGeometry.h"
#include "Platform/Os/Log.h"

namespace {

// Returns a reference in either case: an object without source info shares one static default
// record, so callers read the parameters without a null test.
const GOShadowSourceParams& SmParams(const GO3dObj* o) {
    static const GOShadowSourceParams kNone;
    const GO3dObjSourceInfo* info = o->GetRunTimeSourceInfo();
    return info ? info->mShadow : kNone;
}

// The clipping record's camera distance (the largest float without a record).
float SmCamDistance(const GO3dObj* o) { return o->HasClipRecord() ? o->GetClipCamDistance() : FLT_MAX; }

// The clipping record's sphere: the clip entry's, the computed one for a stand-in record, the
// origin without a record.
BUSphere SmClipSphere(const GO3dObj* o) {
    if (const GRClipObjEntry* e = o->GetClipEntry()) return e->mSphere;
    BUSphere s(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
    if (o->HasClipRecord()) o->ComputeBSphere(s);
    return s;
}

// The distance is stored as raw float bits in a word array; memcpy reads them back without
// breaking the aliasing rules. k must be a valid index of auiWords; TextureLODForDistance passes 0
// to 3.
float SmLODDistance(const GOShadowSourceParams& p, unsigned k) {
    float f;
    std::memcpy(&f, &p.auiWords[k], sizeof(f));
    return f;
}

// A unit vector perpendicular to d built from the unit axis on which |d| is smallest (ties
// go to the later axis).
BUVector3 SmPerpendicularAxis(const BUVector3& d) {
    const float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    unsigned k = 0;
    for (unsigned i = 1; i < 3; ++i)
        if (a[i] <= a[k]) k = i;
    const float dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
    // Takes from the chosen unit axis its part along d. For d = (0, -1, 0) the tie between x and z
    // goes to z, dk is 0 and the result is (0, 0, 1). The smallest component is used because that
    // axis is furthest from d, which keeps u well away from zero length before it is normalised.
    BUVector3 u = d * (-dk / d.LengthSq());
    if (k == 0) u.x += 1.0f;
    else if (k == 1) u.y += 1.0f;
    else u.z += 1.0f;
    u.Normalize();
    return u;
}

// up made perpendicular to the unit vector z, normalised (the axis construction when up is
// nearly along z).
BUVector3 SmOrthoUp(const BUVector3& up, const BUVector3& z) {
    BUVector3 u = up - z * up.Dot(z);
    // For unit vectors this means an angle under about 0.6 degrees (sine below 0.01). The plain
    // downward direction with up = (0, 1, 0) lands here: u comes out as zero and could not be
    // normalised.
    if (u.LengthSq() < 1e-4f) return SmPerpendicularAxis(z);
    u.Normalize();
    return u;
}

// Tells whether light l can orient the shadow of o: both flag bits of 0x81 set, a light group
// shared with the mask, and the object in reach. Distance is tested from the object's position,
// but the spot cone is tested against its whole clip sphere.
bool SmLightUsable(const GOLight* l, const GO3dObj* o, uint32_t groupMask) {
    if ((l->GetFlags() & 0x81u) != 0x81u) return false;
    if (!(l->GetLightGroupMask() & groupMask)) return false;
    const uint32_t lf = l->GetLightFlags();
    const BUVector3 lp = l->GetWorldMatrix().GetPosition();
    const float range = l->GetRangeEnd();
    if (!(lf & GOLightBC::kLightFlag_Directional)) {
        if ((o->GetWorldMatrix().GetPosition() - lp).LengthSq() > range * range) return false;
    }
    if (lf & GOLightBC::kLightFlag_Spot) {
        const BUSphere s = SmClipSphere(o);
        const BUVector3 v = s.center - lp;
        const float a = v.Dot(l->GetWorldMatrix().GetRow(2));
        const float r = s.radius;
        // a is the distance of the sphere's centre along the light's axis. The sphere is out when
        // it lies wholly past the range or wholly behind the light.
        if (a - r > range || a < -r) return false;
        // The centre is behind the light but the sphere crosses its plane: it counts only if it
        // contains the light's position.
        if (a < 0.0f) return v.LengthSq() < r * r;
        // Squared distance from the axis by Pythagoras; rounding can make it slightly negative,
        // hence the test before the square root.
        const float axis2 = v.LengthSq() - a * a;
        const float axis = axis2 > 0.0f ? std::sqrt(axis2) : 0.0f;
        // The cone's radius at depth a is a * tan(angle). With a 45 degree angle, a = 10 and r =
        // 1, the sphere touches the cone while its centre is less than 11 from the axis.
        if (!(axis - r < a * std::tan(l->GetOuterAngle()))) return false;
    }
    return true;
}

}  // namespace

// ---- Registries ----

void GR3dObjShadowsMgrBC::AddReceiver(GO3dObj* o) {
    mReceivers.Add(
        o, [](GO3dObj* x) { return (x->Get3dFlags() & k3dFlag_Receiver) != 0; },
        [](GO3dObj* x, bool on) { on ? x->Add3dFlags(k3dFlag_Receiver) : x->Remove3dFlags(k3dFlag_Receiver); });
}

// The object's receiver flag serves as the registry's mark, so removing an object that was not
// registered returns without searching the array.
void GR3dObjShadowsMgrBC::RemoveReceiver(GO3dObj* o) {
    mReceivers.Remove(
        o, [](GO3dObj* x) { return (x->Get3dFlags() & k3dFlag_Receiver) != 0; },
        [](GO3dObj* x, bool on) { on ? x->Add3dFlags(k3dFlag_Receiver) : x->Remove3dFlags(k3dFlag_Receiver); });
}

// Lights carry no mark bit, so membership is looked up in the array. The lambda uses
// ContainsLocked because Add already holds the registry's lock when it calls it. Adding a light
// twice does nothing.
void GR3dObjShadowsMgrBC::AddLight(GOLight* l) {
    mLights.Add(
        l, [this](GOLight* x) { return mLights.ContainsLocked(x); }, [](GOLight*, bool) {});
}

// Removal moves the last light into the hole, so the order of the lights can change;
// FindOrientingLight settles equal distances by that order.
void GR3dObjShadowsMgrBC::RemoveLight(GOLight* l) {
    mLights.Remove(
        l, [this](GOLight* x) { return mLights.ContainsLocked(x); }, [](GOLight*, bool) {});
}

// ---- Casters of a camera ----

void GR3dObjShadowsMgrBC::ProcessVisible3dObjShadow(const GRObjClipResult* results, unsigned count,
                                                    std::vector<GO3dObj*>& candidates) const {
    candidates.clear();
    for (unsigned i = 0; i < count && results; ++i) {
        // An entry without an object ends the list, even before count is reached.
        if (!results[i].pObj) break;
        GO3dObj* o = static_cast<GO3dObjShadow*>(results[i].pObj)->mpOwner;
        if (!o) continue;
        // The links and flags of an earlier call are dropped first, because the grouping below
        // reads them as its own working state.
        o->ClearShadowGroupNext();
        o->Remove3dFlags(k3dFlag_Grouped | k3dFlag_NoOwnShadow);
        const GOShadowSourceParams& p = SmParams(o);
        const RZGeometry* g = o->GetGeometry();
        // An object without a clipping record has the largest float as its distance and so
        // normally fails the last test. The negated comparisons also turn down NaN values.
        // afValues[7] must be positive because it later becomes the shadow's depth and the ray's
        // length.
        const bool none = (o->GetFlags() & 0x20000000u) || (o->Get3dFlags() & k3dFlag_ForbidShadow) ||
                          !(p.uiFlags & kShadowParam_Casts) || results[i].fDistance > o->GetClipDistance() || !g ||
                          !g->IsResLoadedQuick() || !(p.afValues[7] > 0.0f) || !(SmCamDistance(o) < p.afValues[5]);
        if (none) {
            o->Add3dFlags(k3dFlag_NoOwnShadow);
            continue;
        }
        // Rejected objects never enter this list, so they can neither lead a group nor join one.
        candidates.push_back(o);
    }
    // Grouping: a leader takes in, member by member, the candidates close to both.
    std::vector<GO3dObj*> group;
    for (GO3dObj* leader : candidates) {
        // Members taken in by an earlier leader are skipped, so the order of the candidates
        // decides who leads.
        if (leader->Get3dFlags() & (k3dFlag_Grouped | k3dFlag_NoOwnShadow)) continue;
        leader->FlagChildrenAsShadowGrouped();
        const float lr = SmParams(leader).afValues[3];
        // A grouping distance of 0 keeps an object out of grouping, both as leader here and as
        // member below; it keeps its own shadow.
        if (lr == 0.0f) continue;
        leader->Add3dFlags(k3dFlag_Grouped);
        group.assign(1, leader);
        // The group grows while it is walked, so closeness is passed on from member to member.
        // With distances of 5 and objects at 0, 4 and 8, the first takes the second and the second
        // takes the third, although the third is 8 from the leader.
        for (size_t m = 0; m < group.size() && group.size() < kMaxGroup; ++m) {
            const float mr = SmParams(group[m]).afValues[3];
            const BUVector3 mc = SmClipSphere(group[m]).center;
            for (GO3dObj* c : candidates) {
                if (group.size() >= kMaxGroup) break;
                if (c->Get3dFlags() & k3dFlag_Grouped) continue;
                const float cr = SmParams(c).afValues[3];
                if (cr == 0.0f) continue;
                const float d2 = (SmClipSphere(c).center - mc).LengthSq();
                // The gap must be below the grouping distance of both objects, so a small one is
                // not drawn in by a neighbour with a larger distance.
                if (!(d2 < mr * mr && d2 < cr * cr)) continue;
                // Flags are set only after the link was made; a refused candidate stays free for
                // another member or leader.
                if (!group[m]->SetShadowGroupNext(c)) continue;
                // With this flag SetupFrame gives the member no record of its own; it is drawn
                // into the leader's texture by following the links.
                c->Add3dFlags(k3dFlag_Grouped | k3dFlag_NoOwnShadow);
                group.push_back(c);
            }
        }
    }
}

// Scans the registered lights under the registry's lock and returns the nearest usable one, or
// null when none passes SmLightUsable.
GOLight* GR3dObjShadowsMgrBC::FindOrientingLight(const GO3dObj* o) const {
    const uint32_t groupMask = SmParams(o).uiWord;
    const BUVector3 p = o->GetWorldMatrix().GetPosition();
    BUScopedLock<BUCriticalSection> lock(mLights.GetLock());
    GOLight* best = nullptr;
    float bestD2 = FLT_MAX;
    for (uint32_t i = 0; i < mLights.GetCount(); ++i) {
        GOLight* l = mLights.Get(i);
        if (!SmLightUsable(l, o, groupMask)) continue;
        const float d2 = (l->GetWorldMatrix().GetPosition() - p).LengthSq();
        // On equal distances the later light in the registry wins.
        if (d2 <= bestD2) {
            bestD2 = d2;
            best = l;
        }
    }
    return best;
}

// ---- Matrices ----

void GR3dObjShadowsMgrBC::ComputeClippingPlanes(float a, float b, float c, const BUMatrix& frame, BUPlane* planes) {
    float f[4][3];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) f[r][k] = frame.m[r][k];
    GRComputeClippingPlanes(a, b, c, f, planes);
}

// Builds the caster's view and projection and the receivers' texture matrix from one light-space
// frame. The eye must differ from the sphere's centre, since the direction between them is
// normalised to give the z axis. Vectors are rows here: the translation is in row 3.
void GR3dObjShadowsMgrBC::ComputeViewAndProjMatrices(const BUSphere& s, const BUVector3& eye, const BUVector3& up,
                                                     float depth, GR3dObjShadowCasterInfos* infos) {
    const float r = s.radius;
    BUVector3 z = s.center - eye;
    z.Normalize();
    const BUVector3 y = SmOrthoUp(up, z);
    const BUVector3 x = y ^ z;
    BUMatrix frame;
    frame.SetIdentity();
    frame.SetRow(0, x);
    frame.SetRow(1, y);
    frame.SetRow(2, z);
    frame.SetRow(3, eye);
    // The inverse of an orthonormal frame.
    auto inverse = [&](const BUVector3& origin, BUMatrix& out) {
        // The rotation is inverted by transposing it, and the origin is projected onto each axis
        // and negated. This holds only while x, y and z are unit length and perpendicular, which
        // SmOrthoUp and the cross product provide.
        out.SetIdentity();
        const BUVector3 axes[3] = {x, y, z};
        for (int j = 0; j < 3; ++j) {
            out.m[0][j] = axes[j].x;
            out.m[1][j] = axes[j].y;
            out.m[2][j] = axes[j].z;
            out.m[3][j] = -axes[j].Dot(origin);
        }
    };
    inverse(eye, infos->mView);
    BUMatrix proj;
    proj.SetIdentity();
    // A parallel projection: x and y from -r to r become -1 to 1, and depth from 0 to depth + r
    // becomes 0 to 1. With r = 2 and depth = 10, a point 2 to the side maps to 1 and one 12 ahead
    // maps to depth 1.
    proj.m[0][0] = 1.0f / r;
    proj.m[1][1] = 1.0f / r;
    proj.m[2][2] = 1.0f / (depth + r);
    infos->mProjection = proj;
    infos->mView.Multiply(infos->mViewProj, proj);
    ComputeClippingPlanes(r, -r, depth + r, frame, infos->maCasterPlanes);

    BUMatrix frame2 = frame;
    // The receivers' volume starts one radius behind the eye and is depth + 3r long, so it reaches
    // past the caster's volume at both ends. With r = 2 and depth = 10 it runs from -2 to 14 along
    // z, against 0 to 12 for the casters.
    const BUVector3 origin2 = eye - z * r;
    frame2.SetRow(3, origin2);
    BUMatrix inv2;
    inverse(origin2, inv2);
    BUMatrix scale;
    scale.SetIdentity();
    scale.m[0][0] = 1.0f / r;
    scale.m[1][1] = 1.0f / r;
    scale.m[2][2] = 1.0f / (depth + 3.0f * r);
    BUMatrix& t = infos->mTextureMatrix;
    inv2.Multiply(t, scale);
    // Turns -1 to 1 into texture coordinates 0 to 1 with v flipped: y = 1 gives v = 0 and y = -1
    // gives v = 1. The scaling has to come before the 0.5 offsets below, or they would be scaled
    // too.
    for (int row = 0; row < 4; ++row) {
        t.m[row][0] *= 0.5f;
        t.m[row][1] *= -0.5f;
    }
    t.m[3][0] += 0.5f;
    t.m[3][1] += 0.5f;
    ComputeClippingPlanes(2.0f * r, 0.0f, depth + 3.0f * r, frame2, infos->maReceiverPlanes);
}

// Chooses the shadow's sphere, direction and up vector from a light, a bone or plain downward,
// then fills the record's matrices and intensities and refreshes the octree caches. SetupFrame
// calls it at most once per caster and engine frame.
void GR3dObjShadowsMgrBC::SetupShadowMatrices(GO3dObj* o, GR3dObjShadowCasterInfos* infos,
                                              const BUDynBoundingVolumeTree<GROctree>* octrees) {
    const GOShadowSourceParams& p = SmParams(o);
    GOLight* light = (p.uiFlags & kShadowParam_OrientByLight) ? FindOrientingLight(o) : nullptr;
    const bool hasBone = p.ucBone < 255;
    BUMatrix bone;
    // Bone index 255 means no bone. When the matrix can't be fetched, everything below goes on as
    // if there were none.
    const bool boneOk = hasBone && o->GetBoneWorldMat(p.ucBone, bone);

    BUSphere s;
    if (p.uiFlags & kShadowParam_Rendered) {
        o->ComputeShadowBSphere(s);
    } else if (boneOk && (p.uiFlags & kShadowParam_BoneSphere)) {
        s = BUSphere(bone.GetPosition(), p.afValues[0]);
    } else {
        s = BUSphere(SmClipSphere(o).center, p.afValues[0]);
    }
    // A 15% margin around the caster, so a radius of 2 becomes 2.3. It is applied before the
    // sphere is copied and the eye placed, so the matrices and the caches both use it.
    s.radius *= 1.15f;

    BUVector3 d(0.0f, -1.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    float fade = 1.0f;
    const uint32_t lf = light ? light->GetLightFlags() : 0;
    if (light) {
        const BUMatrix& lm = light->GetWorldMatrix();
        d = o->GetWorldMatrix().GetPosition() - lm.GetPosition();
        float len = d.Length();
        // With the light exactly at the caster's position there is no direction; straight down and
        // a length of 1 avoid the division by zero below.
        if (len == 0.0f) {
            d = BUVector3(0.0f, -1.0f, 0.0f);
            len = 1.0f;
        }
        // Linear fade between the range's start and end: with 10 and 20, a length of 15 gives 0.5.
        // Two zeros mean no fade. The division is reached only when the length lies strictly
        // between start and end, so the divisor is positive.
        if (lf & 0x30u) {
            const float b = light->GetRangeEnd(), a = light->GetRangeStart();
            if (b == 0.0f && a == 0.0f) fade = 1.0f;
            else if (len >= b) fade = 0.0f;
            else if (len <= a) fade = 1.0f;
            else fade = 1.0f - (len - a) / (b - a);
        }
        // Lights with these bits cast along their own axis, wherever the caster stands. For the
        // others the direction runs from the light to the caster, and up must be made
        // perpendicular to it.
        if (lf & 0x60u) {
            up = lm.GetRow(1);
            d = lm.GetRow(2);
        } else {
            d = d / len;
            up = SmOrthoUp(lm.GetRow(1), d);
        }
    } else if (boneOk) {
        d = -bone.GetRow(1);
        up = bone.GetRow(2);
    }

    // s2 is the sphere for the caches only. A ray hit may move it to the ground while s, which
    // places the eye and the matrices, stays on the caster.
    BUSphere s2 = s;
    const bool rayBend = (p.uiFlags & (kShadowParam_RayBend | kShadowParam_OrientByLight)) ==
                         (kShadowParam_RayBend | kShadowParam_OrientByLight);
    const bool ground = light && (lf & 0x30u);
    if (rayBend || ground) {
        BUVector3 ray = d;
        // The bend pulls the light's direction towards the bone's own; without a bone the ray
        // follows d and the blend leaves the direction as it was.
        if (rayBend && boneOk) ray = -bone.GetRow(1);
        // Against the level and the bodies, ignoring the caster's own.
        PSRayIntersectIn in(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0, 0);
        in.vOrigin = s2.center;
        in.vDelta = ray * p.afValues[7];
        in.hIgnored = o->GetHandle();
        in.hRequester = PSRaycastMgrBC::kRequester_None;
        PSRayIntersectOut hit;
        if (gpRaycastMgrPtr && gpRaycastMgrPtr->TestRayIntersection(in, hit, nullptr) != kRayResult_None) {
            if (rayBend) {
                // The weight grows with the distance to the hit and is clamped to 0 to 1. With
                // fValue 0.25 and a hit halfway along a ray of length 4, w is 0.5 and d ends up
                // midway between both directions. Without a hit d is not bent.
                float w = p.fValue * hit.fFraction * in.vDelta.Length();
                w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
                d = d * (1.0f - w) + ray * w;
                d.Normalize();
            }
            // Centres the search for receiving triangles where the ray met the ground rather than
            // on the caster.
            if (ground) s2.center = hit.vPoint;
        }
    }

    float intensity = p.afValues[2] * fade;
    if (light) intensity *= light->Get3dObjShadowValue();
    // Both entries get the same base value, because this runs once per frame; SetupFrame then
    // applies the distance fade to the entry of each camera's render index.
    infos->mafIntensity[0] = infos->mafIntensity[1] = intensity;
    // The eye sits 0.3 outside the sphere, against the shadow's direction, so the whole caster
    // lies in front of it when d has unit length.
    const BUVector3 eye = s.center - d * (s.radius + 0.3f);
    ComputeViewAndProjMatrices(s, eye, up, p.afValues[7], infos);
    infos->muiLastSetupFrame = mFrame.uiEngineFrame;
    ProcessCache(o->GetShadowCaches(), s2, octrees, infos, 2.0f);
}

// ---- Blend and fades ----

void GR3dObjShadowsMgrBC::ProcessShadowLOD(GO3dObj* o, unsigned renderIndex) {
    // Sets the blend that ChooseTextureLODs reads: 0 means no rendered texture is made, 1 a fully
    // rendered shadow, and values between come from a running fade kept per object and render
    // index.
    GR3dObjShadowCasterInfos* infos = GetCasterInfos(o);
    if (!infos) return;
    const GOShadowSourceParams& p = SmParams(o);
    if (!(p.uiFlags & kShadowParam_Rendered)) {
        infos->mfBlend = 0.0f;
        return;
    }
    if (!(p.uiFlags & kShadowParam_LODFade)) {
        infos->mfBlend = 1.0f;
        return;
    }
    ShadowLODInfo& lod = o->GetShadowLODInfo(renderIndex);
    const uint16_t frame = uint16_t(mFrame.uiEngineFrame);
    // A running fade is advanced before the distance is tested, so one started below shows its
    // starting value this frame.
    if (lod.usFlags & ShadowLODInfo::kFlag_Shown) {
        GO3dObjFrameContext ctx;
        ctx.uiFrameCounter = mFrame.uiEngineFrame;
        ctx.fRealFrameTime = mFrame.fRealFrameTime;
        lod.Update(ctx);
    }
    // True when the caster was also handled in the previous frame. The cast makes the comparison
    // survive the 16-bit wrap: at frame 65536 the stamp is 0 and the expected previous one 65535.
    // A caster that was away switches at once instead of fading.
    const bool touched = lod.usLastFrame == uint16_t(frame - 1);
    const float d = SmCamDistance(o);
    if (d < p.afValues[1]) {
        if (!(lod.usFlags & (ShadowLODInfo::kFlag_Shown | ShadowLODInfo::kFlag_FadingIn))) {
            // A caster seen last frame starts to fade in from 0.05; one that has just come into
            // view gets its full rendered shadow immediately.
            lod.usFlags = touched ? 3 : 1;
            lod.fFade = touched ? 0.05f : 1.0f;
        }
    } else if ((lod.usFlags & 7) == ShadowLODInfo::kFlag_Shown) {
        // Reached only when neither fade is running, so a fade-in completes before a fade-out may
        // begin.
        if (touched) {
            lod.usFlags |= ShadowLODInfo::kFlag_FadingOut;
            lod.fFade = 0.95f;
        } else {
            lod.usFlags = 0;
            lod.fFade = 0.0f;
        }
    }
    lod.usLastFrame = frame;
    infos->mfBlend = lod.fFade;
}

// Gives 1 up to the start distance, 0 from the end distance on and a line between: with 20 and 30,
// d = 25 gives 0.5. Testing the end first means the division is reached only when end is greater
// than start.
float GR3dObjShadowsMgrBC::DistanceFade(const GOShadowSourceParams& p, float d) {
    const float start = p.afValues[4], end = p.afValues[5];
    if (d >= end) return 0.0f;
    if (d <= start) return 1.0f;
    return 1.0f - (d - start) / (end - start);
}

// Returns the first of four distances that is at least d, so they should rise. With 5, 10, 20 and
// 40, d = 10 gives LOD 1 and d = 41 gives LOD 4, the last one.
unsigned GR3dObjShadowsMgrBC::TextureLODForDistance(const GOShadowSourceParams& p, float d) {
    for (unsigned k = 0; k < 4; ++k)
        if (SmLODDistance(p, k) >= d) return k;
    return 4;
}

// Creates the record on first use and stores it in the object through the reference. The result
// can be null when creation fails, so callers test it.
GR3dObjShadowCasterInfos* GR3dObjShadowsMgrBC::GetCasterInfos(GO3dObj* o) {
    GR3dObjShadowCasterInfos*& infos = o->ShadowCasterInfos();
    if (!infos) infos = GR3dObjShadowCasterInfos::Create();
    return infos;
}

// Matches on the octree alone and does not look at the valid flags, so a cache returned here may
// still have levels waiting for a rebuild.
GRProjShadowCache* GR3dObjShadowsMgrBC::FindCache(GO3dObj* o, const GROctree* octree) {
    GRProjShadowCache** caches = o->GetShadowCaches();
    for (unsigned i = 0; i < GRProjShadowCache::kSlots; ++i)
        if (caches[i] && caches[i]->pOctree == octree) return caches[i];
    return nullptr;
}

// ---- Frame ----

void GR3dObjShadowsMgrImp::SetupFrame(GRCamera** cameras, unsigned count,
                                      const BUDynBoundingVolumeTree<GROctree>* octrees, VisibleFn visible) {
    mStats = FrameStats();
    mCameraLists.clear();
    // This has to be a copy: the cache counters keep running across frames, and the log line below
    // prints the difference.
    const GRProjShadowCacheStats before = GetCacheStats();
    for (unsigned c = 0; c < count; ++c) {
        GRCamera* cam = cameras[c];
        if (!cam) continue;
        mCameraLists.emplace_back();
        GRShadowCameraList& list = mCameraLists.back();
        list.pCamera = cam;
        list.uiRenderIndex = cam->muiRenderIdx == GRCameraBC::kNone ? 0 : cam->muiRenderIdx & 1;
        uint32_t n = 0;
        const GRObjClipResult* results = visible ? visible(cam, &n) : nullptr;
        ProcessVisible3dObjShadow(results, n, mCandidates);
        for (GO3dObj* o : mCandidates) {
            // Members of a group are still in the candidate list; their leader carries the shadow,
            // so they are only counted.
            if (o->Get3dFlags() & k3dFlag_NoOwnShadow) {
                ++mStats.uiGrouped;
                continue;
            }
            GR3dObjShadowCasterInfos* infos = GetCasterInfos(o);
            if (!infos) continue;
            // A caster seen by several cameras shares one set of matrices per frame, while the
            // blend and the distance fade are worked out for each camera.
            if (infos->muiLastSetupFrame != mFrame.uiEngineFrame) SetupShadowMatrices(o, infos, octrees);
            ProcessShadowLOD(o, list.uiRenderIndex);
            infos->mafIntensity[list.uiRenderIndex] *= DistanceFade(SmParams(o), SmCamDistance(o));
            list.mCasters.push_back(o);
            ++mStats.uiCasters;
        }
    }
    // Runs after the loop over the cameras, since the pool is trimmed by the texture counts of the
    // whole frame.
    GenerateRenderedShadows(cameras, count);
    const GRProjShadowCacheStats& after = GetCacheStats();
    const unsigned p = mFrame.uiEngineFrame & 1;
    VK_LOG("shadow",
           "frame %u: %u casters, %u grouped; caches %u validated, %u L2 and %u L1 rebuilt; textures %u (LOD %u %u %u %u "
           "%u), pool of parity %u %u %u %u %u %u",
           mFrame.uiEngineFrame, mStats.uiCasters, mStats.uiGrouped, after.uiValidations - before.uiValidations,
           after.uiL2Rebuilds - before.uiL2Rebuilds, after.uiL1Rebuilds - before.uiL1Rebuilds, mStats.uiRendered,
           mStats.uiTexLODCounts[0], mStats.uiTexLODCounts[1], mStats.uiTexLODCounts[2], mStats.uiTexLODCounts[3],
           mStats.uiTexLODCounts[4], p, GetPoolCount(p, 0), GetPoolCount(p, 1), GetPoolCount(p, 2), GetPoolCount(p, 3),
           GetPoolCount(p, 4));
}

void GR3dObjShadowsMgrImp::ChooseTextureLODs(unsigned* counts) {
    for (unsigned l = 0; l < kTexLODs; ++l) counts[l] = 0;
    for (GRShadowCameraList& list : mCameraLists) {
        for (GO3dObj* o : list.mCasters) {
            GR3dObjShadowCasterInfos* infos = GetCasterInfos(o);
            // The frame stamp makes a caster that is in several camera lists count once, and also
            // marks it as waiting to be drawn.
            if (!infos || !(infos->mfBlend > 0.0f) || infos->muiTexLODFrame == mFrame.uiEngineFrame) continue;
            infos->muiTexLODFrame = mFrame.uiEngineFrame;
            const unsigned lod = TextureLODForDistance(SmParams(o), SmCamDistance(o));
            infos->mucTexLOD = uint8_t(lod);
            ++counts[lod];
        }
    }
}

void GR3dObjShadowsMgrImp::GenerateRenderedShadows(GRCamera** cameras, unsigned count) {
    (void)cameras;
    (void)count;
    unsigned counts[kTexLODs];
    ChooseTextureLODs(counts);
    for (unsigned l = 0; l < kTexLODs; ++l) mStats.uiTexLODCounts[l] = counts[l];
    // Must come before any drawing: it frees surplus textures of this parity and rewinds the lists
    // that RenderObjsToTexture takes its blocks from.
    FreeRenderedShadowsTextures(counts);
    std::vector<GO3dObj*> drawn;
    for (GRShadowCameraList& list : mCameraLists) {
        for (GO3dObj* o : list.mCasters) {
            GR3dObjShadowCasterInfos* infos = o->ShadowCasterInfos();
            if (!infos || infos->muiTexLODFrame != mFrame.uiEngineFrame) continue;
            // Clears the waiting mark before drawing, so a second camera list neither draws the
            // caster again nor retries a failed allocation.
            infos->muiTexLODFrame = 0xFFFFFFFFu;
            // The leader and the casters grouped under its shadow.
            drawn.clear();
            for (GO3dObj* g = o; g && drawn.size() < kMaxGroup; g = g->GetShadowGroupNext()) drawn.push_back(g);
            if (RenderObjsToTexture(infos, drawn.data(), unsigned(drawn.size()), true, SmParams(o).uiFlags >> 29)) {
                ++mStats.uiRendered;
            } else {
                VK_LOG("shadow", "no texture block for a LOD %u shadow: caster skipped", unsigned(infos->mucTexLOD));
            }
        }
    }
}

// The pointer refers into mCameraLists and holds only until the next SetupFrame, which clears
// them. Null when that camera was not part of the last setup.
const GRShadowCameraList* GR3dObjShadowsMgrImp::FindCameraList(const GRCamera* camera) const {
    for (const GRShadowCameraList& l : mCameraLists)
        if (l.pCamera == camera) return &l;
    return nullptr;
}

// ---- Holder ----

GRShadowsMgrHolder::~GRShadowsMgrHolder() {
    // The holder owns both managers; deleting one that was never created is harmless, as the
    // pointer is then null.
    delete mpMgr;
    delete mpLightShadows;
}

// Created on first request. A failed allocation gives null, and the next call tries again, so
// callers must test the result.
GRLightShadowsMgrBC* GRShadowsMgrHolder::GetLightShadows() {
    if (!mpLightShadows) mpLightShadows = new (std::nothrow) GRLightShadowsMgrBC();
    return mpLightShadows;
}

// Works like GetLightShadows: made on demand, owned by the holder, and null when memory runs out.
GR3dObjShadowsMgrImp* GRShadowsMgrHolder::Get() {
    if (!mpMgr) mpMgr = new (std::nothrow) GR3dObjShadowsMgrImp();
    return mpMgr;
}
