// The player's health manager.
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/HealthManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/HealthSystem/VitalsLinks.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/RewardTypes.h"
#include "Platform/Os/Log.h"

namespace {

// The bar element: the maximum at element byte 12, the fully upgraded maximum at 28.
constexpr uint32_t kHealthBarsArray = 12;
constexpr uint32_t kHealthBarMax = 12;
constexpr uint32_t kHealthBarUpgraded = 28;
// The regen block: the delay at 12, the curve table's u16 self-relative offset and u16 count at 16.
constexpr uint32_t kHealthRegenDelay = 12;
constexpr uint32_t kHealthRegenCurves = 16;

uint32_t HealthFrame() { return camlog::Frame(); }

// x × scale truncated, 0 for NaN and negatives.
uint32_t ScaledWhole(double x) {
    if (!(x > 0.0)) return 0;
    // Converting a double beyond the range of uint32_t is undefined, so it saturates instead.
    if (x >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(x);
}

// The payload size a handler may read (the whole record when the message was sent).
uint32_t HealthPayload() { return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu; }

}  // namespace

HealthManager::HealthManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&HealthManager::UpdateActive), StateFn(&HealthManager::EnterActive), nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 1);
}

// Clears the hero slots that still name this manager, so that they do not keep a dead handle. A
// slot that a newer manager has taken holds another handle and is left alone.
HealthManager::~HealthManager() {
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    for (PlayerData::PlayerSpecificData& hero : PlayerData::smPlayerSpecificData) {
        if (self != kInvalidGameObjHandle && hero.hHealthManager == self) hero.hHealthManager = kInvalidGameObjHandle;
    }
}

// The order matters: ReadBars supplies the base maximum, InitHealthBars sets a maximum that stands
// even when there are no rewards to count, and UpgradeMaxHealth adds the earned part. Only then is
// the bar filled, or it would start below its final maximum.
void HealthManager::Init() {
    BaseLogic::Init();
    if (muiUniverse == 1) {
        muiHealthCategory = rewards::kCategory_HealthUniverse1;
        muiRegenCategory = rewards::kCategory_RegenUniverse1;
    } else {
        muiHealthCategory = rewards::kCategory_HealthUniverse0;
        muiRegenCategory = rewards::kCategory_HealthUniverse0;
    }
    ReadBars();
    // Without a bar the object is killed before it is activated or entered in PlayerData, so the
    // hero never points to it.
    if (!mbValid) {
        VK_LOG("health", "F%u no health bar: removed", HealthFrame());
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    InitHealthBars();
    UpgradeMaxHealth();
    mBar.muiCurrent = mBar.muiMaximum;  // a new manager starts full
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        // A universe number outside the hero table falls back to slot 0.
        PlayerData::PlayerSpecificData* hero = PlayerData::Hero(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0);
        if (hero != nullptr) hero->hHealthManager = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
}

void HealthManager::ReadBars() {
    const camparams::Reader r(GetParamData());
    uint32_t count = 0;
    // The element has to reach through the upgraded maximum, 28 + 4 = 32 bytes, for both reads
    // below to fit.
    const uint32_t element = r.ArrayElement(kHealthBarsArray, 0, kHealthBarUpgraded + 4, &count);
    // One bar is held: a longer array gives its first bar, an empty one none.
    mbValid = element != 0;
    muiBarCount = mbValid ? 1 : 0;
    if (!mbValid) return;
    muiBaseMaximum = r.U32(element + kHealthBarMax, 0);
    // The base maximum is the fallback here; the span in UpgradeMaxHealth is then 0 and unlocks
    // add nothing.
    mBar.muiUpgradedMaximum = r.U32(element + kHealthBarUpgraded, muiBaseMaximum);
}

// Rebuilds the maximum from the base value alone: a base of 100 at scale 1.5 gives 150. This drops
// the part earned by rewards, so callers run UpgradeMaxHealth straight afterwards.
void HealthManager::InitHealthBars() {
    mBar.muiMaximum = ScaledWhole(double(muiBaseMaximum) * double(mfMaxScale));
    if (mBar.muiCurrent > mBar.muiMaximum) mBar.muiCurrent = mBar.muiMaximum;
}

// Moves the maximum from the base toward the fully upgraded value by the share of rewards
// unlocked, then applies the scale. With base 100, upgraded 200, 3 of 4 unlocked and scale 1, the
// span is 100 and the maximum 175. A category without rewards returns early, which keeps the
// maximum from InitHealthBars and sends the HUD nothing.
void HealthManager::UpgradeMaxHealth() {
    const RewardTypeStatus status = rewards::TypeStatus(muiHealthCategory);
    if (status.uiTotal == 0) return;
    float r = float(status.uiUnlocked) / float(status.uiTotal);
    if (r > 1.0f) r = 1.0f;
    // Signed, so an upgraded maximum below the base lowers the result instead of wrapping to a
    // huge number.
    const int64_t span = int64_t(mBar.muiUpgradedMaximum) - int64_t(muiBaseMaximum);
    const int64_t grown = int64_t(double(span) * double(r)) + int64_t(muiBaseMaximum);
    mBar.muiMaximum = ScaledWhole(double(grown) * double(mfMaxScale));
    if (mBar.muiCurrent > mBar.muiMaximum) mBar.muiCurrent = mBar.muiMaximum;
    if (gpAPILogic != nullptr) HUDManager::SendMessageHUD(kHealthHUDElement, kMsg_MaxHealthChanged, nullptr);
}

void HealthManager::TakeRegenBlock() {
    // Cleared first, so a failed lookup leaves no pointer to the former block.
    // InitHealthRegenParams then returns early and the bar keeps the curve and delay it had.
    mpRegenBlock = nullptr;
    if (mhRegenParams == 0xFFFFFFFFu || gpAPIResource == nullptr) return;
    GLParamBlock* block = gpAPIResource->GetParamBlock(mhRegenParams);
    mpRegenBlock = block != nullptr ? block->GetData() : nullptr;
}

// Turns the taken block and the number of unlocked rewards into the bar's curve, scale and delay.
// It has to run again whenever one of these inputs changes, because ApplyRegen reads only the
// copies in the bar.
void HealthManager::InitHealthRegenParams() {
    if (mpRegenBlock == nullptr) return;
    const camparams::Reader r(mpRegenBlock);
    if (!r.Valid()) return;
    const uint32_t unlocked = rewards::TypeStatus(muiRegenCategory).uiUnlocked;
    // The curve table: u32 name CRCs; an unlocked count beyond it takes its last entry.
    ResourceHandle curve = EnergyHelper::kNoCurve;
    // The low half is the table's offset, counted from this header, and the high half its entry
    // count. A header of 0x00030008 means three entries starting at byte 16 + 8 = 24.
    const uint32_t header = r.U32(kHealthRegenCurves, 0);
    const uint32_t rel = header & 0xFFFFu, count = header >> 16;
    if (count > 0 && rel != 0) {
        // With three entries, 0 unlocked takes index 0 and 5 unlocked takes index 2, which for a
        // table at byte 24 is read at byte 32.
        const uint32_t index = unlocked < count ? unlocked : count - 1;
        const uint64_t at = uint64_t(kHealthRegenCurves) + rel + 4ull * index;
        // An entry that would reach past the end of the block counts as no curve.
        const uint32_t crc = at + 4 <= r.Size() ? r.U32(uint32_t(at), 0xFFFFFFFFu) : 0xFFFFFFFFu;
        if (crc != 0xFFFFFFFFu && gpAPIResource != nullptr) curve = gpAPIResource->FindResourceFromCRC(kCurveResourceType, crc);
    }
    // Without a curve ApplyRegen uses the bar's plain regen rate, and the scale set below has no
    // effect, as it multiplies only the curve's value.
    mBar.mhRegenCurve = curve;
    mBar.mfCurveScale = mfRegenScale;
    mBar.mfRegenDelay = r.F32(kHealthRegenDelay, 0.0f);
    VK_LOG("health", "F%u regen params delay %g curve %08X", HealthFrame(), double(mBar.mfRegenDelay), curve);
}

void HealthManager::EnterActive(uint32_t) {
    InitHealthRegenParams();
    InitHealthRegenParams();
}

// Reads the bar at the moment of the call, so it has to come after the change it is meant to show.
void HealthManager::RefreshHUD() {
    uint32_t values[2] = {GetTotal(), GetMaxHealth()};
    HUDManager::SendMessageHUD(kHealthHUDElement, kMsg_HUDValueUpdate, values);
}

void HealthManager::Changed(uint32_t before) {
    (void)before;
    VK_LOG("hero", "F%u health %u/%u", HealthFrame(), GetTotal(), GetMaxHealth());
}

void HealthManager::TellHero(uint32_t message, const char* line) {
    VK_LOG("health", "F%u %s", HealthFrame(), line);
    // The receiver is whichever object is controlled now, not the hero slot that Init filled. With
    // none the event is still logged.
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, message, nullptr);
}

// Compares the health on both sides of a hit, so a message goes out on the crossing and not on
// each hit below it. With a maximum of 200 the thresholds are 50 and 20: 60 to 45 sends below25,
// 45 to 30 sends nothing, and 60 to 10 sends both.
void HealthManager::LowHealthReminder(uint32_t before, uint32_t after) {
    const uint32_t q25 = ScaledWhole(double(float(GetMaxHealth()) * 0.25f));
    if (after < q25 && q25 <= before) {
        // The flag silences only this reminder; the hero gets the message either way.
        if (mucLowHealthReminder != 0) VitalsLinks::PostReminder(kReminder_LowHealth);
        TellHero(kMsg_HealthBelow25, "below25");
    }
    const uint32_t q10 = ScaledWhole(double(float(GetMaxHealth()) * 0.1f));
    if (after < q10 && q10 <= before) TellHero(kMsg_HealthBelow10, "below10");
}

// The upward counterpart of LowHealthReminder, with the threshold itself counted as low. With a
// threshold of 50, going from 45 to 50 sends nothing and from 50 to 51 sends above25, while a drop
// from 50 to 49 sends below25.
void HealthManager::ThresholdsUp(uint32_t before, uint32_t after) {
    const uint32_t q25 = ScaledWhole(double(float(GetMaxHealth()) * 0.25f));
    const uint32_t q10 = ScaledWhole(double(float(GetMaxHealth()) * 0.1f));
    if (after > q25 && q25 >= before) TellHero(kMsg_HealthAbove25, "above25");
    if (after > q10 && q10 >= before) TellHero(kMsg_HealthAbove10, "above10");
}

// The parameter works both ways: it comes in as the damage and leaves as the part the bar could
// not take. A bar of 30 hit for 50 ends at 0, hands back 20 and answers true.
bool HealthManager::InflictDamage(uint32_t& damage) {
    VitalsLinks::ResetPlayerCombo();
    // Has to precede Decrease, whose result overwrites the requested amount.
    VitalsLinks::TellPlayerDamaged(damage);
    const uint32_t before = GetTotal();
    bool died = false;
    // One bar: what it cannot take is left over, and emptying bar 0 is death.
    damage = mBar.Decrease(damage);
    // Tests the value and not the change, so a hit on a bar that is already empty answers true
    // again.
    if (mBar.GetCurrent() == 0) died = true;
    VK_LOG("health", "F%u damage %u -> %u%s", HealthFrame(), before - GetTotal(), GetTotal(), died ? " died" : "");
    // A fatal hit would also count as crossing the thresholds, so it is kept from sending
    // low-health messages.
    if (!died) LowHealthReminder(before, GetTotal());
    RefreshHUD();
    Changed(before);
    return died;
}

// Answers the part that did not fit. With 90 of 100, healing 25 returns 15 and sends the full
// message; healing exactly 10 also fills the bar but leaves no excess, so the hero is told healed.
uint32_t HealthManager::Heal(uint32_t amount) {
    const uint32_t before = GetTotal();
    if (before == 0) return amount;  // the dead are not healed
    const uint32_t excess = mBar.Increase(amount);
    if (excess == 0) {
        TellHero(kMsg_Healed, "healed");
    } else {
        TellHero(kMsg_HealedToFull, "full");
    }
    ThresholdsUp(before, GetTotal());
    RefreshHUD();
    if (GetTotal() != before) Changed(before);
    return excess;
}

// Unlike Heal this also refills an empty bar. The threshold messages depend only on the health
// before the refill and go out while the bar still holds the old value.
void HealthManager::FullHeal() {
    const uint32_t before = GetTotal();
    const uint32_t q25 = ScaledWhole(double(float(GetMaxHealth()) * 0.25f));
    const uint32_t q10 = ScaledWhole(double(float(GetMaxHealth()) * 0.1f));
    if (before <= q25) TellHero(kMsg_HealthAbove25, "above25");
    if (before <= q10) TellHero(kMsg_HealthAbove10, "above10");
    mBar.muiCurrent = mBar.muiMaximum;
    mBar.mfRegenDelayTimer = 0.0f;
    TellHero(kMsg_HealedToFull, "full");
    muiCurrentBar = 0;
    RefreshHUD();
    if (GetTotal() != before) Changed(before);
}

// Sets the health outright, clamped to the maximum. The hero gets no heal or threshold message, an
// empty bar can be refilled, and a total of 0 empties the bar without the death answer that
// InflictDamage gives.
void HealthManager::SetTotal(uint32_t total) {
    const uint32_t before = GetTotal();
    mBar.SetCurrentEnergy(total);
    muiCurrentBar = 0;
    RefreshHUD();
    HUDManager::SendMessageHUD(kHealthHUDElement, kMsg_HealthSet, nullptr);
    Changed(before);
}

void HealthManager::UpdateActive(float frameDt) {
    if (mBar.GetCurrent() == 0) return;  // the dead do not regenerate
    float dt = frameDt;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPIEngine != nullptr && gpAPIGameObj != nullptr) {
        const float scale = gpAPIGameObj->GetScaleWithEngine(hero, nullptr) ? gpAPIEngine->GetTimeScale()
                                                                             : gpAPIGameObj->GetTimeScale(hero, nullptr);
        // Replaces the frame's step with one at the hero's own time scale, so regeneration slows
        // down with the hero: a step of 0.02 at scale 0.5 becomes 0.01. Without a hero or the APIs
        // the frame's step stands.
        dt = gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) * scale;
    }
    const uint32_t before = GetTotal();
    // ApplyRegen also answers true when only a fraction was gathered, so the HUD is refreshed on
    // such frames too, while the log below waits for a whole point.
    if (!mBar.ApplyRegen(dt)) return;
    RefreshHUD();
    ThresholdsUp(before, GetTotal());
    if (GetTotal() != before) {
        VK_LOG("health", "F%u regen %u", HealthFrame(), GetTotal());
        Changed(before);
    }
}

// Payloads are copied in and out with memcpy, which needs no alignment, after a check against the
// size sent. A null or short payload changes nothing. Cases that return 1 keep the message from
// BaseLogic; those that break pass it on.
int32_t HealthManager::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = HealthPayload();
    switch (message) {
        case kMsg_InflictDamage: {
            if (data == nullptr || size < 4) return 1;
            uint32_t damage = 0;
            std::memcpy(&damage, data, 4);
            const uint8_t died = InflictDamage(damage) ? 1 : 0;
            std::memcpy(data, &damage, 4);
            // A sender with only four bytes has no room for the answer byte and gets just the
            // leftover damage.
            if (size >= 5) std::memcpy(static_cast<uint8_t*>(data) + 4, &died, 1);
            return 1;
        }
        case kMsg_AddHealth: {
            if (data == nullptr || size < 4) return 1;
            uint32_t amount = 0;
            std::memcpy(&amount, data, 4);
            // The excess is dropped here; unlike damage, the amount is not written back to the
            // sender.
            Heal(amount);
            return 1;
        }
        case kMsg_FullHeal:
            FullHeal();
            return 1;
        case kMsg_SetCurrentHealth: {
            if (data == nullptr || size < 4) return 1;
            uint32_t total = 0;
            std::memcpy(&total, data, 4);
            SetTotal(total);
            return 1;
        }
        case kMsg_GetCurrentHealth:
        case kMsg_GetMaxHealth:
        case kMsg_GetHealthBarCount: {
            if (data == nullptr || size < 4) return 1;
            const uint32_t v = message == kMsg_GetCurrentHealth ? GetTotal()
                               : message == kMsg_GetMaxHealth   ? GetMaxHealth()
                                                                : muiBarCount;
            std::memcpy(data, &v, 4);
            return 1;
        }
        case kMsg_IsHealthFull: {
            if (data == nullptr || size < 1) return 1;
            const uint8_t full = mBar.GetCurrent() >= mBar.GetMaximum() ? 1 : 0;
            std::memcpy(data, &full, 1);
            return 1;
        }
        case kMsg_GetHealthBarIndex:
            if (data != nullptr && size >= 4) std::memcpy(data, &muiCurrentBar, 4);
            break;  // then the base handler
        case kMsg_GetHealthBar: {
            if (data == nullptr || size < sizeof(GetHealthBarMsgData)) return 1;
            GetHealthBarMsgData request;
            std::memcpy(&request, data, sizeof request);
            // Hands out the live bar, not a copy. The pointer is good only while this manager
            // exists, and changes made through it bypass the HUD refresh and the threshold
            // messages.
            request.pBar = request.uiBar < muiBarCount ? &mBar : nullptr;
            std::memcpy(data, &request, sizeof request);
            return 1;
        }
        case kMsg_SetMaxHealthScale:
        case kMsg_SetHealthRegenScale: {
            if (data == nullptr || size < 4) return 1;
            float scale = 1.0f;
            std::memcpy(&scale, data, 4);
            if (message == kMsg_SetMaxHealthScale && scale != mfMaxScale) {
                // Both steps start again from the base maximum, so scales do not compound: setting
                // 2 and then 1 brings back the unscaled maximum.
                mfMaxScale = scale;
                InitHealthBars();
                UpgradeMaxHealth();
            } else if (message == kMsg_SetHealthRegenScale && scale != mfRegenScale) {
                mfRegenScale = scale;
                InitHealthRegenParams();
            }
            return 1;
        }
        case kMsg_SetHealthRegenParams: {
            if (data == nullptr || size < 4) return 1;
            std::memcpy(&mhRegenParams, data, 4);
            // This only takes the block; its curve and delay reach the bar at the next
            // InitHealthRegenParams, for instance on entering the active state. A handle of -1 is
            // stored but keeps the block already taken.
            if (mhRegenParams != 0xFFFFFFFFu) TakeRegenBlock();
            return 1;
        }
        case kMsg_ReloadRegenParams:
            // Fetched again because the pointer kept from before the reload may no longer be the
            // block's data.
            TakeRegenBlock();
            InitHealthRegenParams();
            return 1;
        case kMsg_ReloadParams:
            ReadBars();
            // A reload that finds no bar leaves the health as it was instead of killing the object
            // as Init does, but the bar count is then 0 and kMsg_GetHealthBar answers null.
            if (mbValid) {
                InitHealthBars();
                UpgradeMaxHealth();
            }
            break;  // then the base handler
        case kMsg_EnableLowHealthReminder:
            if (data != nullptr && size >= 1) std::memcpy(&mucLowHealthReminder, data, 1);
            return 1;
        case kMsg_RewardUnlocked: {
            if (data == nullptr || size < 4) return 1;
            uint32_t category = 0;
            std::memcpy(&category, data, 4);
            if (category == muiHealthCategory) {
                InitHealthBars();
                UpgradeMaxHealth();
                // Comes after the maximum is rebuilt, so the refill reaches the new maximum.
                FullHeal();
                if (PlayerData::PlayerSpecificData* hero = PlayerData::Hero(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0)) {
                    hero->iCheckpointHealth = -1;
                }
                // FullHeal sends these two only when the health was low beforehand; here they go
                // out in either case.
                TellHero(kMsg_HealthAbove10, "above10");
                TellHero(kMsg_HealthAbove25, "above25");
            }
            if (category == muiRegenCategory) InitHealthRegenParams();
            return 1;
        }
        case kMsg_SavingActive:  // kMsg_Start
            // The cases above do not look at the state, so damage and healing also work while the
            // manager is not active; only regeneration hangs on the active state's update.
            SetNextState(kState_Active);
            return 1;
        case kMsg_Stop:
            SetNextState(0xFFFF);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HealthManager)
