// GOGameObj: placement and parenting (world = local x parent transform down the hierarchy).
#include "Engine/GameObj/GOGameObj.h"

#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"

#include "Platform/Os/Log.h"

void GOGameObj::UpdateFrame() {
    TouchState();
    BUMatrix bone;
    if (mucBoneIndex != kNoBone && mpParent && mpParent->GetType() == kGOType_3dObj &&
        static_cast<const GO3dObj*>(mpParent)->GetBoneWorldMat(mucBoneIndex, bone)) {
        // On a bone of the parent 3D object: the bone in world space is the parent transform.
        mFrame.mLocalMatrix.Multiply(mFrame.mMatrix, bone);
    } else if (!mFrame.mpParent) {
        mFrame.mMatrix = mFrame.mLocalMatrix;
    } else {
        // A bone frame's extra link is its object's frame: bones are kept in model space.
        BUMatrix parent = mFrame.mpParent->mMatrix;
        if (mFrame.mpParent->mpExtra) parent.Multiply(parent, mFrame.mpParent->mpExtra->mMatrix);
        mFrame.mLocalMatrix.Multiply(mFrame.mMatrix, parent);
    }
    for (GOGameObj* c = mpFirstChild; c; c = c->mpNextSibling) c->UpdateFrame();
    if (GetFlags() & kGOFlag_NotifyUpdateFrame) NotifyUpdateFrame();
}

void GOGameObj::SetPos(const BUMatrix& m, bool rotation, bool position, bool keepKeyPhysics) {
    if (rotation) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) mFrame.mLocalMatrix.m[r][c] = m.m[r][c];
    }
    if (position) {
        for (int c = 0; c < 4; ++c) mFrame.mLocalMatrix.m[3][c] = m.m[3][c];
        ResetDeactivableState();
    }
    UpdateFrame();
    if (position) UpdateSoundPos();
    ResetPhysicPlacement(rotation, position, keepKeyPhysics);
}

void GOGameObj::ResetPhysicPlacement(bool rotation, bool position, bool keepKeyPhysics) {
    PSRigidBodyGO* body = mpPhysic;
    if (!body || !(rotation || position)) return;
    // A body with flag 0x4 takes rotation and position in separate resets.
    if (body->GetBodyFlags() & kBodyFlag_SeparateResets) {
        if (rotation) body->ResetRotations(false);
        if (position) body->ResetPositions();
    } else if (rotation) {
        body->ResetTransform();
    } else {
        body->ResetPositions();
    }
    body->AddFlags(PSRigidBody::kPhys_TransformChanged);
    // Placed directly: the body skips its next anti-tunnelling test (unless it keeps its key
    // test through the move).
    if (position && !(keepKeyPhysics && body->GetKeyPrimitiveIndex() != -1)) body->AddFlags(PSRigidBody::kPhys_Placed);
}

void GOGameObj::AddPhysicFlags(uint32_t flags) {
    if (mpPhysic) mpPhysic->AddFlags(flags);
}

void GOGameObj::UpdateSoundPos() {
    mvSoundPos = GetWorldPosition();
    for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) PlaceCue(*c);
    for (GOGameObj* child = mpFirstChild; child; child = child->mpNextSibling) child->UpdateSoundPos();
}

void GOGameObj::PlaceCue(ADCue& cue) const {
    BUVector3 at = GetWorldPosition();
    if (cue.GetFlags() & ADCue::kFlag_Bone) {
        BUMatrix bone;
        if (musType == kGOType_3dObj && cue.GetBoneIndex() <= 0xFFu &&
            static_cast<const GO3dObj*>(this)->GetBoneWorldMat(cue.GetBoneIndex(), bone)) {
            at = bone.GetRow(3);
        } else {
            // Past the object's bones: the cue stays on the object's origin from now on.
            VK_LOG("audio", "cue %u: bone %u is not a bone of object 0x%08X; placed at its origin", cue.GetHandle(),
                   cue.GetBoneIndex(), muiConstructorId);
            cue.SetFlags(cue.GetFlags() & ~ADCue::kFlag_Bone);
        }
    }
    cue.SetOwnerPosition(at);
    constexpr uint32_t kTracks = ADCue::kFlag_Doppler | ADCue::kFlag_3D;
    constexpr uint32_t kOverride = ADCue::kFlag_VelocityOverride | ADCue::kFlag_VelocityAlongOwner;
    if (mpPhysic && (cue.GetFlags() & kTracks) == kTracks && !(cue.GetFlags() & kOverride))
        cue.SetOwnerVelocity(mpPhysic->GetLinearVelocity());
}

void GOGameObj::DropFinishedCues() {
    ADCue** link = &mpCues;
    while (ADCue* c = *link) {
        if (c->GetState() == kCueState_Finished) {
            *link = c->mpNextOfOwner;
            c->mpNextOfOwner = nullptr;
            c->SetOwner(nullptr);
        } else {
            link = &c->mpNextOfOwner;
        }
    }
}

void GOGameObj::FinishAllCues(bool all) {
    constexpr uint32_t kHeld = kCueState_Preparing | kCueState_Prepared | kCueState_Paused;
    constexpr uint32_t kSounding = kVoiceState_Playing | kVoiceState_PlayingNextHeader | kVoiceState_LastSample |
                                   kVoiceState_StreamOpenPlay | kVoiceState_StreamFillPlay;
    while (ADCue* c = mpCues) {
        mpCues = c->mpNextOfOwner;
        c->mpNextOfOwner = nullptr;
        bool sounding = false;
        for (uint32_t t = 0; t < c->GetTrackCount() && !sounding; ++t) {
            const ADVoice* v = c->GetVoice(t);
            sounding = v && (v->GetState() & kSounding);
        }
        if (all || sounding || (c->GetState() & kHeld)) {
            if (c->GetState() != kCueState_Finished) {
                VK_LOG("audio", "cue %u ends with its object 0x%08X", c->GetHandle(), muiConstructorId);
                c->Finish(kCueEnd_OwnerGone);
            }
        } else {
            c->FinishSilentVoices();
        }
        c->SetOwner(nullptr);
    }
}

uint32_t GOGameObj::GetAudioHandle(uint32_t cueResource) const {
    for (const ADCue* c = mpCues; c; c = c->mpNextOfOwner) {
        if (c->GetResourceHandle() == cueResource && c->GetState() != kCueState_Finished) return c->GetHandle();
    }
    return kInvalidAudioHandle;
}

ADCue* GOGameObj::SelectReplaceCue(ADCue* newCue) {
    // Candidates: this object's cues of the new cue's resource counted as playing instances.
    constexpr uint32_t kSkipped =
        kCueState_FadingOut | kCueState_VirtualByCueLimit | kCueState_VirtualByCategoryLimit | kCueState_Stopping;
    const ResourceHandle res = newCue ? newCue->GetResourceHandle() : kInvalidResourceHandle;
    auto candidate = [&](const ADCue* c) {
        return c != newCue && (c->GetFlags() & ADCue::kFlag_CountedByCue) && (!newCue || c->GetResourceHandle() == res);
    };
    const RZAudioCue* cueRes = newCue ? newCue->GetCueResource() : nullptr;
    uint32_t mode = cueRes ? (cueRes->GetFlags() >> 3) & 3 : 1;
    if (mode == 3) return newCue;  // nothing gives way but the new cue itself
    if (mode == 0) {
        for (ADCue* c = mpCues; c; c = c->mpNextOfOwner)
            if (candidate(c)) return c;
        mode = 1;
    }
    ADCue* best = newCue;
    if (mode == 1) {
        float level = newCue ? newCue->GetEffectiveVolume() : 1.0f;
        for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) {
            if (!candidate(c) || (c->GetState() & kSkipped)) continue;
            const float l = c->GetEffectiveVolume();
            if (l < level || (l == level && best == newCue)) best = c, level = l;
        }
        return best;
    }
    uint32_t priority = newCue ? newCue->GetSoundPriority() : ADCue::kDefaultSoundPriority;
    for (ADCue* c = mpCues; c; c = c->mpNextOfOwner) {
        if (!candidate(c) || (c->GetState() & kSkipped)) continue;
        if (c->GetSoundPriority() < priority) best = c, priority = c->GetSoundPriority();
    }
    return best;
}

void GOGameObj::AddChild(GOGameObj* child) {
    if (!child || child == this) return;
    // Hanging an ancestor below its own descendant would make the hierarchy a loop.
    for (GOGameObj* a = mpParent; a; a = a->mpParent) {
        if (a == child) {
            VK_LOG("gameobj", "AddChild: 0x%08X is an ancestor of 0x%08X; refused", child->muiConstructorId,
                   muiConstructorId);
            return;
        }
    }
    if (child->mpParent && child->mpParent != this) child->LeaveParent();
    child->mFrame.mpParent = &mFrame;
    child->UpdateFrame();
    AddGOChild(child);
}

void GOGameObj::AddGOChild(GOGameObj* child) {
    if (!child || child->mpParent == this) return;
    if (child->mpParent) {
        // Still in another parent's child list: take it out first so neither list breaks.
        child->mpParent->RemoveChildLink(child);
    }
    child->mpParent = this;
    child->mpNextSibling = mpFirstChild;
    mpFirstChild = child;
    // A 3D object drawn through another object passes that on to its 3D children.
    if (musType == kGOType_3dObj && (static_cast<GO3dObj*>(this)->Get3dFlags() & GO3dObj::k3dFlag_ThroughOther))
        MarkDrawnThroughOther(child);
}

void GOGameObj::MarkDrawnThroughOther(GOGameObj* obj) {
    if (obj->GetType() != kGOType_3dObj) return;
    static_cast<GO3dObj*>(obj)->Add3dFlags(GO3dObj::k3dFlag_ThroughOther);
    for (GOGameObj* c = obj->mpFirstChild; c; c = c->mpNextSibling) MarkDrawnThroughOther(c);
}

void GOGameObj::RemoveChildLink(GOGameObj* child) {
    GOGameObj** link = &mpFirstChild;
    while (*link && *link != child) link = &(*link)->mpNextSibling;
    if (*link) *link = child->mpNextSibling;
}

void GOGameObj::LeaveParent() {
    if (!mpParent) return;
    mpParent->RemoveChildLink(this);
    mpParent = nullptr;
    mpNextSibling = nullptr;
    mucBoneIndex = kNoBone;
    mFrame.mLocalMatrix = mFrame.mMatrix;
    mFrame.mLocalMatrix.m[3][3] = 1.0f;
    mFrame.mpParent = nullptr;
    UpdateFrame();
    ReleaseBodyFromParent();
}

namespace {
// Game physic flag: the key position follows a release from the parent only after a free test.
constexpr uint32_t kPhysFlag_KeyTestOnLeave = 0x200;
}  // namespace

void GOGameObj::ReleaseBodyFromParent() {
    PSRigidBodyGO* body = mpPhysic;
    if (!body) return;
    body->ClearFlags(PSRigidBody::kPhys_FixedOnParent);
    body->RefreshInfiniteMassFlag();
    body->ResetTransform();
    // The model, its sphere and its cache's place follow the object before the key test.
    body->RefreshMovedDerivedData();
    const int32_t k = body->GetKeyPrimitiveIndex();
    PSObjColPrim* key = k >= 0 ? body->GetColModel().GetPrim(uint32_t(k)) : nullptr;
    if (!key || !key->IsActive()) return;
    key->PrecalcColPrim(&mFrame.mMatrix);
    const BUVector3 centre = key->GetWorldCentre();
    if (!(body->GetFlags() & kPhysFlag_KeyTestOnLeave)) {
        body->SetKeyPosition(centre);
        return;
    }
    // The key position moves only when the straight way there is free: otherwise the next step
    // finds the crossing from the old key position and moves the body back out.
    const BUVector3 from = body->GetKeyPosition();
    if ((centre - from).LengthSq() > 1e-8f) {
        BUVector3 movement, to = centre;
        PSRayIntersectOut hit;
        if (PSRequestUtils::TestKeyPhysics(body, false, false, movement, hit, from, &to) == 0)
            body->SetKeyPosition(centre);
    }
    body->RemoveFlagsSafe(kPhysFlag_KeyTestOnLeave);
}

void GOGameObj::Unlink() {
    if (mpParent) {
        mpParent->RemoveChildLink(this);
        mpParent = nullptr;
        mpNextSibling = nullptr;
        mucBoneIndex = kNoBone;
        mFrame.mpParent = nullptr;
        if (mpPhysic) mpPhysic->ClearFlags(PSRigidBody::kPhys_FixedOnParent);
    }
    for (GOGameObj* c = mpFirstChild; c;) {
        GOGameObj* next = c->mpNextSibling;
        c->mpParent = nullptr;
        c->mFrame.mpParent = nullptr;
        c->mpNextSibling = nullptr;
        c->mucBoneIndex = kNoBone;
        c->mFrame.mLocalMatrix = c->mFrame.mMatrix;
        if (c->mpPhysic) c->mpPhysic->ClearFlags(PSRigidBody::kPhys_FixedOnParent);
        c->UpdateFrame();
        c = next;
    }
    mpFirstChild = nullptr;
}
