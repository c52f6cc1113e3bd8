// The sentry stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSentry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The fist primitive of the enemy model.
uint32_t FistCRC() {
    // The CRC is worked out on the first call and kept, so the frame code that asks for it on each
    // swing does not hash the name again.
    static const uint32_t crc = BUCRCGenerate("EnemyFist");
    return crc;
}

}  // namespace

// The body capsule of the enemy model.
const BaseAIParams DemoSentry::skParams = {BUCRCGenerate("EnemyCapsule")};

DemoSentry::DemoSentry(void* paramData) : BaseAI(&skParams, kSentryStateCount, paramData, kLayerCount) {
    // The demo's sentry object, named in the log by its name.
    camlog::AddKnownName("Sentry");
    // This replaces the log name the BaseAI constructor stored. BaseAI::Init builds the name anew
    // through MakeLogName, so this one serves until then.
    const camlog::Name name(mhOwnObject);
    std::snprintf(mszLogName, sizeof mszLogName, "%s", name.szText);
    mSwing.uiType = kSwingType;
    mSwing.uiDamage = kSwingDamage;
    // 0xFFFFFFFF means no clip to PlayAnim, so an entry that InitAnimList leaves alone plays
    // nothing.
    for (uint32_t& a : mauiAnimList) a = 0xFFFFFFFFu;
    SetStateFn(kState_Watch, UpdateFn(&DemoSentry::UpdateWatch), StateFn(&DemoSentry::EnterWatch),
               StateFn(&DemoSentry::ExitWatch), nullptr, nullptr, nullptr, kState_Active);
}

// The base call comes first because it reaches InitAnimList through InitAnim, and EnterWatch
// resolves its idle clip from that list.
void DemoSentry::PostInit() {
    BaseAI::PostInit();
    SetNextState(kState_Watch, kMainLayer);
}

void DemoSentry::InitAnimList() {
    DemoEnemy::FillStandInAnimList(mauiAnimList, kAnimListCount);
    mphAnimList = mauiAnimList;
    muiAnimCount = kAnimListCount;
}

void DemoSentry::EnterWatch(uint32_t) {
    mfSwingTime = -1.0f;
    // A watchful turn: at the helper's default speeds (5 degrees a second under 20 degrees off)
    // it would keep looking past a hero who steps out a little aside.
    mMove.SetLookZone(kLookZoneMin, kLookZoneMax);
    mMove.SetLookMaxSpeed(kLookSpeedMin, kLookSpeedMax);
    PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, true, nullptr);
}

// Closes the fist's window if the state is left inside it. Left at 0.2 s the collision is still on
// and goes off here; left at 0.5 s Watch has already turned it off.
void DemoSentry::ExitWatch(uint32_t) {
    if (mfSwingTime >= 0.0f && mfSwingTime < kSwingOnSeconds) ActivateAttackCol(false, FistCRC());
    mHitHelper.mpCurrentDef = nullptr;
    mfSwingTime = -1.0f;
}

void DemoSentry::UpdateWatch(float dt) { Watch(dt); }

// Runs one frame of the swing clock. With frames of 0.25 s the clock reads 0.25, then 0.5, where
// it crosses 0.3 and the collision goes off, then 0.75, then 1.0, where the swing ends and a new
// one may start in the same frame.
void DemoSentry::Watch(float dt) {
    const AITargetRecord* target = mKnowledgeBank.mpTarget;
    const bool hasTarget = target != nullptr && target->hTarget != kInvalidGameObjHandle;
    if (hasTarget && mKnowledgeBank.mbTargetVisible != 0) UpdateLookAt(dt, 1.0f);
    // The swing: the fist's attack collision on for its first 0.3 s.
    if (mfSwingTime >= 0.0f) {
        const float before = mfSwingTime;
        mfSwingTime += dt;
        if (before < kSwingOnSeconds && mfSwingTime >= kSwingOnSeconds) {
            ActivateAttackCol(false, FistCRC());
            mHitHelper.mpCurrentDef = nullptr;
        }
        if (mfSwingTime < kSwingSeconds) return;
        mfSwingTime = -1.0f;
        PlayAnimSet(kAnimIdle, 1, 0.2f, 0, 0, 1.0f, 0.0f, false, nullptr);
    }
    // Written as a negated comparison so that a distance that is not a number counts as out of
    // reach.
    if (!hasTarget || !(mKnowledgeBank.mfTargetDistance <= kReach)) return;
    mHitHelper.Reset();
    mHitHelper.mhOwner = mhOwnObject;
    // The helper keeps a pointer to this member. It is set before the collision goes on, so the
    // first contact already finds its definition, and cleared again when the window closes.
    mHitHelper.mpCurrentDef = &mSwing;
    mfSwingTime = 0.0f;
    PlayAnimSet(kAnimSwing, 0, 0.1f, 0, 0, 1.0f, 0.0f, false, nullptr);
    ActivateAttackCol(true, FistCRC());
}

void DemoSentry::Probe(const void* data) {
    uint32_t kind = 0, count = 0;
    uint32_t words[DemoEnemy::kProbeWords];
    if (DemoEnemy::ReadProbe(data, &kind, words, &count)) DemoEnemy::ProbeBank(*this, kind, words, count);
}

int32_t DemoSentry::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DemoAIProbe) {
        Probe(data);
        return 1;
    }
    if (message == kMsg_QueryEyeBone || message == kMsg_GetTargetBone) {
        // The model's head bone serves as both (255 when the model has none).
        if (data != nullptr && gpAPI3dObj != nullptr) {
            // The eye query looks up EnemyEye and the target query Head. BaseAI::Init sends itself
            // both messages, so these answers end up in muiSightBone and muiAimBone.
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr,
                                                                   BUCRCGenerate(message == kMsg_QueryEyeBone ? "EnemyEye" : "Head"));
            std::memcpy(data, &bone, 4);
        }
        return 1;
    }
    return BaseAI::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DemoSentry)
