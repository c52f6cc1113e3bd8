// One motion trail: definition, enabling and pausing, the per-frame driver, super-samples,
// opacity and colour sections.
#include "Engine/Graphics/GRMotionTrailBC.h"

#include <cfloat>
#include <cmath>

#include "BaseUtils/BUScopedLock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRFxCameras.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZResourceMgr.h"

// Moves one trail through a frame and answers what drawing asks about it. For an object trail,
// PreUpdate corrects the step and returns true when the trail should sample; Update then gathers
// the owner's matrices, runs GRTrailSystem and publishes the box. A copy finishes inside
// PreUpdate, where it only moves its source's box, and a game-made trail goes through
// UpdateGLTrail instead. Both drivers rebuild the ring when its capacity differs from
// mDef.uiCapacity, and SuperSample adds extra frames to the same ring. The stamp from EngineFrame
// lets a copy tell whether its source is still being updated.
uint32_t GRMotionTrailBC::suiTestFrame = 0;
bool GRMotionTrailBC::sbUseTestFrame = false;

uint32_t GRMotionTrailBC::EngineFrame() {
    if (sbUseTestFrame || !gpEngineMgrPtr) return suiTestFrame;
    return gpEngineMgrPtr->GetFrameCounter();
}

GRMotionTrailBC::GRMotionTrailBC() = default;

GRMotionTrailBC::~GRMotionTrailBC() {
    // The count is lowered through mpSource, so a source has to outlive its copies or be detached
    // from them first; a detached copy has a null source and skips this.
    if (IsCopy() && mpSource) mpSource->RemoveCopy();
    mpSource = nullptr;
    if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterMotionTrail(this);
    FreeRing();
    if (mpDefinition) mpDefinition->Release();
    mpDefinition = nullptr;
}

// On success the reference from the lookup is kept until the destructor releases it, while a
// resource of another type is released at once. mDef is filled here too, because callers size the
// arrays by mDef.uiCapacity right afterwards.
bool GRMotionTrailBC::ResolveDefinition() {
    if (mpDefinition) return true;
    if (IsCopy() || mSettings.hDefinition == kInvalidResourceHandle || !gpResourceMgrPtr) return false;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(mSettings.hDefinition);
    if (!r) return false;
    if (r->GetType() != kRes_MotionTrail) {
        r->Release();
        return false;
    }
    mpDefinition = static_cast<RZMotionTrail*>(r);
    mDef = GRTrailDefFromRez(*mpDefinition);
    return true;
}

void GRMotionTrailBC::InitFromRez() {
    if (IsCopy() || mSettings.hDefinition == kInvalidResourceHandle) return;
    if (ResolveDefinition()) AllocArrays(mDef.uiCapacity, false);
}

void GRMotionTrailBC::ResizeArrays(unsigned capacity, bool reset) {
    // The values are read again before allocating, since the definition may have been loaded anew
    // with different ones.
    if (mpDefinition) mDef = GRTrailDefFromRez(*mpDefinition);
    AllocRing(capacity, reset);
}

void GRMotionTrailBC::AllocArrays(unsigned capacity, bool reset) {
    ResizeArrays(capacity, reset);
    if (mpOwner && !IsCopy()) mStoredWorld = mpOwner->GetWorldMatrix();
}

void GRMotionTrailBC::ResizeForDefinition(unsigned capacity, bool reset) {
    ResizeArrays(capacity, reset);
    // The owner moves on the main thread: the trail takes its matrix at its next update.
    mbOwnerWorldPending = mpOwner && !IsCopy();
}

void GRMotionTrailBC::TakePendingOwnerWorld() {
    if (!mbOwnerWorldPending || !mpOwner) return;
    mStoredWorld = mpOwner->GetWorldMatrix();
    mbOwnerWorldPending = false;
}

void GRMotionTrailBC::Enable() {
    if (IsEnabled() || mbRefused) return;
    // Disable freed the ring, so it is allocated again here. Without a definition this is left to
    // PreUpdate, which resolves the handle and then allocates.
    if (mpDefinition) {
        AllocArrays(mDef.uiCapacity, false);
        if (mpOwner && !IsCopy()) mStoredWorld = mpOwner->GetWorldMatrix();
    }
    mFrames.muiLive = 0;
    mbFirstFrameAdded = false;
    mSettings.uiFlags |= kFlag_Enabled;
}

void GRMotionTrailBC::Disable() {
    mSettings.uiFlags &= ~uint32_t(kFlag_Enabled);
    muiVertexCount = 0;
    mfSuperSampledTime = 0.0f;
    FreeRing();
}

void GRMotionTrailBC::SetPause(bool pause) {
    mbPaused = pause;
    // On resume the stored matrix takes the owner's present one, which leaves out the movement
    // made during the pause.
    if (!pause && mpOwner && !IsCopy()) mStoredWorld = mpOwner->GetWorldMatrix();
    mfSuperSampledTime = 0.0f;
    muiSuperSampleCount = 0;
    for (auto& f : mapSuperSampleFrames) f = nullptr;
    mbFirstFrameAdded = false;
}

void GRMotionTrailBC::AddGLPosition(const BUVector3& position) {
    mvHeadPos = position;
    mSettings.uiFlags |= kFlag_NewHeadPos;
}

// The animation asks these two outside the manager's update: a definition may be loading.
float GRMotionTrailBC::GetSampleFreqForSS() const {
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    return mpDefinition && IsEnabled() ? mDef.fFreq : 0.0f;
}

// A trail with copies does not pause, because a copy may be near the camera while this owner is
// far away. A pause distance of 0 turns the test off. Update reaches this with the manager already
// holding the same lock, so the lock must allow being taken again by its thread.
bool GRMotionTrailBC::IsPausedByDistance() const {
    BUScopedLock<BUCriticalSection> definitions(RZMotionTrail::DefinitionsLock());
    if (!mpDefinition || miCopyCount > 0 || mpDefinition->GetPauseDistance() == 0.0f) return false;
    const float d = mpOwner ? mpOwner->GetClipCamDistance() : FLT_MAX;
    return d > mpDefinition->GetPauseDistance();
}

// Multiplies two fades. With fade distances 10 and 30, a distance of 25 gives (30 - 25) / 20 =
// 0.25; with lengths 1 and 5, a length of 2 gives (2 - 1) / 4 = 0.25, together 0.0625. Beyond the
// far distance the first factor stays 1, so the caller has to leave such trails out.
float GRMotionTrailBC::GetOpacity(const RZMotionTrail* def, const GRCamera* camera, float distance) const {
    float opacity = 1.0f;
    if (!def) return opacity;
    if (camera && GRIsFxRenderCamera(camera)) {
        const float fadeFar = def->GetFadeOutDistance(), fadeNear = def->GetFadeInDistance();
        if (fadeFar > 0.0f && fadeNear > 0.0f && fadeNear < distance && distance <= fadeFar)
            opacity = (fadeFar - distance) / (fadeFar - fadeNear);
    }
    const float l = GetDrawn() ? GetDrawn()->mfLength : mfLength;
    const float full = def->GetFullLength(), minimum = def->GetMinLength();
    if (l <= full) {
        if (l <= minimum) return 0.0f;
        if (full != minimum) opacity *= (l - minimum) / (full - minimum);
    }
    return opacity;
}

// Picks the first key time that is not below the age. With key times 0.2, 0.5 and 1.0, an age of
// 0.35 gives section 1 and factor (0.35 - 0.2) / 0.3 = 0.5. An age past the last key gives section
// 2 with factor 1, and two equal keys give factor 1 instead of a division by zero.
void GRMotionTrailBC::GetColorFactorAndSection(float age, float& factor, unsigned& section) const {
    float bounds[3] = {0.0f, 0.0f, 0.0f};
    const RZMotionTrail* def = GetDrawn() ? GetDrawn()->mpDefinition : mpDefinition;
    if (def) {
        for (unsigned i = 0; i < 3; ++i) bounds[i] = def->GetKeyTime(i);
    }
    section = 3;
    for (unsigned i = 0; i < 3; ++i) {
        if (bounds[i] >= age) {
            section = i;
            break;
        }
    }
    if (section == 3) {
        section = 2;
        factor = 1.0f;
        return;
    }
    const float lo = section == 0 ? 0.0f : bounds[section - 1], hi = bounds[section];
    factor = hi == lo ? 1.0f : (age - lo) / (hi - lo);
}

GRMotionTrailBox GRMotionTrailBC::GetClipBox() const {
    GRMotionTrailBox b;
    if (const GRClipObjBoxEntry* e = GetClipBoxEntry()) {
        b.vCenter = e->vCenter;
        b.vHalf = e->vHalfExtents;
    } else {
        b.vHalf = BUVector3(1.0f, 1.0f, 1.0f);
    }
    return b;
}

void GRMotionTrailBC::PublishBox(const GRMotionTrailBox& box) {
    GRClipObjBoxEntry* e = GetClipBoxEntry();
    if (!e) return;
    e->vCenter = box.vCenter;
    e->vHalfExtents = box.vHalf;
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

bool GRMotionTrailBC::OwnerActive() const {
    // Passes only with bits 0 and 7 set and bits 1 and 2 clear: 0x81 passes, 0x83 does not.
    return mpOwner && (mpOwner->GetFlags() & 0x87u) == 0x81u;
}

bool GRMotionTrailBC::OwnerAnimUpdatedThisFrame() {
    // The animation counts its updates; a change since the last look means it ran this frame.
    const uint32_t frame = EngineFrame();
    const uint32_t count = mpOwner ? mpOwner->GetAnimUpdateCount() : 0;
    if (count != muiAnimCountSeen) {
        muiAnimCountSeen = count;
        // Remembering the frame keeps the answer true for every later call in that frame;
        // comparing counts alone would be true only for the first caller.
        muiAnimFrameSeen = frame;
    }
    return muiAnimFrameSeen == frame;
}

void GRMotionTrailBC::OwnerMatrices(GRMotionTrailUpdateParams& p) const {
    p.mWorld.SetIdentity();
    for (auto& b : p.aBones) b.SetIdentity();
    if (!mpOwner) return;
    p.mWorld = mpOwner->GetWorldMatrix();
    const GO3dObjSourceInfo* info = mpOwner->GetRunTimeSourceInfo();
    if (!info || !info->pFrames) return;
    const uint32_t bones = info->pHierarchy ? info->pHierarchy->GetBoneCount() : 1;
    for (unsigned i = 0; i < PointCount() && i < GRMotionTrailLoadInfo::kMaxPoints; ++i) {
        // Without a hierarchy only frame 0 is used. A bone index out of range leaves that point's
        // matrix at identity.
        const uint32_t b = info->pHierarchy ? mSettings.auiBones[i] : 0;
        if (b < bones) p.aBones[i] = info->pFrames[b].mMatrix;
    }
}

bool GRMotionTrailBC::PreUpdate(float& step) {
    if (!mpOwner || !(mpOwner->GetFlags() & kGOFlag_Registered)) {
        if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterMotionTrail(this);
        return false;
    }
    if (!GetClipEntry() && gpClippingMgrPtr) gpClippingMgrPtr->RegisterMotionTrail(this);
    if (IsCopy()) {
        // A detached copy (its source went away) shows nothing.
        if (!mpSource || EngineFrame() - mpSource->muiLastUpdateFrame > 2) return false;
        GO3dObj* srcOwner = mpSource->mpOwner;
        if (srcOwner) {
            BUMatrix inv;
            srcOwner->GetWorldMatrix().Invert(inv);
            inv.Multiply(mRelative, mpOwner->GetWorldMatrix());
        }
        const GRMotionTrailBox srcBox = mpSource->GetClipBox();
        GRMotionTrailBox box;
        UpdateClippingBBoxAndMotionTrailLength(box, mpOwner->GetWorldPosition(), mpSource->mfLength, &srcBox);
        PublishBox(box);
        return false;
    }
    TakePendingOwnerWorld();
    if (mpOwner->GetFlags() & kGOFlag_NoGlobalTimeScale) {
        const float scale = gpEngineMgrPtr ? gpEngineMgrPtr->GetTimeScale() : 1.0f;
        const float frame = gpEngineMgrPtr ? gpEngineMgrPtr->GetMeasuredFrameTime() : step;
        // For these owners the measured frame time replaces the incoming step, the slot's time
        // scale included: 0.02 at a global scale of 0.5 gives 0.04. A scale of 0 keeps the
        // incoming step, and the result is capped at 0.1.
        if (scale > 0.0f) step = frame / scale;
        if (step > 0.1f) step = 0.1f;
    }
    if ((mSettings.uiFlags & kFlag_FollowAnim) && mpOwner->GetAnimUpdateCount() != 0 && !OwnerAnimUpdatedThisFrame()) {
        // Time of frames in which the animation did not run is saved and added to the next sampled
        // step, so two skipped steps of 0.016 and a third one give 0.048.
        mfDeferredStep += step;
        return false;
    }
    if (!IsEnabled()) {
        muiPrevFlags = mSettings.uiFlags;
        return false;
    }
    if (mbRefused) return false;
    if (!mpDefinition) {
        if (!ResolveDefinition()) return false;
        AllocArrays(mDef.uiCapacity, false);
    }
    step += mfDeferredStep;
    mfDeferredStep = 0.0f;
    if (mDef.uiCapacity != mFrames.GetCapacity()) AllocArrays(mDef.uiCapacity, true);
    if (OwnerActive()) return true;
    // With an inactive owner Update does not run; the frames already live stay, and the vertex
    // count is set to match them.
    muiVertexCount = mFrames.GetLiveCount() * VerticesPerFrame();
    mfSuperSampledTime = 0.0f;
    return false;
}

void GRMotionTrailBC::Update(float step, GRMotionTrailUpdateParams* given) {
    GRMotionTrailUpdateParams local;
    GRMotionTrailUpdateParams& p = given ? *given : local;
    if (!given) {
        p.mBox = GetClipBox();
        p.fStep = step;
        p.bPausedByDistance = mpDefinition ? IsPausedByDistance() : false;
        OwnerMatrices(p);
    }
    // Copies compare against this stamp, so it must be set whenever the trail is updated.
    muiLastUpdateFrame = EngineFrame();
    GRTrailSystem::Update(p, mDef);
    PublishBox(p.mBox);
}

void GRMotionTrailBC::UpdateGLTrail(float step) {
    if (!mpDefinition) return;
    if (mDef.uiCapacity != mFrames.GetCapacity()) AllocArrays(mDef.uiCapacity, true);
    // Several AddGLPosition calls before one update leave only the last position. The flag is
    // cleared at the end even while paused, so a position given during a pause adds no frame
    // later.
    if (!mbPaused && (mSettings.uiFlags & kFlag_NewHeadPos)) {
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, mvHeadPos);
        AddFrame(mDef, false, &m, mDef.fLife, step, false);
    }
    muiVertexCount = 0;
    if (mFrames.GetLiveCount() && mpPositions) UpdateFrames(mDef, step);
    WrapTexCoords(mDef);
    GRMotionTrailBox box;
    UpdateClippingBBoxAndMotionTrailLength(box, BUVector3(0, 0, 0), 0.0f, nullptr);
    PublishBox(box);
    muiLastUpdateFrame = EngineFrame();
    muiPrevFlags = mSettings.uiFlags;
    mSettings.uiFlags &= ~uint32_t(kFlag_NewHeadPos);
}

void GRMotionTrailBC::SuperSample(float, unsigned, float subStepTime) {
    // Copies drop out here as well, because ResolveDefinition gives them no definition of their
    // own.
    if (!IsEnabled() || mbPaused || !mpDefinition || !mFrames.Frames() || !OwnerActive()) return;
    if (muiSuperSampleCount >= kMaxSuperSamples) return;
    const bool pbd = miCopyCount == 0 && IsPausedByDistance();
    if (pbd) return;
    if ((mSettings.uiFlags & kFlag_FollowAnim) && mpOwner->GetAnimUpdateCount() != 0 && !OwnerAnimUpdatedThisFrame())
        return;
    TakePendingOwnerWorld();
    mfSuperSampledTime += subStepTime;
    GRMotionTrailUpdateParams p;
    OwnerMatrices(p);
    AddFrame(mDef, pbd, p.aBones, mDef.fLife, subStepTime, true);
}
