// The damage zone.
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageZone/DamageZone.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs one damage zone. While the zone is enabled, timer 0 calls Tick, which first moves the phase
// clock of each held target on and then tests the hero, the AI characters and the extras for
// entering or leaving. Entries and phase changes go through ApplyZoneEffect, exits through
// RemoveZoneEffect; both warn the target and ask the damage-over-time manager to start or stop
// damage. They share three parallel arrays indexed by slot, in which an invalid handle marks a
// free slot and the AI and extra groups stay packed from their first slot. Init must create the
// timers before a state is entered, since EnterEnabled does nothing without timer 0.
constexpr uint32_t kZoneNone = 0xFFFFFFFFu;
constexpr uint32_t kZoneType = 262, kZoneAnyType = 264, kZoneSettingsType = 21;
constexpr uint32_t kZoneGroupMask = 0xC000u;
constexpr uint32_t kZoneAIGroupId = 14;
constexpr uint32_t kZoneSpawned = 2;
constexpr uint32_t kZoneHeroActionsWarningStart = 12, kZoneHeroActionsWarningEnd = 16, kZoneHeroActionsHit = 20;
constexpr uint32_t kZoneHitType = 12, kZoneHitSubtype = 16, kZoneHitForce = 20, kZoneHitSubtypeParam = 24, kZoneHitDamage = 28;
constexpr float kZoneRaiseAI = 0.5f, kZoneRaiseExtra = 0.25f;

GameObjHandle ZoneOwnHandle() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

// Without the game object API everything counts as killed, so callers skip or drop the target.
bool ZoneKilled(GameObjHandle h) { return gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

BUVector3 ZonePositionOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return p;
}

// Any value above 2 prints as "3", the number of kPhase_None, which keeps the index inside the
// table.
const char* ZonePhaseName(uint32_t p) {
    static const char* const kNames[] = {"0", "1", "2", "3"};
    return p < 4 ? kNames[p] : "3";
}
}  // namespace

// Resolves the zone and the settings and sets up the state functions; timers and the extra objects
// wait for Init. No settings are copied: mpSettings points into the resource or the parameter
// block, so that memory must outlive this object.
DamageZone::DamageZone(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mpSettings(nullptr),
      muiSettingsSize(0),
      muiTimers{0, 0},
      mhZone(kInvalidGameObjHandle),
      muiAICount(0),
      muiExtraCount(0),
      mbReportedSilence(false),
      mszName{} {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        mahTargets[i] = kInvalidGameObjHandle;
        mauiPhases[i] = kPhase_None;
        mafTimes[i] = 0.0f;
    }
    for (GameObjHandle& h : mahExtras) h = kInvalidGameObjHandle;
    const breakables::BlockView block(paramData);
    const uint32_t zone = block.U32(kOffZone, kZoneNone);
    // A block that names no zone makes the object itself the volume. If a named zone cannot be
    // looked up, the handle stays invalid and Init kills the object.
    if (zone == kZoneNone) mhZone = ZoneOwnHandle();
    else if (gpAPIGameObj != nullptr) mhZone = gpAPIGameObj->FindGameObjFromCRC(kZoneType, zone);
    // The settings: a data resource when one is named and found, else the nested block.
    const uint32_t resource = block.U32(kOffSettingsResource, kZoneNone);
    if (resource != kZoneNone && gpAPIResource != nullptr) {
        const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kZoneSettingsType, resource);
        const GLParamBlock* pb = r != kInvalidResourceHandle ? gpAPIResource->GetParamBlock(r) : nullptr;
        // A resource shorter than 12 bytes ends before the first settings field and is treated as
        // absent, so the nested block is used.
        if (pb != nullptr && pb->GetSize() >= 12) {
            mpSettings = static_cast<const uint8_t*>(pb->GetData());
            muiSettingsSize = pb->GetSize();
        }
    }
    // If the nested block is missing too, the pointer is null and the size 0, and every settings
    // read gives its fallback. Targets then go straight to the damage phase, but with a tick of 0
    // no damage is sent.
    if (mpSettings == nullptr) {
        const breakables::BlockView nested = block.Sub(kOffSettings);
        mpSettings = nested.Data();
        muiSettingsSize = nested.Size();
    }
    // From here on the logic may run off the main thread, which is why ToManager checks the thread
    // before it sends.
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    SetStateFn(kState_Disabled, nullptr, StateFn(&DamageZone::EnterDisabled), StateFn(&DamageZone::ExitDisabled));
    SetStateFn(kState_Enabled, nullptr, StateFn(&DamageZone::EnterEnabled), StateFn(&DamageZone::ExitEnabled));
}

// Withdraws the damage registered under this owner and ends running warnings, so neither outlasts
// the zone.
DamageZone::~DamageZone() { ClearAllZoneEffect(); }

// Filled on first use and kept; a name longer than 47 characters is cut.
const char* DamageZone::Name() {
    if (mszName[0] == 0) std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(ZoneOwnHandle()).szText);
    return mszName;
}

// Returns the count the list header declares, the second u16, even when fewer words fit in the
// block. Init and ExtraTest both judge an overlong list by this number, so they agree on ignoring
// it.
uint32_t DamageZone::ExtraListCount() const {
    const breakables::BlockView block(GetParamData());
    if (!block.Has(kOffExtras, 4)) return 0;
    uint16_t n = 0;
    std::memcpy(&n, block.Data() + kOffExtras + 2, 2);
    return n;
}

void DamageZone::Init() {
    BaseLogic::Init();
    if (mhZone == kInvalidGameObjHandle) {
        // Without a volume nothing can be tested; returning here also leaves the timers uncreated
        // and no state requested.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    const breakables::BlockView block(GetParamData());
    if (gpAPIGameObj != nullptr) {
        // The last argument is the id that comes back in the timer message: 0 drives Tick, 1 ends
        // a timed disable.
        muiTimers[0] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 0);
        muiTimers[1] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kZoneGroupMask);
    }
    // The start flag counts here only when the spawn status is already kZoneSpawned. Otherwise the
    // zone begins disabled and kMsg_Respawned applies the flag later.
    const bool on = block.U32(kOffStartEnabled, 0) != 0 && GameManager::smuiSpawnStatus == kZoneSpawned;
    SetNextState(on ? kState_Enabled : kState_Disabled);
    // Entries past the block are left out; a list of 15 or more is ignored as a whole.
    const uint32_t declared = ExtraListCount();
    if (declared < kMaxExtras + 1 && gpAPIGameObj != nullptr) {
        // With 14 entries declared and 9 inside the block, 9 are looked up and the other 5 handles
        // stay invalid, which ExtraTest skips.
        const uint32_t inside = block.WordCount(kOffExtras);
        for (uint32_t i = 0; i < inside && i < kMaxExtras; ++i) {
            mahExtras[i] = gpAPIGameObj->FindGameObjFromCRC(kZoneAnyType, block.Word(kOffExtras, i, kZoneNone));
        }
    }
}

void DamageZone::LogPhase(GameObjHandle target, uint32_t from, uint32_t to) {
    VK_LOG("hazard", "F%u %s %s phase %s -> %s", camlog::Frame(), Name(), camlog::Name(target).szText, ZonePhaseName(from),
           ZonePhaseName(to));
}

void DamageZone::EnterDisabled(uint32_t) { breakables::BlockView(GetParamData()).SendList(kOffDisabledActions); }

// The enabled actions belong to leaving Disabled, not to entering Enabled. Resetting timer 1
// cancels a delayed enable that is still pending when the zone is switched on by other means.
void DamageZone::ExitDisabled(uint32_t) {
    breakables::BlockView(GetParamData()).SendList(kOffEnabledActions);
    if (gpAPIGameObj != nullptr && muiTimers[1] != 0) gpAPIGameObj->TimerReset(muiTimers[1]);
}

void DamageZone::EnterEnabled(uint32_t) {
    if (gpAPIGameObj == nullptr || muiTimers[0] == 0) return;
    // The first interval is a random part of a tick, so zones enabled together do not all test in
    // the same frame. A Rand of 16384 gives about 0.025 s; Tick then sets the regular interval.
    const float first = gpAPIUtil != nullptr ? float(gpAPIUtil->Rand()) * 3.0518509e-5f * kTick : kTick;
    gpAPIGameObj->TimerReset(muiTimers[0]);
    gpAPIGameObj->TimerSetInterval(muiTimers[0], first);
    gpAPIGameObj->TimerStart(muiTimers[0]);
}

// The timer stops before the slots are cleared, and all targets are let go at once instead of
// waiting for a test to find them outside.
void DamageZone::ExitEnabled(uint32_t) {
    if (gpAPIGameObj != nullptr && muiTimers[0] != 0) gpAPIGameObj->TimerStop(muiTimers[0]);
    ClearAllZoneEffect();
}

// Hands a request to the damage-over-time manager; it is dropped when there is no manager. The
// size must not exceed DoTDataIn::kWireSize, because the local copy holds no more.
void DamageZone::ToManager(uint32_t message, const void* data, uint32_t size) {
    const GameObjHandle manager = DoTManager::GetHandle();
    if (gpAPILogic == nullptr || manager == kInvalidGameObjHandle) return;
    if (gpAPILogic->IsRunningOnMainThread()) {
        // The receiver gets writable bytes, so it works on a copy and the caller's const data
        // stays untouched.
        uint8_t copy[DoTDataIn::kWireSize];
        std::memcpy(copy, data, size);
        gpAPILogic->SendMessage(manager, nullptr, message, copy);
    } else {
        gpAPILogic->PostMessage(manager, nullptr, message, data, size, kPostQueue_Auto);
    }
}

// The offset counts from the start of the nested hero actions block, not from the settings block.
void DamageZone::SendHeroActions(uint32_t offset) {
    const breakables::BlockView settings(mpSettings, muiSettingsSize);
    settings.Sub(kSetHeroActions).SendList(offset);
}

uint32_t DamageZone::SlotOf(GameObjHandle target) const {
    // An invalid handle must be refused first: an empty hero slot holds the same value and would
    // match. kSlotCount is the answer for "not tracked".
    if (target == kInvalidGameObjHandle) return kSlotCount;
    if (mahTargets[kHeroSlot] == target) return kHeroSlot;
    for (uint32_t i = 0; i < muiAICount; ++i) {
        if (mahTargets[kFirstAISlot + i] == target) return kFirstAISlot + i;
    }
    for (uint32_t i = 0; i < muiExtraCount; ++i) {
        if (mahTargets[kFirstExtraSlot + i] == target) return kFirstExtraSlot + i;
    }
    return kSlotCount;
}

// Undoes what the start of a warning announced: the hero gets the settings' end actions, other
// targets a message. Killed targets are told nothing.
void DamageZone::WarningEnd(uint32_t slot, GameObjHandle target) {
    if (ZoneKilled(target)) return;
    if (slot == kHeroSlot) {
        SendHeroActions(kZoneHeroActionsWarningEnd);
    } else if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(target, nullptr, kMsg_StopBodyFX, nullptr, 0, kPostQueue_Auto);
    }
}

// Puts a target into a phase, giving it a slot if it has none. The tests pass kPhase_None for a
// newcomer and Tick passes the next phase of the cycle. The old phase is left before the new one
// starts, so a warning or damage over time never runs on into the following phase.
void DamageZone::ApplyZoneEffect(GameObjHandle target, uint32_t phase) {
    if (target == kInvalidGameObjHandle) return;
    const breakables::BlockView settings(mpSettings, muiSettingsSize);
    const float warning = settings.F32(kSetWarning, 0.0f);
    // 1. Entering the zone starts with the warning, or with the damage when there is none.
    if (phase == kPhase_None) phase = warning > 0.0f ? kPhase_Warning : kPhase_Damage;
    // 2. The target's slot, or a new one.
    uint32_t slot = SlotOf(target);
    uint32_t old = kPhase_None;
    if (slot == kSlotCount) {
        // The group follows from what the target is, not from the test that found it: an object of
        // the extra list with group id 14 takes an AI slot.
        if (target == PlayerData::GetObjControlled()) {
            slot = kHeroSlot;
        } else if (gpAPIGameObj != nullptr && gpAPIGameObj->GetGroupId(target, nullptr) == kZoneAIGroupId) {
            // When the group is full the target is ignored without a trace in the slots, so a
            // later tick can try it again.
            if (muiAICount >= kMaxAI) return;
            slot = kFirstAISlot + muiAICount++;
        } else {
            if (muiExtraCount >= kSlotCount - kFirstExtraSlot) return;
            slot = kFirstExtraSlot + muiExtraCount++;
        }
        mahTargets[slot] = target;
    } else {
        // 3. Leaving the old phase.
        old = mauiPhases[slot];
        // Asking for the phase the target is already in changes nothing and does not restart its
        // clock.
        if (old == phase) return;
        if (old == kPhase_Damage) {
            const GameObjHandle pair[2] = {target, ZoneOwnHandle()};
            ToManager(kMsg_RemoveTargetDoT, pair, sizeof pair);
        } else if (old == kPhase_Warning) {
            WarningEnd(slot, target);
        }
    }
    LogPhase(target, old, phase);
    // 4. The new phase from its start.
    mauiPhases[slot] = phase;
    mafTimes[slot] = 0.0f;
    // 5. The warning is announced.
    if (phase == kPhase_Warning) {
        if (slot == kHeroSlot) SendHeroActions(kZoneHeroActionsWarningStart);
        else if (gpAPILogic != nullptr) gpAPILogic->PostMessage(target, nullptr, kMsg_StartBodyFX, nullptr, 0, kPostQueue_Auto);
    }
    // 6. The damage: one hit when a tick is as long as the phase, else damage over time.
    if (phase != kPhase_Damage) return;
    const float tick = settings.F32(kSetTick, 0.0f);
    const float duration = settings.F32(kSetDuration, 0.0f);
    const breakables::BlockView hitBlock = settings.Sub(kSetHit);
    HitData hit;
    // The fallbacks apply when the hit block is missing or too short: type 2, effect 1, force 1
    // and damage 0.
    hit.uiType = hitBlock.U32(kZoneHitType, 2);
    hit.uiEffect = hitBlock.U32(kZoneHitSubtype, 1);
    hit.uiWord = hitBlock.U32(kZoneHitSubtypeParam, 0);
    hit.fForce = hitBlock.F32(kZoneHitForce, 1.0f);
    hit.iDamage = int32_t(hitBlock.U32(kZoneHitDamage, 0));
    hit.uiTagValue = 0;
    hit.uiFlags = kHitFlags;
    hit.hAttacker = ZoneOwnHandle();
    hit.hSource = kInvalidGameObjHandle;
    // With a tick of 1 s and a duration of 0.5 s the target gets a single hit per damage phase. A
    // duration of 0 means endless damage, so it must not count as shorter than the tick.
    if (tick >= duration && duration != 0.0f) {
        // A target without the hittable bit gets no hit but keeps its slot and goes on through the
        // phases.
        if (gpAPIGameObj != nullptr && (gpAPIGameObj->GetGroupMask(target, nullptr) & kHittableBit) != 0 && gpAPILogic != nullptr) {
            uint8_t bytes[HitData::kWireSize];
            hit.ToBytes(bytes);
            gpAPILogic->PostMessage(target, nullptr, kMsg_HitData, bytes, sizeof bytes, kPostQueue_Auto);
        }
        return;
    }
    // Damage over time needs a tick longer than the zone's own 0.05 s; a tick of 0.05 or less
    // gives none. The negated form also turns away NaN.
    if (!(tick > kTick)) return;
    DoTDataIn dot;
    dot.hit = hit;
    dot.fTickInterval = tick;
    // With a tick of 0.5 and a duration of 2 the manager is asked for damage every 0.5 s for 2 s;
    // a duration of 0 becomes kEndless, and the damage then lasts until it is removed.
    dot.fRemaining = duration == 0.0f ? kEndless : duration;
    dot.hTarget = target;
    dot.hOwner = ZoneOwnHandle();
    dot.uiFlags = 0;
    VK_LOG("hazard", "F%u %s dot %s every %g for %g", camlog::Frame(), Name(), camlog::Name(target).szText, double(tick),
           double(dot.fRemaining));
    ToManager(kMsg_ApplyDoT, &dot, sizeof dot);
}

// Ends the target's current phase and frees its slot. In the AI and extra groups another target
// may move into that slot, so a caller looping over slots must look at the same index again.
void DamageZone::RemoveZoneEffect(uint32_t slot) {
    if (slot >= kSlotCount || mahTargets[slot] == kInvalidGameObjHandle) return;
    const GameObjHandle target = mahTargets[slot];
    const uint32_t phase = mauiPhases[slot];
    if (phase == kPhase_Damage) {
        const GameObjHandle pair[2] = {target, ZoneOwnHandle()};
        ToManager(kMsg_RemoveTargetDoT, pair, sizeof pair);
    } else if (phase == kPhase_Warning) {
        WarningEnd(slot, target);
    }
    LogPhase(target, phase, kPhase_None);
    auto freeSlot = [this](uint32_t s) {
        mahTargets[s] = kInvalidGameObjHandle;
        mauiPhases[s] = kPhase_None;
        mafTimes[s] = 0.0f;
    };
    if (slot == kHeroSlot) {
        freeSlot(slot);
        return;
    }
    // Keep the group packed: its last entry moves into the freed slot.
    const bool ai = slot < kFirstExtraSlot;
    uint32_t& count = ai ? muiAICount : muiExtraCount;
    // With AI slots 1 to 4 held, removing slot 2 gives last = 1 + 4 - 1 = 4: entry 4 moves to slot
    // 2, slot 4 is freed and the count becomes 3. If the removed slot is itself the last, it is
    // copied onto itself and then freed.
    const uint32_t last = (ai ? kFirstAISlot : kFirstExtraSlot) + count - 1;
    mahTargets[slot] = mahTargets[last];
    mauiPhases[slot] = mauiPhases[last];
    mafTimes[slot] = mafTimes[last];
    freeSlot(last);
    --count;
}

// Lets go of all targets. One message by owner withdraws all damage over time, so the slots only
// need their warnings ended. Phases and times are left as they are, since ApplyZoneEffect
// overwrites both when a slot is taken again.
void DamageZone::ClearAllZoneEffect() {
    const GameObjHandle self = ZoneOwnHandle();
    ToManager(kMsg_RemoveOwnerDoT, &self, sizeof self);
    for (uint32_t s = kFirstAISlot; s < kSlotCount; ++s) {
        const GameObjHandle t = mahTargets[s];
        if (t != kInvalidGameObjHandle && mauiPhases[s] == kPhase_Warning) WarningEnd(s, t);
        mahTargets[s] = kInvalidGameObjHandle;
    }
    muiAICount = muiExtraCount = 0;
    if (mahTargets[kHeroSlot] != kInvalidGameObjHandle && mauiPhases[kHeroSlot] == kPhase_Warning) {
        WarningEnd(kHeroSlot, mahTargets[kHeroSlot]);
    }
    mahTargets[kHeroSlot] = kInvalidGameObjHandle;
}

bool DamageZone::Inside(const BUVector3& point) const {
    // Without the zone API every point counts as outside, so held targets are dropped and none
    // enter.
    return gpAPIZone != nullptr && gpAPIZone->IsPointInZone(mhZone, nullptr, point);
}

bool DamageZone::Inside(GameObjHandle target, float raise) const {
    BUVector3 p = ZonePositionOf(target);
    p.y += raise;
    return Inside(p);
}

// Decides only whether the hero enters or leaves; moving him from phase to phase is left to Tick.
void DamageZone::HeroTest() {
    if (breakables::BlockView(GetParamData()).U32(kOffHero, 0) == 0) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return;
    bool inside = false;
    // Starts at 1 so that a query nobody answers counts as unavailable, which puts the hero
    // outside the zone.
    uint8_t protectedHero = 1;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryHeroUnavailable, &protectedHero);
    if (protectedHero == 0) {
        BUVector3 points[3];
        points[0] = ZonePositionOf(hero);
        const bool noUniverse = UniverseManager::smuiControlledUniverse >= 2;
        const uint32_t bones[2] = {
            noUniverse ? 255u : PlayerData::GetHeroAimBone(PlayerData::kControlledHero),
            noUniverse ? 255u : PlayerData::GetHeroCarryBone(PlayerData::kControlledHero)};
        for (uint32_t i = 0; i < 2; ++i) {
            // Each bone point is preset to the hero's position, so without the 3D object API all
            // three points are the same and the position alone decides.
            points[i + 1] = points[0];
            if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(hero, nullptr, bones[i], nullptr, nullptr, nullptr, &points[i + 1]);
        }
        // The hero must have two of the three points inside, but one is enough while he is in the
        // damage phase. With a single point inside, he keeps taking damage, yet is let go if he is
        // in the warning or rest phase.
        const bool staying = mahTargets[kHeroSlot] != kInvalidGameObjHandle && mauiPhases[kHeroSlot] == kPhase_Damage;
        const uint32_t needed = staying ? 1 : 2;
        uint32_t count = 0;
        for (uint32_t i = 0; i < 3 && count < needed; ++i) {
            if (Inside(points[i])) ++count;
        }
        inside = count >= needed;
    }
    const bool held = mahTargets[kHeroSlot] != kInvalidGameObjHandle;
    // Acts only on a change: entering when not held, leaving when held.
    if (inside == held) return;
    if (inside) ApplyZoneEffect(hero, kPhase_None);
    else RemoveZoneEffect(kHeroSlot);
}

// Drops the dead and those who left before it takes in newcomers, so a slot freed in this tick can
// be used again in the same tick.
void DamageZone::AITest() {
    if (breakables::BlockView(GetParamData()).U32(kOffAI, 0) == 0) return;
    // The index moves on only when the target stays, because a removal puts the group's last entry
    // into this slot. The bound is read anew each round as the count shrinks.
    for (uint32_t s = kFirstAISlot; s < kFirstAISlot + muiAICount;) {
        const GameObjHandle t = mahTargets[s];
        bool drop = ZoneKilled(t);
        if (!drop) {
            // Starts at 1, so a target that does not answer counts as dead.
            uint8_t dead = 1;
            const int32_t answered = gpAPILogic != nullptr ? gpAPILogic->SendMessage(t, nullptr, kMsg_IsDead, &dead) : 0;
            if (dead != 0) {
                drop = true;
                if (answered == 0 && !mbReportedSilence) {
                    mbReportedSilence = true;
                    VK_LOG("hazard", "F%u %s %s silent", camlog::Frame(), Name(), camlog::Name(t).szText);
                }
            }
        }
        if (!drop) drop = !Inside(t, kZoneRaiseAI);
        if (drop) RemoveZoneEffect(s);
        else ++s;
    }
    if (muiAICount >= kMaxAI) return;
    auto enter = [this](const EnemyInfo* list, uint32_t count, uint32_t max) {
        // Stops at the reported count, at the list's capacity or when the AI slots are full,
        // whichever comes first.
        for (uint32_t i = 0; i < count && i < max && muiAICount < kMaxAI; ++i) {
            const GameObjHandle e = list[i].hEnemy;
            if (e == kInvalidGameObjHandle || ZoneKilled(e) || !Inside(e, kZoneRaiseAI)) continue;
            bool known = false;
            for (uint32_t k = 0; k < muiAICount && !known; ++k) known = mahTargets[kFirstAISlot + k] == e;
            if (!known) ApplyZoneEffect(e, kPhase_None);
        }
    };
    // Combat enemies come first and so get the free slots first: with 8 slots held and 3 new
    // combat enemies inside, two are taken and no passive enemy is.
    enter(EnemyGroupManager::smpRegisteredCombatEnemies, EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies,
          EnemyGroupManager::kMaxCombatEnemies);
    enter(EnemyGroupManager::smPassivelEnemies, EnemyGroupManager::smuiCurrentPassiveEnemyCount, EnemyGroupManager::kMaxPassiveEnemies);
}

void DamageZone::ExtraTest() {
    const uint32_t declared = ExtraListCount();
    // The same limit as in Init: a list of 15 or more was never looked up, so there is nothing to
    // test.
    if (declared == 0 || declared > kMaxExtras) return;
    for (uint32_t s = kFirstExtraSlot; s < kFirstExtraSlot + muiExtraCount;) {
        const GameObjHandle t = mahTargets[s];
        if (ZoneKilled(t) || !Inside(t, kZoneRaiseAI)) RemoveZoneEffect(s);
        else ++s;
    }
    // Entries that were not found or lie outside the block hold an invalid handle and are passed
    // over.
    for (GameObjHandle e : mahExtras) {
        if (e == kInvalidGameObjHandle || ZoneKilled(e) || !Inside(e, kZoneRaiseExtra)) continue;
        bool known = false;
        for (uint32_t k = 0; k < muiExtraCount && !known; ++k) known = mahTargets[kFirstExtraSlot + k] == e;
        if (!known) ApplyZoneEffect(e, kPhase_None);
    }
}

// Phases advance before the tests run, so a target that enters in this tick has its clock at 0 and
// gains time from the next tick on.
void DamageZone::Tick(float elapsed) {
    // Replaces the random first interval set by EnterEnabled.
    if (gpAPIGameObj != nullptr && muiTimers[0] != 0) gpAPIGameObj->TimerSetInterval(muiTimers[0], kTick);
    const breakables::BlockView settings(mpSettings, muiSettingsSize);
    const float warning = settings.F32(kSetWarning, 0.0f), duration = settings.F32(kSetDuration, 0.0f);
    const float rest = settings.F32(kSetRest, 0.0f);
    for (uint32_t s = 0; s < kSlotCount; ++s) {
        const GameObjHandle t = mahTargets[s];
        // Killed targets keep their slot here without their clock running; AITest and ExtraTest
        // release theirs further down.
        if (t == kInvalidGameObjHandle || ZoneKilled(t)) continue;
        mafTimes[s] += elapsed;
        switch (mauiPhases[s]) {
            case kPhase_Warning:
                // The new phase starts its clock at 0 and the time beyond the limit is not carried
                // over: a 0.12 s warning ends on the third 0.05 s tick, at 0.15 s.
                if (mafTimes[s] >= warning) ApplyZoneEffect(t, kPhase_Damage);
                break;
            case kPhase_Damage:
                // Without a rest the cycle goes to the warning even if that is 0 s long. Asking
                // for damage again would be ignored as unchanged, while an empty warning ends on
                // the next tick and starts the damage anew.
                if (duration != 0.0f && mafTimes[s] >= duration) ApplyZoneEffect(t, rest > 0.0f ? kPhase_Rest : kPhase_Warning);
                break;
            case kPhase_Rest:
                if (mafTimes[s] >= rest) ApplyZoneEffect(t, warning > 0.0f ? kPhase_Warning : kPhase_Damage);
                break;
            default: break;
        }
    }
    HeroTest();
    AITest();
    ExtraTest();
}

int32_t DamageZone::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_DamageZoneDisable: {
            if (gpAPIGameObj != nullptr && muiTimers[1] != 0) {
                // A new disable replaces an earlier delay. With a delay of 3 the zone is off for 3
                // s and timer 1 then enables it; with 0 it stays off until something else enables
                // it. EnterDisabled does not touch timer 1, so the delay outlasts the state
                // change.
                gpAPIGameObj->TimerReset(muiTimers[1]);
                const float delay = breakables::BlockView(data->pAction).F32(12, 0.0f);
                if (delay != 0.0f) {
                    gpAPIGameObj->TimerSetInterval(muiTimers[1], delay);
                    gpAPIGameObj->TimerStart(muiTimers[1]);
                }
            }
            if (GetNextState() != kState_Disabled) SetNextState(kState_Disabled);
            return 1;
        }
        case kAction_DamageZoneEnable:
            // Looks at the state to come, so an enable sent while the zone is already on, or about
            // to be, does not enter the state again.
            if (GetNextState() == kState_Disabled) SetNextState(kState_Enabled);
            return 1;
        default: return BaseLogic::HandleAction(data);
    }
}

int32_t DamageZone::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Timer: {
            // A timer message without data, or too short to hold Timer_MsgData, is taken as
            // handled and ignored, so the copy below never reads past its end.
            if (data == nullptr || gpAPILogic == nullptr || gpAPILogic->GetMessageSize() < sizeof(Timer_MsgData)) return 1;
            Timer_MsgData timer;
            std::memcpy(&timer, data, sizeof timer);
            if (timer.uiId == 0) {
                Tick(timer.fInterval);
            } else if (timer.uiId == 1) {
                SetNextState(kState_Enabled);
                return 2;
            }
            return 1;
        }
        case kMsg_RespawnReset:
            // Cancels a pending delayed enable, which would otherwise switch the zone on in the
            // middle of the respawn.
            if (gpAPIGameObj != nullptr && muiTimers[1] != 0) gpAPIGameObj->TimerReset(muiTimers[1]);
            SetNextState(kState_Disabled);
            return 1;
        case kMsg_Respawned:
            // Here the start flag alone decides; unlike Init, the spawn status is not asked.
            SetNextState(breakables::BlockView(GetParamData()).U32(kOffStartEnabled, 0) != 0 ? kState_Enabled : kState_Disabled);
            return 1;
        case kMsg_HitResult: {
            if (data == nullptr || gpAPILogic == nullptr || gpAPILogic->GetMessageSize() < HitDataResult::kWireSize) return 1;
            const HitDataResult result = HitDataResult::FromBytes(data, HitDataResult::kWireSize);
            // The hero is recognised by his slot, so a result that arrives after he left the zone
            // takes the message path like any other target. The invalid handle is ruled out first
            // because an empty hero slot would equal it.
            if (result.hObject != kInvalidGameObjHandle && result.hObject == mahTargets[kHeroSlot]) {
                SendHeroActions(kZoneHeroActionsHit);
            } else if (result.hObject != kInvalidGameObjHandle) {
                gpAPILogic->PostMessage(result.hObject, nullptr, kMsg_StartBodyFX2, nullptr, 0, kPostQueue_Auto);
            }
            return 1;
        }
        default: return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(DamageZone)
