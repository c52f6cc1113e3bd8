// The AI knowledge bank.
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"

#include <cmath>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {

// Meta class by enemy class 0 to 39.
constexpr uint8_t kMetaClasses[AIKnowledgeBank::kEnemyClassCount] = {
    18, 0, 1, 2, 3, 4, 18, 5, 3, 6,      // 0 - 9
    7, 7, 8, 9, 11, 4, 11, 12, 16, 16,   // 10 - 19
    13, 14, 16, 15, 17, 17, 9, 5, 6, 12, // 20 - 29
    17, 3, 3, 3, 3, 7, 7, 7, 7, 13,      // 30 - 39
};

constexpr uint32_t kMainNode = 0;

}  // namespace

// The self handle is resolved once, here; every later call in this class that needs the character
// uses the stored mhOwner.
AIKnowledgeBank::AIKnowledgeBank()
    : mhOwner(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle) {}

// The bounds check keeps an unknown class from reading past the table: class 19 gives 16, class 40
// gives 18.
uint32_t AIKnowledgeBank::MetaClassOf(uint32_t enemyClass) {
    return enemyClass < kEnemyClassCount ? kMetaClasses[enemyClass] : kMetaClassNone;
}

// The payload is the address of a pointer to this bank, so the receiver reads an AIKnowledgeBank*
// through its data. Off the main thread the message is posted, so the bank must still exist when
// it is handled. With no manager registered the notice is dropped, not kept for later.
void AIKnowledgeBank::NotifyCombatManager(uint32_t message) {
    if (smhCombatManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    AIKnowledgeBank* self = this;
    if (gpAPILogic->IsRunningOnMainThread()) {
        gpAPILogic->SendMessage(smhCombatManager, nullptr, message, &self);
    } else {
        gpAPILogic->PostMessage(smhCombatManager, nullptr, message, &self, sizeof self, kPostQueue_Auto);
    }
}

void AIKnowledgeBank::SetInCombat(bool inCombat) {
    if ((mbInCombat != 0) == inCombat) return;
    // Stored before the notice goes out, so a receiver that reads the bank sees the new state.
    mbInCombat = inCombat ? 1 : 0;
    NotifyCombatManager(inCombat ? kMsg_CombatEnter : kMsg_CombatLeave);
}

// Unlike SetInCombat, setting the same row again in combat sends another notice.
void AIKnowledgeBank::SetCombatWantedRow(uint8_t row) {
    mucWantedRow = row;
    if (mbInCombat != 0) NotifyCombatManager(kMsg_CombatWantedRow);
}

bool AIKnowledgeBank::PushOrder(const AIKnowledgeOrder& order) {
    if (mbOrderRingFull != 0) return false;
    mOrders[muiOrderWrite] = order;
    muiOrderWrite = (muiOrderWrite + 1) % kOrderCount;
    // Equal indices mean either full or empty, so the two flags tell them apart and all four slots
    // can be used. With read at 0, the fourth push moves write from 3 to 0 and sets full.
    if (muiOrderWrite == muiOrderRead) mbOrderRingFull = 1;
    mbOrderRingEmpty = 0;
    return true;
}

bool AIKnowledgeBank::TakeOrder() {
    if (mbOrderRingEmpty != 0) return false;
    // An empty ring returns before this line, so mCurrentOrder then keeps the previous order.
    mCurrentOrder = mOrders[muiOrderRead];
    muiOrderRead = (muiOrderRead + 1) % kOrderCount;
    mbOrderRingFull = 0;
    if (muiOrderRead == muiOrderWrite) mbOrderRingEmpty = 1;
    return true;
}

uint32_t AIKnowledgeBank::RegenGain(uint32_t maxHealth, float duration, float dx, float dy, float dt, float& carry) {
    // Written as a negated test so that a NaN in any of the three also ends here.
    if (!(dx > 0.0f && dy > 0.0f && duration > 0.0f)) {
        carry = 0.0f;
        return 0;
    }
    // With 100 health, duration 10, slope 1 and dt 0.03, each frame earns 0.3: three frames return
    // 0, the fourth reaches 1.2, returns 1 and carries 0.2.
    const float exact = float(maxHealth) / duration * (dy / dx) * dt + carry;
    // Clearing the carry stops a NaN or infinity from spoiling every later frame.
    if (!std::isfinite(exact) || !(exact > 0.0f)) {
        carry = 0.0f;
        return 0;
    }
    const float whole = std::floor(exact);
    carry = exact - whole;
    // Capped before the cast, because converting a float beyond the uint32_t range is undefined.
    return whole >= float(maxHealth) ? maxHealth : uint32_t(whole);
}

void AIKnowledgeBank::StopRegenFX() {
    if (mhRegenFX == kInvalidGameObjHandle) return;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(mhRegenFX, nullptr)) {
        gpAPILogic->PostMessage(mhRegenFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhRegenFX = kInvalidGameObjHandle;
}

void AIKnowledgeBank::UpdateHealth(float dt) {
    // 1. Nothing to regenerate (a dead character never regenerates).
    if (mhRegenCurve == 0xFFFFFFFFu || !(mfRegenDuration >= 0.0f) || muiHealth >= muiMaxHealth || muiHealth == 0) {
        StopRegenFX();
        mfRegenCarry = 0.0f;
        return;
    }
    // 2. Where on the curve.
    mfRegenTime += dt;
    float x = mfRegenDuration > 0.0f ? mfRegenTime / mfRegenDuration : 0.9999f;
    // Catches NaN as well as negative values.
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 0.9999f) x = 0.9999f;
    // 3. The gain by the tangent. The fraction of a point is carried to the next frame, so that
    // a slow rate still regenerates.
    BUVector2 tangent{0.0f, 0.0f};
    if (gpAPICurve != nullptr) gpAPICurve->GetTangentFromXAbs(mhRegenCurve, x, tangent);
    const uint32_t gain = RegenGain(muiMaxHealth, mfRegenDuration, tangent.x, tangent.y, dt, mfRegenCarry);
    const uint32_t room = muiMaxHealth - muiHealth;
    // The early return guarantees health below maximum, so room cannot wrap. At 9990 of 10000, a
    // gain of 16 adds only 10.
    muiHealth += gain < room ? gain : room;
    if (gain > 0) {
        if (mhRegenFX == kInvalidGameObjHandle && mhRegenFXResource != kInvalidGameObjHandle) {
            FXUtil::StartFxEventParentAtBoneThreadSafe(mhOwner, nullptr, mhRegenFXResource, muiRegenFXBone, nullptr, nullptr,
                                                       nullptr, false, true, nullptr);
            // The resource handle doubles as the running effect's handle: it blocks a second start
            // and is what StopRegenFX deactivates.
            mhRegenFX = mhRegenFXResource;
        }
    } else {
        StopRegenFX();
    }
    // Reached once per refill, since the next call returns early at full health.
    if (muiHealth >= muiMaxHealth && gpAPILogic != nullptr) {
        uint32_t grunt = kGruntHealthFull;
        gpAPILogic->SendMessage(mhOwner, nullptr, kMsg_PlayGrunt, &grunt);
    }
    // 4. The material animation follows the health ratio.
    if (muiRegenMatAnim != 0xFFFFFFFFu && gpAPI3dObj != nullptr && muiMaxHealth > 0) {
        gpAPI3dObj->MaterialAnimSetTime(mhOwner, nullptr, 0, float(muiHealth) / float(muiMaxHealth) * mfRegenMatAnimLength);
    }
}

void AIKnowledgeBank::SetHealthRegenParams(uint32_t curve, float duration, GameObjHandle fx, uint32_t bone,
                                           uint32_t matAnim, uint32_t matAnimHandle) {
    mhRegenCurve = curve;
    mfRegenDuration = duration;
    mhRegenFXResource = fx;
    muiRegenFXBone = bone;
    muiRegenMatAnim = matAnim;
    if (matAnim == 0xFFFFFFFFu || gpAPI3dObj == nullptr) return;
    gpAPI3dObj->MaterialAnimPlay(mhOwner, nullptr, 0, matAnimHandle, 1, kInvalidGameObjHandle, nullptr);
    // Held paused because UpdateHealth sets its time from the health ratio: 2500 of 10000 on a 4
    // second animation shows second 1.
    gpAPI3dObj->MaterialAnimPause(mhOwner, nullptr, 0, true);
    mfRegenMatAnimLength = gpAPI3dObj->MaterialAnimGetDuration(mhOwner, nullptr, 0);
}

void AIKnowledgeBank::OnAnimEnd(uint32_t anim, uint32_t node) {
    const uint32_t n = node == kMainNode ? 0 : 1;
    mhLastEndedAnim[n] = anim;
    muiLastEndedAnimState[n] = mpOwnerLogic != nullptr ? mpOwnerLogic->GetCurrentState(2)
                               : gpAPILogic != nullptr ? gpAPILogic->GetCurrentState(mhOwner, nullptr)
                                                       : 0xFFFFu;
}

bool AIKnowledgeBank::IsAnimationCompleted(uint32_t anim, uint32_t node) const {
    const uint32_t n = node == kMainNode ? 0 : 1;
    if (anim != 0xFFFFFFFFu) return mhLastEndedAnim[n] == anim;
    const uint32_t state = mpOwnerLogic != nullptr ? mpOwnerLogic->GetCurrentState(2)
                           : gpAPILogic != nullptr ? gpAPILogic->GetCurrentState(mhOwner, nullptr)
                                                   : 0xFFFFu;
    // Before any cue end the stored state is 0xFFFFFFFF, which differs from the 0xFFFF fallback,
    // so a missing state source does not read as completed.
    return state == muiLastEndedAnimState[n];
}
