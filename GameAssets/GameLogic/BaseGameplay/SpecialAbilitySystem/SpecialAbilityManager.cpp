// SpecialAbilityManager: the two energy bars of the special abilities and their status.
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Pays for the hero's special abilities from two energy bars and tracks whether they are ready, in
// use, exhausted or regenerating. Entering the active state loads the controlled universe's
// settings, which size and fill the bars. Messages then start and stop abilities or add energy,
// and the frame update consumes, regenerates and moves between the bars. Gains go to the main bar
// first and their excess to the overflow bar, which is spent before the main bar while it is
// current. Bars, status and timers are statics, while the parsed settings belong to the instance
// and are used only after a successful read.
GL_LOGIC_FACTORY(SpecialAbilityManager)

EnergyHelper SpecialAbilityManager::smMainAbilityEnergyHelper[kBarCount];
// Index of the bar that consumption and regeneration work on. IncreaseEnergy, StartAbility and
// UpdateActive all move it, so read it afresh after calling them.
uint8_t SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper = 1;
uint8_t SpecialAbilityManager::smuiMainAbilityEnergyHelperCount = 2;
// Nonzero stops only the per-second consumption in UpdateActive; the one-time costs of types 1 to
// 3 are still deducted.
uint8_t SpecialAbilityManager::smbEnableInfiniteMainAbility = 0;
// Bit mask of the running abilities, bit t for type t. Types 1 to 3 are paid for at once and never
// set their bit.
uint8_t SpecialAbilityManager::smCurrentUsedAbility = 0;
int32_t SpecialAbilityManager::smiCurrentStatus = SpecialAbilityManager::kStatus_Ready;
float SpecialAbilityManager::smfAbilityMinToggleTime = 0.0f;
// Seconds since each type last started or stopped, not points in time: UpdateActive adds the frame
// time and a toggle sets the entry back to 0.
float SpecialAbilityManager::smfAbilityLastToggleTime[kTypeCount] = {};
// Deducted for types 1 to 3 only. For types 0 and 4 it is the energy that must be present before a
// start.
uint32_t SpecialAbilityManager::smuiMainAbilityCost[kTypeCount] = {};
GameObjHandle SpecialAbilityManager::smhMe = kInvalidGameObjHandle;
GameObjHandle SpecialAbilityManager::smhVelkarManObj = kInvalidGameObjHandle;
uint32_t SpecialAbilityManager::smuiSpecialEnergyRewardType = 5;
// While above 0, running abilities consume nothing. Reaching 0 in UpdateActive ends the slow
// motion.
float SpecialAbilityManager::smfPerfectFreeTime = 0.0f;
float SpecialAbilityManager::smfPerfectCooldownTime = 0.0f;
// Grows while no ability is in use. Past the settings' limit the overflow bar starts to drain.
float SpecialAbilityManager::smfInactivityTime = 0.0f;

namespace {
constexpr uint32_t kSamGroupBit = 0x1000000;
// Indexed by universe: 0 reads category 6, 1 reads category 5. InitUniverseSettings turns away
// higher universes before it indexes this table.
constexpr uint32_t kSamUniverseCategory[2] = {6, 5};  // reward category of the energy upgrades
// Highest index into the four maxima of each bar.
constexpr uint32_t kSamMaxLevel = 3;

uint32_t SamFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// (value x factor) truncated; 0 for a product that is not a finite non-negative number.
uint32_t SamScaled(uint32_t value, float factor) {
    const float v = float(value) * factor;
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up here.
    if (!(v > 0.0f) || !std::isfinite(v)) return 0;
    // 4294967040 is the largest float below 2^32. Converting anything larger to uint32_t would be
    // undefined, so the result saturates instead.
    return v >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(v);
}

// Copies the bytes because a field in the parameter block need not be aligned for a direct 32-bit
// read.
uint32_t SamWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float SamFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

// Only registers the active state's functions. The state itself is entered when kMsg_SavingActive
// arrives, and its entry loads the settings.
SpecialAbilityManager::SpecialAbilityManager(void* paramData)
    : BaseLogic(kStateCount, paramData), mfExhaustionCooldown(0.0f), mpSettingsElement(nullptr), mbHasSettings(false) {
    SetStateFn(kState_Active, UpdateFn(&SpecialAbilityManager::UpdateActive), StateFn(&SpecialAbilityManager::EnterActive),
               nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kSamGroupBit);
        // This handle also identifies the time-scale request, so TryPerfect and EndPerfect must
        // both send the same value.
        smhMe = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
}

// Clearing the hero's handle makes SendHero do nothing from here on. Energy, status and timers are
// statics and outlive the instance.
SpecialAbilityManager::~SpecialAbilityManager() {
    smhMe = kInvalidGameObjHandle;
    smhVelkarManObj = kInvalidGameObjHandle;
}

void SpecialAbilityManager::ResetStatics() {
    for (EnergyHelper& bar : smMainAbilityEnergyHelper) bar = EnergyHelper();
    smuiCurrentMainAbilityEnergyHelper = 1;
    smuiMainAbilityEnergyHelperCount = 2;
    smbEnableInfiniteMainAbility = 0;
    smCurrentUsedAbility = 0;
    smiCurrentStatus = kStatus_Ready;
    smfAbilityMinToggleTime = 0.0f;
    // The comma joins both assignments into the one loop statement, so each type has its time and
    // its cost cleared.
    for (uint32_t t = 0; t < kTypeCount; ++t) smfAbilityLastToggleTime[t] = 0.0f, smuiMainAbilityCost[t] = 0;
    smhMe = kInvalidGameObjHandle;
    smhVelkarManObj = kInvalidGameObjHandle;
    smuiSpecialEnergyRewardType = 5;
    smfPerfectFreeTime = smfPerfectCooldownTime = smfInactivityTime = 0.0f;
}

void SpecialAbilityManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    smbEnableInfiniteMainAbility = 0;
}

// Parses one universe's element into mSettings. The flag is cleared first, so after a failure
// mSettings may still hold older values and must not be read without checking mbHasSettings. The
// action list pointers refer into the parameter block, which therefore has to outlive them.
bool SpecialAbilityManager::ReadSettings(uint32_t universe) {
    mbHasSettings = false;
    mpSettingsElement = nullptr;
    const ParamFields block(GetParamData());
    const uint8_t* base = static_cast<const uint8_t*>(GetParamData());
    if (!block.Has(kSettingsOffset)) return false;
    const uint32_t size = block.U32(0);
    const auto* list = reinterpret_cast<const GLArgBlockArray<uint8_t>*>(base + kSettingsOffset);
    if (universe >= list->GetCount() || !list->IsInside(base, base + size)) return false;
    const uint8_t* e = list->GetElementData(universe);
    if (e < base || uint64_t(base + size - e) < SpecialAbilitySettings::kSize) return false;
    SpecialAbilitySettings s;
    s.fMainRegenDelay = SamFloat(e + 12);
    for (uint32_t i = 0; i < 4; ++i) s.auiMainMaximum[i] = SamWord(e + 16 + 4 * i);
    for (uint32_t i = 0; i < 3; ++i) s.auiOverflowMaximum[i] = SamWord(e + 32 + 4 * i);
    // The fourth overflow maximum lies apart from the first three: they take offsets 32, 36 and
    // 40, and offset 44 already holds the cost of type 0.
    s.auiOverflowMaximum[3] = SamWord(e + 92);
    s.auiCost[0] = SamWord(e + 44);
    s.auiCost[1] = SamWord(e + 48);
    // The costs are not stored in type order: types 0, 1 and 4 are adjacent at 44, 48 and 52,
    // while types 2 and 3 follow at 100 and 104.
    s.auiCost[4] = SamWord(e + 52);
    s.auiCost[2] = SamWord(e + 100);
    s.auiCost[3] = SamWord(e + 104);
    s.uiMainRegenRate = SamWord(e + 56);
    s.fGainFactor = SamFloat(e + 60);
    s.fMinToggleTime = SamFloat(e + 64);
    // The action lists are used only when their headers are 16-bit aligned and they lie inside
    // the block.
    if (((e - base) & 1) == 0) {
        const auto* start = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(e + 68);
        const auto* stop = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(e + 72);
        // A list that fails the check becomes null, which SendActions treats as nothing to send.
        s.pStartActions = start->IsInside(base, base + size) ? start : nullptr;
        s.pStopActions = stop->IsInside(base, base + size) ? stop : nullptr;
    }
    s.fPerfectFreeTime = SamFloat(e + 76);
    s.fInactivityTime = SamFloat(e + 80);
    s.uiOverflowDrainRate = SamWord(e + 84);
    s.fDamageDrainFactor = SamFloat(e + 88);
    s.uiBonusEnergy = SamWord(e + 96);
    mSettings = s;
    mpSettingsElement = e;
    mbHasSettings = true;
    return true;
}

// Runs on entering the active state, on a universe change and on an energy upgrade. Success
// refills the main bar, empties the overflow bar and restarts the toggle times. Either early
// return leaves bars, costs and status as they were.
void SpecialAbilityManager::InitUniverseSettings() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    if (universe >= 2) {
        VK_LOG("special", "F%u settings: universe %u has none", SamFrame(), universe);
        return;
    }
    if (!ReadSettings(universe)) {
        VK_LOG("special", "F%u settings: no element for universe %u", SamFrame(), universe);
        return;
    }
    smhVelkarManObj = PlayerData::GetObjControlled();
    smuiSpecialEnergyRewardType = kSamUniverseCategory[universe];
    const uint32_t level = rewards::TypeStatus(smuiSpecialEnergyRewardType).uiUnlocked;
    EnergyHelper& main = smMainAbilityEnergyHelper[kMainBar];
    EnergyHelper& overflow = smMainAbilityEnergyHelper[kOverflowBar];
    // The unlocked upgrade count picks the maxima, so two upgrades select entry 2. A count above 3
    // has no entry and keeps the previous maxima.
    if (level <= kSamMaxLevel) {
        main.SetMaximum(mSettings.auiMainMaximum[level]);
        overflow.SetMaximum(mSettings.auiOverflowMaximum[level]);
    }
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        smuiMainAbilityCost[t] = mSettings.auiCost[t];
        // StartAbility needs more than the minimum toggle time, so no ability can start until that
        // time has passed after a reload.
        smfAbilityLastToggleTime[t] = 0.0f;
    }
    smfAbilityMinToggleTime = mSettings.fMinToggleTime;
    main.SetRegenDelay(mSettings.fMainRegenDelay);
    main.SetRegenRate(mSettings.uiMainRegenRate);
    main.SetConsumeRate(kConsumePerType);
    // Must follow SetMaximum, since the bar is filled to whatever maximum it holds now.
    main.SetCurrentEnergy(main.GetMaximum());
    main.SetRegenDelayTimer(0.0f);
    overflow.SetRegenDelay(0.0f);
    overflow.SetConsumeRate(kConsumePerType);
    // The overflow bar gets no regeneration of its own; its energy comes through IncreaseEnergy.
    overflow.SetRegenRate(0);
    overflow.SetCurrentEnergy(0);
    // Selects the last bar, 2 - 1 = 1, although it starts empty. Gains therefore go to the
    // overflow bar at once, the main bar being full already.
    smuiCurrentMainAbilityEnergyHelper = uint8_t(smuiMainAbilityEnergyHelperCount - 1);
    smiCurrentStatus = kStatus_Ready;
    smfPerfectFreeTime = 0.0f;
    VK_LOG("special", "F%u settings universe %u level %u main %u overflow %u", SamFrame(), universe, level,
           main.GetMaximum(), overflow.GetMaximum());
    const HUDElementData* hud = HUDManager::GetElementData(kHUDElement);
    if (hud != nullptr && hud->hElement != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(hud->hElement, nullptr, kMsg_SpecialSettingsChanged, nullptr, 0, kPostQueue_Auto);
    }
}

bool SpecialAbilityManager::HeroAlive() const {
    return smhVelkarManObj != kInvalidGameObjHandle && gpAPIGameObj != nullptr &&
           !gpAPIGameObj->IsKilled(smhVelkarManObj, nullptr);
}

// The payload is the address of this call's own copy, so anything the receiver writes into it is
// lost.
void SpecialAbilityManager::SendHero(uint32_t message, uint32_t word) const {
    if (!HeroAlive() || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(smhVelkarManObj, nullptr, message, &word);
}

void SpecialAbilityManager::SendHUD(uint32_t message, void* data) const {
    HUDManager::SendMessageHUD(kHUDElement, message, data);
}

void SpecialAbilityManager::SendActions(const GLArgBlockArray<GLActionArgs>* actions) const {
    if (actions == nullptr || actions->GetCount() == 0) return;
    const uint8_t* base = static_cast<const uint8_t*>(GetParamData());
    // The block's first word is its size, which gives the end bound passed along with the actions.
    TriggerUtil::SendActions(*actions, nullptr, base, base + ParamFields(base).U32(0));
}

// Counts the set bits: with types 0 and 4 running the mask is 0x11 and the answer 2.
uint32_t SpecialAbilityManager::ActiveTypeCount() const { return uint32_t(std::popcount(uint32_t(smCurrentUsedAbility))); }

// Both bars get the same rate, so consumption keeps its pace when UpdateActive switches from the
// overflow bar to the main bar.
void SpecialAbilityManager::SetConsumeRates(uint32_t perSecond) {
    for (EnergyHelper& bar : smMainAbilityEnergyHelper) bar.SetConsumeRate(perSecond);
}

// Fills the main bar and passes on what does not fit. With 900 of 1000 in the main bar, a gain of
// 250 puts 100 there and 150 into the overflow bar, which becomes current. Once the overflow bar
// is current, it receives the whole gain and the main bar is not topped up.
void SpecialAbilityManager::IncreaseEnergy(uint32_t amount) {
    EnergyHelper& overflow = smMainAbilityEnergyHelper[kOverflowBar];
    if (smuiCurrentMainAbilityEnergyHelper == kOverflowBar) {
        overflow.Increase(amount);
        return;
    }
    const uint32_t excess = smMainAbilityEnergyHelper[kMainBar].Increase(amount);
    // A gain that fits exactly leaves the main bar current.
    if (excess == 0) return;
    overflow.Increase(excess);
    smuiCurrentMainAbilityEnergyHelper = kOverflowBar;
    // A running ability keeps its status, because UpdateActive consumes only while that status is
    // in use.
    if (overflow.IsFull() && smiCurrentStatus != kStatus_InUse) {
        smiCurrentStatus = kStatus_Ready;
        SendHero(kMsg_SpecialEnergyFull, 0);
    }
}

// Ends all running abilities at once by clearing the mask. Pass false to tell the hero yourself
// after further changes, as UpdateActive does.
void SpecialAbilityManager::Exhaust(bool notify) {
    smCurrentUsedAbility = 0;
    smiCurrentStatus = kStatus_Exhausted;
    smMainAbilityEnergyHelper[kMainBar].SetRegenDelayTimer(0.0f);
    VK_LOG("special", "F%u exhausted", SamFrame());
    if (notify) SendHero(kMsg_SpecialAbilityChanged, 1);
}

// Handles two kinds of ability. Types 1 to 3 pay their cost once and return without being marked
// as running; types 0 and 4 set their bit and consume per second until stopped or exhausted. A
// refused start changes nothing.
void SpecialAbilityManager::StartAbility(uint32_t type) {
    if (type >= kTypeCount) {
        VK_LOG("special", "F%u start %u refused: no such type", SamFrame(), type);
        return;
    }
    // An elapsed time equal to the minimum is still refused, so even a minimum of 0 needs some
    // time to pass between toggles.
    if (smfAbilityLastToggleTime[type] <= smfAbilityMinToggleTime) {
        VK_LOG("special", "F%u start %u refused: toggled %.3f s ago", SamFrame(), type, double(smfAbilityLastToggleTime[type]));
        return;
    }
    // Type 0 is measured against the main bar, every other type against the overflow bar.
    const uint32_t checked = type == 0 ? kMainBar : kOverflowBar;
    if (smMainAbilityEnergyHelper[checked].GetCurrent() < smuiMainAbilityCost[type]) {
        VK_LOG("special", "F%u start %u refused: energy %u below %u", SamFrame(), type,
               smMainAbilityEnergyHelper[checked].GetCurrent(), smuiMainAbilityCost[type]);
        return;
    }
    if (type >= 1 && type <= 3) {
        uint32_t rest = smuiMainAbilityCost[type];
        // Decrease hands back the part the bar could not pay; that remainder is then taken from
        // the main bar, which becomes current.
        if (smuiCurrentMainAbilityEnergyHelper == kOverflowBar) rest = smMainAbilityEnergyHelper[kOverflowBar].Decrease(rest);
        if (rest > 0) {
            smMainAbilityEnergyHelper[kMainBar].Decrease(rest);
            smuiCurrentMainAbilityEnergyHelper = kMainBar;
        }
        VK_LOG("special", "F%u used %u cost %u", SamFrame(), type, smuiMainAbilityCost[type]);
        // An empty main bar also ends abilities that were already running, since Exhaust clears
        // the whole mask.
        if (smMainAbilityEnergyHelper[kMainBar].IsEmpty()) {
            Exhaust(true);
        } else if (smiCurrentStatus != kStatus_InUse) {
            // Skipped while another ability is in use, so that one goes on consuming.
            smiCurrentStatus = kStatus_Regenerating;
            smMainAbilityEnergyHelper[smuiCurrentMainAbilityEnergyHelper].SetRegenDelayTimer(0.0f);
        }
        SendHUD(kMsg_SpecialAbilityUsed, nullptr);
        return;
    }
    if (type == 0) smfPerfectFreeTime = 0.0f;
    smiCurrentStatus = kStatus_InUse;
    smCurrentUsedAbility = uint8_t(smCurrentUsedAbility | (1u << type));
    smfAbilityLastToggleTime[type] = 0.0f;
    // Type 4 counts twice here: alone it consumes 2 x kConsumePerType, and together with type 0 it
    // is (2 + 1) x kConsumePerType.
    const uint32_t extra = (smCurrentUsedAbility & (1u << 4)) != 0 ? 1 : 0;
    SetConsumeRates((ActiveTypeCount() + extra) * kConsumePerType);
    VK_LOG("special", "F%u started %u consume %u/s", SamFrame(), type, smMainAbilityEnergyHelper[kMainBar].GetConsumeRate());
    SendHero(kMsg_SpecialAbilityStarted, type);
}

// Does nothing unless an ability is in use, so callers may send a stop without checking first.
void SpecialAbilityManager::StopAbility(uint32_t type) {
    if (type >= kTypeCount || smiCurrentStatus != kStatus_InUse) return;
    smfInactivityTime = 0.0f;
    if (type == 0) {
        // Free time left means the slow motion still runs. Once UpdateActive has ended it the
        // timer is 0, so EndPerfect is not called twice.
        if (smfPerfectFreeTime > 0.0f) EndPerfect();
        smfPerfectFreeTime = 0.0f;
    }
    smCurrentUsedAbility = uint8_t(smCurrentUsedAbility & ~(1u << type));
    smfAbilityLastToggleTime[type] = 0.0f;
    if (smCurrentUsedAbility == 0) {
        // Stopping the last ability gives this status even with energy left; UpdateActive then
        // moves it on to regenerating.
        smiCurrentStatus = kStatus_Exhausted;
        smMainAbilityEnergyHelper[smuiCurrentMainAbilityEnergyHelper].SetRegenDelayTimer(0.0f);
    }
    SetConsumeRates(ActiveTypeCount() * kConsumePerType);
    VK_LOG("special", "F%u stopped %u consume %u/s", SamFrame(), type, smMainAbilityEnergyHelper[kMainBar].GetConsumeRate());
    // The word is 1 when the main bar is empty and 0 when energy remains.
    if (type == 0 || type == 4) SendHero(kMsg_SpecialAbilityChanged, smMainAbilityEnergyHelper[kMainBar].IsEmpty() ? 1 : 0);
}

// Succeeds only while type 0 runs, within kPerfectWindow of its start, and with neither free time
// nor cooldown left. The inactivity time restarts even when the attempt fails.
bool SpecialAbilityManager::TryPerfect() {
    smfInactivityTime = 0.0f;
    if ((smCurrentUsedAbility & 1u) == 0 || smfAbilityLastToggleTime[0] > kPerfectWindow || smfPerfectFreeTime > 0.0f ||
        smfPerfectCooldownTime > 0.0f) {
        return false;
    }
    if (gpAPILogic != nullptr && TimeScaleManager::smhTimeScaleManager != kInvalidGameObjHandle) {
        TimeScaleRequestData r{};
        r.hIdentifier = smhMe;
        r.hManager = TimeScaleManager::smhTimeScaleManager;
        r.fScale = 0.1f;
        r.iPriority = 1;
        r.fBlendIn = 0.1f;
        r.fHold = 3.0f;
        r.fBlendOut = 0.2f;
        r.uiFlags = 10;
        r.hNotify = kInvalidGameObjHandle;
        r.fHeroScale = 1.0f;
        r.fElapsed = 0.0f;
        r.bAffectHero = 1;
        r.bHeroChildren = 0;
        r.ucSenderTag = 3;
        r.ucPad = 0;
        gpAPILogic->SendMessage(TimeScaleManager::smhTimeScaleManager, nullptr, kMsg_TimeScaleStart, &r);
    }
    // Gives back 1000 energy per second since the start: a press after 0.125 s returns 125.
    const uint32_t refund = SamScaled(1000, smfAbilityLastToggleTime[0]);
    IncreaseEnergy(refund);
    // Without settings the free time is 0, so consumption simply continues.
    smfPerfectFreeTime = mbHasSettings ? mSettings.fPerfectFreeTime : 0.0f;
    VK_LOG("special", "F%u perfect refund %u free %.3f s", SamFrame(), refund, double(smfPerfectFreeTime));
    if (mbHasSettings) SendActions(mSettings.pStartActions);
    return true;
}

// Leaves the free-time timer alone: both callers set it to 0 themselves.
void SpecialAbilityManager::EndPerfect() {
    VK_LOG("special", "F%u perfect ended", SamFrame());
    if (gpAPILogic != nullptr && TimeScaleManager::smhTimeScaleManager != kInvalidGameObjHandle) {
        StopTimeScaleData stop{smhMe, 0.2f, 0};
        gpAPILogic->SendMessage(TimeScaleManager::smhTimeScaleManager, nullptr, kMsg_TimeScaleStop, &stop);
    }
    if (mbHasSettings) SendActions(mSettings.pStopActions);
}

void SpecialAbilityManager::EnterActive(uint32_t) { InitUniverseSettings(); }

// Order matters: the toggle times advance first, then the status decides between consuming and
// regenerating, and the idle drain looks at the status that results.
void SpecialAbilityManager::UpdateActive(float frameDt) {
    float dt = frameDt;
    if (HeroAlive() && gpAPIEngine != nullptr) {
        const float scale = gpAPIGameObj->GetScaleWithEngine(smhVelkarManObj, nullptr)
                                ? gpAPIEngine->GetTimeScale()
                                : gpAPIGameObj->GetTimeScale(smhVelkarManObj, nullptr);
        // Energy runs at the hero's pace, not the world's: 0.02 s unscaled at a hero scale of 0.5
        // counts as 0.01 s.
        dt = gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) * scale;
    }
    // The timers accumulate, so a single NaN would stay in them for good; such a frame counts as
    // no time.
    if (!std::isfinite(dt)) dt = 0.0f;
    for (float& t : smfAbilityLastToggleTime) t += dt;
    if (smfPerfectCooldownTime > 0.0f) smfPerfectCooldownTime -= dt;
    uint8_t& cur = smuiCurrentMainAbilityEnergyHelper;
    // The index is brought into range before it is used on the bar array below.
    if (cur >= kBarCount) cur = kMainBar;
    if (smiCurrentStatus == kStatus_InUse) {
        // The frame in which the free time runs out consumes nothing either; consumption resumes
        // with the next one.
        if (smfPerfectFreeTime > 0.0f) {
            smfPerfectFreeTime -= dt;
            if (smfPerfectFreeTime <= 0.0f) {
                smfPerfectFreeTime = 0.0f;
                EndPerfect();
            }
        } else if (smbEnableInfiniteMainAbility == 0 && smMainAbilityEnergyHelper[cur].ApplyConsume(dt)) {
            // An empty overflow bar ends nothing: the abilities run on from the main bar. Only an
            // empty main bar exhausts them.
            if (cur == kOverflowBar) {
                cur = kMainBar;
            } else {
                Exhaust(false);
                // Set before the hero is told, which is why Exhaust is called without its own
                // notification.
                mfExhaustionCooldown = smfAbilityMinToggleTime;
                SendHero(kMsg_SpecialAbilityChanged, 1);
            }
        }
    } else if (smiCurrentStatus == kStatus_Exhausted || smiCurrentStatus == kStatus_Regenerating) {
        EnergyHelper& bar = smMainAbilityEnergyHelper[cur];
        bar.ApplyRegen(dt);
        if (bar.IsFull()) {
            // A full main bar hands over to the overflow bar and keeps the status; ready is
            // reached only when the last bar is full.
            if (cur + 1u < smuiMainAbilityEnergyHelperCount && cur + 1u < kBarCount) {
                ++cur;
            } else {
                smiCurrentStatus = kStatus_Ready;
                VK_LOG("special", "F%u full", SamFrame());
                SendHero(kMsg_SpecialEnergyFull, 0);
            }
        }
        if (smiCurrentStatus == kStatus_Exhausted) {
            // The cooldown delays only the change of status. The bar above regenerates in both
            // states.
            mfExhaustionCooldown -= dt;
            if (mfExhaustionCooldown <= 0.0f) smiCurrentStatus = kStatus_Regenerating;
        }
    }
    if (smiCurrentStatus != kStatus_InUse) {
        smfInactivityTime += dt;
        if (cur == kOverflowBar && mbHasSettings && smfInactivityTime > mSettings.fInactivityTime) {
            EnergyHelper& overflow = smMainAbilityEnergyHelper[kOverflowBar];
            // The idle drain borrows the bar's consume rate and puts it back afterwards, so the
            // rate set for abilities survives. The overflow bar stays current even when this
            // empties it.
            const uint32_t rate = overflow.GetConsumeRate();
            overflow.SetConsumeRate(mSettings.uiOverflowDrainRate);
            overflow.ApplyConsume(dt);
            overflow.SetConsumeRate(rate);
        }
    }
    SendHUD(kMsg_HUDValueUpdate, nullptr);
}

int32_t SpecialAbilityManager::HandleMessage(uint32_t message, void* data) {
    // Without the logic interface the size is unknown and taken as the largest, leaving only the
    // null check on the payload.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    const bool word = data != nullptr && size >= 4;
    uint32_t value = 0;
    if (word) std::memcpy(&value, data, 4);
    const bool active = GetCurrentState() == kState_Active;
    switch (message) {
        case kMsg_StartSpecialAbility:
            if (word) StartAbility(value);
            return 1;
        case kMsg_StopSpecialAbility:
            if (word) StopAbility(value);
            return 1;
        case kMsg_TryPerfect: {
            const uint8_t answer = TryPerfect() ? 1 : 0;
            // The answer goes back in the first byte of the sender's own payload.
            if (data != nullptr && size >= 1) std::memcpy(data, &answer, 1);
            return 1;
        }
        case kMsg_AddSpecialEnergyBonus:
            if (mbHasSettings) IncreaseEnergy(mSettings.uiBonusEnergy);
            return 1;
        case kMsg_AddSpecialEnergy:
            if (word && active && mbHasSettings) {
                smfInactivityTime = 0.0f;
                // The gain is scaled and truncated: 25 at a factor of 0.5 adds 12.
                IncreaseEnergy(SamScaled(value, mSettings.fGainFactor));
            }
            return 1;
        case kMsg_PlayerDamaged:
            // Damage costs energy only while the overflow bar is current; the main bar is never
            // reduced by it.
            if (word && active && mbHasSettings && smuiCurrentMainAbilityEnergyHelper == kOverflowBar) {
                smMainAbilityEnergyHelper[kOverflowBar].Decrease(SamScaled(value, mSettings.fDamageDrainFactor));
            }
            return 1;
        case kMsg_GetMaxSpecialEnergy:
            if (word) {
                // Adds the maxima of the highest upgrade level, whatever level is unlocked now.
                const uint32_t total = mbHasSettings ? mSettings.auiOverflowMaximum[3] + mSettings.auiMainMaximum[3] : 0;
                std::memcpy(data, &total, 4);
            }
            return 1;
        case kMsg_RewardUnlocked:
            if (word && value == smuiSpecialEnergyRewardType) {
                // Type 0 has to stop before the reload: InitUniverseSettings sets the status to
                // ready, and StopAbility would then ignore the request.
                if ((smCurrentUsedAbility & 1u) != 0 && gpAPILogic != nullptr) {
                    uint32_t main = 0;
                    gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_StopSpecialAbility, &main);
                }
                InitUniverseSettings();
                SendHUD(kMsg_RewardUnlocked, &value);
            }
            return 1;
        case kMsg_UniverseChanged:
            InitUniverseSettings();
            return 1;
        case kMsg_SavingActive:  // the manager's start
            SetNextState(kState_Active);
            return 1;
        case kMsg_Stop: {  // the manager's stop
            if (gpAPILogic != nullptr) {
                uint32_t main = 0;
                // Sent before the state is left, so a running type 0 still ends its slow motion
                // and the hero is told.
                gpAPILogic->SendMessage(kGameObjHandle_Self, nullptr, kMsg_StopSpecialAbility, &main);
            }
            SetNextState(0xFFFF);
            return 1;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
