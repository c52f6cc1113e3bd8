// The animation tree helper.
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"

namespace {

// Wraps the cue and blender calls of the animation facade so that a caller gives a node and a few
// values instead of a query and a record. The methods that take a node write it into one of two
// stored queries, whose tree was set at construction, and hand that query to gpAPIAnimation. The
// plays first fill a local record through AnimFillHead. With no facade present they just store the
// node and answer 0xFFFFFFFF or 0.
constexpr uint32_t kAnimStatusInTransition = 3;
constexpr uint8_t kPoseTransitionMode = 2;

// Fills what the play records have in common. The arguments do not follow the field order: f0 is
// the transition time, f1 the start time, f2 the speed and f3 the factor. Tag and size are left
// alone, so PlayProcTransition and PlayAndMove can set them beforehand.
void AnimFillHead(AnimCuePlayParams& r, ResourceHandle resource, uint32_t a, uint8_t transition, float f0, float f1,
                  float f2, float f3, uint32_t b) {
    r.uiFlags = a;
    r.hCueRes = resource;
    r.fStartTime = f1;
    r.fSpeed = f2;
    r.fFactor = f3;
    r.uiTransKind = transition;
    r.fTransTime = f0;
    r.uiTransFlags = b;
    r.uiEndMsgVersion = 5;
}

// Packs the three rows into floats 0 to 8 and the position into 9 to 11, without padding; row 1's
// z lands at 1 * 3 + 2 = 5.
void AnimFillWorld(float (&out)[12], const BXMatrix3& orientation, const BXVector3& position) {
    for (int r = 0; r < 3; ++r) {
        out[r * 3 + 0] = orientation.row[r].x;
        out[r * 3 + 1] = orientation.row[r].y;
        out[r * 3 + 2] = orientation.row[r].z;
    }
    out[9] = position.x;
    out[10] = position.y;
    out[11] = position.z;
}

}  // namespace

AnimTreeHelper::AnimTreeHelper(AnimTreeHandle tree, GameObjHandle object) : mhObject(object) {
    // Resolving self here ties the helper to the object of the logic that builds it, whichever
    // logic calls it later. Without the facade the self handle stays as it was given.
    if (mhObject == kGameObjHandle_Self && gpAPIGameObj != nullptr) {
        mhObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    mCueQuery.hTree = tree;
    mBlenderQuery.hTree = tree;
}

AnimTreeHandle AnimTreeHelper::Play(uint32_t node, ResourceHandle resource, uint32_t a, uint8_t transition, float f0,
                                    float f1, float f2, float f3, uint32_t b) {
    mCueQuery.uiId = node;
    AnimCuePlayParams r;
    AnimFillHead(r, resource, a, transition, f0, f1, f2, f3, b);
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCuePlay(mhObject, nullptr, mCueQuery, &r) : 0xFFFFFFFFu;
}

// Touches no query and makes no call; a null message is ignored. f0 to f3 keep the meaning they
// have in AnimFillHead, so fTime takes f1 and fTransTime takes f0.
void AnimTreeHelper::Play(AnimCueEnd_MsgData* message, ResourceHandle resource, uint32_t a, uint8_t transition,
                          float f0, float f1, float f2, float f3, uint32_t b) {
    if (message == nullptr) return;
    message->uiFlags = a;
    message->fTime = f1;
    message->fSpeed = f2;
    message->fFactor = f3;
    message->uiTransKind = transition;
    message->fTransTime = f0;
    message->uiThree = b;
    message->hReply = resource;
}

AnimTreeHandle AnimTreeHelper::PlaySync(uint32_t node, ResourceHandle resource, const AnimCueGetParams& syncWith,
                                        uint32_t a, uint8_t transition, float f0, float f1, float f2, float f3,
                                        uint32_t b) {
    mCueQuery.uiId = node;
    AnimCueSyncPlayParams r;
    AnimFillHead(r, resource, a, transition, f0, f1, f2, f3, b);
    r.mSync = syncWith;
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCuePlay(mhObject, nullptr, mCueQuery, &r) : 0xFFFFFFFFu;
}

AnimTreeHandle AnimTreeHelper::PlayProcTransition(uint32_t node, ResourceHandle resource, uint32_t a, float time,
                                                  uint8_t bone) {
    mCueQuery.uiId = node;
    AnimPoseTransitionParams r;
    r.uiTag = kTag_AnimPoseTransition;
    r.uiSize = 72;
    // The head carries no resource and a zero transition time here: the animation goes into
    // hCueRes2 and the blend time into fTime.
    AnimFillHead(r, 0xFFFFFFFFu, a, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    r.uiUnread = 0xFFFFFFFFu;
    r.hCueRes2 = resource;
    r.fTime = time;
    r.ucMode = kPoseTransitionMode;
    // The list lives on this stack frame, so its pointer is good only until the method returns.
    // Bone 7 gives {7} with count 1; 255 gives null with count 0.
    const uint32_t bones[1] = {bone};
    r.puiExcluded = bone != kNoTransitionBone ? bones : nullptr;
    r.uiExcludedCount = bone != kNoTransitionBone ? 1 : 0;
    // Addressed to self, not to mhObject, so it has to be called from the logic whose object is to
    // play.
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCuePlay(kGameObjHandle_Self, nullptr, mCueQuery, &r)
                                     : 0xFFFFFFFFu;
}

AnimTreeHandle AnimTreeHelper::PlayAndMove(uint32_t node, const AnimCuePlayParams& params, const BXVector3& position,
                                           const BXMatrix3& orientation, uint32_t bone) {
    mCueQuery.uiId = node;
    AnimBoneTransitionParams r;
    r.uiTag = kTag_AnimBoneTransition;
    r.uiSize = 108;
    AnimFillHead(r, params.hCueRes, params.uiFlags, params.uiTransKind, params.fTransTime, params.fStartTime,
                 params.fSpeed, params.fFactor, params.uiTransFlags);
    r.uiUnread = 0xFFFFFFFFu;
    AnimFillWorld(r.afWorld, orientation, position);
    // Entry 0 puts bone 0 at the target placement. Entry 1 is filled in either case, and a count
    // of 1 leaves it out when bone is kNoBone.
    ANBoneOverride entries[2];
    entries[0].uiBone = 0;
    AnimFillWorld(entries[0].afMatrix, orientation, position);
    entries[1].uiBone = bone;
    AnimFillWorld(entries[1].afMatrix, orientation, position);
    r.uiOverrideCount = bone != kNoBone ? 2 : 1;
    r.pOverrides = entries;
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCuePlayProc(mhObject, nullptr, mCueQuery, &r, 1)
                                     : 0xFFFFFFFFu;
}

uint32_t AnimTreeHelper::BlenderSetFade(uint32_t node, float target, float time, uint32_t flags) {
    mBlenderQuery.uiId = node;
    BlenderFadeParams fade;
    fade.uiFlags = flags;
    fade.fTarget = target;
    fade.fTime = time;
    return gpAPIAnimation != nullptr ? gpAPIAnimation->BlenderSetFade(mhObject, nullptr, mBlenderQuery, fade) : 0u;
}

void AnimTreeHelper::SetSpeed(uint32_t node, float speed) {
    mCueQuery.uiId = node;
    if (gpAPIAnimation != nullptr) gpAPIAnimation->AnimCueSetSpeed(mhObject, nullptr, mCueQuery, speed);
}

uint32_t AnimTreeHelper::GetPlaying(uint32_t node) {
    mCueQuery.uiId = node;
    return gpAPIAnimation != nullptr ? gpAPIAnimation->AnimCueGetPlaying(mhObject, nullptr, mCueQuery) : 0xFFFFFFFFu;
}

float AnimTreeHelper::GetTime(uint32_t node) {
    mCueQuery.uiId = node;
    if (gpAPIAnimation == nullptr) return 0.0f;
    if (gpAPIAnimation->AnimCueGetStatus(mhObject, nullptr, mCueQuery) == kAnimStatusInTransition) {
        return gpAPIAnimation->AnimCueInTransitionGetTime(mhObject, nullptr, mCueQuery);
    }
    return gpAPIAnimation->AnimCueGetTime(mhObject, nullptr, mCueQuery);
}

float AnimTreeHelper::GetDuration(uint32_t node) {
    mCueQuery.uiId = node;
    if (gpAPIAnimation == nullptr) return 0.0f;
    const ResourceHandle anim = gpAPIAnimation->AnimCueGetPlayingAnim(mhObject, nullptr, mCueQuery);
    if (anim == 0xFFFFFFFFu) return 0.0f;
    // What plays may be a resource of another type, so the type is checked before the duration is
    // asked.
    if (gpAPIResource == nullptr || gpAPIResource->GetResourceType(anim) != kResourceType_Animation) return 0.0f;
    return gpAPIAnimation->AnimationGetDuration(anim);
}
