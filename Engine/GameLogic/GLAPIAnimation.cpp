// Facade table APIAnimation: the entry bodies. Changes go through the animation manager (which
// records them during the animation pass); getters read the first match's cue or blender.
#include "Engine/GameLogic/GLAPIAnimation.h"

#include "Engine/Animation/Procedural/ANProceduralUser.h"

// Routes calls made with an object handle to the matching 3D objects and their animation data.
// Most setters walk the matches with ForEach and pass each object to the animation manager with
// the caller's cue or blender selection. Getters find one cue, blender or handler through the
// small helpers at the top, read it through gANMgrTreeOps, and fall back to a neutral value when
// there is none. Entries given an animation or cue resource run inside AnimResDo, which holds a
// reference for as long as the resource is read. The user procedural entries do no object lookup
// and work on the slot carried in their message.
#define VK_API_SERVICE Animation
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationMgr.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANMgrTreeOps.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjSourceInfo.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Runs fn on the resource of a handle with a reference held; `none` when it names nothing.
template <class R, class Fn>
R AnimResDo(ResourceHandle h, R none, Fn fn) {
    // The lookup hands over a counted reference, so every path that gets a resource has to reach
    // the Release below. A callback that threw would skip it.
    RZResource* r = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByHandle(h) : nullptr;
    if (!r) return none;
    // The result is stored before Release because the resource may go away with its last
    // reference. For the same reason fn should return a plain value, not a pointer or reference
    // into the resource.
    const R result = fn(*r);
    r->Release();
    return result;
}

// The cue a getter selects (first match), with its access record.
ANAnimCue* AnimGetCue(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, bool needSlot) {
    // needSlot is true for the status, add factor, time and speed getters. Those for play
    // parameters, playing animation, duration, CRC and transition time pass false. Null covers
    // both a missing manager and no matching cue, so callers make one test.
    return gpAnimationMgrPtr ? gpAnimationMgrPtr->AnimCueGet(h, p, sel, needSlot) : nullptr;
}

// Null means no manager or no matching blender. The getters built on this then return 0 before
// they write, so the caller's output keeps its old value.
ANBlender* AnimGetBlender(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel) {
    return gpAnimationMgrPtr ? gpAnimationMgrPtr->BlenderGet(h, p, sel) : nullptr;
}

// The first match's handler (with its tree when needTree).
ANAnimationHandler* AnimFirstHandler(GameObjHandle h, GetObjParams* p, bool needTree) {
    // A null previous object makes the walk start at the beginning, which yields the first match
    // only.
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    return o ? ANAnimationMgr::ValidateAnimHandler(o, needTree) : nullptr;
}

}  // namespace

// The fraction is not clamped, so elapsed is expected to lie between 0 and duration. Going from 0
// to 1 with 0.5 s of 2 s elapsed, t is 0.25: linear gives 0.25, smooth gives 0.0625 * 2.5 =
// 0.15625. Both curves meet at 0, one half and 1.
float GLAPIAnimation::FadeValue(float start, float target, float elapsed, float duration, bool linear) {
    // Without this test a zero duration would divide by zero and spread infinity or NaN into the
    // reported value.
    if (duration == 0.0f) return start;
    const float t = elapsed / duration;
    const float k = linear ? t : t * t * (3.0f - 2.0f * t);
    return start + (target - start) * k;
}

// Each match gets its own initialisation from the same tree resource. The manager's result is
// dropped, so the caller can't tell from this call whether it worked.
void GLAPIAnimation::TreeInitializeFromResourceID(GameObjHandle h, GetObjParams* p, ResourceHandle tree) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) (void)gpAnimationMgrPtr->TreeInitializeFromResourceID(&o, tree);
    });
}

// Asks for a handler with its tree, as the cues are counted in the tree. No object, no handler and
// an empty tree all read as 0.
uint32_t GLAPIAnimation::AnimationGetCount(GameObjHandle h, GetObjParams* p) {
    ANAnimationHandler* handler = AnimFirstHandler(h, p, true);
    return handler ? gANMgrTreeOps.TreeCueCount(*handler) : 0u;
}

// Only a kRes_HAnim resource has a duration here. Another type gives 0, the same as a handle that
// names nothing, so 0 can't be used to tell these cases apart.
float GLAPIAnimation::AnimationGetDuration(ResourceHandle anim) {
    return AnimResDo(anim, 0.0f, [](RZResource& r) {
        return r.GetType() == kRes_HAnim ? static_cast<RZHAnim&>(r).GetDuration() : 0.0f;
    });
}

void GLAPIAnimation::UpdateFrequencySetParams(GameObjHandle h, GetObjParams* p, const UpdateFrequencyParams& params) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // The settings live in the run-time source info, so a match without one is passed over.
        if (GO3dObjSourceInfo* info = o.GetRunTimeSourceInfo()) info->mUpdateFrequency.SetParams(params);
    });
}

void GLAPIAnimation::UpdateFrequencyGetParams(GameObjHandle h, GetObjParams* p, UpdateFrequencyParams& out) {
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    // The cast limits the copy to the UpdateFrequencyParams part of the object's data. With no
    // match or no source info, out keeps what the caller put in it, so it should be initialised
    // beforehand.
    if (o && o->GetRunTimeSourceInfo()) out = static_cast<const UpdateFrequencyParams&>(o->GetRunTimeSourceInfo()->mUpdateFrequency);
}

// Writes the delays straight into each object's frequency data. The third value goes to the
// elapsed time, not to a third delay: first 0.1, second 0.2, third 0.05 sets mfFirstDelay 0.1,
// mfSecondDelay 0.2 and mfElapsed 0.05.
void GLAPIAnimation::UpdateFrequencySetInitDelays(GameObjHandle h, GetObjParams* p, float first, float second,
                                                  float third) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        GO3dObjSourceInfo* info = o.GetRunTimeSourceInfo();
        if (!info) return;
        KNUpdateFrequencyData& data = info->mUpdateFrequency;
        // The two flags are OR-ed in so that the other bits stay as they were. They are set
        // together with the three values they go with.
        data.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
        data.mfFirstDelay = first;
        data.mfSecondDelay = second;
        data.mfElapsed = third;
    });
}

void GLAPIAnimation::DebugSetParams(GameObjHandle h, GetObjParams* p, const AnimationDebugParams&) {
    ForEach<GO3dObj>(h, p, [](GO3dObj&) {});
}

uint32_t GLAPIAnimation::AnimationGetMoveBoneFinalPosition(ResourceHandle anim, BUVector3* position,
                                                           BUVector4* rotation) {
    // Both outputs are cleared before the lookup, so a bad handle or another resource type leaves
    // zeros and not old data. The cleared rotation has all four components 0, so check the return
    // value before using it as a rotation.
    if (position) *position = BUVector3(0.0f, 0.0f, 0.0f);
    if (rotation) *rotation = BUVector4(0.0f, 0.0f, 0.0f, 0.0f);
    return AnimResDo(anim, 0u, [&](RZResource& r) -> uint32_t {
        if (r.GetType() != kRes_HAnim) return 0u;
        return uint32_t(static_cast<RZHAnim&>(r).GetMoveBoneFinalPosition(position, rotation));
    });
}

// Returns the full size of the parameter block, even when less was copied, and 0 when there is no
// event or no data. A caller can pass a null out to learn the size, then call again with a buffer.
// With a 40-byte block and capacity 16, 16 bytes are copied and 40 is returned.
uint32_t GLAPIAnimation::AnimationGetEventParams(ResourceHandle anim, uint32_t event, float time, void* out,
                                                uint32_t capacity) {
    // The event with that id that fired last at `time` (the latest at or before it, else the
    // first of the table): its parameter block is copied, as the block's bytes may go with the
    // animation once this returns.
    return AnimResDo(anim, 0u, [&](RZResource& r) -> uint32_t {
        if (r.GetType() != kRes_HAnim) return 0u;
        const RZAnimEvent* pick = nullptr;
        const RZAnimEvent* first = nullptr;
        // One pass is enough and the table need not be sorted by time. With events of this id at
        // 0.2, 0.8 and 1.4, time 1.0 picks the one at 0.8. When two share a time, the >= test lets
        // the later table entry win.
        for (const RZAnimEvent& e : static_cast<RZHAnim&>(r).GetEvents()) {
            if (e.uiId != event) continue;
            if (first == nullptr) first = &e;
            if (e.fTime <= time && (pick == nullptr || e.fTime >= pick->fTime)) pick = &e;
        }
        // Nothing has fired yet at this time, so the first entry with the id is used. That is
        // first in table order, not necessarily the earliest in time.
        if (pick == nullptr) pick = first;
        if (pick == nullptr || pick->pBlock == nullptr || pick->pBlock->GetData() == nullptr) return 0u;
        const uint32_t size = pick->pBlock->GetSize();
        // The copy stops at the smaller of block size and capacity, so it never writes past the
        // caller's buffer or reads past the block.
        if (out != nullptr && capacity != 0) std::memcpy(out, pick->pBlock->GetData(), size < capacity ? size : capacity);
        return size;
    });
}

// The results of all matches are OR-ed together, so a non-zero return means at least one object
// reported success, not that all did. The mode and fade setters below combine their results the
// same way.
uint32_t GLAPIAnimation::BlenderSetUpdateChildren(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                                  uint32_t mask) {
    uint32_t any = 0;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) any |= gpAnimationMgrPtr->BlenderSetUpdateChildren(&o, sel, mask);
    });
    return any;
}

uint32_t GLAPIAnimation::BlenderGetUpdateChildren(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                                  uint32_t& out) {
    ANBlender* b = AnimGetBlender(h, p, sel);
    if (!b) return 0;
    // The getters return their bits in place, without shifting. For flags 0x200503 this one gives
    // 0x03, BlenderGetMoveChildren gives 0x0500 and BlenderGetBlendMode gives 0x200000.
    out = gANMgrTreeOps.BlenderGetFlags(*b) & 0xFFu;
    return 1;
}

uint32_t GLAPIAnimation::BlenderSetMoveChildren(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                                uint32_t mask) {
    uint32_t any = 0;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) any |= gpAnimationMgrPtr->BlenderSetMoveChildren(&o, sel, mask);
    });
    return any;
}

uint32_t GLAPIAnimation::BlenderGetMoveChildren(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                                uint32_t& out) {
    ANBlender* b = AnimGetBlender(h, p, sel);
    if (!b) return 0;
    // Keeps bits 8 to 15 where they stand, so test the result against masks in that range and not
    // against 0 to 255.
    out = gANMgrTreeOps.BlenderGetFlags(*b) & 0xFF00u;
    return 1;
}

uint32_t GLAPIAnimation::BlenderSetBlendMode(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                             uint32_t mode) {
    uint32_t any = 0;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) any |= gpAnimationMgrPtr->BlenderSetBlendMode(&o, sel, mode);
    });
    return any;
}

uint32_t GLAPIAnimation::BlenderGetBlendMode(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                             uint32_t& out) {
    ANBlender* b = AnimGetBlender(h, p, sel);
    if (!b) return 0;
    // The mode is held in bits 21 to 23, so a value read here is a multiple of 0x200000.
    out = gANMgrTreeOps.BlenderGetFlags(*b) & 0xE00000u;
    return 1;
}

uint32_t GLAPIAnimation::BlenderSetFade(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                        const BlenderFadeParams& fade) {
    uint32_t any = 0;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // The manager takes a pointer it could write through. A fresh copy for each object keeps
        // the caller's record unchanged and stops one object's result from reaching the next.
        BlenderFadeParams copy = fade;
        if (gpAnimationMgrPtr) any |= gpAnimationMgrPtr->BlenderSetFade(&o, sel, &copy);
    });
    return any;
}

void GLAPIAnimation::AnimCueStop(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueStop(&o, sel);
    });
}

void GLAPIAnimation::AnimCuePause(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, bool pause) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCuePause(&o, sel, pause);
    });
}

// Without a matching cue the status is 1, while AnimCueGetPlaying below uses 0xFFFFFFFF for the
// same case. Callers must not share one test between them.
uint32_t GLAPIAnimation::AnimCueGetStatus(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, true);
    return c ? gANMgrTreeOps.CueGetStatus(*c) : 1u;
}

uint32_t GLAPIAnimation::AnimCueGetPlaying(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    return c ? gANMgrTreeOps.CueGetPlaying(*c) : 0xFFFFFFFFu;
}

void GLAPIAnimation::AnimCueSetAddFactor(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, float factor) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueSetAddFactor(&o, sel, factor);
    });
}

float GLAPIAnimation::AnimCueGetAddFactor(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, true);
    float v = 1.0f;
    // The literal 1.0 is returned on failure in place of v, so the answer doesn't depend on what
    // SlotGet did to v before it failed.
    return c && gANMgrTreeOps.SlotGet(*c, kANSlot_AddFactor, v) ? v : 1.0f;
}

void GLAPIAnimation::AnimCueSetTime(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, float time) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueSetTime(&o, sel, time);
    });
}

// A time of 0 may be a cue at its start or no cue at all. Use AnimCueGetPlaying to tell the two
// apart.
float GLAPIAnimation::AnimCueGetTime(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, true);
    float v = 0.0f;
    return c && gANMgrTreeOps.SlotGet(*c, kANSlot_Time, v) ? v : 0.0f;
}

void GLAPIAnimation::AnimCueSetSpeed(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, float speed) {
    // Finiteness is tested first because NaN < 0 is false, so NaN would otherwise pass through.
    // NaN and infinity become 1, -2 becomes 0, and 1.5 is kept. The value is worked out once, so
    // all matches get the same speed.
    const float held = !std::isfinite(speed) ? 1.0f : speed < 0.0f ? 0.0f : speed;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueSetSpeed(&o, sel, held);
    });
}

float GLAPIAnimation::AnimCueGetSpeed(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, true);
    float v = 1.0f;
    return c && gANMgrTreeOps.SlotGet(*c, kANSlot_Speed, v) ? v : 1.0f;
}

// Passes on the result of the tree operation; 0 also stands for no cue, in which case out is not
// written.
uint32_t GLAPIAnimation::AnimCueGetPlayParams(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                              AnimCueParams& out) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    return c ? gANMgrTreeOps.CueGetParams(*c, out) : 0u;
}

// Fills out only when the blender exists and has fade data; otherwise it returns 0 and leaves the
// record alone. The auiUnwritten words are not set in either case.
uint32_t GLAPIAnimation::BlenderGetFadeState(GameObjHandle h, GetObjParams* p, const BlenderGetParams& sel,
                                             BlenderFadeState& out) {
    ANBlender* b = AnimGetBlender(h, p, sel);
    ANMgrBlenderFade fade;
    if (!b || !gANMgrTreeOps.BlenderGetFade(*b, fade)) return 0;
    // Bits 24 to 26 hold the state and are reported unshifted. Bit 27 (0x8000000) is not part of
    // it; it picks the linear curve for fCurrent below.
    out.uiFadeState = fade.uiFlags & 0x7000000u;
    out.fTarget = fade.fTarget;
    out.fDuration = fade.fDuration;
    out.fStart = fade.fStart;
    out.fElapsed = fade.fElapsed;
    // The current value is computed on request. A smooth fade from 1 to 0 with 1 s of 4 s elapsed
    // gives k = 0.15625 and so 0.84375; the linear flag would give 0.75.
    out.fCurrent = FadeValue(fade.fStart, fade.fTarget, fade.fElapsed, fade.fDuration, (fade.uiFlags & 0x8000000u) != 0);
    return 1;
}

ResourceHandle GLAPIAnimation::AnimCueGetPlayingAnim(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    return c ? gANMgrTreeOps.CueGetPlayingAnimRes(*c) : 0xFFFFFFFFu;
}

// Needs the handler's tree, and reports 0xFFFFFFFF when no object or tree is found.
uint32_t GLAPIAnimation::BlendTreeGetCRC(GameObjHandle h, GetObjParams* p) {
    ANAnimationHandler* handler = AnimFirstHandler(h, p, true);
    return handler ? gANMgrTreeOps.TreeCRC(*handler) : 0xFFFFFFFFu;
}

void GLAPIAnimation::AnimCueSetAddFade(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                       const AnimFade& fade) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // Copied for each match for the same reason as in BlenderSetFade: the manager gets a
        // writable pointer.
        AnimFade copy = fade;
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueSetAddFade(&o, sel, &copy);
    });
}

AnimTreeHandle GLAPIAnimation::AnimCuePlay(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                           const AnimCuePlayParams* params) {
    return AnimCuePlayProc(h, p, sel, params, 1);
}

// Gives the count to size the array for AnimCueResourceGetAnims. Both return 0 for a resource that
// is not an animation cue.
uint32_t GLAPIAnimation::AnimCueResourceGetAnimsCount(ResourceHandle cue) {
    return AnimResDo(cue, 0u, [](RZResource& r) {
        return r.GetType() == kRes_AnimationCue ? static_cast<RZAnimationCue&>(r).GetEntryCount() : 0u;
    });
}

uint32_t GLAPIAnimation::AnimCueResourceGetAnims(ResourceHandle cue, uint32_t max, ResourceHandle* out) {
    // Tested before the lookup, so a null array costs no resource reference.
    if (!out) return 0;
    return AnimResDo(cue, 0u, [&](RZResource& r) {
        return r.GetType() == kRes_AnimationCue ? static_cast<RZAnimationCue&>(r).AnimationGetHandles(max, out) : 0u;
    });
}

float GLAPIAnimation::AnimCueInTransitionGetTime(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    return c ? gANMgrTreeOps.CueInTransitionGetTime(*c) : 0.0f;
}

void GLAPIAnimation::AnimCueUpdateTarget(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                         const AnimCuePlayParams* params) {
    AnimCueUpdateTargetProc(h, p, sel, params, 1);
}

// Plays on the first match only, unlike the stop, pause and speed setters, because one tree handle
// is returned. 0xFFFFFFFF means nothing was started for lack of a record, manager or object.
AnimTreeHandle GLAPIAnimation::AnimCuePlayProc(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                               const AnimCuePlayParams* params, uint32_t update) {
    if (!params || !gpAnimationMgrPtr) return 0xFFFFFFFFu;
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    if (!o) return 0xFFFFFFFFu;
    // This is a static shared by all cues, so each play overwrites the version set by the one
    // before. It is stored ahead of the manager call so that it is already in place while the play
    // is carried out.
    ANAnimCue::msuiAnimCueMsgEndVersion = params->uiEndMsgVersion;
    // The manager may write the record (a play record's transition fields); the caller's stays.
    AnimCuePlayParams* record = const_cast<AnimCuePlayParams*>(params);
    return gpAnimationMgrPtr->AnimCuePlayProc(o, sel, record, update);
}

// Applies the new target to every match, where AnimCuePlayProc takes only the first. A null record
// changes nothing.
void GLAPIAnimation::AnimCueUpdateTargetProc(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                             const AnimCuePlayParams* params, uint32_t update) {
    if (!params) return;
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr)
            gpAnimationMgrPtr->AnimCueUpdateTarget(&o, sel, const_cast<AnimCuePlayParams*>(params), update);
    });
}

void GLAPIAnimation::AnimCueChangeFlags(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, uint32_t flags) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueChangeFlags(&o, sel, flags);
    });
}

void GLAPIAnimation::RagdollExitWithAnim(GameObjHandle h, GetObjParams* p, const AnimCueGetParams&,
                                         const AnimCuePlayParams*) {
    ForEach<GO3dObj>(h, p, [](GO3dObj&) {});
}

// Reads the bone's matrix from the given animation, not from what the object is playing, so a
// handler without a tree is enough. Any of the four outputs may be null, and none is written when
// 0 is returned.
uint32_t GLAPIAnimation::AnimGetBoneFirstFramePosition(GameObjHandle h, GetObjParams* p, uint32_t bone,
                                                       ResourceHandle anim, BUVector3* x, BUVector3* y, BUVector3* z,
                                                       BUVector3* position) {
    GO3dObj* o = GLAPINext<GO3dObj>(h, p, nullptr);
    if (!o) return 0;
    ANAnimationHandler* handler = ANAnimationMgr::ValidateAnimHandler(o, false);
    BUMatrix m;
    if (!handler || !gANMgrTreeOps.BoneFirstFrameMatrix(*handler, bone, anim, m)) return 0;
    // Rows 0 to 2 of the matrix are the axes and row 3 is the translation. Reading columns here
    // would give the transposed rotation.
    if (x) *x = BUVector3(m.m[0][0], m.m[0][1], m.m[0][2]);
    if (y) *y = BUVector3(m.m[1][0], m.m[1][1], m.m[1][2]);
    if (z) *z = BUVector3(m.m[2][0], m.m[2][1], m.m[2][2]);
    if (position) *position = BUVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return 1;
}

// Works on the object itself and so runs even without an animation manager.
void GLAPIAnimation::MorphsReset(GameObjHandle h, GetObjParams* p) {
    ForEach<GO3dObj>(h, p, [](GO3dObj& o) { o.MorphsReset(); });
}

void GLAPIAnimation::AnimCueAllStop(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) gpAnimationMgrPtr->AnimCueAllStop(&o, sel);
    });
}

void GLAPIAnimation::AnimCueAllSetSpeed(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel, float speed) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        if (gpAnimationMgrPtr) (void)gpAnimationMgrPtr->AnimCueAllSetSpeed(&o, sel, speed);
    });
}

// Returns the duration only when the playing animation is exactly of the given type, otherwise 0.
// Type 0 is not a wildcard here, unlike in AnimCueGetPlayingAnimCRC.
float GLAPIAnimation::AnimCueGetDuration(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                         CMResourceTypes_e type) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    if (!c) return 0.0f;
    const uint32_t anim = gANMgrTreeOps.CueGetPlayingAnimRes(*c);
    // The resource is held just for the type check. The duration is then read from the cue, so the
    // reference is no longer needed.
    const bool match = AnimResDo(anim, false, [type](RZResource& r) { return r.GetType() == uint32_t(type); });
    return match ? gANMgrTreeOps.CueGetDuration(*c) : 0.0f;
}

uint32_t GLAPIAnimation::AnimCueGetPlayingAnimCRC(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                                  CMResourceTypes_e type) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    if (!c) return 0xFFFFFFFFu;
    return AnimResDo(gANMgrTreeOps.CueGetPlayingAnimRes(*c), 0xFFFFFFFFu, [type](RZResource& r) {
        // Type 0 accepts any resource; another value must match exactly. A mismatch gives the same
        // 0xFFFFFFFF as no cue.
        return type == 0 || r.GetType() == uint32_t(type) ? r.GetCRC() : 0xFFFFFFFFu;
    });
}

uint32_t GLAPIAnimation::AnimCueGetMoveBoneFinalPosition(GameObjHandle h, GetObjParams* p, const AnimCueGetParams& sel,
                                                         BUVector3* position, BUVector4* rotation) {
    ANAnimCue* c = AnimGetCue(h, p, sel, false);
    if (!c) return 0;
    const uint32_t anim = gANMgrTreeOps.CueGetPlayingAnimRes(*c);
    // The type is checked before the shared getter runs, since that getter clears the outputs
    // first. With another type of animation playing, position and rotation therefore stay as the
    // caller passed them.
    const bool keyFrame = AnimResDo(anim, false, [](RZResource& r) { return r.GetType() == kRes_HAnim; });
    return keyFrame ? AnimationGetMoveBoneFinalPosition(anim, position, rotation) : 0u;
}

void GLAPIAnimation::SetAllAnimSpeedScale(GameObjHandle h, GetObjParams* p, float scale) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // The scale is set on the handler and needs no tree. Objects without a handler are
        // skipped, not given one by this loop.
        if (ANAnimationHandler* handler = ANAnimationMgr::ValidateAnimHandler(&o, false))
            gANMgrTreeOps.SetSpeedScale(*handler, scale);
    });
}

void GLAPIAnimation::AnimSetClippingParams(GameObjHandle h, GetObjParams* p, float distance, uint32_t enable) {
    ForEach<GO3dObj>(h, p, [&](GO3dObj& o) {
        // The distance is stored whether or not clipping is enabled. A call with 30 and enable 0
        // keeps 30 but clears the flag.
        if (GO3dObjSourceInfo* info = o.GetRunTimeSourceInfo()) info->fAnimDistance = distance;
        if (enable) o.Add3dFlags(GO3dObj::k3dFlag_OnlyWhenVisible);
        else o.Remove3dFlags(GO3dObj::k3dFlag_OnlyWhenVisible);
    });
}

// The user procedural entries act on the slot the message names, inside its session only.
namespace {
// Gatekeeper for all the entries below: a wrong tag, or a size other than 20 or 24, gives a null
// slot. The entry then does nothing, or returns 0 where it has a result.
ANProceduralUser* UserSlot(const AnimCueProcUser_MsgData& msg) {
    return msg.uiTag == kTag_ProcUserMsg && (msg.uiSize == 20 || msg.uiSize == 24) ? msg.pSlot : nullptr;
}

// Copies the upper 3 x 3 part and the position out of a slot's matrix. A null matrix, for a bone
// the slot can't supply, leaves both outputs untouched; either output may itself be null.
void UserMatOut(const BUMatrix* m, GLAPIMatrix3* axes, BUVector3* position) {
    if (!m) return;
    if (axes) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) axes->m[r][c] = m->m[r][c];
    }
    if (position) *position = m->GetPosition();
}
}  // namespace

uint32_t GLAPIAnimation::AnimProcUserInit(AnimCueProcUser_MsgData& msg, uint32_t* bones, uint32_t count) {
    ANProceduralUser* s = UserSlot(msg);
    return s && s->UserInit(bones, count) ? 1u : 0u;
}
uint32_t GLAPIAnimation::AnimProcUserTerminate(AnimCueProcUser_MsgData& msg, bool apply) {
    ANProceduralUser* s = UserSlot(msg);
    // Bone index 0 must be present in the slot. Without it there is nothing to end, and the caller
    // gets 0 with apply unused.
    if (!s || !s->UserHasBone(0)) return 0;
    s->UserTerminate(apply);
    return 1;
}
void GLAPIAnimation::AnimProcUserGetLocalMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) UserMatOut(s->UserGetLocalMat(bone), axes, position);
}
void GLAPIAnimation::AnimProcUserGetLocalModelMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) UserMatOut(s->UserGetLocalModelMat(bone), axes, position);
}
void GLAPIAnimation::AnimProcUserGetObjSpaceMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) UserMatOut(s->UserGetObjSpaceMat(bone), axes, position);
}
void GLAPIAnimation::AnimProcUserGetObjSpaceModelMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    BUMatrix m;
    // This matrix is built into a local copy, not returned by pointer as for the other spaces. The
    // copy is used only after the slot reports success, so a failure never exposes an unset
    // matrix.
    if (ANProceduralUser* s = UserSlot(msg); s && s->UserGetObjSpaceModelMat(bone, m)) UserMatOut(&m, axes, position);
}
void GLAPIAnimation::AnimProcUserGetWorldMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) UserMatOut(s->UserGetWorldMat(bone), axes, position);
}
void GLAPIAnimation::AnimProcUserGetWorldInvMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) UserMatOut(s->UserGetWorldInvMat(bone), axes, position);
}
// In the three setters axes and position carry input, although they are not const. They reach the
// slot as given, and nothing is reported back to the caller.
void GLAPIAnimation::AnimProcUserSetLocalMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) s->UserSetLocalMat(bone, axes, position);
}
void GLAPIAnimation::AnimProcUserSetObjSpaceMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) s->UserSetObjSpaceMat(bone, axes, position);
}
void GLAPIAnimation::AnimProcUserSetWorldMat(AnimCueProcUser_MsgData& msg, uint32_t bone, GLAPIMatrix3* axes, BUVector3* position) {
    if (ANProceduralUser* s = UserSlot(msg)) s->UserSetWorldMat(bone, axes, position);
}
