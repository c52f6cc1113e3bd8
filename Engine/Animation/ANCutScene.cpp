// Cutscene player and objects: the clock, the chunk window around it, the objects' parts, the
// sound tracks and the owner's messages.
#include "Engine/Animation/ANCutScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANCutSceneSoundtrack.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Plays cutscenes by driving game objects along a clock that runs over streamed chunks of data.
// Each frame Update moves the clock as far as loaded data allows and starts the parts whose time
// has come; PostUpdate then places the objects, ends the parts that are over and frees the chunks
// left behind. UpdateSoundtracks keeps a second clock, which the first one follows when bit 0 of
// the play flags is set. Parts and player talk to the owner's logic through SendMessage, and a
// part reads its message back afterwards, so the owner can change what is applied. Stopping has
// two phases: objects go back at once, while the resource is held until the loader is done with
// it.
BU_POOLED_CLASS_DEFINE(ANCutScene, 16);
BU_POOLED_CLASS_DEFINE(ANCutSceneObject, 16);

namespace {

// Two handle values stand for no object. Both are refused on input, but members store this one
// alone, because SetObject turns the other into it; later tests therefore compare with kNoHandle.
constexpr GameObjHandle kNoHandle = 0xFFFFFFFFu;
constexpr GameObjHandle kNoneHandle = 0x80000006u;

// Parts keep handles and look the object up at each use, so a caller has to test for null every
// time, even for a handle that resolved a moment earlier.
GOGameObj* Resolve(GameObjHandle h) {
    if (h == kNoHandle || h == kNoneHandle || !gpGameObjMgrPtr) return nullptr;
    return GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
}

// The animation handler of a 3D object handle, or null.
ANAnimationHandler* HandlerOf(GameObjHandle h) {
    if (h == kNoHandle || h == kNoneHandle || !gpGameObjMgrPtr) return nullptr;
    GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_3dObj);
    return o ? static_cast<GO3dObj*>(o)->GetAnimHandler() : nullptr;
}

// An object without a logic instance has nobody to receive messages, so it does not count as an
// owner. The object's cached handle is returned rather than the one passed in.
GameObjHandle DefaultResolveOwner(GameObjHandle h) {
    GOGameObj* o = Resolve(h);
    return o && o->GetLogicInstance() ? o->GetCachedHandle() : kNoHandle;
}

GameObjHandle DefaultResolveObject(GameObjHandle h) {
    GOGameObj* o = Resolve(h);
    return o ? o->GetCachedHandle() : kNoHandle;
}

// A sent message runs the logic at once on the caller's own payload, so answers written there can
// be read on return. A posted one goes through the logic manager and gives the caller no answer.
// The result is 1 when the message was handed over and 0 when there is no logic to take it.
int DefaultDeliver(GameObjHandle owner, uint32_t id, void* payload, uint32_t size, bool post) {
    GOGameObj* o = Resolve(owner);
    if (!o || !o->GetLogicInstance()) return 0;
    if (post) {
        if (!gpLogicMgrPtr) return 0;
        gpLogicMgrPtr->PostMessage(nullptr, owner, nullptr, id, payload, size, -1);
        return 1;
    }
    o->GetLogicInstance()->SendMessage(id, payload);
    return 1;
}

bool DefaultDataLoaded(RZCutScene* r) { return r && r->IsSpecificSubResourcesLoaded(false); }

// An acquire has to be matched by one release: Prepare makes the first call, and UpdateStopping or
// the player's destructor makes the second, with kFlag_DataReleased telling which of them did it.
void DefaultDataRequest(RZCutScene* r, bool acquire) {
    if (!gpResourceMgrPtr || !r) return;
    if (acquire) gpResourceMgrPtr->AcquireDiscardableData(r, kResPriority_High, false);
    else gpResourceMgrPtr->ReleaseDiscardableData(r, false);
}

// Rows 0 to 2 are the axes and row 3 is the translation. The fourth column is dropped, as it is
// constant for a rigid placement.
void MatrixToArrays(const BUMatrix& m, float* pos, float* rot) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) rot[r * 3 + c] = m.m[r][c];
        pos[r] = m.m[3][r];
    }
}

BUMatrix ArraysToMatrix(const float* pos, const float* rot) {
    BUMatrix m;
    // The arrays carry no fourth column, so it comes from the identity.
    m.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m.m[r][c] = rot[r * 3 + c];
        m.m[3][r] = pos[r];
    }
    return m;
}

struct Quat {
    float x, y, z, w;
};

// Divides by the largest of the four components, which keeps the square root away from zero; s is
// four times that component. The identity has trace 3, so s = 4 and w = 1. A half turn about x has
// the diagonal 1, -1, -1 and trace -1: the second branch gives s = 4, x = 1 and w = 0. The axes
// must be of unit length, since scale would distort the result.
Quat ToQuat(const BUMatrix& m) {
    Quat q;
    const float t = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (t > 0.0f) {
        const float s = std::sqrt(t + 1.0f) * 2.0f;
        q = {(m.m[1][2] - m.m[2][1]) / s, (m.m[2][0] - m.m[0][2]) / s, (m.m[0][1] - m.m[1][0]) / s, 0.25f * s};
    } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]) * 2.0f;
        q = {0.25f * s, (m.m[0][1] + m.m[1][0]) / s, (m.m[2][0] + m.m[0][2]) / s, (m.m[1][2] - m.m[2][1]) / s};
    } else if (m.m[1][1] > m.m[2][2]) {
        const float s = std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]) * 2.0f;
        q = {(m.m[0][1] + m.m[1][0]) / s, 0.25f * s, (m.m[1][2] + m.m[2][1]) / s, (m.m[2][0] - m.m[0][2]) / s};
    } else {
        const float s = std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]) * 2.0f;
        q = {(m.m[2][0] + m.m[0][2]) / s, (m.m[1][2] + m.m[2][1]) / s, 0.25f * s, (m.m[0][1] - m.m[1][0]) / s};
    }
    return q;
}

// Inverse of ToQuat with the same sign convention. It expects a unit quaternion and writes the 3x3
// part alone, so the caller sets the identity first to get a valid last row and column.
void FromQuat(const Quat& q, BUMatrix& m) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m.m[0][0] = 1 - 2 * (yy + zz);
    m.m[0][1] = 2 * (xy + wz);
    m.m[0][2] = 2 * (xz - wy);
    m.m[1][0] = 2 * (xy - wz);
    m.m[1][1] = 1 - 2 * (xx + zz);
    m.m[1][2] = 2 * (yz + wx);
    m.m[2][0] = 2 * (xz + wy);
    m.m[2][1] = 2 * (yz - wx);
    m.m[2][2] = 1 - 2 * (xx + yy);
}

}  // namespace

// The player reaches objects, logic and resource data through these replaceable hooks. They are
// called without a test, so a replacement must not be null.
int (*ANCutScene::spfnDeliver)(GameObjHandle, uint32_t, void*, uint32_t, bool) = DefaultDeliver;
GameObjHandle (*ANCutScene::spfnResolveOwner)(GameObjHandle) = DefaultResolveOwner;
GameObjHandle (*ANCutScene::spfnResolveObject)(GameObjHandle) = DefaultResolveObject;
bool (*ANCutScene::spfnDataLoaded)(RZCutScene*) = DefaultDataLoaded;
void (*ANCutScene::spfnDataRequest)(RZCutScene*, bool) = DefaultDataRequest;

namespace {

// Bone 0's world matrix: its matrix in the object's space carried by the object's world matrix
// (the object's own matrix without a skeleton).
BUMatrix BoneZeroWorld(GOGameObj* o) {
    BUMatrix m = o->GetWorldMatrix();
    if (o->GetType() != kGOType_3dObj) return m;
    const ANAnimationHandler* handler = static_cast<GO3dObj*>(o)->GetAnimHandler();
    const BUMatrix* bones = handler ? handler->GetBoneWorld() : nullptr;
    if (!bones) return m;
    BUMatrix out;
    // With row vectors the left matrix applies first: the bone's place in the object, then the
    // object's place in the world.
    bones[0].Multiply(out, m);
    return out;
}

}  // namespace

// ---- objects ----

void ANCutSceneObject::StaticInit() {
    // A pool that already has slots is left alone, so this may run again, as it does when the
    // player's StaticInit calls it.
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(16, 16);
}

// Last resort for a part that was not stopped: the handler is freed, but no message goes out and
// no placement is restored. The handler is touched only while it still points to this part, as
// another one may have taken it over.
ANCutSceneObject::~ANCutSceneObject() {
    if (mucState != kState_Finished && mhObject != kNoHandle) {
        ANAnimationHandler* handler = HandlerOf(mhObject);
        if (handler && handler->pCutsceneObject == this) handler->CutSceneStop();
        mucState = kState_Finished;
    }
    ReleaseSavedPose();
}

void ANCutSceneObject::ReleaseSavedPose() {
    Buffer::ReleaseFromMemory(mpSavedPose);
    // Cleared because this runs again in the destructor after StopAnimation has released the pose.
    mpSavedPose = nullptr;
}

void ANCutSceneObject::LogFollow(float time) {
    // Once a second of the part: where the object is and where its root bone is.
    const int second = int(std::floor(time - mpRecord->fStart));
    if (second == miLoggedSecond) return;
    miLoggedSecond = second;
    GOGameObj* o = Obj();
    if (!o || !HandlerOf(mhObject)) return;
    const BUVector3 p = o->GetWorldMatrix().GetPosition();
    const BUVector3 b = BoneZeroWorld(o).GetPosition();
    VK_LOG("cutscene", "object %u: %08X at %.3f s: object at (%.4f %.4f %.4f), bone 0 at (%.4f %.4f %.4f)", muiIndex,
           mhObject, double(time), double(p.x), double(p.y), double(p.z), double(b.x), double(b.y), double(b.z));
}

float ANCutSceneObject::PoseBlendOutWeight(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // A smooth step turned over, flat at both ends so that the blend neither starts nor stops with
    // a jerk: t = 0 gives 1, 0.25 gives about 0.84, 0.5 gives 0.5 and 1 gives 0.
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

// Moves the root motion of the pose into the object. The root is applied on top of mPlacement, the
// local matrix kept by SetStartPosition, and is then reset to identity so that the same motion is
// not counted twice, once in the object and once in its bones.
void ANCutSceneObject::UpdateCutSceneObjectPos(BUMatrix& root) {
    float axes = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) axes += root.m[r][c] * root.m[r][c];
    // The length over all nine axis values is about 1.73 for a pure rotation, so a value near zero
    // means that no root was written. Using it would collapse the object.
    if (std::sqrt(axes) < 0.0001f) return;
    GOGameObj* o = Obj();
    if (!o) return;
    BUMatrix placed;
    root.Multiply(placed, mPlacement);
    o->SetPos(placed, true, true, false);
    root.SetIdentity();
}

GOGameObj* ANCutSceneObject::Obj() const { return Resolve(mhObject); }

// A record without any animation is refused, and PlayPrepared then deletes the part. The record is
// kept by pointer, so the resource has to outlive the part.
int ANCutSceneObject::Init(ANCutScene* cutscene, RZCutSceneObj* record, uint32_t index) {
    if (!record || (record->uiAnimCRC == 0xFFFFFFFFu && !record->pAnim)) return 0;
    mpCutscene = cutscene;
    mpRecord = record;
    muiIndex = index;
    mucState = kState_Waiting;
    return 1;
}

// Failure has a side effect: the state becomes Finished. A caller that wants to go on, as Play
// does, has to set the state again.
int ANCutSceneObject::SetObject(GameObjHandle handle) {
    const GameObjHandle h = handle == kNoHandle || handle == kNoneHandle ? kNoHandle : ANCutScene::spfnResolveObject(handle);
    if (h == kNoHandle) {
        mhObject = kNoHandle;
        mucState = kState_Finished;
        return 0;
    }
    mhObject = h;
    return 1;
}

void ANCutSceneObject::Update(float time) {
    const float duration = mpCutscene->GetResource() ? mpCutscene->GetResource()->GetDuration() : 0.0f;
    if (mucState == kState_Waiting) {
        // The start counts and the end does not. With a start of 2 s, an end of 9 s and a cutscene
        // of 8 s, the part can start from 2 s up to just before 8 s.
        if (time >= mpRecord->fStart && time < std::min(mpRecord->fEnd, duration)) Play(time);
    } else if (mucState == kState_Playing && time < mpRecord->fStart) {
        mucState = kState_Waiting;
    }
}

// Takes over the object in a fixed order: describe it to the owner, accept the owner's changes,
// save the object's present state, apply the message, place the object and start its animation.
// Saving before applying is what gives Stop something to hand back.
void ANCutSceneObject::Play(float time) {
    // Flag bits as used here and in SetStartPosition: 0x01 leaves the current parent, 0x02
    // attaches to hParent, 0x08 blends the position, 0x10 blends the animation in and 0x20 pauses
    // the object's own updates.
    CutSceneObjectStart_MsgData msg;
    if (SetObject(mpRecord->hObject)) {
        msg.hObject = mhObject;
        if (GOGameObj* o = Obj()) {
            if (o->GetParent()) msg.uiFlags |= 0x01;
            msg.afDistances[0] = o->GetDeactivationDistance();
            msg.afDistances[1] = o->GetPhysicDistance();
        }
        if (mpRecord->hParent != kNoHandle) {
            msg.uiFlags |= 0x02;
            msg.hParent = mpRecord->hParent;
            msg.uiParentBone = mpRecord->uiParentBone;
        }
    } else {
        // The owner is asked even when the record's object does not resolve, and may answer with a
        // handle that does. SetObject has just marked the part Finished, so the state is put back
        // to Waiting first.
        msg.hObject = mpRecord->hObject;
        mucState = kState_Waiting;
    }
    // Sent rather than posted, so from here on msg holds the owner's answers and no longer just
    // the values filled in above.
    mpCutscene->SendMessage(&msg, sizeof msg, kMsg_CutsceneObjStart);
    // Resolved again because the owner may have changed the handle. On failure mhObject is already
    // cleared, so StopAnimation goes straight to Finished and no stop message follows for this
    // part.
    if (!SetObject(msg.hObject)) {
        StopAnimation(nullptr, time);
        VK_LOG("cutscene", "object %u: %08X cannot be driven, part ended", muiIndex, msg.hObject);
        return;
    }
    // Reset before each start; kNoHandle later tells Stop that there is no former parent to offer
    // back.
    mhSavedParent = kNoHandle;
    muiSavedParentBone = 255;
    if (GOGameObj* o = Obj()) {
        // Read after the message, so a move made by the owner while handling it is part of the
        // saved placement.
        mSaved = o->GetWorldMatrix();
        if (o->GetParent()) {
            mhSavedParent = o->GetParent()->GetCachedHandle();
            muiSavedParentBone = o->GetBoneIndex();
        }
        mafSavedDistances[0] = o->GetDeactivationDistance();
        mafSavedDistances[1] = o->GetPhysicDistance();
        GODeactivableDistances d;
        // The distances come from the message. They equal the object's own values unless the owner
        // wrote others, or the object was resolved only through the owner's answer.
        d.fDeactivation = msg.afDistances[0];
        d.fPhysic = msg.afDistances[1];
        o->SetDeactivableDistances(d);
        // The body takes the state the message asks for (disabled by default) until the end.
        mucSavedPhysics = kPSActivationState_Disabled;
        if (PSRigidBodyGO* body = o->GetPhysic()) {
            mucSavedPhysics = uint8_t(body->GetActivationState());
            PSRequestUtils::QuickSetActivationState(body, PSActivationState_e(msg.uiPhysicsState & 0xFF));
            VK_LOG("cutscene", "object %u: %08X body state %u set to %u", muiIndex, mhObject, unsigned(mucSavedPhysics),
                   unsigned(body->GetActivationState()));
        }
        // Held: the object's own updates (and its logic) wait while the cutscene drives it.
        if (msg.uiFlags & 0x20) o->AddFlags(kGOFlag_Paused);
        o->Activate();
    } else {
        mSaved.SetIdentity();
        mucSavedPhysics = kPSActivationState_Disabled;
    }
    mfSavedClip = msg.fClipDistance;
    SetStartPosition(msg);
    // The part may begin in the middle of a frame and has then run for less than the frame's step:
    // a start at 2.00 s seen at 2.01 s gives 0.01 s. GetDeltaT prefers this value until PostUpdate
    // clears it.
    mfOwnStep = time - mpRecord->fStart;
    // The object's cutscene animation on its handler (3D objects with a handler only).
    if (ANAnimationHandler* handler = HandlerOf(mhObject)) {
        AnimCuePlayParams play;
        play.uiFlags = 0x10008u;
        // The record's own animation is preferred, and the checksum lookup is the fallback. If
        // neither gives a handle, the handler is not started, yet the part still runs until its
        // end time.
        play.hCueRes = mpRecord->pAnim ? mpRecord->pAnim->GetHandle()
                       : gpResourceMgrPtr   ? gpResourceMgrPtr->GetResourceHandleByCRC(kRes_HAnim, mpRecord->uiAnimCRC)
                                            : kInvalidResourceHandle;
        // Without flag 0x10 the transition has kind 0 and no duration, whatever blend time the
        // message carries.
        play.uiTransKind = (msg.uiFlags & 0x10) ? 2 : 0;
        play.fTransTime = (msg.uiFlags & 0x10) ? msg.fAnimBlendInTime : 0.0f;
        play.uiTransFlags = 3;
        play.uiEndMsgVersion = 5;
        if (play.hCueRes != kInvalidResourceHandle) handler->CutSceneStart(this, play);
    } else {
        // Without a handler nothing else reads the key frames, so PostUpdate will read bone 0's
        // keys through PlaceFromKeys and move the object itself. Reading starts at the first byte
        // of the first block.
        mbPlacedByKeys = true;
        muiKeyBlock = muiKeyOffset = 0;
        mRootKeys.Reset();
    }
    mucState = kState_Playing;
    VK_LOG("cutscene", "object %u: %08X plays from %.3f s", muiIndex, mhObject, double(time));
}

// Settles where the object begins: at the message's placement, on a parent, or on a blend from
// where it stands now. The order matters: leave the old parent, set the position, join the new
// parent, and only then read the local matrix.
void ANCutSceneObject::SetStartPosition(const CutSceneObjectStart_MsgData& msg) {
    uint32_t flags = msg.uiFlags;
    GOGameObj* parent = nullptr;
    if ((flags & 0x02) && msg.hParent != kNoHandle) {
        parent = Resolve(msg.hParent);
        // A parent that resolves overrules the position blend and the 0x04 mark. If it does not
        // resolve, both flags stay in force.
        if (parent) flags &= ~0x0Cu;
    }
    mfPosBlendElapsed = 0.0f;
    mfPosBlendTime = 0.0f;
    const BUMatrix placement = ArraysToMatrix(msg.afPosition, msg.afRotation);
    GOGameObj* o = Obj();
    if ((flags & 0x08) && o) {
        mBlendStart = o->GetWorldMatrix();
        mBlendTarget = placement;
        // A zero, negative or NaN time becomes 0, which places the object at once further down.
        mfPosBlendTime = msg.fPositionBlendTime > 0.0f ? msg.fPositionBlendTime : 0.0f;
    }
    if (!o) return;
    if ((flags & 0x01) && o->GetParent()) o->LeaveParent();
    o->SetPos(mfPosBlendTime > 0.0f ? mBlendStart : placement, true, true, false);
    // An object cannot become its own child.
    if (parent && parent != o) parent->AddChild(o);
    // Read last, when parent and position are settled; UpdateCutSceneObjectPos builds on this
    // matrix.
    mPlacement = o->GetLocalMatrix();
    if (flags & 0x04) muiMarks |= 1;
}

// Moves an object without a handler from the streamed keys of bone 0. muiKeyBlock and muiKeyOffset
// remember how far reading has come, so each frame consumes only the records that have become due,
// and mRootKeys keeps the keys to interpolate between. Reading goes forward only.
void ANCutSceneObject::PlaceFromKeys() {
    RZCutScene* r = mpCutscene ? mpCutscene->GetResource() : nullptr;
    if (!r) return;
    const uint32_t count = AnimGetBufferCount();
    float t = GetLocalTime();
    if (IsSkipped()) {
        // The end pose replaces the streamed blocks; its keys are the last ones.
        if (muiKeyBlock < count) {
            // One past the last block marks that the end pose is being read, so the reset happens
            // on the first frame after the skip and not again. AnimGetData ignores the block
            // number in that state.
            muiKeyBlock = count;
            muiKeyOffset = 0;
            mRootKeys.Reset();
        }
        t = GetPartDuration();
    }
    ANJobReadKF_OUT out;
    out.fTime = t;
    out.pBones = &mRootKeys;
    out.uiBoneCount = 1;
    const float period = mpRecord->pAnim ? mpRecord->pAnim->GetFramePeriod() : 1.0f / 30.0f;
    // Reads record after record, and block after block, until the next one lies in the future or
    // the data runs out. When a chunk has not arrived, the cursor stays put and the next frame
    // tries again.
    for (;;) {
        uint32_t size = 0;
        const uint8_t* data = AnimGetData(size, muiKeyBlock);
        // The first four bytes of a record are its time, so fewer than four bytes left cannot be
        // read as a record.
        if (!data || muiKeyOffset + 4 > size) break;
        // An end marker ends the block whatever its time: the next block follows.
        const bool endMarker = muiKeyOffset + 8 <= size && data[muiKeyOffset + 7] == 255;
        // A record later than the wanted time is left for a later frame.
        if (!endMarker && t < RZReadLEF32(data + muiKeyOffset)) break;
        ANJobReadKF_IN in;
        in.fTargetTime = t;
        in.fPeriod = period;
        in.pBase = data;
        in.uiOffset = muiKeyOffset;
        in.uiSize = size - muiKeyOffset;
        const uint32_t result = ANJobsKF::ReadBlocks(in, out);
        // Stored before the result is looked at, so that the damage message names the byte where
        // reading stopped.
        muiKeyOffset = out.uiOffset;
        if (result == kReadKF_Damaged) {
            VK_LOG("cutscene", "object %u: key block %u damaged at byte %u, the object holds its place", muiIndex,
                   muiKeyBlock, muiKeyOffset);
            // Ends key reading for the rest of the part. The part itself still runs to its end
            // time, so the object is handed back as usual.
            mbPlacedByKeys = false;
            return;
        }
        // Only a finished block with another one behind it continues the loop. After the last
        // block the cursor stays at its end.
        if (result != kReadKF_End || muiKeyBlock + 1 >= count) break;
        ++muiKeyBlock;
        muiKeyOffset = 0;
    }
    CMTransforms tr;
    // No pose could be made from the keys, so the object keeps its place.
    if (!ANJobsKF::JobUpdateBufBone(t, mRootKeys, tr)) return;
    BUMatrix m;
    m.SetIdentity();
    FromQuat({tr.qRotation.x, tr.qRotation.y, tr.qRotation.z, tr.qRotation.w}, m);
    m.m[3][0] = tr.vTranslation.x;
    m.m[3][1] = tr.vTranslation.y;
    m.m[3][2] = tr.vTranslation.z;
    mKeyPlacement = m;
    if (GOGameObj* o = Obj()) o->SetPos(m, true, true, false);
}

// Advances the blend between two placements: the rotation along the shorter arc, the position in a
// straight line. A blend time of 0 means that no blend is running, and PostUpdate and
// SetStartPosition rely on that meaning.
void ANCutSceneObject::UpdatePosition() {
    const float step = GetDeltaT();
    if (step <= 0.0f) return;
    if (mfPosBlendTime <= 0.0f) {
        mfPosBlendElapsed = 0.0f;
        return;
    }
    mfPosBlendElapsed += step;
    float t = mfPosBlendElapsed / mfPosBlendTime;
    // The last step lands exactly on the target, since t is forced to 1. Clearing the time here
    // also lets PostUpdate go on to the keys in the same frame.
    if (mfPosBlendElapsed >= mfPosBlendTime) {
        t = 1.0f;
        mfPosBlendTime = mfPosBlendElapsed = 0.0f;
    }
    Quat a = ToQuat(mBlendStart), b = ToQuat(mBlendTarget);
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping one when they point apart
    // avoids turning the long way round.
    if (dot < -0.0001f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal rotations the sine below would be close to zero, so the plain linear
    // weights are kept. For a quarter turn dot is 0.7071 and th is 0.785, and halfway both weights
    // are about 0.541 rather than 0.5.
    if (1.0f - std::fabs(dot) >= 0.0001f) {
        const float th = std::acos(std::min(1.0f, std::fabs(dot)));
        const float s = std::sin(th);
        wa = std::sin((1.0f - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    Quat q{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, std::clamp(a.w * wa + b.w * wb, -1.0f, 1.0f)};
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // The linear weights shorten the quaternion slightly, and FromQuat needs unit length.
    if (len > 0.0f) q = {q.x / len, q.y / len, q.z / len, q.w / len};
    BUMatrix m;
    m.SetIdentity();
    FromQuat(q, m);
    for (int c = 0; c < 3; ++c) m.m[3][c] = mBlendStart.m[3][c] * (1.0f - t) + mBlendTarget.m[3][c] * t;
    if (GOGameObj* o = Obj()) o->SetPos(m, true, true, false);
}

// Second half of the part's frame. Waiting, paused and finished parts do nothing here but clear
// their own step.
void ANCutSceneObject::PostUpdate(float time) {
    RZCutScene* r = mpCutscene->GetResource();
    const float end = std::min(r ? r->GetDuration() : 0.0f, mpRecord->fEnd);
    if (mucState == kState_Playing) {
        UpdatePosition();
        // The keys would overwrite the position blend, so they wait until it is over.
        if (mbPlacedByKeys && mfPosBlendTime <= 0.0f) PlaceFromKeys();
        LogFollow(time);
        if (time >= end) Stop(time);
    } else if (mucState == kState_BlendingOut) {
        UpdatePosition();
        if (mfPoseOutTime > 0.0f) {
            // Capped at the full time so that the last weight is exactly 0 and the test below can
            // succeed.
            mfPoseOutElapsed = std::min(mfPoseOutElapsed + GetDeltaT(), mfPoseOutTime);
            ANAnimationHandler* handler = HandlerOf(mhObject);
            if (handler && mpSavedPose)
                handler->BlendRootBuffer(mpSavedPose, PoseBlendOutWeight(mfPoseOutElapsed / mfPoseOutTime));
        } else {
            mfPoseOutElapsed = 0.0f;
        }
        // The part ends when both blends are done. A blend that was not asked for has time 0 and
        // passes at once. The null message makes StopAnimation release the object instead of
        // starting another blend.
        if (mfPosBlendTime <= 0.0f && mfPoseOutElapsed >= mfPoseOutTime) StopAnimation(nullptr, time);
    }
    mfOwnStep = 0.0f;
}

// Counterpart of Play: offers the saved state to the owner and then applies whatever the message
// holds on return. A part that never took an object leaves early, so the owner gets no stop
// message without a start.
void ANCutSceneObject::Stop(float time) {
    if (mucState == kState_Finished || !mpRecord || mhObject == kNoHandle) return;
    CutSceneObjectStop_MsgData msg;
    msg.hObject = mhObject;
    GOGameObj* o = Obj();
    if (o) {
        const GameObjHandle parent = o->GetParent() ? o->GetParent()->GetCachedHandle() : kNoHandle;
        // The object hangs on a parent it did not have before the part, so it is to be detached.
        if (parent != kNoHandle && parent != mhSavedParent) msg.uiFlags |= 0x01;
        // The animation may have carried the body away from the object's origin. With the object
        // at 0 and bone 0 three metres ahead, the end position is three metres ahead, and the
        // object is moved there under the body.
        MatrixToArrays(BoneZeroWorld(o), msg.afEndPosition, msg.afEndRotation);
    }
    // With a former parent, SetEndPosition restores the saved placement in place of the end
    // position.
    if (mhSavedParent != kNoHandle) {
        msg.uiFlags |= 0x02;
        msg.hSavedParent = mhSavedParent;
        msg.uiSavedParentBone = muiSavedParentBone;
    }
    MatrixToArrays(mSaved, msg.afSavedPosition, msg.afSavedRotation);
    msg.afDistances[0] = mafSavedDistances[0];
    msg.afDistances[1] = mafSavedDistances[1];
    msg.uiPhysicsState = mucSavedPhysics;
    msg.fClipDistance = mfSavedClip;
    mpCutscene->SendMessage(&msg, sizeof msg, kMsg_CutsceneObjStop);
    // Looked up again because the owner's logic has run in between and may have removed the
    // object.
    if ((o = Obj()) != nullptr) {
        GODeactivableDistances d;
        d.fDeactivation = msg.afDistances[0];
        d.fPhysic = msg.afDistances[1];
        o->SetDeactivableDistances(d);
        if (PSRigidBodyGO* body = o->GetPhysic()) {
            PSRequestUtils::QuickSetActivationState(body, PSActivationState_e(msg.uiPhysicsState & 0xFF));
            VK_LOG("cutscene", "object %u: %08X body state restored to %u", muiIndex, mhObject,
                   unsigned(body->GetActivationState()));
        }
        // The owner can keep the object paused beyond the part by leaving 0x20 set in the message.
        if (!(msg.uiFlags & 0x20)) o->RemoveFlags(kGOFlag_Paused);
    }
    VK_LOG("cutscene", "object %u: %08X handed back at %.3f s", muiIndex, mhObject, double(time));
    SetEndPosition(msg);
    if ((o = Obj()) != nullptr) {
        const BUVector3 p = o->GetWorldMatrix().GetPosition();
        VK_LOG("cutscene", "object %u: %08X bone 0 ended at (%.4f %.4f %.4f), object at (%.4f %.4f %.4f)", muiIndex,
               mhObject, double(msg.afEndPosition[0]), double(msg.afEndPosition[1]), double(msg.afEndPosition[2]),
               double(p.x), double(p.y), double(p.z));
    }
    StopAnimation(&msg, time);
}

// Chooses between two places: the saved one, taken at once when a former parent is given, or the
// end position, reached directly or by a blend.
void ANCutSceneObject::SetEndPosition(const CutSceneObjectStop_MsgData& msg) {
    muiMarks &= ~1u;
    GOGameObj* o = Obj();
    if (!o) return;
    if ((msg.uiFlags & 0x01) && o->GetParent()) o->LeaveParent();
    uint32_t flags = msg.uiFlags;
    BUMatrix placement = ArraysToMatrix(msg.afEndPosition, msg.afEndRotation);
    if ((flags & 0x02) && msg.hSavedParent != kNoHandle) {
        placement = ArraysToMatrix(msg.afSavedPosition, msg.afSavedRotation);
        // Back on its former parent the object goes straight to its saved placement, so the blend
        // is dropped.
        flags &= ~0x08u;
        if (GOGameObj* parent = Resolve(msg.hSavedParent)) {
            if (parent != o && o->GetParent() != parent) parent->AddChild(o);
        }
    }
    mfPosBlendElapsed = mfPosBlendTime = 0.0f;
    // An infinite time would never run out and would leave the blend without an end, so it is
    // treated as no blend.
    if ((flags & 0x08) && msg.fPositionBlendTime > 0.0f && std::isfinite(msg.fPositionBlendTime)) {
        mBlendStart = o->GetWorldMatrix();
        mBlendTarget = placement;
        mfPosBlendTime = msg.fPositionBlendTime;
    } else {
        o->SetPos(placement, true, true, false);
    }
}

// Ends the hold on the object in one of two ways. A message with a pose blend time keeps the part
// alive in BlendingOut, and PostUpdate calls here again with null when that is over. Otherwise the
// handler is released, the handle dropped and the part Finished.
void ANCutSceneObject::StopAnimation(const CutSceneObjectStop_MsgData* msg, float) {
    if (mhObject != kNoHandle) {
        mfPoseOutTime = mfPoseOutElapsed = 0.0f;
        ANAnimationHandler* handler = HandlerOf(mhObject);
        if (msg && msg->fPoseBlendOutTime > 0.0f) {
            mfPoseOutTime = msg->fPoseBlendOutTime;
            if (handler && handler->pCutsceneObject == this) {
                // The last cutscene pose, blended out onto the object's own animation.
                const ANAnimBuffer* pose = handler->GetActiveTree()->PeekBuffer();
                // A buffer left from an earlier stop is used again, so the part owns one at most.
                if (pose && !mpSavedPose) mpSavedPose = Buffer::GetBufferFromMemory(*handler, true);
                if (pose && mpSavedPose) {
                    Buffer::Copy(*mpSavedPose, *pose);
                    // The copy is blended as a full pose, so a leftover additive mark must not
                    // travel with it.
                    mpSavedPose->uiFlags &= uint16_t(~ANAnimBuffer::kFlag_Additive);
                }
                handler->CutScenePrepareStop();
            }
            mucState = kState_BlendingOut;
            return;
        }
        ReleaseSavedPose();
        // The handler may by now belong to another part, which must not be stopped from here.
        if (handler && handler->pCutsceneObject == this) handler->CutSceneStop();
        mhObject = kNoHandle;
    }
    ReleaseSavedPose();
    mbPlacedByKeys = false;
    mucState = kState_Finished;
}

// Acts only between Playing and Paused and returns 1 when the state changed. Waiting and blending
// parts are left alone.
int ANCutSceneObject::Pause(bool pause) {
    if (mhObject == kNoHandle) return 0;
    if (pause && mucState == kState_Playing) {
        mucState = kState_Paused;
        return 1;
    }
    if (!pause && mucState == kState_Paused) {
        mucState = kState_Playing;
        return 1;
    }
    return 0;
}

// The object's key-frame slot notices the skip itself and moves to the end pose.
int ANCutSceneObject::Skip(RZCutScene*) { return mucState == kState_Playing || mucState == kState_Paused ? 1 : 0; }

void ANCutSceneObject::FinishUnstarted() {
    if (mucState == kState_Waiting) mucState = kState_Finished;
}

void ANCutSceneObject::Terminate() {
    Stop(mpCutscene->GetTime());
    mhObject = kNoHandle;
}

// The size is 0 whenever null is returned. After a skip every chunk number yields the end pose.
const uint8_t* ANCutSceneObject::AnimGetData(uint32_t& size, uint32_t animatedChunk) const {
    size = 0;
    RZCutScene* r = mpCutscene ? mpCutscene->GetResource() : nullptr;
    if (!r) return nullptr;
    if (IsSkipped()) {
        const RZCutSceneBlock* b = r->GetEndPose(muiIndex);
        if (!b) return nullptr;
        size = b->uiSize;
        return b->pData;
    }
    return r->GetAnimData(muiIndex, animatedChunk, &size);
}

uint32_t ANCutSceneObject::AnimGetBufferCount() const {
    RZCutScene* r = mpCutscene ? mpCutscene->GetResource() : nullptr;
    return r ? r->GetAnimatedChunkCount() : 0;
}

bool ANCutSceneObject::IsSkipped() const { return mpCutscene && mpCutscene->GetStatus() == kCutsceneStatus_Skipped; }

float ANCutSceneObject::GetDeltaT() const { return mfOwnStep > 0.0f ? mfOwnStep : mpCutscene->GetTimeStep(); }

float ANCutSceneObject::GetLocalTime() const {
    const float t = mpCutscene && mpRecord ? mpCutscene->GetTime() - mpRecord->fStart : 0.0f;
    return t > 0.0f ? t : 0.0f;
}

float ANCutSceneObject::GetPartDuration() const {
    RZCutScene* r = mpCutscene ? mpCutscene->GetResource() : nullptr;
    if (!r || !mpRecord) return 0.0f;
    // The cutscene's end cuts the part short: a start of 2 s, an end of 9 s and a cutscene of 8 s
    // leave 6 s.
    const float d = std::min(r->GetDuration(), mpRecord->fEnd) - mpRecord->fStart;
    return d > 0.0f ? d : 0.0f;
}

ResourceHandle ANCutSceneObject::GetPlayingID() const { return mpCutscene ? mpCutscene->GetResourceHandle() : kInvalidResourceHandle; }

// ---- the player ----

void ANCutScene::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(16, 16);
    ANCutSceneObject::StaticInit();
}

// A cutscene still in use is stopped with its sound cut. Stop may do nothing while the data is not
// loaded, may have to wait for the loader, or may finish and drop the resource, so what follows
// tests again what is left to give back.
ANCutScene::~ANCutScene() {
    if (mpResource && mStatus != kCutsceneStatus_Done) {
        CutsceneStopParams p;
        p.hCutscene = mhHandle;
        p.ucCutSound = 1;
        if (mStatus != kCutsceneStatus_Stopping) Stop(p);
        if (mpResource && mpRequested) {
            for (uint32_t i = 0; i < mpResource->GetChunkCount(); ++i) Release(i);
        }
        if (mpResource && !(muiFlags & kFlag_DataReleased)) spfnDataRequest(mpResource, false);
    }
    // Parts go before the resource, since they hold pointers to its records.
    while (mpObjects) {
        ANCutSceneObject* n = mpObjects->pNext;
        delete mpObjects;
        mpObjects = n;
    }
    if (mpResource) mpResource->Release();
    delete[] mpRequested;
}

bool ANCutScene::DataLoaded() const { return mpResource && spfnDataLoaded(mpResource); }

bool ANCutScene::ChunkLoaded(int32_t chunk) const {
    const RZCutSceneChunk* c = mpResource ? mpResource->GetChunk(uint32_t(chunk)) : nullptr;
    return chunk >= 0 && c && c->uiState.load() == RZCutSceneChunk::kState_Loaded;
}

uint32_t ANCutScene::GetObjectCount() const {
    uint32_t n = 0;
    for (ANCutSceneObject* o = mpObjects; o; o = o->pNext) ++n;
    return n;
}

// mpRequested has one mark per chunk for this player, so repeated calls make one request and
// Release undoes it once. The chunk counts its references itself.
void ANCutScene::Request(uint32_t chunk) {
    if (!mpRequested || chunk >= mpResource->GetChunkCount() || mpRequested[chunk]) return;
    mpRequested[chunk] = 1;
    mpResource->RequestChunk(chunk);
}

void ANCutScene::Release(uint32_t chunk) {
    if (!mpRequested || !mpResource || chunk >= mpResource->GetChunkCount() || !mpRequested[chunk]) return;
    mpRequested[chunk] = 0;
    mpResource->RemoveChunk(chunk);
}

// Takes a reference on the resource, which UpdateStopping or the destructor gives back. A resource
// of the wrong type or without objects is released here and refused, before any state of the
// player but kFlag_StopComplete has changed.
bool ANCutScene::Prepare(CutscenePlayParams* params, CutsceneHandle handle) {
    muiFlags &= ~kFlag_StopComplete;
    if (!params || !gpResourceMgrPtr) return false;
    RZResource* r = gpResourceMgrPtr->GetResourceByHandle(params->hResource);
    if (!r) return false;
    if (r->GetType() != kRes_CutScene || static_cast<RZCutScene*>(r)->GetObjectCount() == 0) {
        r->Release();
        return false;
    }
    mpResource = static_cast<RZCutScene*>(r);
    mhResource = params->hResource;
    mpResource->SetGameLogicSoundtracksParams(params->uiTrackCount, params->aTracks);
    mpResource->InitSoundtracks();
    for (uint32_t i = 0; i < mpResource->GetUsedTrackCount(); ++i) mpResource->GetTrack(i)->SetOwner(this);
    mpResource->TriggerStaticCues();
    spfnDataRequest(mpResource, true);
    mpResource->PreloadFirstChunk();
    mbWindowStarted = false;
    miFirst = 0;
    miCount = 0;
    miCurrent = -1;
    mfSoundClock = 0.0f;
    mhOwner = spfnResolveOwner(params->hOwner);
    mStatus = kCutsceneStatus_Preparing;
    muiFlags = 0;
    muiPauseMask = 0;
    muiPlayFlags = params->uiPlayFlags;
    mhHandle = handle;
    mfTime = mfStep = mfCarry = 0.0f;
    // Comes after the fields are set, because UpdatePrepare can send a message carrying the
    // handles and can even start playback if the owner asks for it.
    if (DataLoaded()) UpdatePrepare();
    VK_LOG("cutscene", "cutscene %08X: prepare (handle %08X, owner %08X)", mpResource->GetCRC(), handle, mhOwner);
    return true;
}

// Runs until it succeeds: the first call with data present requests the opening window of chunks,
// and this call or later ones wait for the window's last chunk before the owner is told.
void ANCutScene::UpdatePrepare() {
    if (mStatus != kCutsceneStatus_Preparing || !DataLoaded()) return;
    if (!mbWindowStarted) {
        mbWindowStarted = true;
        const uint32_t k = mpResource->GetChunkCount();
        delete[] mpRequested;
        mpRequested = new uint8_t[k ? k : 1]();
        miFirst = 0;
        miCount = 0;
        miCurrent = 0;
        for (uint32_t i = 0; i < k; ++i) {
            // Chunk 0 is taken in any case. With chunks starting at 0, 4 and 8 s and a window of,
            // say, 6 s, chunks 0 and 1 are requested and miCurrent ends as 1.
            if (i > 0 && mpResource->GetChunk(i)->fStart >= kWindow) break;
            Request(i);
            ++miCount;
            miCurrent = int32_t(i);
        }
    }
    if (!ChunkLoaded(miCurrent) && mpResource->GetChunkCount() > 0) return;
    Cutscene_MsgData msg;
    msg.uiTag = 0xE6F60003u;
    msg.uiSize = 24;
    // Set before the message, so an owner that reacts by calling PlayPrepared finds the right
    // state.
    mStatus = kCutsceneStatus_Prepared;
    SendMessage(&msg, sizeof msg, kMsg_CutscenePrepared);
    // A non-zero answer from the owner starts playback at once.
    if (msg.auiWords[0] != 0) {
        CutscenePlayPreparedParams p;
        p.hCutscene = mhHandle;
        PlayPrepared(&p);
    }
}

// Starts at once only if the first window is already loaded; otherwise PlayPrepared refuses and
// the result is 0. The status is tested in between because the owner's answer may already have
// started it.
int ANCutScene::Play(CutscenePlayParams* params, CutsceneHandle handle) {
    if (!Prepare(params, handle)) return 0;
    UpdatePrepare();
    if (mStatus == kCutsceneStatus_Playing) return 1;
    CutscenePlayPreparedParams p;
    p.hCutscene = handle;
    return PlayPrepared(&p);
}

int ANCutScene::PlayPrepared(CutscenePlayPreparedParams*) {
    if (mStatus != kCutsceneStatus_Prepared) {
        CutsceneStopParams p;
        p.hCutscene = mhHandle;
        p.ucCutSound = 1;
        Stop(p);
        return 0;
    }
    mStatus = kCutsceneStatus_Playing;
    muiPauseMask = 0;
    for (uint32_t i = 0; i < mpResource->GetObjectCount(); ++i) {
        ANCutSceneObject* o = new ANCutSceneObject();
        if (!o->Init(this, mpResource->GetObject(i), i)) {
            delete o;
            continue;
        }
        // Added at the front, so the list runs opposite to the resource: records 0, 1, 2 are
        // walked as 2, 1, 0.
        o->pNext = mpObjects;
        mpObjects = o;
    }
    UpdateSoundtracks(0.0f);
    VK_LOG("cutscene", "cutscene %08X: play (%u objects)", mpResource->GetCRC(), GetObjectCount());
    return 1;
}

// Extends the requested window and returns its last chunk. With chunks every 4 s, a look-ahead of
// 2 s, a window of 6 s and a time of 3 s, t is 5 s: chunks starting before 11 s are wanted, so the
// result is 2.
int32_t ANCutScene::UpdateChunkLoad(float time, int32_t from) {
    const int32_t k = int32_t(mpResource->GetChunkCount());
    if (k == 0 || !mpRequested) return 0;
    const float t = time + mpResource->GetLookAhead();
    int32_t a = std::max(from, 0);
    while (a + 1 < k && mpResource->GetChunk(uint32_t(a + 1))->fStart < t) ++a;
    int32_t i = miFirst + miCount;
    for (; i < k; ++i) {
        // The chunk in use at t, and those before it, are requested whatever the window says.
        if (i > a && mpResource->GetChunk(uint32_t(i))->fStart >= t + kWindow) break;
        Request(uint32_t(i));
        ++miCount;
    }
    return i == 0 ? 0 : i - 1;
}

// Moves the clock. It works out a target time, requests what that needs, and goes there if the
// current chunk is loaded. If not, the clock stops at the end of the loaded data and the rest is
// carried over, so no time is lost.
void ANCutScene::UpdateStreaming() {
    muiFlags &= ~kFlag_DataMissing;
    float step;
    // While paused or waiting no new time is added, but the carried time stays in the target.
    if (mStatus == kCutsceneStatus_Paused || (muiFlags & kFlag_MissingReported)) {
        step = 0.0f;
    } else if (muiPlayFlags & 1) {
        // Follows the sound, aiming two steps ahead and never going back. With the sound at 10.000
        // s, the clock at 10.050 s, a step of 0.033 s and speed 1, the step becomes 0.016 s. A dry
        // track stops the picture as well.
        step = (muiFlags & kFlag_TrackDry) ? 0.0f : std::max(0.0f, mfSoundClock + 2.0f * mfSpeed * mfStep - mfTime);
    } else {
        step = mfSpeed * mfStep;
    }
    const float target = mfTime + mfCarry + step;
    mfCarry = 0.0f;
    const int32_t k = int32_t(mpResource->GetChunkCount());
    const int32_t last = UpdateChunkLoad(target, miCurrent);
    while (miCurrent + 1 < k && mpResource->GetChunk(uint32_t(miCurrent + 1))->fStart < target) ++miCurrent;
    if (k == 0 || ChunkLoaded(miCurrent)) {
        // Sent once, when the window has reached the last chunk and that chunk is loaded.
        if (k > 0 && !(muiFlags & kFlag_AllLoadedSent) && last == k - 1 && ChunkLoaded(k - 1)) {
            muiFlags |= kFlag_AllLoadedSent;
            Cutscene_MsgData msg;
            SendMessage(&msg, sizeof msg, kMsg_CutsceneAllLoaded);
        }
        // Answers the loading message sent by PostUpdate, so the owner gets the two in pairs.
        if ((muiFlags & kFlag_MissingReported) && !(muiFlags & kFlag_DataMissing)) {
            muiFlags &= ~kFlag_MissingReported;
            VK_LOG("cutscene", "cutscene %08X: chunk %d arrived, %.3f s carried to %.3f s", mpResource->GetCRC(), miCurrent,
                   double(target - mfTime), double(target));
            Cutscene_MsgData msg;
            SendMessage(&msg, sizeof msg, kMsg_CutsceneLoaded);
        }
        // From here on the step is the time really moved, which is what the parts and the skip
        // delay use.
        mfStep = target - mfTime;
        mfTime = target;
        return;
    }
    muiFlags |= kFlag_DataMissing;
    int32_t n = miCurrent;
    while (n > 0 && !ChunkLoaded(n)) --n;
    // Say the loaded chunk ends at 8.00 s, the clock is at 7.98 s and the target is 8.02 s: the
    // clock stops at 8.00 s with a step of 0.02 s, and 0.02 s is carried. The maximum with mfTime
    // keeps the clock from running backwards.
    const float end = mpResource->GetChunk(uint32_t(std::max(n, 0)))->fEnd;
    if (target > end) {
        mfCarry = target - std::max(end, mfTime);
        mfStep = std::max(0.0f, end - mfTime);
        mfTime = std::max(end, mfTime);
    } else {
        mfStep = target - mfTime;
        mfTime = target;
    }
}

void ANCutScene::Update(float dt) {
    if (mStatus == kCutsceneStatus_Stopping) {
        mfStep = dt;
        UpdateStopping();
        return;
    }
    if (mStatus == kCutsceneStatus_Done) {
        mfStep = dt;
        return;
    }
    if (!DataLoaded()) return;
    if (mpResource->IsDamaged()) {
        // A damaged streamed chunk ends the cutscene: the objects are handed back.
        VK_LOG("cutscene", "cutscene %08X: damaged streamed data, stopping", mpResource->GetCRC());
        CutsceneStopParams p;
        p.hCutscene = mhHandle;
        p.ucCutSound = 1;
        Stop(p);
        return;
    }
    if (mStatus == kCutsceneStatus_Preparing) {
        UpdatePrepare();
        // The owner may have started playback from the prepared message; then the clock moves in
        // this same frame.
        if (mStatus != kCutsceneStatus_Playing) return;
    }
    if (mStatus != kCutsceneStatus_Playing && mStatus != kCutsceneStatus_Paused) return;
    mfStep = dt;
    UpdateStreaming();
    if (mfSkipDelay != 0.0f) {
        // The delay is counted in clock time, so a pause or missing data holds it too.
        mfSkipTimer += mfStep;
        if (mfSkipTimer >= mfSkipDelay) DoSkip();
    }
    for (ANCutSceneObject* o = mpObjects; o; o = o->pNext) o->Update(mfTime);
}

void ANCutScene::PostUpdate() {
    if (mStatus < kCutsceneStatus_Prepared) return;
    bool allFinished = true;
    for (ANCutSceneObject* o = mpObjects; o; o = o->pNext) {
        o->PostUpdate(mfTime);
        if (o->GetState() != ANCutSceneObject::kState_Finished) allFinished = false;
    }
    // A part still blending out keeps the cutscene open past its duration. Prepared is excluded
    // because its list of parts is empty, which would count as all finished.
    if (mStatus != kCutsceneStatus_Prepared && allFinished && mfTime >= mpResource->GetDuration()) {
        CutsceneStopParams p;
        p.hCutscene = mhHandle;
        Stop(p);
        return;
    }
    // Reported once per gap. The flag also freezes the clock in UpdateStreaming until the chunk
    // arrives.
    if (DataLoaded() && (muiFlags & kFlag_DataMissing) && !(muiFlags & kFlag_MissingReported)) {
        muiFlags |= kFlag_MissingReported;
        VK_LOG("cutscene", "cutscene %08X: the clock waits for chunk %d at %.3f s", mpResource->GetCRC(), miCurrent,
               double(mfTime));
        Cutscene_MsgData msg;
        SendMessage(&msg, sizeof msg, kMsg_CutsceneLoading);
    }
    const int32_t k = int32_t(mpResource->GetChunkCount());
    if (miCurrent >= 0 && miFirst >= 0 && miFirst < k && mpRequested) {
        // Drops passed chunks from the front. miFirst and miCount change together, so that their
        // sum stays one past the last requested chunk, where UpdateChunkLoad continues.
        while (miCount > 0 && miFirst < miCurrent && mpResource->GetChunk(uint32_t(miFirst))->fEnd <= mfTime) {
            Release(uint32_t(miFirst));
            ++miFirst;
            --miCount;
        }
        for (int32_t i = miFirst; i < miFirst + miCount && i < k; ++i) {
            // Chunks inside the window are released without changing its bounds; the request mark
            // prevents a second release.
            if (i != miCurrent && mpRequested[i] && mpResource->GetChunk(uint32_t(i))->fEnd <= mfTime) Release(uint32_t(i));
        }
        // Steps on when the current chunk is used up. With first and current at 3 and a count of
        // 2, both become 4 and the count 1; chunk 5 is then requested and the count goes back to
        // 2.
        if (mpResource->GetChunk(uint32_t(miCurrent))->fEnd <= mfTime && miCurrent + 1 < k) {
            const int32_t old = miCurrent++;
            Release(uint32_t(old));
            if (old == miFirst) {
                ++miFirst;
                --miCount;
            }
            if (miCurrent + 1 < k) {
                Request(uint32_t(miCurrent + 1));
                if (miCurrent + 2 > miFirst + miCount) miCount = miCurrent + 2 - miFirst;
            }
        }
    }
    // The step is used up, so nothing that reads it later counts the same time twice.
    mfStep = 0.0f;
}

void ANCutScene::UpdateSoundtracks(float dt) {
    if (!mpResource) return;
    const uint32_t n = mpResource->GetUsedTrackCount();
    if (mStatus == kCutsceneStatus_Stopping || mStatus == kCutsceneStatus_Done) {
        for (uint32_t i = 0; i < n; ++i) mpResource->GetTrack(i)->CheckForCueFinished();
        return;
    }
    // Negative means that no track has given a time. The first track that does drives the sound
    // clock, and the others are not added to it.
    float advance = -1.0f;
    bool dry = false;
    for (uint32_t i = 0; i < n; ++i) {
        ANCutSceneSoundtrack* t = mpResource->GetTrack(i);
        t->CheckForCueFinished();
        const float a = t->Update(mfSoundClock, mStatus);
        if (advance < 0.0f && a >= 0.0f) advance = a;
        if (t->GetFlags() & ANCutSceneSoundtrackBC::kFlag_Starving) dry = true;
    }
    if (dry) {
        if (!(muiFlags & kFlag_TrackDry)) VK_LOG("cutscene", "cutscene %08X: a sound track ran dry", mpResource->GetCRC());
        muiFlags |= kFlag_TrackDry;
        // One starving track holds them all, so that they resume together and stay in step.
        for (uint32_t i = 0; i < n; ++i) mpResource->GetTrack(i)->SetHeld(true);
    } else if (muiFlags & kFlag_TrackDry) {
        muiFlags &= ~kFlag_TrackDry;
        for (uint32_t i = 0; i < n; ++i) mpResource->GetTrack(i)->SetHeld(false);
    }
    // Without a driving track the clock runs on the frame time, except while the tracks are held.
    if (advance < 0.0f) advance = (muiFlags & kFlag_TrackDry) ? 0.0f : dt;
    if (mStatus == kCutsceneStatus_Playing) mfSoundClock += advance;
}

// Gives everything back that can be given at once. It does nothing while the data is not loaded.
// The resource itself goes later, in UpdateStopping, which Update keeps calling until it succeeds.
void ANCutScene::Stop(const CutsceneStopParams& params) {
    if (!mpResource || !DataLoaded()) return;
    if (params.ucCutSound) {
        muiFlags |= kFlag_CutSound;
        // A cut silences the sound tracks at once, not when the data release completes (which
        // waits for the loader and may never come when the engine is shutting down).
        for (uint32_t i = 0; i < mpResource->GetUsedTrackCount(); ++i) mpResource->GetTrack(i)->Stop(true);
    }
    while (mpObjects) {
        ANCutSceneObject* n = mpObjects->pNext;
        // The part is deleted right after its stop message, so if that began a pose blend, the
        // destructor releases the handler.
        mpObjects->Stop(mfTime);
        delete mpObjects;
        mpObjects = n;
    }
    if (mpRequested) {
        for (uint32_t i = 0; i < mpResource->GetChunkCount(); ++i) Release(i);
    }
    miCurrent = miFirst = -1;
    miCount = 0;
    // Drops every flag but the sound cut, which UpdateStopping still has to read.
    muiFlags &= kFlag_CutSound;
    mStatus = kCutsceneStatus_Stopping;
    VK_LOG("cutscene", "cutscene %08X: stop at %.3f s (%s)", mpResource->GetCRC(), double(mfTime),
           params.ucCutSound ? "sound cut" : "sound ends");
    Cutscene_MsgData msg;
    msg.uiTag = 0xE6F60004u;
    msg.uiSize = 24;
    SendMessage(&msg, sizeof msg, kMsg_CutsceneEnd);
    UpdateStopping();
}

// Can be called repeatedly and returns early while the loader is at work on a chunk, so that the
// data is not released under it.
void ANCutScene::UpdateStopping() {
    if ((muiFlags & kFlag_StopComplete) || !mpResource) return;
    if (!(muiFlags & kFlag_DataReleased)) {
        for (uint32_t i = 0; i < mpResource->GetChunkCount(); ++i) {
            if (mpResource->GetChunk(i)->uiState.load() == RZCutSceneChunk::kState_Loading) return;
        }
        // Chunks nobody requests any longer go first (the loader frees them).
        for (uint32_t i = 0; i < mpResource->GetChunkCount(); ++i) {
            const RZCutSceneChunk* c = mpResource->GetChunk(i);
            // A chunk that someone else still refers to does not hold up the release.
            if (c->iRefs.load() == 0 && c->uiState.load() != RZCutSceneChunk::kState_Unloaded) return;
        }
        const bool cut = (muiFlags & kFlag_CutSound) != 0;
        for (uint32_t i = 0; i < mpResource->GetUsedTrackCount(); ++i) {
            ANCutSceneSoundtrack* t = mpResource->GetTrack(i);
            // Streaming tracks stop in any case because their data is about to go; the others may
            // play to their end unless the sound is cut.
            if (cut || (t->GetFlags() & ANCutSceneSoundtrackBC::kFlag_Streaming)) t->Stop(cut);
        }
        muiFlags &= ~kFlag_CutSound;
        spfnDataRequest(mpResource, false);
        // Tells the destructor that the data has already been given back.
        muiFlags |= kFlag_DataReleased;
    }
    Cutscene_MsgData msg;
    msg.uiTag = 0xE6F60004u;
    msg.uiSize = 24;
    // Goes out while mhResource is still set, since SendMessage writes it into the message.
    SendMessage(&msg, sizeof msg, kMsg_CutsceneReleased);
    VK_LOG("cutscene", "cutscene %08X: released", mpResource->GetCRC());
    mpResource->Release();
    mpResource = nullptr;
    mhResource = kInvalidResourceHandle;
    delete[] mpRequested;
    mpRequested = nullptr;
    mStatus = kCutsceneStatus_Done;
    muiPauseMask = 0;
    muiFlags = (muiFlags & ~kFlag_DataReleased) | kFlag_StopComplete;
}

// Each bit is one reason to pause, and playback resumes when the last is gone: with bits 1 and 2
// set, clearing 1 leaves the cutscene paused. Parts and tracks are told only when the overall
// state changes.
void ANCutScene::Pause(bool pause, uint32_t bits) {
    if (mStatus != kCutsceneStatus_Playing && mStatus != kCutsceneStatus_Paused && mStatus != kCutsceneStatus_Skipped) return;
    if (!DataLoaded()) return;
    if (pause) muiPauseMask |= bits;
    else muiPauseMask &= ~bits;
    const bool paused = muiPauseMask != 0;
    if (paused == (mStatus == kCutsceneStatus_Paused)) return;
    for (ANCutSceneObject* o = mpObjects; o; o = o->pNext) o->Pause(paused);
    for (uint32_t i = 0; i < mpResource->GetUsedTrackCount(); ++i) mpResource->GetTrack(i)->Pause(paused, false);
    mStatus = paused ? kCutsceneStatus_Paused : kCutsceneStatus_Playing;
    VK_LOG("cutscene", "cutscene %08X: %s (mask %X)", mpResource->GetCRC(), paused ? "paused" : "resumed", muiPauseMask);
}

void ANCutScene::DoSkip() {
    // Stop keeps this flag, so the sound is cut even though the cutscene then ends by the normal
    // route.
    muiFlags |= kFlag_CutSound;
    for (ANCutSceneObject* o = mpObjects; o; o = o->pNext) {
        o->Skip(mpResource);
        // A part that never started would wait forever: it is finished now.
        o->FinishUnstarted();
    }
    mStatus = kCutsceneStatus_Skipped;
    const float duration = mpResource->GetDuration();
    // At 12 s of a 30 s cutscene the step becomes 18.001 s, long enough to finish shorter position
    // blends in one frame. The small extra keeps it positive when the clock already stands at the
    // end.
    mfStep = duration - mfTime + 0.001f;
    mfTime = duration;
    mfSkipTimer = mfSkipDelay = 0.0f;
    muiPauseMask = 0;
    VK_LOG("cutscene", "cutscene %08X: skipped to %.3f s", mpResource->GetCRC(), double(duration));
}

void ANCutScene::SetSkip(CutsceneSkipParams* params) {
    mfSkipTimer = 0.0f;
    mfSkipDelay = params ? params->fDelay : 0.0f;
    // A positive delay is counted down in Update; none, or null parameters, skips at once if the
    // cutscene is running.
    if (mfSkipDelay > 0.0f) return;
    if (mStatus == kCutsceneStatus_Playing || mStatus == kCutsceneStatus_Paused) DoSkip();
}

// Fills in the common words and passes the message on. The payload must have at least four words,
// 16 bytes, as the two handles go into words 2 and 3. Unknown ids return 0 and are not delivered.
int ANCutScene::SendMessage(void* payload, uint32_t size, uint32_t id) {
    if (mhOwner == kNoHandle || size < 16) return 0;
    uint32_t* w = static_cast<uint32_t*>(payload);
    w[2] = mhResource;
    w[3] = mhHandle;
    bool post = false;
    switch (id) {
        case kMsg_CutsceneObjStart:
        case kMsg_CutsceneObjStop:
        case kMsg_CutsceneLoading:
        case kMsg_CutsceneLoaded:
        case kMsg_CutsceneAllLoaded:
        case kMsg_CutscenePrepared: break;
        case kMsg_CutsceneEnd:
        case kMsg_CutsceneReleased:
            // Words 4 and 5 take bytes 16 to 23, so they are written only when the payload is that
            // large.
            if (size >= 24) {
                w[4] = muiPlayFlags;
                w[5] = 0xFFFFFFFFu;
            }
            post = id == kMsg_CutsceneReleased;
            break;
        default: return 0;
    }
    // Resolved for each message, as the owner may have gone since Prepare.
    const GameObjHandle owner = spfnResolveOwner(mhOwner);
    if (owner == kNoHandle) return 0;
    VK_LOG("cutscene", "cutscene %08X: message %u to %08X%s", mhHandle, id, owner, post ? " (posted)" : "");
    return spfnDeliver(owner, id, payload, size, post);
}

// Finds where a bone stands at the start of a cutscene without playing it, which needs chunk 0
// loaded. The first record that names the object and has an animation is used. The result is 1
// even when no pose could be read, and the output is then the object's own placement.
int ANCutScene::GetBoneFirstFramePosition(GOGameObj* object, RZCutScene* resource, uint32_t bone, BUVector3* x,
                                          BUVector3* y, BUVector3* z, BUVector3* position) {
    if (!object || !resource || !resource->GetChunk(0) ||
        resource->GetChunk(0)->uiState.load() != RZCutSceneChunk::kState_Loaded) {
        return 0;
    }
    for (uint32_t i = 0; i < resource->GetObjectCount(); ++i) {
        const RZCutSceneObj* r = resource->GetObject(i);
        if (r->hObject != object->GetCachedHandle() || (r->uiAnimCRC == 0xFFFFFFFFu && !r->pAnim)) continue;
        BUMatrix m = object->GetWorldMatrix();
        // The bone's placement in the pose of the object's first key block, when the object has
        // a skeleton and the block reads; otherwise the object's own placement.
        ANAnimationHandler* handler = object->GetType() == kGOType_3dObj ? static_cast<GO3dObj*>(object)->GetAnimHandler() : nullptr;
        RZHAnim* anim = r->pAnim;
        uint32_t size = 0;
        const uint8_t* block = resource->GetAnimData(i, 0, &size);
        if (handler && handler->pSkeleton && bone < handler->GetBoneCount() && block && size) {
            // Fetched only when the record has no animation of its own. This reference belongs to
            // the function and is given back below, while the record's is not touched.
            RZResource* a = anim ? nullptr
                            : gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(
                                                     gpResourceMgrPtr->GetResourceHandleByCRC(kRes_HAnim, r->uiAnimCRC))
                                               : nullptr;
            if (a && a->GetType() == kRes_HAnim) anim = static_cast<RZHAnim*>(a);
            if (anim) {
                if (ANAnimBuffer* buffer = Buffer::GetBufferFromMemory(*handler, true)) {
                    // The matrix is overwritten only when the block reads; otherwise it keeps the
                    // object's placement.
                    if (ANAnimationKF::FillBufferFromBlock(*handler, *buffer, anim, block, size)) {
                        ANUtils::ComputeWorldMatrix(*handler, buffer, bone, &m);
                    }
                    Buffer::ReleaseBuffer(*handler, buffer);
                }
            }
            if (a) a->Release();
        }
        // Each output is optional: null skips it.
        if (x) *x = m.GetRow(0);
        if (y) *y = m.GetRow(1);
        if (z) *z = m.GetRow(2);
        if (position) *position = m.GetRow(3);
        return 1;
    }
    return 0;
}
