// TimeParadoxManager: the flux bar and the flux attack.
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/TimeParadoxManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps one shared flux bar and spends it on a timed attack. Messages and actions change the bar
// through AddFlux and SetFlux, and FluxChanged then passes the new value to the HUD and the player
// record. StartFluxAttack copies the sphere, tells it how long the attack lasts and queues the
// depletion state, whose enter, update and exit functions set the drain rate, empty the bar and
// switch the object off again. The bar, the two flags and the handles are static, so they are
// shared by all users of the class. Respawn must follow Init for the saved flux to return, because
// Init leaves the bar empty.
GL_LOGIC_FACTORY(TimeParadoxManager)

EnergyHelper TimeParadoxManager::smTimeParadoxFluxBar;
// Init resets neither this flag nor the infinite one; Respawn and the infinite flux message clear
// the lock.
uint8_t TimeParadoxManager::smbLocked = 0;
uint8_t TimeParadoxManager::smbInfiniteFluxCheatOn = 0;
GameObjHandle TimeParadoxManager::smhMyHandle = kInvalidGameObjHandle;
GameObjHandle TimeParadoxManager::smhCurrentSphere = kInvalidGameObjHandle;

namespace {
// Byte offsets into the parameter block that Init reads.
constexpr uint32_t kTpmMaximumOffset = 12;
constexpr uint32_t kTpmLongestOffset = 16;
constexpr uint32_t kTpmShortestOffset = 20;
constexpr uint32_t kTpmShareOffset = 24;
constexpr uint32_t kTpmAmountOffset = 12;  // of an add action's record

uint32_t TpmFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

bool TpmChallengeMode1() { return GameManager::smiChallengeMode == 1; }

float TpmFinite(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

TimeParadoxManager::TimeParadoxManager(void* paramData)
    : BaseLogic(kStateCount, paramData),
      muiDrainRate(0),
      mfAttackTime(0.0f),
      mfDrainRemainder(0.0f),
      mfLongest(0.0f),
      mfShortest(0.0f),
      mfShare(0.0f) {
    SetStateFn(kState_FluxDepletion, UpdateFn(&TimeParadoxManager::UpdateDepletion),
               StateFn(&TimeParadoxManager::EnterDepletion), StateFn(&TimeParadoxManager::ExitDepletion));
}

TimeParadoxManager::~TimeParadoxManager() {
    // The handles are static and would otherwise outlive the object they name.
    smhMyHandle = kInvalidGameObjHandle;
    smhCurrentSphere = kInvalidGameObjHandle;
}

void TimeParadoxManager::Init() {
    BaseLogic::Init();
    smhCurrentSphere = kInvalidGameObjHandle;
    // The attack times are seconds of an hour at most and the share a fraction of the gauge.
    const ParamFields block(GetParamData(), "TimeParadoxManager");
    mfLongest = TpmFinite(block.F32In(kTpmLongestOffset, 0.0f, 0.0f, 3600.0f));
    mfShortest = TpmFinite(block.F32In(kTpmShortestOffset, 0.0f, 0.0f, 3600.0f));
    mfShare = TpmFinite(block.F32In(kTpmShareOffset, 0.0f, 0.0f, 1.0f));
    if (gpAPIGameObj != nullptr) {
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        // Switched off here, on when StartFluxAttack queues a drain, and off again in
        // ExitDepletion.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupBits);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
    // The bar is emptied directly, not through SetFlux, so FluxChanged does not run and the saved
    // count in PlayerData stays intact for Respawn to read.
    smTimeParadoxFluxBar = EnergyHelper();
    smTimeParadoxFluxBar.SetMaximum(block.U32(kTpmMaximumOffset));
    smTimeParadoxFluxBar.SetCurrentEnergy(0);
    SetNextState(0xFFFF);
}

float TimeParadoxManager::AttackTime(uint32_t flux, uint32_t maximum, float longest, float shortest, float share) {
    const float mf = float(maximum) * share;
    // Capping m at the maximum keeps the unsigned subtraction below from wrapping, even where
    // float rounding lifts the product above it.
    const uint32_t m = mf > 0.0f && std::isfinite(mf) ? (mf >= float(maximum) ? maximum : uint32_t(mf)) : 0u;
    // Read literally the share divides by (maximum - m) and goes negative below m: t is kept
    // inside [0, 1], and a maximum equal to m counts as a full bar.
    float t = 1.0f;
    if (maximum > m) t = (float(flux) - float(m)) / float(maximum - m);
    // The negated test also turns a NaN into 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    // With maximum 100, share 0.25, longest 10 and shortest 4, m is 25; a flux of 50 gives t = 25
    // / 75, so the attack lasts 4 + 6 / 3 = 6 seconds.
    return shortest + t * (longest - shortest);
}

void TimeParadoxManager::FluxChanged(bool immediate) {
    const EnergyHelper& bar = smTimeParadoxFluxBar;
    HUDTimeParadoxFluxData d;
    // Empty is tested first, so a bar with no flux and a maximum of 0 gives 0 without dividing 0
    // by 0.
    d.fRatio = bar.IsEmpty() ? 0.0f : bar.IsFull() ? 1.0f : float(bar.GetCurrent()) / float(bar.GetMaximum());
    d.uiImmediate = immediate ? 1u : 0u;
    HUDManager::SendMessageHUD(kHUDElement, kMsg_FluxRatio, &d);
    // In challenge mode 1 the saved count keeps its earlier value, so flux won or spent there does
    // not reach the player record.
    if (!TpmChallengeMode1()) PlayerData::smuiTimeParadoxFluxCount = bar.GetCurrent();
    VK_LOG("flux", "F%u flux %u/%u", TpmFrame(), bar.GetCurrent(), bar.GetMaximum());
}

bool TimeParadoxManager::AddFlux(uint32_t amount) {
    // The first reason that applies is the one logged; any of them refuses the whole amount.
    const char* refusal = !ChallengeManager::IsRewardOwned(rewards::kReward_TimeParadoxFlux) ? "reward locked"
                          : smTimeParadoxFluxBar.IsFull()   ? "full"
                          : smbLocked != 0                  ? "locked"
                          : smbInfiniteFluxCheatOn != 0     ? "infinite"
                                                            : nullptr;
    if (refusal != nullptr) {
        VK_LOG("flux", "F%u add %u refused: %s", TpmFrame(), amount, refusal);
        return false;
    }
    // The result of Increase is dropped, so answering true means the amount was accepted, not that
    // all of it fitted.
    smTimeParadoxFluxBar.Increase(amount);
    FluxChanged(false);
    return true;
}

// Unlike AddFlux this does not ask for the reward; Respawn tests it before calling.
bool TimeParadoxManager::SetFlux(uint32_t amount, bool immediate) {
    if (smbLocked != 0 || smbInfiniteFluxCheatOn != 0) {
        VK_LOG("flux", "F%u set %u refused: %s", TpmFrame(), amount, smbLocked != 0 ? "locked" : "infinite");
        return false;
    }
    smTimeParadoxFluxBar.SetCurrentEnergy(amount);
    FluxChanged(immediate);
    return true;
}

bool TimeParadoxManager::CanStartFluxAttack() const {
    const EnergyHelper& bar = smTimeParadoxFluxBar;
    // The zero maximum must be ruled out before the division below. A sphere handle that is still
    // set blocks a second attack, and the end of the drain does not clear it; Respawn does.
    if (bar.GetMaximum() == 0 || smhCurrentSphere != kInvalidGameObjHandle) return false;
    // A drain that is queued but not yet entered counts as running too.
    if (GetCurrentState() == kState_FluxDepletion || GetNextState() == kState_FluxDepletion) return false;
    // Strictly more than the share is needed: with maximum 100 and share 0.25, a flux of 25 is
    // refused and 26 is enough.
    return float(bar.GetCurrent()) / float(bar.GetMaximum()) > mfShare;
}

// Does not repeat the tests of CanStartFluxAttack, which is a separate query. The attack time is
// taken from the flux before any of it is drained.
void TimeParadoxManager::StartFluxAttack() {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle tmpl = gpAPIGameObj->FindGameObjFromCRC(kSphereType, kSphereCRC);
    if (tmpl == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(tmpl, nullptr)) {
        VK_LOG("flux", "F%u attack refused: no sphere template", TpmFrame());
        return;
    }
    const EnergyHelper& bar = smTimeParadoxFluxBar;
    float time = AttackTime(bar.GetCurrent(), bar.GetMaximum(), mfLongest, mfShortest, mfShare);
    if (!std::isfinite(time)) time = 0.0f;
    smhCurrentSphere = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
    if (smhCurrentSphere != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(smhCurrentSphere, nullptr, kMsg_FluxAttackTime, &time);
    }
    VK_LOG("flux", "F%u attack flux %u time %.3f s", TpmFrame(), bar.GetCurrent(), double(time));
    // While locked or infinite the sphere still gets its time, but no flux is spent and no drain
    // starts.
    if (smbLocked != 0 || smbInfiniteFluxCheatOn != 0) return;
    // Handed over to EnterDepletion, which divides the flux by it.
    mfAttackTime = time;
    if (!(time > 0.0f)) {
        // No time to drain over: the flux goes at once rather than dividing by the time.
        smTimeParadoxFluxBar.SetCurrentEnergy(0);
        FluxChanged(false);
        VK_LOG("flux", "F%u depleted at once", TpmFrame());
        return;
    }
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    SetNextState(kState_FluxDepletion);
}

void TimeParadoxManager::EnterDepletion(uint32_t) {
    // The rate is fixed on entry, so flux added during the drain makes it last longer. Truncation
    // does so as well: 50 flux over 6 seconds gives 8 per second and takes 6.25 seconds.
    const float rate = mfAttackTime > 0.0f ? float(smTimeParadoxFluxBar.GetCurrent()) / mfAttackTime : 0.0f;
    muiDrainRate = rate > 0.0f && std::isfinite(rate) ? (rate >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(rate)) : 0u;
    // A drain truncated to 0 would never end the attack: at least 1 per second.
    if (muiDrainRate == 0) muiDrainRate = 1;
    mfDrainRemainder = 0.0f;
    VK_LOG("flux", "F%u drain %u/s", TpmFrame(), muiDrainRate);
}

void TimeParadoxManager::UpdateDepletion(float dt) {
    // The fraction of a unit each frame leaves is carried to the next, so the drain keeps its
    // rate at any frame rate (truncating every frame's share alone drains nothing at 30 fps).
    if (std::isfinite(dt) && dt > 0.0f) mfDrainRemainder += float(muiDrainRate) * dt;
    // At 15 per second and 30 frames per second each frame earns 0.5, so one unit goes every
    // second frame.
    const uint32_t whole = mfDrainRemainder >= 1.0f ? uint32_t(mfDrainRemainder) : 0u;
    mfDrainRemainder -= float(whole);
    // Frames that take no whole unit send nothing to the HUD and write no log line.
    if (whole > 0) {
        smTimeParadoxFluxBar.Decrease(whole);
        FluxChanged(false);
    }
    // Tested even when this frame took nothing, so a bar emptied elsewhere, as by SetFlux(0), also
    // ends the drain.
    if (smTimeParadoxFluxBar.IsEmpty()) SetNextState(0xFFFF);
}

void TimeParadoxManager::ExitDepletion(uint32_t) {
    VK_LOG("flux", "F%u depleted", TpmFrame());
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void TimeParadoxManager::Respawn() {
    // Must come before SetFlux, which refuses while locked. The infinite flag is kept and still
    // makes it refuse.
    smbLocked = 0;
    if (ChallengeManager::IsRewardOwned(rewards::kReward_TimeParadoxFlux)) {
        // A running challenge starts from 0 flux; otherwise the saved count comes back.
        const bool challenge = TpmChallengeMode1() && GameManager::smuiCurrentChallenge != 0;
        SetFlux(challenge ? 0u : PlayerData::smuiTimeParadoxFluxCount, true);
    }
    smhCurrentSphere = kInvalidGameObjHandle;
    // Also abandons a drain that is still running or queued.
    SetNextState(0xFFFF);
}

int32_t TimeParadoxManager::HandleMessage(uint32_t message, void* data) {
    // Without the logic API the size is unknown and taken as the largest value, so the size tests
    // below pass and only the null test counts.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // Only the flux amounts carry a word: the availability query's answer is one byte, and a
    // sent message carries no size to check it by.
    const bool word = data != nullptr && size >= 4 && (message == kMsg_AddFlux || message == kMsg_SetFlux);
    uint32_t value = 0;
    if (word) std::memcpy(&value, data, 4);
    switch (message) {
        case kMsg_StartFluxAttack:
            StartFluxAttack();
            return 1;
        case kMsg_AddFlux:
            // The message counts as handled even when its word is missing or the flux is refused.
            if (word) AddFlux(value);
            return 1;
        case kMsg_CanStartFluxAttack:
            if (data != nullptr && size >= 1) {
                // The answer goes back through the sender's own buffer, of which just the first
                // byte is written.
                const uint8_t answer = CanStartFluxAttack() ? 1 : 0;
                std::memcpy(data, &answer, 1);
            }
            return 1;
        case kMsg_SetFlux:
            if (word) SetFlux(value, false);
            return 1;
        case kMsg_InfiniteFlux:
            smbLocked = 0;
            // Fills the bar directly because SetFlux refuses once the infinite flag is set, which
            // would make a repeated message fail. Nothing in this class clears the flag again.
            smTimeParadoxFluxBar.SetCurrentEnergy(smTimeParadoxFluxBar.GetMaximum());
            smbInfiniteFluxCheatOn = 1;
            FluxChanged(false);
            return 1;
        case kMsg_RespawnReset:
            Respawn();
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t TimeParadoxManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    uint32_t action = 0;
    // The action's number is at byte 4 of the record; memcpy reads it without relying on the
    // record's alignment.
    std::memcpy(&action, record + 4, 4);
    // SetFlux would refuse in these cases as well; testing first spares its log line.
    const bool refused = smbLocked != 0 || smbInfiniteFluxCheatOn != 0;
    switch (action) {
        case kAction_AddFlux: {
            uint32_t amount = 0;
            std::memcpy(&amount, record + kTpmAmountOffset, 4);
            // AddFlux repeats the reward test; asking here keeps a locked reward from logging a
            // refusal.
            if (ChallengeManager::IsRewardOwned(rewards::kReward_TimeParadoxFlux)) AddFlux(amount);
            return 1;
        }
        case kAction_FillFlux:
            if (!refused) SetFlux(smTimeParadoxFluxBar.GetMaximum(), false);
            return 1;
        case kAction_EmptyFlux:
            if (!refused) SetFlux(0, false);
            return 1;
        case kAction_LockFlux:
            // Besides refusing changes, the lock lets a later attack run without spending flux.
            smbLocked = 1;
            VK_LOG("flux", "F%u locked", TpmFrame());
            return 1;
        case kAction_UnlockFlux:
            smbLocked = 0;
            VK_LOG("flux", "F%u unlocked", TpmFrame());
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleAction(data);
}
