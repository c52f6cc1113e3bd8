// The fewest-hits challenge control.
#include "GameAssets/GameLogic/Common/Challenges/MinimizeHitChallengeControl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// The answer is preset to 18, which is neither 7 nor 11, so without the logic API or a reply
// HandleHit counts the hit like an ordinary one.
uint32_t AskMetaClass(GameObjHandle attacker) {
    uint32_t meta = 18;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(attacker, nullptr, kMsg_GetEnemyMetaClass, &meta);
    return meta;
}

}  // namespace

uint32_t (*MinimizeHitChallengeControl::spfnMetaClass)(GameObjHandle) = &AskMetaClass;

MinimizeHitChallengeControl::MinimizeHitChallengeControl(void* paramData)
    : ChallengeControl(paramData, 1),
      maAttackers{},
      muiAttackerCount(0),
      muiHits(0),
      muiNextMedalValue(0),
      mhNearestWaypoint(kInvalidGameObjHandle) {
    SetStateFn(0, UpdateFn(&MinimizeHitChallengeControl::UpdateActive), nullptr, nullptr);
}

void MinimizeHitChallengeControl::Init() {
    ChallengeControl::Init();
    mhNearestWaypoint = kInvalidGameObjHandle;
}

// The entries of maAttackers need no clearing because only the first muiAttackerCount are read.
// The next medal value starts at auiLimits[2], the same limit UpdateActive picks for medal 3.
void MinimizeHitChallengeControl::Reset() {
    muiHits = 0;
    muiAttackerCount = 0;
    muiNextMedalValue = mInfo.auiLimits[2];
    ChallengeControl::Reset();
}

// A controlled universe of 2 or more gives the invalid handle instead of an index into the player
// data; both callers then skip their message to the hero.
GameObjHandle MinimizeHitChallengeControl::HitSource() const {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    return u < 2 ? PlayerData::smPlayerSpecificData[u].hHero : kInvalidGameObjHandle;
}

void MinimizeHitChallengeControl::StartChallenge() {
    ChallengeControl::StartChallenge();
    if (GameManager::smiChallengeMode != 0) UpdateStatus();
    const GameObjHandle hero = HitSource();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPILogic->SendMessage(hero, nullptr, kMsg_ChallengeStarted, &self);  // registers the hit listener
    }
    SetNextState(0);
}

void MinimizeHitChallengeControl::EndChallenge() {
    const GameObjHandle hero = HitSource();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr)
        gpAPILogic->SendMessage(hero, nullptr, kMsg_ChallengeEnded, nullptr);  // unregisters it
    ChallengeControl::EndChallenge();
    SetNextState(0xFFFF);
}

// An unknown attacker skips the memory and adds a hit. For classes 7 and 11, hits by one attacker
// at 0.0 s and 0.4 s count once; after its second has run out in UpdateActive, its next hit counts
// again.
void MinimizeHitChallengeControl::HandleHit(GameObjHandle attacker) {
    if (attacker != kInvalidGameObjHandle) {
        const uint32_t meta = spfnMetaClass != nullptr ? spfnMetaClass(attacker) : 18;
        if (meta == 7 || meta == 11) {
            for (uint32_t i = 0; i < muiAttackerCount; ++i) {
                // The remembered time is not renewed here, so an attacker that hits without pause
                // still adds a hit about once a second.
                if (maAttackers[i].hAttacker == attacker) return;
            }
            if (muiAttackerCount >= kMaxAttackers) return;
            maAttackers[muiAttackerCount++] = Attacker{attacker, kAttackerMemory};
        }
    }
    ++muiHits;
}

void MinimizeHitChallengeControl::SendHits() {
    SendStatus(1, GetCurrentMainObjectiveCount(), mInfo.uiTarget, muiHits, muiNextMedalValue);
}

void MinimizeHitChallengeControl::UpdateStatus() {
    const uint32_t m = ChallengeManager::MedalOf(muiHits, mInfo.auiLimits);
    // Medal 0 has no limit of its own and must not index at -1, so it shares auiLimits[0] with
    // medal 1; medal 3 uses auiLimits[2].
    muiNextMedalValue = mInfo.auiLimits[m >= 1 ? m - 1 : 0];
    SendHits();
}

void MinimizeHitChallengeControl::UpdateActive(float) {
    // The unscaled frame time, as the timer's.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    // Sent before the medal check, so a limit changed below goes out with the next frame's status.
    SendHits();
    const uint32_t m = ChallengeManager::MedalOf(muiHits, mInfo.auiLimits);
    if (m != muiMedal) {
        if (m != 0) {
            HandleChallengeSetMedal(m);
            muiNextMedalValue = mInfo.auiLimits[m - 1];
        } else {
            HandleChallengeEnd(0);
        }
    }
    for (uint32_t i = 0; i < muiAttackerCount;) {
        maAttackers[i].fSeconds -= dt;
        // An expired entry is overwritten by the last one and i stays put, so the moved entry is
        // aged in this frame too. With three entries and the first expired, entry 2 moves to slot
        // 0, the count becomes 2 and slot 0 is examined again.
        if (maAttackers[i].fSeconds <= 0.0f) maAttackers[i] = maAttackers[--muiAttackerCount];
        else ++i;
    }
}

uint32_t MinimizeHitChallengeControl::GetCurrentMainObjectiveCount() {
    if (mInfo.uiType == 1) return PlayerData::smuiKilledEnemiesInChallenge;
    if (mInfo.uiType == 4) return WaypointDistance(mhNearestWaypoint);
    return 0;
}

// Medals 1 and 2 answer one more than their limit: limits of 20, 10 and 5 give 20, 11, 6 and 0 for
// medals 0 to 3. Other medals give the largest unsigned value.
uint32_t MinimizeHitChallengeControl::GetMedalValue(uint32_t medal) {
    switch (medal) {
        case 0: return mInfo.auiLimits[0];
        case 1: return mInfo.auiLimits[1] + 1;
        case 2: return mInfo.auiLimits[2] + 1;
        case 3: return 0;
        default: return 0xFFFFFFFFu;
    }
}

int32_t MinimizeHitChallengeControl::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_HeroHitNotify) {
        // A hit that arrives while this challenge is not current is dropped, yet still answered
        // with 1 and kept from the base. A null payload leaves the attacker invalid, which
        // HandleHit counts as a plain hit.
        if (IsCurrent()) {
            GameObjHandle attacker = kInvalidGameObjHandle;
            if (data != nullptr) std::memcpy(&attacker, data, sizeof attacker);
            HandleHit(attacker);
        }
        return 1;
    }
    return ChallengeControl::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(MinimizeHitChallengeControl)
