// 3D objects each frame: levels of detail and their transitions, the thinned animation update,
// and the draw side handing each primitive of a LOD to the mesh renderer.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/GO3dObjDrawRecorder.h"
#include "Engine/Graphics/3ds/GRRender3dObj.h"
#include "Engine/Graphics/3ds/GRRenderEmitter.h"
#include "Engine/Graphics/3ds/GRRenderer.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Memory/MMBuffer.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

// Carries a 3D object through its frame: it advances the animation when an update is due, keeps
// clipping volumes and LOD transitions current, then draws one LOD. The update leaves bone frames
// and material animation states behind. Render has the object that owns the data turn bone frames
// into skinning matrices and morph weights into vertex deltas, which instances share. RenderPrim
// then settles each primitive's material and hands it to the mesh renderer. Frame stamps keep
// several passes from repeating the shared work.
GO3dObj::AnimStepFn GO3dObj::spfnAnimStep = nullptr;

namespace {

// The 3D objects the clipping side knows (those whose transitions the cameras reset).
std::vector<GO3dObj*>& Registered() {
    // A function-local static is built on first use, so objects can be tracked whatever the order
    // in which other static data is initialised.
    static std::vector<GO3dObj*> objs;
    return objs;
}

// A camera distance as the log shows it: none when no camera measured one.
struct GO3dObjDistanceText {
    // The text lives inside the temporary object, which lasts until the end of the full
    // expression, long enough for the log call that reads it.
    char acText[24];
    explicit GO3dObjDistanceText(float d) {
        if (d == FLT_MAX) std::snprintf(acText, sizeof acText, "none");
        else std::snprintf(acText, sizeof acText, "%.1f", double(d));
    }
};

void ResetTransitionsHook(unsigned slot) { GO3dObj::ResetAllTransitions(slot); }

// The clipping manager only knows the base type. The downcast holds because this updater is
// installed for the 3D object list alone, as the next one is for the shadow list.
void Update3dObjVolume(GRClippableObj* o) { static_cast<GO3dObj*>(o)->UpdateClippingBoundingVolume(); }

void UpdateShadowVolume(GRClippableObj* o) { static_cast<GO3dObjShadow*>(o)->UpdateClippingBoundingVolume(); }

// Adding twice or removing an absent object changes nothing, so callers need not know the present
// state. The camera hook is set whenever an object is added and stays set when the list becomes
// empty, where it simply finds nothing to reset.
void Track(GO3dObj* o, bool on) {
    std::vector<GO3dObj*>& objs = Registered();
    const auto it = std::find(objs.begin(), objs.end(), o);
    if (on && it == objs.end()) {
        objs.push_back(o);
        GRCameraMgr::spfnResetTransitions = ResetTransitionsHook;
    } else if (!on && it != objs.end()) {
        objs.erase(it);
    }
}

}  // namespace

// Thresholds are the distances at which each LOD begins, read in rising order. The first one
// beyond the distance ends the search and the LOD before it is used: with 0, 20 and 50, a distance
// of 30 stops at index 2 and gives LOD 1, while 60 passes them all and gives LOD 2. A distance
// equal to a threshold already belongs to that LOD. The result is -1 when the object is not
// running or has no geometry.
int32_t GO3dObj::GetLOD(float distance) const {
    if ((GetFlags() & kGOFlag_Running) != kGOFlag_Running) return -1;
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!info || !info->pGeometry) return -1;
    const uint32_t n = info->pGeometry->GetLODCount();
    if (n == 0) return 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Only the first four LODs have an override slot. A negative override means none, so 0 is
        // a usable override distance.
        const float over = i < 4 ? info->afLODOverrides[i] : -1.0f;
        const float threshold = over >= 0.0f ? over : info->pGeometry->GetLODDistance(i);
        if (threshold > distance) return i > 0 ? int32_t(i) - 1 : 0;
    }
    return int32_t(n) - 1;
}

// The frame is stamped even when the LOD stays the same, so the stamp tells when the LOD was last
// chosen, not when it last changed.
void GO3dObj::SetCurrentLOD(uint16_t lod) {
    const uint32_t frame = GO3dObjGetFrameContext().uiFrameCounter;
    if (lod != musCurrentLOD)
        VK_LOG("obj3d", "frame %u: %08X LOD %u -> %u at distance %s", frame, GetNameCRC(), unsigned(musCurrentLOD),
               unsigned(lod), GO3dObjDistanceText(GetClipCamDistance()).acText);
    musCurrentLOD = lod;
    muiCurrentLODFrame = frame;
}

void GO3dObj::UpdateShadowLOD(unsigned slot) {
    ShadowLODInfo& s = maShadowLOD[slot & 1];
    // The fade direction is read before the update, since the update may end the fade and the log
    // still has to name it.
    const uint16_t fading = s.usFlags & (ShadowLODInfo::kFlag_FadingIn | ShadowLODInfo::kFlag_FadingOut);
    const GO3dObjFrameContext& ctx = GO3dObjGetFrameContext();
    s.Update(ctx);
    // The stored frame has 16 bits, so the previous frame is cut to the same width before
    // comparing; the match then also holds where the counter passes 65535.
    if (fading && s.usLastFrame == uint16_t(ctx.uiFrameCounter - 1))
        VK_LOG("obj3d", "frame %u: %08X shadow %u fading %s: %.2f", ctx.uiFrameCounter, GetNameCRC(), slot & 1,
               (fading & ShadowLODInfo::kFlag_FadingIn) ? "in" : "out", double(s.fFade));
}

// A negative distance removes the override and brings the geometry's own threshold back. LODs from
// 4 up are ignored.
void GO3dObj::SetLODDistanceOverride(unsigned lod, float distance) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (info && lod < 4) info->afLODOverrides[lod] = distance;
}

// A target of 255 stands for no transition. It is cleared together with the slot's mask bit,
// because UpdateObj visits only slots whose bit is set.
void GO3dObj::ResetTransition(unsigned slot) {
    slot &= 1;
    maTransitions[slot].ucTargetLOD = 255;
    maTransitions[slot].fProgress = 0.0f;
    mucTransitionMask &= uint8_t(~(1u << slot));
}

// The current LOD is recorded as the one being left, so this has to run before SetCurrentLOD
// switches to the target. Starting again in a busy slot restarts its progress from 0.
void GO3dObj::StartTransition(unsigned slot, uint8_t targetLOD) {
    slot &= 1;
    maTransitions[slot].ucFirstLOD = uint8_t(musCurrentLOD);
    maTransitions[slot].ucTargetLOD = targetLOD;
    maTransitions[slot].fProgress = 0.0f;
    mucTransitionMask |= uint8_t(1u << slot);
}

void GO3dObj::ResetAllTransitions(unsigned slot) {
    for (GO3dObj* o : Registered()) o->ResetTransition(slot);
}

// Takes the clipping result for the object. An object that is not registered gets FLT_MAX as its
// distance, the mark for no measured distance that UpdateObj and the log look for.
void GO3dObj::SetClipState(uint32_t visibility, float distance, bool registered) {
    muiClipVisibility = visibility;
    mfClipCamDistance = registered ? distance : FLT_MAX;
    if (registered != mbClipRegistered) {
        // Tracking has two possible reasons, this registered state and a clip entry of the
        // object's own, so it ends here only when both are gone. UnregisterClipping makes the
        // matching check from its side.
        Track(this, registered || GetClipEntry());
        mbClipRegistered = registered;
    }
    UpdateShadowClipping();
}

// Does nothing without a clipping manager or when the object already has an entry, so repeated
// calls do not register it twice.
void GO3dObj::RegisterClipping() {
    if (!gpClippingMgrPtr || GetClipEntry()) return;
    static bool sbUpdaters = false;
    if (!sbUpdaters) {
        // The updaters belong to the lists, not to single objects, so the first object to register
        // installs them for all later ones.
        gpClippingMgrPtr->SetVolumeUpdater(kClipList_3dObjs, Update3dObjVolume);
        gpClippingMgrPtr->SetVolumeUpdater(kClipList_3dObjShadows, UpdateShadowVolume);
        sbUpdaters = true;
    }
    if (gpClippingMgrPtr->Register3dObj(this)) {
        // The new entry's sphere is filled at once, so that culling does not work with an unset
        // volume before the next volume update.
        UpdateClippingBoundingVolume();
        Track(this, true);
    }
    UpdateShadowClipping();
}

void GO3dObj::UnregisterClipping() {
    // The shadow has its own entry in another list and is taken out first, while the object is
    // still registered.
    mShadow.Register(false);
    if (gpClippingMgrPtr && GetClipEntry()) gpClippingMgrPtr->Unregister3dObj(this);
    if (!mbClipRegistered) Track(this, false);
}

void GO3dObj::UpdateClippingBoundingVolume() {
    if (GRClipObjEntry* e = GetClipEntry()) ComputeBSphere(e->mSphere);
}

void GO3dObjShadow::Register(bool on) {
    // The flag guards against registering or removing the same shadow twice.
    if (on == mbRegistered) return;
    mbRegistered = on;
    if (!gpClippingMgrPtr) return;
    if (on) {
        gpClippingMgrPtr->Register3dObjShadow(this);
        UpdateClippingBoundingVolume();
    } else {
        gpClippingMgrPtr->Unregister3dObjShadow(this);
    }
}

void GO3dObjShadow::UpdateClippingBoundingVolume() {
    GRClipObjBoxEntry* e = GetClipBoxEntry();
    if (!e || !mpOwner) return;
    // The light direction of the owner's caster record (made now when missing); without the
    // shadow managers the light falls straight down.
    if (!mpOwner->GetShadowCasterInfos() && GO3dObj::spfnCreateCasterInfos)
        mpOwner->SetShadowCasterInfos(GO3dObj::spfnCreateCasterInfos(mpOwner));
    // The direction is preset and set again after a failed query, because the callback receives
    // the vector by reference and may have changed it before returning false.
    BUVector3 light(0.0f, -1.0f, 0.0f);
    if (!mpOwner->GetShadowCasterInfos() || !GO3dObj::spfnCasterLightDirection ||
        !GO3dObj::spfnCasterLightDirection(mpOwner->GetShadowCasterInfos(), light))
        light = BUVector3(0.0f, -1.0f, 0.0f);
    mpOwner->ComputeShadowBBox(light, e->vCenter, e->vHalfExtents);
}

// The low 16 visibility bits are tested against the frame's camera mask. For the halo case the
// same mask is moved up by 16, so camera mask 0x1 tests bit 0x10000. Without a clip record the
// object counts as not visible.
bool GO3dObj::IsVisibleForUpdate() const {
    if (!HasClipRecord()) return false;
    const uint32_t mask = GO3dObjGetFrameContext().uiCameraMask;
    const uint32_t visibility = GetClipVisibility();
    if (visibility & mask) return true;
    // Halo casters count as visible while hidden behind something.
    if ((maucHalo[3] & 0x1) && !(maucHalo[3] & 0x4)) return (visibility & (mask << 16)) != 0;
    return false;
}

void GO3dObj::SetMaterialColour(const uint8_t rgba[4]) {
    std::memcpy(maucMaterialColour, rgba, 4);
    // The flag is what makes Render pass the colour on; without it the stored bytes are ignored.
    mui3dFlags |= k3dFlag_MaterialColour;
}

// The block of 28 floats is allocated on first use: the 4x4 matrix in the first 16, then two
// results of six floats, at 16 and 22. Objects that never call this pay only for a null pointer.
void GO3dObj::SetScreenspaceUVTransform(const BUMatrix& m) {
    if (!mpScreenspace) mpScreenspace = new float[16 + 12]();
    std::memcpy(mpScreenspace, m.m, sizeof(float) * 16);
}

// Builds a 2x3 UV transform per screen from the stored matrix, correcting the mixed terms by that
// screen's aspect so that a rotation does not shear the picture.
void GO3dObj::ComputeScreenspaceUVTransform() {
    if (!mpScreenspace) return;
    const float(*m)[4] = reinterpret_cast<const float(*)[4]>(mpScreenspace);
    for (int s = 0; s < 2; ++s) {
        const float a = GO3dObjGetFrameContext().afScreenAspect[s];
        float* o = mpScreenspace + 16 + 6 * s;
        o[0] = m[0][0];
        o[1] = m[1][0] / a;
        // The 0.5 terms make the transform turn and scale about the middle of the screen: UV (0.5,
        // 0.5) lands on 0.5 plus the matrix translation. With an identity matrix this gives 0 +
        // 0.5 - 0.5 = 0, so UVs stay as they are.
        o[2] = m[3][0] + 0.5f - (m[0][0] + m[1][0] / a) * 0.5f;
        o[3] = m[0][1] * a;
        o[4] = m[1][1];
        o[5] = m[3][1] + 0.5f - (m[0][1] * a + m[1][1]) * 0.5f;
    }
}

// Keeps one slot per material. The array is rebuilt only when the material count differs from the
// last one seen, and the new slots start as null.
void GO3dObj::RefreshCubeMapInstances() {
    RZGeometry* g = GetGeometry();
    if (!g || g->GetMaterialCount() == muiCubeMapInstanceCount) return;
    delete[] mppCubeMapInstances;
    mppCubeMapInstances = nullptr;
    muiCubeMapInstanceCount = g->GetMaterialCount();
    if (muiCubeMapInstanceCount) mppCubeMapInstances = new void*[muiCubeMapInstanceCount]();
}

void GO3dObj::Update(float dt) {
    // Runs before the cutscene branch, so the UV transforms are refreshed even while a cutscene
    // holds the object still.
    ComputeScreenspaceUVTransform();
    // While this pointer is set, the cutscene's step replaces the frame's. A step of 0 skips
    // UpdateObj completely, which also holds LOD transitions and material animations.
    if (mpfCutsceneDeltaT) {
        // A cutscene holding still (step 0) still moves the object's cues with it.
        if (*mpfCutsceneDeltaT != 0.0f) UpdateObj(*mpfCutsceneDeltaT);
        else UpdateSounds();
        return;
    }
    UpdateObj(dt);
}

void GO3dObj::UpdateObj(float dt) {
    GOGameObj::Update(dt);
    // Instances have no animation of their own to advance: they draw with the data of their
    // source, so only their cube-map slots need attention.
    if (mui3dFlags & k3dFlag_Instance) {
        RefreshCubeMapInstances();
        return;
    }
    mui3dFlags &= ~uint32_t(k3dFlag_Updated);
    GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    const GO3dObjFrameContext& ctx = GO3dObjGetFrameContext();
    float used = dt;
    bool due = false;
    if (info) {
        KNUpdateFrequencyData& u = info->mUpdateFrequency;
        bool visible = false;
        float d = 0.0f;
        // Visibility and distance matter only to the thinning, so their cost is spared when delays
        // are off; the decision then receives false and 0.
        if (u.muiFlags & KNUpdateFrequencyData::kFlag_DelaysEnabled) {
            visible = IsVisibleForUpdate();
            d = GetClipCamDistance();
            // No camera measured the object this frame, so the distance is worked out directly;
            // FLT_MAX would otherwise reach the decision as an extreme distance.
            if (d == FLT_MAX) ComputeClippingDistance(d);
        }
        // Cutscene control and the through-other flag are passed on as a request to update
        // regardless of thinning.
        const bool forced = mpfCutsceneDeltaT || (mui3dFlags & k3dFlag_ThroughOther);
        const GO3dObjAnimStep step = GO3dObjDecideAnimUpdate(u, visible, d, dt, ctx.fLoadFactor, forced);
        due = step.eResult == GO3dObjAnimStep_e::kDue;
        if (due) {
            // The decision returns the time to advance by, which need not be this frame's dt, and
            // the material animations below use the same value so that they stay in step with the
            // bones.
            used = step.fTime;
            UpdateAnims(used);
        }
    }
    // Material animations: with the animation when it was due, every frame when asked.
    if (due || (mui3dFlags & k3dFlag_MaterialAnimEveryFrame))
        UpdateMaterialAnims((mui3dFlags & k3dFlag_MaterialAnimEveryFrame) ? dt : used);
    // LOD transitions.
    for (unsigned i = 0; i < 2; ++i) {
        if (!(mucTransitionMask & (1u << i))) continue;
        LODTransitionInfo& t = maTransitions[i];
        // A transition time of 0 means switching at once, and testing it first also keeps the
        // division below from dividing by zero.
        bool ends = ctx.fLODTransitionTime == 0.0f;
        if (!ends) {
            // Progress runs on real frame time, not on dt, so a cutscene's step does not stretch a
            // blend. With 0.02 s frames and a transition time of 0.5 s each frame adds 0.04, and
            // the blend ends once the sum exceeds 1.
            t.fProgress += ctx.fRealFrameTime / ctx.fLODTransitionTime;
            ends = t.fProgress > 1.0f;
        }
        if (ends) {
            t.ucTargetLOD = 255;
            t.fProgress = 0.0f;
            mucTransitionMask &= uint8_t(~(1u << i));
        } else if (t.ucTargetLOD == 255) {
            mucTransitionMask &= uint8_t(~(1u << i));
        }
    }
}

// Takes ownership of the handler: the object's previous one is deleted if it was owned, except
// when the same pointer is passed again, which would leave the object with a deleted handler.
// Passing null leaves the object without a handler and without ownership.
void GO3dObj::AdoptAnimHandler(ANAnimationHandler* handler) {
    if (mbOwnsAnimHandler && mpAnimHandler != handler) delete mpAnimHandler;
    mpAnimHandler = handler;
    mbOwnsAnimHandler = handler != nullptr;
}

// Advances the animation by dt times the object's speed, in one or more sub-steps. The early
// returns leave the bones at their last pose and the update counter untouched.
void GO3dObj::UpdateAnims(float dt) {
    if (!mbAnimated) return;
    if ((mui3dFlags & k3dFlag_OnlyWhenVisible) && !IsVisibleForUpdate()) return;
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    // An object without a measured distance holds FLT_MAX here, so with an animation distance set
    // it is treated as too far away and stays still.
    if (info && info->fAnimDistance > 0.0f && GetClipCamDistance() > info->fAnimDistance) return;
    const float a = mfAnimSpeed * dt;
    // Trails that sample (enabled, not paused, near enough) split the step so that fast
    // motion leaves super-samples between the frames.
    float rates[kMaxTrails];
    uint32_t count = 0;
    GRMotionTrailMgrBC* trails = miTrailSlot >= 0 ? gpMotionTrailMgrPtr : nullptr;
    const uint32_t trailCount = trails ? trails->GetMotionTrailCount(miTrailSlot) : 0;
    for (uint32_t i = 0; i < trailCount && count < kMaxTrails; ++i) {
        const GRMotionTrail* t = trails->GetMotionTrail(miTrailSlot, i);
        // Only trails that are sampling contribute a rate, so a disabled or paused trail does not
        // force extra animation work. The array bounds the count at kMaxTrails; further trails are
        // left out of the choice.
        if (t->IsEnabled() && !t->mbPaused && !t->IsPausedByDistance()) rates[count++] = t->GetSampleFreqForSS();
    }
    const GO3dObjSubSteps s = GO3dObjComputeSubSteps(a, rates, count);
    ANUpdateInfo upd;
    if (mpAnimHandler) {
        mpAnimHandler->MoveByAnimReset();
        // The handler has a speed scale of its own on top of the object's speed. Total and step
        // are scaled alike, so the number of sub-steps still fits the scaled time.
        upd.fFrameTime = a * mpAnimHandler->fSpeedScale;
        upd.fStep = s.fStep * mpAnimHandler->fSpeedScale;
        upd.uiSubStepCount = s.uiCount;
        // The handler expects one begin, then an update for each sub-step, then one end, all with
        // the same record; only the sub-step index changes between them.
        mpAnimHandler->UpdateBegin(upd);
    }
    for (uint32_t k = 0; k < s.uiCount; ++k) {
        if (mpAnimHandler) {
            upd.uiSubStep = k;
            mpAnimHandler->Update(upd);
        } else if (spfnAnimStep) {
            // Without a handler the installed callback advances the object instead, and receives
            // the step without a handler's scale.
            spfnAnimStep(this, s.fStep, k, s.uiCount);
        }
        // Super-samples fall between sub-steps, so the last one takes none: four sub-steps give
        // samples after the first, second and third.
        if (count && k + 1 < s.uiCount) trails->SuperSample(miTrailSlot, a, k, s.fStep);
    }
    if (mpAnimHandler) {
        mpAnimHandler->UpdateEnd(upd);
        // The handler's bone matrices become the object's bone frames.
        GO3dObjSourceInfo* src = GetSourceInfo();
        const BUMatrix* local = mpAnimHandler->GetBoneLocal();
        // A static hierarchy uses frames shared with other objects, so writing a pose into them
        // would move those as well.
        if (src && src->pHierarchy && src->pFrames && local && !(mui3dFlags & k3dFlag_StaticHierarchy)) {
            // The handler and the hierarchy may disagree on the bone count; the smaller one keeps
            // both arrays within bounds.
            const uint32_t n = std::min(src->pHierarchy->GetBoneCount(), mpAnimHandler->GetBoneCount());
            for (uint32_t b = 0; b < n; ++b) src->pFrames[b].mLocalMatrix = local[b];
            // Only local matrices were written, so the hierarchy has to be walked from bone 0
            // before skinning reads the resulting bone matrices.
            if (n) UpdateHierarchy(0, false);
        }
    }
    ++muiAnimUpdates;
    mfLastAnimTime = a;
    muiLastSubSteps = s.uiCount;
    VK_LOG("obj3d", "frame %u: %08X animation updated by %.3f s in %u sub-step(s) (distance %s%s)",
           GO3dObjGetFrameContext().uiFrameCounter, GetNameCRC(), double(a), s.uiCount,
           GO3dObjDistanceText(GetClipCamDistance()).acText, IsVisibleForUpdate() ? ", visible" : "");
    mui3dFlags |= k3dFlag_BonesChanged;
}

void GO3dObj::UpdateInstance() {
    RefreshCubeMapInstances();
    UpdateStatic();
}

// The short update for objects that do not animate: only the children get their frame, and the
// held flag is removed afterwards.
void GO3dObj::UpdateStatic() {
    UpdateChilds();
    RemoveFlags(kGOFlag_Held);
}

void GO3dObj::UpdateChilds() {
    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling()) c->UpdateFrame();
}

// Moves the geometry's sphere into the object's frame. Without geometry the result is a sphere of
// radius 0 at the origin.
void GO3dObj::ComputeBSphere(BUSphere& out) const {
    const RZGeometry* g = GetGeometry();
    if (!g) {
        out = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
        return;
    }
    out = g->GetBoundingSphere();
    mFrame.mMatrix.TransformPoint(out.center, out.center);
    // A stretched object's sphere grows with its longest axis (a unit box as a ground slab).
    float scale = 1.0f;
    // The row lengths are the axis scales. The start value of 1 means the radius never shrinks:
    // axes of 10, 0.2 and 10 multiply it by 10, while a uniform 0.5 leaves it unchanged and so
    // somewhat generous.
    for (int row = 0; row < 3; ++row) scale = std::max(scale, mFrame.mMatrix.GetRow(row).Length());
    out.radius *= scale;
}

// ---- Drawing ----

void GO3dObj::UpdateFaceCamMtx(GRCamera* camera, unsigned lod) {
    const uint16_t stamp = uint16_t(GO3dObjGetFrameContext().uiFrameCounter);
    lod &= 3;
    if (mausFaceCamStamp[lod] == stamp) return;
    mausFaceCamStamp[lod] = stamp;
    ++muiFaceCamComputations;
    const RZGeometry* g = GetGeometry();
    // The object's flag sets all three mode bits and so overrides the LOD's own choice; otherwise
    // the LOD's flags decide.
    const uint32_t mode = (mui3dFlags & k3dFlag_FaceCamera) ? 0x700000u : (g ? g->GetLOD(lod).uiFlags : 0u);
    if ((mode & 0x700000u) && camera) {
        BUMatrix parent;
        const BUMatrix* parentPtr = nullptr;
        // The parent's matrix is combined with its extra frame in a local copy, so the parent
        // itself is not changed. A null pointer tells the routine that there is no parent.
        if (mFrame.mpParent) {
            parent = mFrame.mpParent->mMatrix;
            if (mFrame.mpParent->mpExtra) parent.Multiply(parent, mFrame.mpParent->mpExtra->mMatrix);
            parentPtr = &parent;
        }
        mFrame.mMatrix.GetFaceCameraMat(maFaceCam[lod], camera->mCameraMatrix, parentPtr, mode);
    } else {
        // Without a mode or a camera the slot still receives the plain matrix, since Render takes
        // its address in every case.
        maFaceCam[lod] = mFrame.mMatrix;
    }
}

// Fills the skinning matrices once per frame, however many instances and passes draw the object.
// Render calls it on the data owner after the update has placed the bones.
void GO3dObj::SetupSourceSkinMatrices() {
    const uint16_t stamp = uint16_t(GO3dObjGetFrameContext().uiFrameCounter);
    if (musSkinStamp == stamp) return;
    musSkinStamp = stamp;
    GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if ((mui3dFlags & k3dFlag_Instance) || !info || !info->pHierarchy || !info->pFrames || !info->pfSkinningMatrices)
        return;
    ++muiSkinComputations;
    const uint32_t n = info->pHierarchy->GetBoneCount();
    const CMHierarchyNode* nodes = info->pHierarchy->GetBones();
    for (uint32_t i = 0; i < n; ++i) {
        BUMatrix pq;
        // The inverse bind matrix comes first: it takes a vertex from the bind pose into the
        // bone's space, and the bone's matrix then carries it to its present place.
        nodes[i].mInverseBind.Multiply(pq, info->pFrames[i].mMatrix);
        float* out = info->pfSkinningMatrices + 12 * i;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out[4 * r + c] = pq.m[c][r];
    }
}

// Lays out the morph buffer of each LOD: a table with a byte offset per primitive, -1 for one that
// does not morph, and the total size. Existing tables are deleted first, so it can run again on
// the same record.
void GO3dObj::SetupMorphBuffers(RZGeometry* g, RZHierarchy* /*hierarchy*/) {
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if (!info || !g || !info->ppMorphOffsetTables) return;
    const uint32_t lods = g->GetLODCount();
    const uint32_t targets = g->GetMorphTargetCount();
    for (uint32_t l = 0; l < lods; ++l) {
        info->ppMorphVertexBuffers[l] = nullptr;
        info->puiMorphVertexBytes[l] = 0;
        // This stamp makes SetupSourceMorph treat the LOD as not yet computed in the current
        // frame.
        info->puiMorphFrameStamps[l] = 0xFFFFFFFFu;
        delete[] info->ppMorphOffsetTables[l];
        info->ppMorphOffsetTables[l] = nullptr;
        const RZGeomLOD& lod = g->GetLOD(l);
        const uint32_t n = lod.GetPrimitiveCount();
        if (n == 0) continue;
        int32_t* table = new int32_t[n];
        uint32_t bytes = 0;
        for (uint32_t p = 0; p < n; ++p) {
            table[p] = -1;
            const RZGeomPrimitive* prim = g->GetPrimitive(l, p);
            if (!prim || !(prim->uiFlags & RZGeomPrimitive::kFlag_Morph) || !prim->ppMorphTargets) continue;
            bool any = false;
            // A primitive may be flagged for morphing and still have only null targets; it then
            // needs no room in the buffer.
            for (uint32_t t = 0; t < targets; ++t) any = any || prim->ppMorphTargets[t];
            if (!any) continue;
            table[p] = int32_t(bytes);
            // Each vertex takes 12 bytes, and each region is rounded up to 32 so that the next one
            // starts aligned: 10 vertices need 120 bytes and take 128.
            bytes += (prim->uiVertexCount * 12 + 31) & ~31u;
        }
        if (bytes == 0) {
            // A LOD in which nothing morphs keeps a null table and a size of 0, which later steps
            // read as nothing to do.
            delete[] table;
        } else {
            info->ppMorphOffsetTables[l] = table;
            info->puiMorphVertexBytes[l] = bytes;
        }
    }
}

// Sums the weighted morph deltas of one LOD, at most once per frame. Weights must be set before
// the first draw of the frame, as a later change shows only in the next one.
void GO3dObj::SetupSourceMorph(unsigned lod) {
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    RZGeometry* g = info ? info->pGeometry : nullptr;
    if (!g || g->GetMorphTargetCount() == 0 || (mui3dFlags & k3dFlag_StaticHierarchy) || !info->ppMorphOffsetTables ||
        !info->pfMorphWeights)
        return;
    if (!mbMorphBuffersSet) {
        // The layout reads the primitives, so it waits for the geometry data to arrive. The done
        // flag is not set here, and the next draw tries again.
        if (!g->HasGeomData()) return;
        SetupMorphBuffers(g, info->pHierarchy);
        mbMorphBuffersSet = true;
    }
    if (lod >= g->GetLODCount()) return;
    const uint32_t frame = GO3dObjGetFrameContext().uiFrameCounter;
    if (info->puiMorphFrameStamps[lod] == frame) return;
    // Stamp and pointer are reset before the memory is requested. If that fails, the attempt is
    // not repeated this frame, and the null pointer makes RenderPrim draw the primitives without
    // morphs rather than with an old frame's memory.
    info->puiMorphFrameStamps[lod] = frame;
    info->ppMorphVertexBuffers[lod] = nullptr;
    const uint32_t bytes = info->puiMorphVertexBytes[lod];
    if (bytes == 0) return;
    // The GPU reads the morphed positions when it runs this frame's list, a frame later: they
    // go to the device scratch buffer of this frame's parity (host frame memory without a
    // display device).
    MMBuffer* scratch = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetDevice().GetScratchBuffer(true) : nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(scratch ? scratch->Get(bytes) : GO3dObjFrameAlloc(bytes));
    if (!buffer) {
        VK_LOG("obj3d", "3D object %08X: no frame memory for %u morph bytes; morphs skipped", muiConstructorId, bytes);
        return;
    }
    ++muiMorphComputations;
    // The targets are added on top of one another, so the sum has to start from zero; vertices
    // that no target touches keep a delta of 0.
    std::memset(buffer, 0, bytes);
    info->ppMorphVertexBuffers[lod] = buffer;
    const uint32_t targets = g->GetMorphTargetCount();
    const int32_t* table = info->ppMorphOffsetTables[lod];
    const uint32_t n = g->GetLOD(lod).GetPrimitiveCount();
    for (uint32_t p = 0; p < n; ++p) {
        const RZGeomPrimitive* prim = g->GetPrimitive(lod, p);
        if (!prim || table[p] < 0 || !(prim->uiFlags & RZGeomPrimitive::kFlag_Morph) || !prim->ppMorphTargets) continue;
        float* region = reinterpret_cast<float*>(buffer + table[p]);
        const uint32_t vertices = prim->uiVertexCount;
        for (uint32_t t = 0; t < targets; ++t) {
            const float w = info->pfMorphWeights[t];
            const uint8_t* run = prim->ppMorphTargets[t];
            // A target with weight 0 adds nothing, so its runs need not be read.
            if (w == 0.0f || !run) continue;
            for (;;) {
                int32_t first;
                uint32_t count;
                // A run is a first vertex, a count, then three floats per vertex; a first vertex
                // of -1 ends the list and has no count after it. The values are copied out with
                // memcpy, so the data needs no particular alignment.
                std::memcpy(&first, run, 4);
                if (first == -1) break;
                std::memcpy(&count, run + 4, 4);
                const uint8_t* deltas = run + 8;
                run += 8 + size_t(count) * 12;
                // A run outside the primitive's vertices is clamped to them, and the list is not
                // followed past it (its length cannot be trusted).
                if (first < 0 || uint32_t(first) >= vertices) break;
                const bool clamped = count > vertices - uint32_t(first);
                // With 110 vertices, a run of 20 starting at vertex 100 is cut to 10. The
                // subtraction cannot wrap, because the first vertex has just been checked to lie
                // below the vertex count.
                const uint32_t usable = clamped ? vertices - uint32_t(first) : count;
                // The frame buffer and the morph block never overlap.
                float* __restrict out = region + 3 * size_t(first);
                const uint8_t* __restrict src = deltas;
                for (uint32_t k = 0; k < 3 * usable; ++k) {
                    float delta;
                    std::memcpy(&delta, src + 4 * size_t(k), 4);
                    out[k] += w * delta;
                }
                if (clamped) break;
            }
        }
    }
}

// Gives the start of the LOD's whole buffer; a primitive's part begins at its offset in the table.
// The pointer is null when the LOD has no morphs or none could be computed.
const uint8_t* GO3dObj::GetMorphVertices(unsigned lod) const {
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!info || !info->ppMorphVertexBuffers || !info->pGeometry || lod >= info->pGeometry->GetLODCount()) return nullptr;
    return static_cast<const uint8_t*>(info->ppMorphVertexBuffers[lod]);
}

// Draws one LOD and then the children. An early return also leaves the children undrawn, including
// those with geometry of their own. The caller must have opened the vertex attribute bracket, as
// the emitter branch closes and reopens it.
void GO3dObj::Render(unsigned lod, GRCamera* camera, float alpha, unsigned flags, GO3dObjRenderPaths_e path) {
    // Bits 0x1 and 0x80 must both be set and bit 0x20000000 must be clear.
    if ((GetFlags() & 0x20000081u) != 0x81u) return;
    RZGeometry* g = GetGeometry();
    if (!g || !g->IsResLoaded(false) || g->GetLODCount() == 0) return;
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if ((flags & kRenderFlag_ShadowCasters) && (info->mShadow.uiFlags & 0x1001u) == 0) return;
    // The requested value is kept for the children: 15 asks for the coarsest LOD, and each child
    // has to resolve that against its own LOD count.
    const unsigned lodArg = lod;
    if (lod == 15) lod = g->GetLODCount() - 1;
    if (lod >= g->GetLODCount()) return;
    // The product is also what the children receive, so opacities multiply down the tree: a child
    // of 0.5 under a parent of 0.5 is drawn at 0.25.
    alpha *= mfOpacity;
    const bool normal = path == kRenderPath_Normal;
    const RZGeomLOD& lodRecord = g->GetLOD(lod);
    UpdateFaceCamMtx(camera, lod);
    // Skinning and morph data are prepared on the owner, so an instance drawn first still finds
    // them ready and the others reuse them.
    GO3dObj* owner = DataOwner();
    owner->SetupSourceSkinMatrices();
    owner->SetupSourceMorph(lod);

    GO3DObjRenderPrimRunTimeParams p;
    p.fAlpha = alpha;
    p.pFaceCamMatrix = &maFaceCam[lod];
    p.ucSpecialPass = 0;
    switch (path) {
    case kRenderPath_Normal:
        p.ucPassMode = GO3dObjGetFrameContext().ucDefaultPassMode;
        p.uiDrawMode = 0;
        p.uiColour = 0;
        break;
    case kRenderPath_ShadowCasters:
        p.ucPassMode = 2;
        p.uiColour = 0xFFFFFFFFu;
        p.uiDrawMode = 3;
        break;
    default:
        p.ucPassMode = 2;
        p.uiDrawMode = (maucHalo[3] & 0x4) ? 11 : 3;
        // Halo casters pack three halo bytes above a full low byte: 255, 128 and 0 give
        // 0xFF8000FF. The remaining path gets only the low byte.
        p.uiColour = path == kRenderPath_HaloCasters
                         ? (uint32_t(maucHalo[0]) << 24 | uint32_t(maucHalo[1]) << 16 | uint32_t(maucHalo[2]) << 8 | 0xFFu)
                         : 0xFFu;
        break;
    }
    // Lights for the normal path of a LOD drawn lit: the eight strongest at the object's sphere.
    p.pLightSelection = nullptr;
    // The selection lives on the stack and the parameters only point to it, so it serves the draws
    // of this call; each child makes its own.
    GRLightSelection lights;
    if (normal && (lodRecord.uiFlags & 0x1u)) {
        BUSphere sphere(BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
        // The sphere of the clip entry decides which lights count; an object without an entry
        // falls back to a unit sphere at the origin.
        if (const GRClipObjEntry* e = GetClipEntry()) sphere = e->mSphere;
        GRLightsMgrImp::SelectLights(camera, muiLightMask, GRLightsMgrImp::PointLightIntensitySphere,
                                     GRLightsMgrImp::SpotLightIntensitySphere, &sphere, &lights);
        p.pLightSelection = &lights;
    }
    p.uiLOD = lod;
    p.pLOD = &lodRecord;
    p.pGeometry = g;
    p.pCamera = camera;
    p.uiRenderFlags = flags;
    p.pMaterialColour = (mui3dFlags & k3dFlag_MaterialColour) ? maucMaterialColour : nullptr;

    const uint32_t total = lodRecord.GetPrimitiveCount();
    const uint32_t drawsBefore = muiSubMeshDraws;
    // Before the transparent colours, primitives whose material carries flag 0x4000 are drawn once
    // with the special pass set, which RenderPrim turns into a depth-only draw. This has to come
    // first so that the colour draws meet the finished depth.
    if ((flags & kRenderFlag_Transparent) && normal) {
        const uint8_t passMode = p.ucPassMode;
        const uint32_t drawMode = p.uiDrawMode, colour = p.uiColour;
        p.ucPassMode = 2;
        p.uiColour = 0xFFFFFFFFu;
        p.ucSpecialPass = 1;
        p.uiDrawMode = 5;
        for (uint32_t i = 0; i < total; ++i) {
            const RZGeomPrimitive* prim = g->GetPrimitive(lod, i);
            if (!prim) continue;
            uint32_t m = prim->uiMaterialIndex;
            if (info->ppMaterialInfos && m < g->GetMaterialCount() && info->ppMaterialInfos[m])
                m = static_cast<MaterialInfo*>(info->ppMaterialInfos[m])->usDrawMaterial;
            if (m < g->GetMaterialCount() && (g->GetMaterials()[m].GetFlags() & 0x4000u)) {
                p.pPrimitive = prim;
                p.uiPrimitiveIndex = i;
                RenderPrim(p);
            }
        }
        // The parameters are shared with the groups below, which must not inherit the settings of
        // the depth pass.
        p.ucPassMode = passMode;
        p.uiDrawMode = drawMode;
        p.uiColour = colour;
        p.ucSpecialPass = 0;
    }
    auto drawGroup = [&](uint32_t first, uint32_t count) {
        for (uint32_t i = first; i < first + count; ++i) {
            p.pPrimitive = g->GetPrimitive(lod, i);
            p.uiPrimitiveIndex = i;
            if (p.pPrimitive) RenderPrim(p);
        }
    };
    // The LOD lists its primitives in three consecutive groups. With counts 3, 1 and 2, the first
    // group is 0 to 2 and the third starts at 3 + 1 = 4 and covers 4 and 5.
    const uint32_t n0 = lodRecord.auiCounts[0], n1 = lodRecord.auiCounts[1], n2 = lodRecord.auiCounts[2];
    // The first group is opaque only at an alpha of exactly 1. Once faded it moves to the
    // transparent pass, where it can blend, and at 0 it is not drawn. The else keeps it from being
    // drawn twice when both passes are requested in one call.
    if ((flags & kRenderFlag_Opaque) && alpha == 1.0f) drawGroup(0, n0);
    else if ((flags & kRenderFlag_Transparent) && alpha > 0.0f && alpha < 1.0f) drawGroup(0, n0);
    if (flags & kRenderFlag_Transparent) drawGroup(n0 + n1, n2);
    // The geometry is stamped with the render frame that last used it, even if no primitive passed
    // the tests.
    g->SetReleaseStamp(GO3dObjGetFrameContext().uiRenderFrame);
    if (muiSubMeshDraws != drawsBefore)
        VK_LOG("obj3d", "frame %u: %08X LOD %u pass 0x%X path %u: %u sub-mesh draw(s), %u light(s)%s",
               GO3dObjGetFrameContext().uiFrameCounter, GetNameCRC(), lod, flags, unsigned(path),
               muiSubMeshDraws - drawsBefore, p.pLightSelection ? lights.uiCount : 0u,
               p.pLightSelection ? "" : " (unlit)");

    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling()) {
        if ((flags & kRenderFlag_Children) && c->GetType() == kGOType_3dObj) {
            static_cast<GO3dObj*>(c)->Render(lodArg, camera, alpha, flags, path);
        } else if ((flags & kRenderFlag_Emitters) && c->GetType() == kGOType_Emitter) {
            if (GO3dObjDrawLog::IsRecording()) {
                GO3dObjDrawLog::EndVtxAttribMaterial();
                GO3dObjDrawLog::RenderEmitter(c->GetConstructorIdentifier());
                GO3dObjDrawLog::BeginVtxAttribMaterial();
            }
            // Emitters set up vertex attributes of their own, so the mesh bracket is closed around
            // them and opened again for the meshes that follow. The recorder is given the same
            // sequence.
            GRRenderer::EndVtxAttribMaterial();
            GRRenderEmitter::RenderEmitterObj(c, camera, GetClipCamDistance());
            GRRenderer::BeginVtxAttribMaterial();
        }
    }
}

// Settles material, visibility and source data for one primitive, then fills two records with
// matching values: one for the draw recorder, one for the renderer. Primitives that fail a test
// return before the draw counter rises, so Render logs only real draws.
void GO3dObj::RenderPrim(GO3DObjRenderPrimRunTimeParams& p) {
    GO3dObj* owner = DataOwner();
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    RZGeometry* g = p.pGeometry;
    const RZGeomPrimitive* prim = p.pPrimitive;
    uint32_t m = prim->uiMaterialIndex;
    const uint32_t materials = g->GetMaterialCount();
    MaterialInfo* mi = info->ppMaterialInfos && m < materials ? static_cast<MaterialInfo*>(info->ppMaterialInfos[m]) : nullptr;
    // A slot can redirect the draw to another material: if the primitive names 2 and its slot says
    // 5, then 5 is drawn and slot 5 decides the visibility. The redirect is followed once, so slot
    // 5's own target is not consulted.
    if (mi) m = mi->usDrawMaterial;
    if (m >= materials) return;
    mi = info->ppMaterialInfos ? static_cast<MaterialInfo*>(info->ppMaterialInfos[m]) : nullptr;
    if (mi && !(mi->ucFlags & MaterialInfo::kFlag_Visible)) return;
    if ((prim->uiFlags & RZGeomPrimitive::kFlag_TransparentOnly) && !(p.uiRenderFlags & kRenderFlag_Transparent)) return;
    // An opaque-only primitive is skipped outside the opaque pass only while the object is fully
    // opaque. A faded object is drawn in the transparent pass, and the primitive has to appear
    // there.
    if ((prim->uiFlags & RZGeomPrimitive::kFlag_OpaqueOnly) && !(p.uiRenderFlags & kRenderFlag_Opaque) &&
        p.fAlpha == 1.0f)
        return;
    if (prim->uiPaletteCount == 1 && !info->pHierarchy) return;
    const GO3dObjSourceInfo* ownerInfo = owner->mpOwnSourceInfo;
    // The matrices come from the owner's record, where Render had them computed, so instances
    // share one pose. A skinned primitive without them is not drawn at all.
    const float* skin = ownerInfo && ownerInfo->pHierarchy ? ownerInfo->pfSkinningMatrices : nullptr;
    if (prim->uiSkinned && !skin) return;

    GO3dObjDrawParams r;
    r.pPrimitive = prim;
    r.pCamera = p.pCamera;
    r.uiMaterial = m;
    r.pMaterialColour = p.pMaterialColour;
    const MaterialInfo* drawn = info->ppMaterialInfos ? static_cast<const MaterialInfo*>(info->ppMaterialInfos[m]) : nullptr;
    // The animated values are used only while the player has its playing flag; otherwise the null
    // pointer leaves the material's own values in force.
    r.pAnimatedMaterial = drawn && drawn->pMaterialAnim && (drawn->pMaterialAnim->GetFlags() & ANMaterialAnim::kFlag_Playing)
                              ? &drawn->pMaterialAnim->GetResult()
                              : nullptr;
    r.ucPassMode = p.ucPassMode;
    r.uiDrawMode = p.uiDrawMode;
    r.uiRenderFlags = p.uiRenderFlags;
    r.uiColour = p.uiColour;
    r.pObj = this;
    r.fAlpha = p.fAlpha;
    r.pfSkinMatrices = skin;
    // A primitive gets morph data only if its LOD has a buffer for this frame and its table entry
    // is not -1. The entry is a byte offset, so it is added to a byte pointer.
    if (g->GetMorphTargetCount() && ownerInfo && !(owner->mui3dFlags & k3dFlag_StaticHierarchy) &&
        ownerInfo->puiMorphVertexBytes && ownerInfo->puiMorphVertexBytes[p.uiLOD] &&
        ownerInfo->ppMorphOffsetTables[p.uiLOD] && ownerInfo->ppMorphOffsetTables[p.uiLOD][p.uiPrimitiveIndex] != -1 &&
        ownerInfo->ppMorphVertexBuffers[p.uiLOD])
        r.pMorphVertices = static_cast<const uint8_t*>(ownerInfo->ppMorphVertexBuffers[p.uiLOD]) +
                           ownerInfo->ppMorphOffsetTables[p.uiLOD][p.uiPrimitiveIndex];
    r.pLightSelection = p.pLightSelection;
    r.uiLOD = p.uiLOD;
    r.pInstances = (mui3dFlags & k3dFlag_InstanceSource) ? mpFirstInstance : nullptr;
    r.pFaceCamMatrix = p.pFaceCamMatrix;
    // Only a transparent-only primitive in the transparent pass counts as not opaque. A faded
    // primitive of the first group therefore still reports an opaque draw.
    r.ucOpaqueDraw = !((prim->uiFlags & RZGeomPrimitive::kFlag_TransparentOnly) &&
                       (p.uiRenderFlags & kRenderFlag_Transparent));
    // Shadows need the object's flag 0x2 and a drawn material without flag 0x4, so a single
    // material can opt out.
    r.ucReceivesShadows = (info->mShadow.uiFlags & 0x2u) && !(g->GetMaterials()[m].GetFlags() & 0x4u);
    r.ucDome = (mui3dFlags & k3dFlag_Dome) ? 1 : 0;
    r.ucSpecialPass = p.ucSpecialPass;
    r.uiPrimitiveIndex = p.uiPrimitiveIndex;
    ++muiSubMeshDraws;
    if (GO3dObjDrawLog::IsRecording()) GO3dObjDrawLog::Render3dObjSubMesh(r);

    // The world matrix parameters are a local record that the renderer's record points to, so they
    // are valid only during the call below.
    GO3dObjLocToWrldMatParams world;
    world.pSubMesh = prim;
    world.pCamera = p.pCamera;
    world.uiRenderFlags = p.uiRenderFlags;
    world.pLocToWrld = p.pFaceCamMatrix;
    world.pSourceInfo = info;
    GRRender3dObjParams d;
    d.pSubMesh = prim;
    d.pCamera = p.pCamera;
    d.pMaterial = const_cast<GRMaterial*>(&g->GetMaterials()[m]);
    d.uiMaterialIndex = m;
    d.eContext = p.ucPassMode;
    d.uiFlatColour = p.uiColour;
    d.uiDepthFlags = p.uiDrawMode;
    d.uiRenderFlags = p.uiRenderFlags;
    d.pObject = this;
    d.fAlpha = p.fAlpha;
    d.pMaterialColour = p.pMaterialColour;
    d.pBoneMatrices = skin;
    // A non-null matrix pointer implies that the owner has a hierarchy, which is why its bone
    // count can be read here without another check.
    d.uiBoneMatrixCount = skin ? ownerInfo->pHierarchy->GetBoneCount() : 0;
    d.pLocToWrld = &world;
    d.pMorphData = r.pMorphVertices;
    d.pLightSelection = static_cast<GRLightSelection*>(const_cast<void*>(p.pLightSelection));
    d.pAnimResult = r.pAnimatedMaterial;
    d.uiLOD = p.uiLOD;
    d.pInstances = (mui3dFlags & k3dFlag_InstanceSource) ? GRRender3dObj::GetInstanceChain(this) : nullptr;
    d.ucOpaqueDraw = r.ucOpaqueDraw;
    d.ucReceivesShadows = r.ucReceivesShadows;
    d.bVShaderFlag3 = r.ucDome;
    d.bDepthOnly = p.ucSpecialPass;
    GRRender3dObj::Render3dObjSubMesh(&d);
}
