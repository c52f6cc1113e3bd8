// Key-frame slots: playing, sampling the key stream forward, root motion, camera channels.
#include "Engine/Animation/AnimType/ANAnimationKF.h"

#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Plays key-frame animations by reading a stream of key blocks forward. The cursor takes blocks
// from a held block, a cutscene or the animation resource, in that order of preference. Play
// attaches the resource and sizes the bone and morph state; Update applies a pending jump, steps
// the time and calls CreateJobs, which reads keys up to the new time and pushes the pose, event
// and motion jobs. The stream has no way back, so an earlier time means restarting the cursor and
// clearing the key state together.
bool ANAnimKFData::Init(const RZHAnim* anim) {
    uiOffset = 0;
    uiIndex = 0;
    uiSize = 0;
    uiCount = BlockCount(anim);
    Block(anim, 0, uiSize);
    // A cutscene cursor counts as ready even while its first block is absent; CreateJobs simply
    // stops reading until there is one.
    if (pCutscene) return anim != nullptr;
    return uiSize != 0;
}

// The cutscene must be set before the inner Init, which already asks for block count and first
// block from whichever source is chosen.
bool ANAnimKFData::Init(ANAnimationHandler& handler, const RZHAnim* anim, bool fromCutscene) {
    pCutscene = fromCutscene ? handler.pCutsceneObject : nullptr;
    return Init(anim);
}

const uint8_t* ANAnimKFData::Block(const RZHAnim* anim, uint32_t index, uint32_t& size) const {
    size = 0;
    if (pHeldBlock) {
        // A held block is a stream of exactly one buffer, so any other index is past its end.
        if (index != 0) return nullptr;
        size = uiHeldSize;
        return pHeldBlock;
    }
    if (pCutscene) {
        const uint8_t* p = pCutscene->AnimGetData(size, index);
        // Size is forced to 0 with a null block, so callers may test either one.
        if (!p) size = 0;
        return p;
    }
    const RZAnimBuffer* b = anim ? anim->GetKeyBuffer(index) : nullptr;
    if (!b) return nullptr;
    size = b->uiSize;
    return b->pData;
}

uint32_t ANAnimKFData::BlockCount(const RZHAnim* anim) const {
    if (pHeldBlock) return 1;
    if (pCutscene) return pCutscene->AnimGetBufferCount();
    return anim ? anim->GetLoadedBufferCount() : 0;
}

// Straight-line blend between two keys: from 10 at time 1 to 20 at time 3, time 2 gives 10 + 10 *
// 1 / 2 = 15. An end time not above 0 means no key yet and gives 0. Keys with equal or reversed
// times answer the end value, which also keeps the division away from zero.
float ANCamera::UpdateChannel(float t, const ANCameraKFParams& p) {
    if (!(p.fEndTime > 0.0f)) return 0.0f;
    if (t >= p.fEndTime || p.fEndTime <= p.fStartTime) return p.fEnd;
    return p.fStart + (p.fEnd - p.fStart) * (t - p.fStartTime) / (p.fEndTime - p.fStartTime);
}

void ANCamera::JobReadKFTerminate(ANAnimationHandler& handler, const ANJobReadKF_OUT& out) {
    // Maps each channel index to its bit in the read result. Channels 2 and 5 have 0, so a read
    // cannot deliver them; the other five bits add up to the 0x6D mask below.
    static const uint32_t kOutFlag[7] = {0x40, 0x1, 0, 0x4, 0x8, 0, 0x20};
    const uint32_t outMask = out.uiFlags & 0x6D;
    if (!outMask && !(uiFlags & 0x3F8)) return;
    for (int c = 0; c < 7; ++c) {
        if (kOutFlag[c] && (out.uiFlags & kOutFlag[c])) {
            aChannels[c] = out.aCamera[c];
            // Channel c is remembered in bit 3 + c, so channel 0 is 0x8 and channel 6 is 0x200.
            // The bit stays set, which is why later passes without new camera keys still get past
            // the early return and send blended values.
            uiFlags |= 1u << (3 + c);
        }
    }
    // New channel keys are stored above even without logic; only the message is left out.
    if (!handler.HasLogic()) return;
    CameraAnimUpdate_MsgData m{};
    m.uiFlags = uiFlags;
    if (uiFlags & 0x8) {
        const float v = UpdateChannel(out.fTime, aChannels[0]);
        // The key's angle is narrowed through its half-angle tangent: pi/2 has tangent 1 at the
        // half, and 2 * atan(0.75) is about 1.287 radians.
        m.fFov = 2.0f * std::atan(0.75f * std::tan(v * 0.5f));
    }
    // Channel 0 went out as the field of view, so the array starts at channel 1. Channels that
    // have not arrived are sent as 0.
    for (int c = 1; c < 7; ++c) m.afChannels[c - 1] = (uiFlags & (1u << (3 + c))) ? UpdateChannel(out.fTime, aChannels[c]) : 0.0f;
    handler.SendMessage(kAnimMsg_CameraUpdate, &m, sizeof(m));
}

// The discardable data is given back before the reference, since the release may be the last one.
// Only a slot that acquired the data returns it, which mbAcquired records.
ANAnimationKF::~ANAnimationKF() {
    mCamera.Terminate();
    if (pResource) {
        if (gpResourceMgrPtr && mbAcquired) gpResourceMgrPtr->ReleaseDiscardableData(pResource, false);
        pResource->Release();
    }
}

RZHAnim* ANAnimationKF::GetAnim() const { return static_cast<RZHAnim*>(pResource); }

// Takes over the reference held in info when the animation is new. When the slot already plays
// that animation, it keeps its resource and acquired data and only rewinds the stream.
void ANAnimationKF::Play(ANAnimationHandler& handler, AnimPlayInfo& info) {
    RZHAnim* anim = info.pAnim && info.pAnim->GetType() == kRes_HAnim ? static_cast<RZHAnim*>(info.pAnim) : nullptr;
    if (anim && anim == pResource) {
        mCursor.pCutscene = info.pCutscene;
        pCutsceneClock = info.pCutscene;
        if (!mCursor.Init(anim)) Stop(handler);
        ResetBonesValues();
        // The slot already holds its own reference here, so the one in info is surplus and is
        // dropped, unless info is still pending and needs it.
        if (!info.uiPending) {
            info.pAnim->Release();
            info.pAnim = nullptr;
        }
    } else {
        // Stop must run first: it releases pResource and clears the cutscene pointers, so running
        // it after the assignments below would undo them.
        Stop(handler);
        pResource = anim;
        // No Get is needed for the new animation, because the reference info held is now the
        // slot's.
        info.pAnim = nullptr;
        if (anim && gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(anim, kResPriority_Normal, false);
        mbAcquired = anim != nullptr;
        // Set before Init, which picks its block source by this pointer.
        mCursor.pCutscene = info.pCutscene;
        pCutsceneClock = info.pCutscene;
        mCursor.Init(anim);
    }
    mbDamaged = false;
    mCamera.Initialize(anim ? anim->GetAnimFlags() : 0);
    InitializeKFData(handler);
    // Has to follow InitializeKFData, because the move bone is looked up through the bone map
    // built there.
    MoveByAnimInit(handler);
    // Resets the time to 0 and leaves the start time as a pending jump, so the first Update reads
    // the keys up to it. It also turns the stopped state left by Stop into playing.
    ANAnimSlot::Play(handler, info);
    muiKind = anim && anim->IsAdditive() ? kAnimType_KFAdd : kAnimType_KF;
}

// Lets go of resource, cutscene and maps, leaving the slot ready for another Play. A repeated call
// finds no resource and releases nothing twice.
void ANAnimationKF::Stop(ANAnimationHandler&) {
    mCamera.Terminate();
    if (pResource) {
        if (gpResourceMgrPtr && mbAcquired) gpResourceMgrPtr->ReleaseDiscardableData(pResource, false);
        pResource->Release();
        pResource = nullptr;
    }
    mbAcquired = false;
    mCursor.pCutscene = nullptr;
    pCutsceneClock = nullptr;
    pBoneMap = nullptr;
    pMorphMap = nullptr;
    muiState = kState_Stopped;
}

float ANAnimationKF::GetDuration() const {
    // A cutscene play lasts its object's part, whatever the animation's own length.
    if (mCursor.pCutscene) return mCursor.pCutscene->GetPartDuration();
    return pResource ? GetAnim()->GetDuration() : 0.0f;
}

void ANAnimationKF::ResetBonesValues() {
    for (ANBoneKF& b : mBones) b.Reset();
}

// Builds the tables that tie the animation's tracks to this handler's skeleton and geometry, with
// one key state per mapped entry. A handler without bones or morphs gets a null map, which
// CreateJobs takes as nothing to fill.
void ANAnimationKF::InitializeKFData(ANAnimationHandler& handler) {
    RZHAnim* anim = GetAnim();
    pBoneMap = anim && handler.GetBoneCount() ? anim->GetBonesMap(handler.pSkeleton) : nullptr;
    if (pBoneMap) {
        mBones.resize(pBoneMap->GetCount());
        // Resizing keeps old entries, so they are cleared here or keys of the former animation
        // would remain.
        ResetBonesValues();
    } else {
        mBones.clear();
    }
    pMorphMap = anim && handler.GetMorphCount() ? anim->GetMorphsMap(handler.pGeometry) : nullptr;
    if (pMorphMap) {
        mMorphs.assign(pMorphMap->GetCount(), ANMorphKF{});
    } else {
        mMorphs.clear();
    }
    mSphere.Reset();
}

// A forward move needs no work here, because CreateJobs reads on from the cursor. Going back, say
// from 2 to 1.5, restarts at the first block and clears bones, morphs, sphere and motion, and the
// next read catches up from the beginning.
void ANAnimationKF::SetKFTime(ANAnimationHandler& handler, float newTime, float oldTime) {
    if (newTime < oldTime) {
        // With no first block to restart from, the slot stops instead of reading from a cursor
        // that has no data.
        if (!mCursor.Init(GetAnim())) {
            Stop(handler);
            return;
        }
        ResetBonesValues();
        for (ANMorphKF& m : mMorphs) m = ANMorphKF{};
        mSphere.Reset();
        mMove.vPrevPos = BUVector3(0, 0, 0);
        mMove.qPrevRot = BUQuaternion(0, 0, 0, 1);
    }
}

float ANAnimationKF::SetTimeApply(ANAnimationHandler& handler, ANAnimBuffer*) {
    if (mfPendingJump != 0.0f) {
        const float old = mfTime;
        mfTime += mfPendingJump;
        mfPendingJump = 0.0f;
        SetKFTime(handler, mfTime, old);
    }
    return mfTime;
}

int ANAnimationKF::CreateJobs(ANAnimationHandler& handler, float t0, float t1, ANAnimBuffer& buffer) {
    RZHAnim* anim = GetAnim();
    if (!anim) return 0;
    // A skipped cutscene: the streamed blocks give way to the object's end pose.
    if (mCursor.pCutscene && mCursor.pCutscene->IsSkipped() && mCursor.uiIndex < mCursor.BlockCount(anim)) CutsceneSkip();
    ANJobReadKF_OUT out;
    out.fTime = t1;
    out.pSphere = &mSphere;
    out.pDest = &buffer;
    if (pBoneMap) {
        out.pBones = mBones.data();
        out.uiBoneCount = uint32_t(mBones.size());
        out.pBoneMap = pBoneMap->GetTable();
    }
    if (pMorphMap) {
        out.pMorphs = mMorphs.data();
        out.uiMorphCount = uint32_t(mMorphs.size());
        out.pMorphMap = pMorphMap->GetTable();
        // Morphs are marked unset first, so one without a key in this animation does not keep the
        // buffer's old value.
        for (uint32_t i = 0; i < buffer.uiMorphCount; ++i) buffer.Morphs()[i] = kANMorphUnset;
    }
    while (!mbDamaged) {
        uint32_t size = 0;
        const uint8_t* data = mCursor.Block(anim, mCursor.uiIndex, size);
        if (!data || !size) break;
        mCursor.uiSize = size;
        // The block's time takes four bytes; with fewer left there is nothing to read.
        if (mCursor.uiOffset + 4 > size) break;
        // An end marker (255 morphs) ends this buffer whatever its time: the next one follows.
        const bool endMarker = mCursor.uiOffset + 8 <= size && data[mCursor.uiOffset + 7] == 255;
        // The next block lies after the target time, so the cursor stays before it and a later
        // update picks it up.
        if (!endMarker && t1 < RZReadLEF32(data + mCursor.uiOffset)) break;
        ANJobReadKF_IN in;
        in.fTargetTime = t1;
        in.fPeriod = anim->GetFramePeriod();
        in.pBase = data;
        in.uiOffset = mCursor.uiOffset;
        in.uiSize = size - mCursor.uiOffset;
        const uint32_t result = ANJobsKF::ReadBlocks(in, out);
        // Saved after every read, so the next update goes on where this one ended.
        mCursor.uiOffset = out.uiOffset;
        if (result == kReadKF_Damaged) {
            // The flag ends reading until a play or a cutscene skip clears it, and the holding
            // state normally makes GetDeltaT answer 0, so the time stands still too.
            mbDamaged = true;
            muiState = kState_Holding;
            VK_LOG("anim", "animation %08X: key stream damaged at byte %u of buffer %u%s: the clip holds its pose",
                   anim->GetCRC(), mCursor.uiOffset, mCursor.uiIndex, mCursor.pCutscene ? " (cutscene)" : "");
            break;
        }
        // Moves on only when this buffer is used up and the next is present. With two buffers and
        // index 1, the cursor stays there, which lets a stream that is still loading continue
        // later.
        if (result != kReadKF_End || mCursor.uiIndex + 1 >= mCursor.BlockCount(anim)) break;
        ++mCursor.uiIndex;
        mCursor.uiOffset = 0;
    }
    ANUpdateNode node;
    node.uiKindFlags = ANUpdateNode::kKind_Events;
    node.pDest = &buffer;
    node.fPrevTime = t0;
    node.fTime = t1;
    out.pSlot = this;
    out.pHandler = &handler;
    ANJobsMgrBC::PushJobReadKF(node, nullptr, out, kReadKState_Evaluate);
    out.uiFlags |= ANJobReadKF_OUT::kOut_Done;
    // The bit is cleared before it is set, so a reused buffer does not carry over the last
    // animation's kind.
    buffer.uiFlags = uint16_t((buffer.uiFlags & ~ANAnimBuffer::kFlag_Additive) | (anim->IsAdditive() ? 1 : 0));
    // Events and motion need elapsed time. The pose samplers below pass the same time twice, so
    // they fill a buffer without sending messages or moving the object.
    if (t1 != t0) ANJobsMgrBC::PushJobSendMsg(handler, node, anim);
    if (mbHasMove && t1 != t0) ANJobsMgrBC::PushJobMoveByAnim(handler, node, this, &buffer);
    return 1;
}

void ANAnimationKF::JobMoveByAnim(ANAnimationHandler& handler, float t0, float t1, ANAnimBuffer* buffer) {
    RZHAnim* anim = GetAnim();
    if (!mbHasMove || !anim || !buffer) return;
    // The state starts at the origin with no rotation (MoveByAnimInit, restarts): the first
    // step passes the move bone's whole motion since the start.
    ANJobMoveByAnim job;
    job.fTime = t1;
    job.fPrevTime = t0;
    // Rotation is taken from the move bone only if the animation carries the root rotation flag.
    job.bExtractRotation = (anim->GetAnimFlags() & RZHAnim::kFlag_RootRotation) != 0;
    job.pState = &mMove;
    ANJobsMoveByAnim::JobMoveByAnim(job, buffer);
    handler.MoveByAnimAddDisplacement(job.vDisplacement, job.qRotation);
}

// The jump is applied before the step is measured, so both add up in one frame. From 1.9 with step
// 0.1 and speed 2 the time would be 2.1; a clip of length 2 ends it at 2. There is no wrap to the
// start here, so looping is up to the caller.
float ANAnimationKF::Update(ANAnimationHandler& handler, float dt, ANAnimBuffer& buffer) {
    const float start = SetTimeApply(handler, &buffer);
    float inv = 1.0f;
    float t = start + GetDeltaT(dt, false, inv);
    const float d = GetDuration();
    if (t > d) t = d;
    CreateJobs(handler, start, t, buffer);
    mfTime = t;
    return t;
}

// Plays without a play record: it takes its own reference with Get and acquires no discardable
// data, so mbAcquired stays false and Stop will not return any. Stop leaves the cursor's held
// block alone, so a block set there beforehand is the one read.
void ANAnimationKF::PlayHeldData(ANAnimationHandler& handler, RZHAnim* anim) {
    Stop(handler);
    if (!anim) return;
    anim->Get();
    pResource = anim;
    mCursor.Init(anim);
    mbDamaged = false;
    mCamera.Initialize(anim->GetAnimFlags());
    InitializeKFData(handler);
    MoveByAnimInit(handler);
    muiKind = anim->IsAdditive() ? kAnimType_KFAdd : kAnimType_KF;
    muiState = kState_Playing;
    muiFlags = 0;
    mfTime = 0.0f;
    mfPendingJump = 0.0f;
    mfSpeed = 1.0f;
    mfFactor = 1.0f;
}

// Samples one pose through a temporary slot, which goes straight to CreateJobs without Play, so
// the handler's playing slots are not involved.
int ANAnimationKF::FillBuffer(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time) {
    if (!anim) return 0;
    ANAnimationKF slot;
    anim->Get();
    slot.pResource = anim;
    slot.mCursor.Init(anim);
    slot.InitializeKFData(handler);
    buffer.uiFlags = 0;
    for (uint32_t i = 0; i < buffer.uiBoneCount; ++i) buffer.Marks()[i] = 0;
    // A time that is not finite becomes 0, and the rest is held within the clip: 5 in a clip of 3
    // samples 3.
    const float t = std::isfinite(time) ? (time < 0.0f ? 0.0f : time > anim->GetDuration() ? anim->GetDuration() : time) : 0.0f;
    const int r = slot.CreateJobs(handler, t, t, buffer);
    // Cleared so that the temporary slot's destructor does not release the animation a second
    // time; the Release below balances the Get above.
    slot.pResource = nullptr;
    anim->Release();
    return r;
}

void ANAnimationKF::CutsceneSkip() {
    if (!mCursor.pCutscene) return;
    const uint32_t count = mCursor.BlockCount(GetAnim());
    uint32_t size = 0;
    // The index equal to the block count lies one past the streamed blocks and stands for the
    // object's end pose. Only its size is needed here, for the cursor.
    mCursor.pCutscene->AnimGetData(size, count);
    mCursor.Skip(size, count);
    mbDamaged = false;
    // Keys already read belong to the blocks being left out and must not be blended with the end
    // pose.
    ResetBonesValues();
    for (ANMorphKF& m : mMorphs) m = ANMorphKF{};
    // A clip held because of damaged keys resumes, since the end pose replaces the rest of the
    // stream.
    if (muiState == kState_Holding) muiState = kState_Playing;
}

// Like FillBuffer, but reads the given block in place of the animation's own buffers. The block
// stays the caller's and is used only during the call. Sampling at time 0 leaves keys with a later
// time unread.
int ANAnimationKF::FillBufferFromBlock(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim,
                                       const uint8_t* block, uint32_t size) {
    if (!anim || !block || !size) return 0;
    ANAnimationKF slot;
    anim->Get();
    slot.pResource = anim;
    slot.mCursor.pHeldBlock = block;
    slot.mCursor.uiHeldSize = size;
    slot.mCursor.Init(anim);
    slot.InitializeKFData(handler);
    buffer.uiFlags = 0;
    for (uint32_t i = 0; i < buffer.uiBoneCount; ++i) buffer.Marks()[i] = 0;
    const int r = slot.CreateJobs(handler, 0.0f, 0.0f, buffer);
    slot.pResource = nullptr;
    anim->Release();
    return r;
}

// Motion is extracted only if the animation has a root flag, its move bone is mapped (255 means it
// is not) and that bone's parent is bone 0. Otherwise mbHasMove stays false and CreateJobs pushes
// no motion job.
void ANAnimationKF::MoveByAnimInit(ANAnimationHandler& handler) {
    RZHAnim* anim = GetAnim();
    mbHasMove = false;
    if (!anim || !(anim->GetAnimFlags() & (RZHAnim::kFlag_RootMotion | RZHAnim::kFlag_RootRotation))) return;
    const uint32_t b = pBoneMap ? pBoneMap->GetIndex(anim->GetMoveBone()) : 255;
    if (b == 255 || !handler.pSkeleton || b >= handler.GetBoneCount()) return;
    if (handler.pSkeleton->GetBones()[b].iParent != 0) return;
    mMove = ANMoveByAnimState{};
    mMove.uiMoveBone = b;
    mbHasMove = true;
}

// Turns a rotation made during dt into axis times angle per second. The vector part is the axis
// times sin(a/2), so dividing by e = sin(a/2) / (a/dt) leaves a/dt. An angle of 1 in 0.1 seconds
// about x has q.x of 0.479 and e of 0.0479, giving 10.
BUVector3 ANAnimationKF::MoveByAnimGetAngularVelocity(const BUQuaternion& q, float dt) {
    // Rounding can push w just past 1, where acos has no answer.
    const float w = q.w < -1.0f ? -1.0f : q.w > 1.0f ? 1.0f : q.w;
    const float a = 2.0f * std::acos(w);
    float e;
    if (a / dt > 0.001f) {
        e = std::sin(a * 0.5f) / (a / dt);
    } else {
        // For tiny angles sin(a/2) / a nears 0 / 0, so the first two terms of its series, 1/2 - a
        // * a / 48, are used instead.
        e = dt * 0.5f - dt * (1.0f / 48.0f) * a * a;
    }
    if (e < 0.0001f) return BUVector3(0, 0, 0);
    return BUVector3(q.x / e, q.y / e, q.z / e);
}

// Answers 0 and leaves the sphere alone until a sphere key has been read. With a second key,
// centre and radius are blended by time: keys at 1 and 3 with radius 4 and 6 give 5 at time 2.
int ANAnimationKF::UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere) {
    if (!(mSphere.uiFlags & 1) || !handler.pSkeleton) return 0;
    BUVector3 ref(0, 0, 0);
    const uint32_t refBone = handler.pSkeleton->GetBoneWord();
    (void)refBone;
    const float* s = mSphere.afNow;
    float c[4] = {s[0], s[1], s[2], s[3]};
    if (mSphere.uiFlags & 2) {
        // If the keys span no time, or the slot is before the first of them, the later key is used
        // as it is; this also keeps the division below from a zero span.
        if (mSphere.fNextTime <= mSphere.fTime || mSphere.fTime > mfTime) {
            for (int i = 0; i < 4; ++i) c[i] = mSphere.afNext[i];
        } else {
            const float u = (mfTime - mSphere.fTime) / (mSphere.fNextTime - mSphere.fTime);
            // Past the later key the value stays there instead of running on.
            for (int i = 0; i < 4; ++i) c[i] = u >= 1.0f ? mSphere.afNext[i] : s[i] + (mSphere.afNext[i] - s[i]) * u;
        }
    }
    sphere.center = BUVector3(c[0] + ref.x, c[1] + ref.y, c[2] + ref.z);
    sphere.radius = c[3];
    return 1;
}
