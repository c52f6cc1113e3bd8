// The tendril boss: its parameter block, construction, initialisation, activation, phases, the
// time scale, the animation mirrored on the tendrils and the tendril helpers.
#include "GameAssets/GameLogic/BossMonsterTharn/Boss/MonsterTharn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The main rows found by CRC (0: a row of the tendrils only).
constexpr uint32_t kRowCRCs[MonsterTharn::kAnimRows] = {
    0x13DE8954u, 0x552E4A6Au, 0x5F76C569u, 0x97BB99E8u, 0x9DE316EBu, 0, 0, 0, 0, 0,
    0x528B7631u, 0x9CFD76ADu, 0xB9C5ADF8u, 0x73389CD6u, 0xDD84D87Au, 0xB5994199u, 0x206ECB64u, 0x2AAC0805u,
    0x41B853DDu, 0x356FBDD8u, 0xF2077FBBu, 0x4FAE1652u, 0x156FE807u, 0x9BB1AECDu, 0x410C76AFu, 0x0E4DA59Fu,
    0xC630C722u, 0, 0, 0x0099845Cu, 0x7FBFE7E1u, 0x4C49CB1Bu, 0xD557C90Cu, 0x403B2ABDu, 0x14017858u,
    0xAFECEEC9u, 0x1C7FDEEFu, 0x0B5D9E0Du, 0x469CE584u, 0xF19EA806u, 0xDA08CD3Fu, 0xD0E4A133u, 0x613F146Du,
    0x34D0E87Eu, 0x553513BEu, 0x5C4B36B8u, 0xED902790u, 0xD8841332u, 0xDA906241u, 0, 0x69C24DF9u};
// The tendril entries of row 0 as the data names them; the other rows' tendril clips are named
// "TharnTendril<row>_<tendril>" in this build's data.
constexpr uint32_t kRow0Tendrils[4] = {0xEF8AF0E5u, 0x1585CD86u, 0xF3124532u, 0x091D7851u};
// Row 9 uses this one clip for all four tendrils, so InitAnimList does not build a name from the
// tendril number for it.
constexpr uint32_t kRestTendrilCRC = 0x1B3CA73Au;
// The hero table: grab close and far, throw, (unused), drop, DNA extraction, four door rows.
constexpr uint32_t kHeroCRCs[MonsterTharn::kHeroAnims] = {0x28D5F5B3u, 0x28D5F5B3u, 0x54E0644Au, 0x5DD088B0u,
                                                         0xD7DD606Fu, 0xC8DB75C4u, 0x9AE239BFu, 0xF511B408u,
                                                         0xF450E8FCu, 0xCB53CB43u};
// Bones of the boss, indexed by tendril. PostInit attaches tendril t to entry t, so the order of
// the tendrils in the parameter block decides where each one hangs.
constexpr uint32_t kTendrilBones[4] = {0x702D67DEu, 0x8A225ABDu, 0x6CB5D209u, 0x96BAEF6Au};
// Primitives looked up on each tendril by the two TendrilsColPrim functions. A tendril that lacks
// some of them is accepted, because a failed lookup is skipped.
constexpr uint32_t kTendrilPrims[14] = {0x9A3A6E73u, 0x74340F5Fu, 0x63F4B62Cu, 0x844C9B2Bu, 0x6A42FA07u,
                                        0x20D7BE00u, 0xB9DEEFBAu, 0xCED9DF2Cu, 0x326211EEu, 0xAB6B4054u,
                                        0xDC6C70C2u, 0x8ADE768Bu, 0x13D72731u, 0x64D017A7u};
// One offset per tendril slot. PostInit copies the same values into both the floor and the electro
// vortex positions.
constexpr float kVortexOffsets[4][3] = {{-2.759f, 0.0f, 2.382f}, {3.417f, 0.0f, 1.174f}, {-1.875f, 0.0f, -1.869f}, {3.028f, 0.0f, -2.253f}};
// State that StartPhase requests, indexed by phase: phase 0 opens in Idle, phases 1 and 2 with a
// teleport. The length must match the count set in MonsterTharnS13.
constexpr uint32_t kS13Starts[3] = {MonsterTharn::kState_Idle, MonsterTharn::kState_Teleport, MonsterTharn::kState_Teleport};
// Same use for S15. The last entry, 0, is the root state, so phase 3 starts with no combat state
// of its own.
constexpr uint32_t kS15Starts[4] = {MonsterTharn::kState_SlowWalk, MonsterTharn::kState_Idle, MonsterTharn::kState_Idle, 0};

// The player record's flag by which a hit on the hero reaches the combo meter.
void ReportHitsToCombo(bool on) { PlayerData::smPlayerSpecificData[0].ucNotifyComboMeter = on ? 1 : 0; }

}  // namespace

const uint32_t MonsterTharn::uiGrabMid[2] = {12, 13};
// Rows for RotationRow's four cases, in the order it numbers them: front-side s positive, s
// negative, then the two rear ones.
const uint32_t MonsterTharn::uiRotationAnims[4] = {1, 2, 3, 4};
const float MonsterTharn::sfWanted = 0.95f;
const BaseAIParams MonsterTharn::smMonsterTharnParams = {MonsterTharn::kBodyPrimCRC};

// ---------------------------------------------------------------------------------------------
// The parameter block

bool MonsterTharnArgs::Read(const void* block) {
    const camparams::Reader r(block, "MonsterTharn");
    // A block that is refused leaves the arguments untouched, and the constructor keeps the false
    // result in mbHasArgs, which stops SendActionList from using the block pointer.
    if (!r.Valid() || r.Size() < kSize) return false;
    pBlock = static_cast<const uint8_t*>(block);
    uiBlockSize = r.Size();
    uiStageType = r.U32(kOffStageType, 0xFFFFFFFFu);
    // Only the first walk element is read.
    uint32_t count = 0;
    const uint32_t walk = r.ArrayElement(kOffWalkSpeeds, 0, kWalkBytes, &count);
    if (walk != 0) {
        fWalkNormal = r.F32(walk + kWalkNormal, 1.0f);
        // The far speed falls back on the normal speed just read, so the normal speed has to be
        // read first.
        fWalkFar = r.F32(walk + kWalkFar, fWalkNormal);
    }
    fPreGrabHold = r.F32In(kOffPreGrabHold, 1.0f, 0.0f, 1000.0f);
    fFarDist = r.F32In(kOffFarDist, 14.0f, 0.0f, 10000.0f);
    fNearDist = r.F32In(kOffNearDist, 8.0f, 0.0f, 10000.0f);
    fFarTime = r.F32In(kOffFarTime, 4.0f, 0.0f, 10000.0f);
    uiHealth = r.U32(kOffHealth, 0);
    uiMaterialEnv = r.U32(kOffMaterialEnv, 0xFFFFFFFFu);
    uiMaterial = r.U32(kOffMaterial, 0xFFFFFFFFu);
    uiStunAwayCRC = r.U32(kOffStunAwayCRC, 0xFFFFFFFFu);
    // Tendrils: the first four that lie inside the block.
    count = 0;
    // Element 0 with a size of zero is requested just for the count; the elements themselves are
    // checked one at a time in the loop.
    r.ArrayElement(kOffTendrils, 0, 0, &count);
    uiTendrilCount = 0;
    for (uint32_t i = 0; i < count && uiTendrilCount < kMaxTendrils; ++i) {
        const uint32_t at = r.ArrayElement(kOffTendrils, i, kTendrilBytes, nullptr);
        // Reading stops at the first element that does not fit instead of skipping it. The entries
        // below uiTendrilCount are therefore all filled, and their indices match the block's
        // order.
        if (at == 0) break;
        // The element's offset is kept along with its values because SendElementActions later
        // needs it to find the action lists inside the element.
        auiTendrilElem[uiTendrilCount] = at;
        auiTendrilCRC[uiTendrilCount] = r.U32(at + kTendrilCRC, 0xFFFFFFFFu);
        auiTendrilHits[uiTendrilCount] = r.U32(at + kTendrilHits, 0);
        ++uiTendrilCount;
    }
    count = 0;
    r.ArrayElement(kOffElectroPoints, 0, 0, &count);
    uiPointCount = 0;
    for (uint32_t i = 0; i < count && uiPointCount < kMaxPoints; ++i) {
        const uint32_t at = r.ArrayElement(kOffElectroPoints, i, kPointBytes, nullptr);
        if (at == 0) break;
        auiPointElem[uiPointCount] = at;
        auiPointCRC[uiPointCount] = r.U32(at + kPointCRC, 0xFFFFFFFFu);
        ++uiPointCount;
    }
    count = 0;
    r.ArrayElement(kOffPhases, 0, 0, &count);
    uiPhaseCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Phases are counted here but not copied; PhaseRecord reads them on demand. The count
        // covers the leading elements that fit, so a bad element also hides those after it.
        if (r.ArrayElement(kOffPhases, i, kPhaseBytes, nullptr) == 0) break;
        ++uiPhaseCount;
    }
    return true;
}

// The output is reset before anything can fail, so callers may ignore the result: with no phases
// they get a default record. False means no record could be read. A record whose code list is
// empty or unusable still returns true with its pursuit value set.
bool MonsterTharnArgs::PhaseRecord(uint32_t phase, Phase* out) const {
    *out = Phase();
    if (uiPhaseCount == 0) return false;
    // A phase past the last (the phase action can run beyond the array) keeps the last record.
    const uint32_t index = phase < uiPhaseCount ? phase : uiPhaseCount - 1;
    const camparams::Reader r(pBlock, "MonsterTharn");
    const uint32_t at = r.ArrayElement(kOffPhases, index, kPhaseBytes, nullptr);
    if (at == 0) return false;
    out->uiPursuit = r.U32(at + kPhasePursuit, 0);
    // The value indexes the five-entry mauiPursuit table in SetPursuitState, so anything above 4
    // becomes 0 here and the callers need no check of their own.
    if (out->uiPursuit > 4) out->uiPursuit = 0;
    // The code list: a u16 self-relative offset and a u16 count at byte 20 of the element.
    uint16_t rel = 0, n = 0;
    std::memcpy(&rel, pBlock + at + kPhaseCodes, 2);
    std::memcpy(&n, pBlock + at + kPhaseCodes + 2, 2);
    // The offset counts from its own field, not from the element or the block. With the element at
    // 0x200, the field at byte 20 and rel 0x0C, the codes begin at 0x200 + 0x14 + 0x0C = 0x220;
    // three codes need the block to reach 0x22C. The 64-bit sum cannot wrap.
    const uint64_t begin = uint64_t(at) + kPhaseCodes + rel;
    if (n == 0 || rel == 0) return true;
    if (begin + uint64_t(n) * 4 > uiBlockSize) {
        VK_LOG("boss", "F%u MonsterTharn phase %u attribute codes outside the block: none", camlog::Frame(), index);
        return true;
    }
    // Codes past kMaxCodes are dropped without a log line, and uiCodeCount tells how many were
    // really copied.
    for (uint32_t i = 0; i < n && i < kMaxCodes; ++i) {
        std::memcpy(&out->auiCodes[i], pBlock + begin + 4 * i, 4);
        ++out->uiCodeCount;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rules

int32_t MonsterTharn::RotationRow(float d, float s) {
    // Above 0.75 no turn is needed and -1 says so. Otherwise d splits front from rear at -0.25 and
    // the sign of s picks the side: d 0.2 and s -0.5 give entry 1, row 2; d -0.6 and s 0.3 give
    // entry 2, row 3. An s of exactly 0 counts as positive.
    if (d > 0.75f) return -1;
    const uint32_t entry = d >= -0.25f ? (s >= 0.0f ? 0u : 1u) : (s >= 0.0f ? 2u : 3u);
    return int32_t(uiRotationAnims[entry]);
}

bool MonsterTharn::PreGrabSkips(float height, float flat) { return height < 11.0f && flat < 6.0f; }

float MonsterTharn::GrabBoneWeight(float timer, float blendStart, float blendEnd) {
    float w;
    if (timer < blendStart) {
        // The weight rises from 0 at 0.8 to 1 at 1.0, so a timer of 0.9 gives 0.5. Earlier times
        // come out negative and later ones above 1; the clamp at the end handles both.
        w = (timer - 0.8f) * 5.0f;
    } else {
        const float span = blendEnd - blendStart;
        // Past blendStart the weight falls linearly: with a blend from 2 to 3, a timer of 2.25
        // gives 0.75. A span of zero or less gives 0 and avoids the division.
        w = span > 0.0f ? (blendEnd - timer) / span : 0.0f;
    }
    return w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
}

// A clear way forward wins at once, and a clear way back wins if the forward one is blocked. When
// both are blocked the longer one is taken, and a tie goes forward: hits at 5 ahead and 3 behind
// give true.
bool MonsterTharn::ThrowForward(bool forwardHit, float forwardDist, bool backHit, float backDist) {
    if (!forwardHit) return true;
    if (!backHit) return false;
    return backDist <= forwardDist;
}

// The limit is a squared distance, so a target matches when it is less than 2 units from the
// centre. If both match, the lower index is returned; -1 means neither does.
int32_t MonsterTharn::FloorTargetAt(const BXVector3 targets[2], const bool set[2], const BXVector3& centre) {
    for (int32_t i = 0; i < 2; ++i) {
        if (set[i] && (targets[i] - centre).SquaredLength() < 4.0f) return i;
    }
    return -1;
}

// Damage is capped at the health left, so subtracting the result from the unsigned health cannot
// wrap. Health 30 and damage 50 give 30.
uint32_t MonsterTharn::AppliedDamage(uint32_t health, uint32_t damage) { return damage >= health ? health : damage; }

// The codes are plain numbers, not masks: the list {0, 3} gives AttrTeleport | AttrNearestPoint.
// Repeated codes change nothing and unknown ones are ignored.
uint8_t MonsterTharn::AttributeBits(const uint32_t* codes, uint32_t count) {
    uint8_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) {
        switch (codes[i]) {
            case 0: bits |= AttrTeleport; break;
            case 1: bits |= AttrFloorAttack; break;
            case 2: bits |= AttrTendrilsOff; break;
            case 3: bits |= AttrNearestPoint; break;
            case 4: bits |= AttrGasEscape; break;
            default: break;
        }
    }
    return bits;
}

// The table is indexed by state id, so its order must follow the ids. The "(none)" entries at 20
// and 22 to 24 are the ids StageHasState refuses in each stage.
const char* MonsterTharn::StateName(uint32_t state) {
    static const char* const kNames[kStateCount] = {
        "Root", "Active", "InCutscene", "ExternalControl", "Combat", "Start", "Idle", "Walk", "Rotate", "Grab",
        "GasChoke", "DNAExtraction", "DoorHold", "Dead", "Teleport", "IdleAngry", "ElectrocutedWait", "Electrocuted",
        "ElectrocutedOut", "CombatStun", "(none)", "StunHurt", "(none)", "(none)", "(none)", "TendrilPull", "SlowWalk",
        "Swipe", "SwipeStunned", "FloorAttack", "WebShottedAngry", "LongRangeIdle", "RangeTaunt", "RangeTauntIdle"};
    return state < kStateCount ? kNames[state] : "(none)";
}

// ---------------------------------------------------------------------------------------------
// Construction

MonsterTharn::MonsterTharn(void* paramBlock) : BaseAI(&smMonsterTharnParams, kStateCount, paramBlock, kLayerCount) {
    // The tables start as kNoIndex because InitAnimList skips the tendril entries that have no
    // clip, and PlayAnimSetTendrils reads kNoIndex as nothing to play.
    for (uint32_t& a : maAnims) a = kNoIndex;
    for (auto& row : maTendrilAnims) {
        for (uint32_t& a : row) a = kNoIndex;
    }
    for (uint32_t& a : maHeroAnims) a = kNoIndex;
    for (uint32_t& t : maTrails) t = kNoIndex;
    for (GameObjHandle& h : mahTendrils) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mahPhaseObjs) h = kInvalidGameObjHandle;
    for (uint32_t t = 0; t < kTendrilCount; ++t) maVortices[t].Construct(false);
    // This must come before Construct, which picks the stage's states from mArgs.uiStageType.
    mbHasArgs = mArgs.Read(GetParamData());
    mfBestPath = kNoPath;
    muiPhase = 0;
    mhSlowMoTimer = kInvalidGameObjHandle;
    mfTimeScale = 1.0f;
    mbStartSignal = 0;
    // The hit definitions the states install (the class's own table).
    maHitDefs[0].uiType = 4, maHitDefs[0].uiSubtype = 2, maHitDefs[0].uiDamage = 20;
    maHitDefs[3].uiType = 3, maHitDefs[3].uiSubtype = 1, maHitDefs[3].uiDamage = 15;
    maHitDefs[4].uiType = 2, maHitDefs[4].uiSubtype = 1, maHitDefs[4].uiDamage = 10;
    Construct();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x4000);
        gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 8);
    }
}

void MonsterTharn::RegisterCommonStates() {
// The state's name is pasted onto Update, Enter and Exit, so a state registered this way must have
// all three methods.
#define VK_THARN_REG(id, Name, parent)                                                                              \
    SetStateFn(id, UpdateFn(&MonsterTharn::Update##Name), StateFn(&MonsterTharn::Enter##Name),                      \
               StateFn(&MonsterTharn::Exit##Name), nullptr, nullptr, nullptr, parent)
    // Combat has no update of its own, so the macro cannot register it. It is the parent of the
    // states below, which share its enter and exit.
    SetStateFn(kState_Combat, nullptr, StateFn(&MonsterTharn::EnterCombat), StateFn(&MonsterTharn::ExitCombat), nullptr,
               nullptr, nullptr, kState_Active);
    VK_THARN_REG(kState_Start, Start, kState_Combat);
    VK_THARN_REG(kState_Idle, Idle, kState_Combat);
    VK_THARN_REG(kState_Walk, Walk, kState_Combat);
    VK_THARN_REG(kState_Rotate, Rotate, kState_Combat);
    VK_THARN_REG(kState_Grab, Grab, kState_Combat);
    VK_THARN_REG(kState_Dead, Dead, kState_Combat);
    VK_THARN_REG(kState_Teleport, Teleport, kState_Combat);
    VK_THARN_REG(kState_FloorAttack, FloorAttack, kState_Combat);
    VK_THARN_REG(kState_WebShottedAngry, WebShottedAngry, kState_Combat);
    VK_THARN_REG(kState_LongRangeIdle, LongRangeIdle, kState_Combat);
    VK_THARN_REG(kState_RangeTaunt, RangeTaunt, kState_Combat);
    VK_THARN_REG(kState_RangeTauntIdle, RangeTauntIdle, kState_Combat);
#undef VK_THARN_REG
}

void MonsterTharn::Construct() {
    // The common states are registered whatever the stage type. An unknown type is only logged: it
    // gets neither stage states nor a phase start table, and StartPhase tests for the missing
    // table.
    RegisterCommonStates();
    // PreStateUpdate (the slow motion's end) runs before the state updates.
    SetPreStateUpdateHook(UpdateFn(&MonsterTharn::PreStateUpdate));
    if (mArgs.uiStageType == kStage_S13) {
        MonsterTharnS13(*this);
    } else if (mArgs.uiStageType == kStage_S15) {
        MonsterTharnS15(*this);
    } else {
        VK_LOG("boss", "F%u MonsterTharn stage type %d refused", camlog::Frame(), int32_t(mArgs.uiStageType));
    }
}

void MonsterTharnS13(MonsterTharn& b) {
    using T = MonsterTharn;
// This version registers through b because the function is not a member. It stays defined through
// MonsterTharnS15, which uses it and then undefines it, so the two functions must keep this order.
#define VK_THARN_REG(id, Name, parent)                                                                              \
    b.SetStateFn(id, BaseObject::UpdateFn(&T::Update##Name), BaseObject::StateFn(&T::Enter##Name),                  \
                 BaseObject::StateFn(&T::Exit##Name), nullptr, nullptr, nullptr, parent)
    VK_THARN_REG(T::kState_IdleAngry, IdleAngry, T::kState_Combat);
    VK_THARN_REG(T::kState_GasChoke, GasChoke, T::kState_Combat);
    VK_THARN_REG(T::kState_DNAExtraction, DNAExtraction, T::kState_Combat);
    VK_THARN_REG(T::kState_DoorHold, DoorHold, T::kState_Combat);
    // The table and its count are set together, since the count is what bounds the index in
    // StartPhase. In S13 a phase of 3 or more therefore requests no state.
    b.mpPhaseStarts = kS13Starts;
    b.muiPhaseStartCount = 3;
}

void MonsterTharnS15(MonsterTharn& b) {
    using T = MonsterTharn;
    VK_THARN_REG(T::kState_ElectrocutedWait, ElectrocutedWait, T::kState_Combat);
    VK_THARN_REG(T::kState_Electrocuted, Electrocuted, T::kState_Combat);
    // CombatStun has an enter and an exit but no update. It is the parent of StunHurt, TendrilPull
    // and SwipeStunned, which run under it.
    b.SetStateFn(T::kState_CombatStun, nullptr, BaseObject::StateFn(&T::EnterCombatStun),
                 BaseObject::StateFn(&T::ExitCombatStun), nullptr, nullptr, nullptr, T::kState_Combat);
    VK_THARN_REG(T::kState_StunHurt, StunHurt, T::kState_CombatStun);
    VK_THARN_REG(T::kState_ElectrocutedOut, ElectrocutedOut, T::kState_Combat);
    VK_THARN_REG(T::kState_TendrilPull, TendrilPull, T::kState_CombatStun);
    VK_THARN_REG(T::kState_SlowWalk, SlowWalk, T::kState_Combat);
    VK_THARN_REG(T::kState_Swipe, Swipe, T::kState_Combat);
    // SwipeStunned runs the same three Swipe methods under another id. What sets it apart here is
    // its parent, CombatStun instead of Combat.
    VK_THARN_REG(T::kState_SwipeStunned, Swipe, T::kState_CombatStun);
#undef VK_THARN_REG
    b.mpPhaseStarts = kS15Starts;
    b.muiPhaseStartCount = 4;
}

// This list has to agree with the registrations in MonsterTharnS13 and MonsterTharnS15: a state
// added there must be added here too, or it passes in the wrong stage. States common to both
// stages fall to the default case.
bool MonsterTharn::StageHasState(uint32_t stageType, uint32_t state) {
    switch (state) {
        case kState_IdleAngry: case kState_GasChoke: case kState_DNAExtraction: case kState_DoorHold:
            return stageType == kStage_S13;
        case kState_ElectrocutedWait: case kState_Electrocuted: case kState_CombatStun: case kState_StunHurt:
        case kState_ElectrocutedOut: case kState_TendrilPull: case kState_SlowWalk: case kState_Swipe: case kState_SwipeStunned:
            return stageType == kStage_S15;
        case 20: case 22: case 23: case 24:
            return false;
        default:
            return state < kStateCount;
    }
}

void MonsterTharn::SetNextState(uint32_t state, uint32_t layer) {
    // Only the main layer is filtered. A refused request returns before the base sees it, so the
    // boss stays on its present course instead of entering a state with no functions registered.
    if (layer == kMainLayer && !StageHasState(mArgs.uiStageType, state)) {
        VK_LOG("boss", "F%u %s state %u refused in stage %d", camlog::Frame(), LogName(), state, int32_t(mArgs.uiStageType));
        return;
    }
    BaseAI::SetNextState(state, layer);
}

MonsterTharn::~MonsterTharn() {
    // The flag lives in the global player record and outlives the boss, so it has to be switched
    // back on here.
    if (mArgs.uiStageType == kStage_S13) ReportHitsToCombo(true);
    SendLowHealthReminder(true);
    if (gpAPIGameObj != nullptr) {
        // The tendrils are objects found in the level, not owned by the boss, so they are
        // deactivated rather than destroyed.
        for (uint32_t t = 0; t < muiTendrilCount; ++t) {
            if (mahTendrils[t] != kInvalidGameObjHandle) gpAPIGameObj->Activate(mahTendrils[t], nullptr, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void MonsterTharn::InitAnimList() {
    // Type 23 holds the animation clips. A CRC of 0 marks a row without a main clip and gives
    // kNoIndex without a search.
    const auto find = [](uint32_t type, uint32_t crc) {
        return gpAPIResource != nullptr && crc != 0 ? gpAPIResource->FindResourceFromCRC(type, crc) : kNoIndex;
    };
    for (uint32_t row = 0; row < kAnimRows; ++row) {
        maAnims[row] = find(23, kRowCRCs[row]);
        // Rows 37, 42, 43, 44 and 50 have no tendril clips; 5 to 7 only on tendrils 0 and 1.
        if (row == 37 || (row >= 42 && row <= 44) || row == 50) continue;
        for (uint32_t t = 0; t < kTendrilCount; ++t) {
            if (row >= 5 && row <= 7 && t > 1) continue;
            // Row 27 has clips on tendrils 1 and 2 only.
            if (row == 27 && (t == 0 || t == 3)) continue;
            uint32_t crc;
            if (row == 0) {
                crc = kRow0Tendrils[t];
            } else if (row == 9) {
                crc = kRestTendrilCRC;
            } else {
                char name[32];
                // Row 12 on tendril 3 gives "TharnTendril12_3", whose CRC is then looked up. The
                // names must match the data exactly, or the entry stays without a clip.
                std::snprintf(name, sizeof name, "TharnTendril%u_%u", row, t);
                crc = BUCRCGenerate(name);
            }
            maTendrilAnims[row][t] = find(23, crc);
        }
    }
    // Entries 0 and 1 share one CRC, so the close and the far grab play the same clip. The cut at
    // 5 drops the DNA extraction along with the door rows outside S13.
    for (uint32_t i = 0; i < kHeroAnims; ++i) {
        // The door rows belong to the door-hold stage only.
        maHeroAnims[i] = (i >= 5 && mArgs.uiStageType != kStage_S13) ? kNoIndex : find(23, kHeroCRCs[i]);
    }
    mphAnimList = maAnims;
    muiAnimCount = kAnimRows;
}

void MonsterTharn::Init() {
    // 1.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->RemoveGroupMask(kGameObjHandle_Self, nullptr, 0x20000);
    muiHurtState = kState_StunHurt;
    // 2. The primitives and bones.
    if (gpAPIPhysic != nullptr) {
        const int32_t body = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kBodyPrimCRC);
        // The failed lookup, a negative number, becomes kNoIndex, the value GasChokeCollision
        // tests before it touches the body primitive.
        muiBodyPrim = body >= 0 ? uint32_t(body) : kNoIndex;
    }
    if (gpAPI3dObj != nullptr) {
        muiAimBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kAimBoneCRC);
        muiHeadBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kHeadBoneCRC);
    }
    muiVOBone = muiAimBone;
    // 3.
    const uint32_t pursuit[5] = {kState_Walk, kState_Electrocuted, kState_SlowWalk, 0, kState_LongRangeIdle};
    // Indexed by the phase record's pursuit value, so 2 leads to SlowWalk and 3 to the root state.
    // Electrocuted and SlowWalk exist in S15 only; in another stage SetNextState refuses them.
    std::memcpy(mauiPursuit, pursuit, sizeof pursuit);
    // 4. Tendrils (at most four), every hit ignored until a state opens the filter.
    muiTendrilCount = mArgs.uiTendrilCount;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        // A tendril that is not found keeps its slot with an invalid handle, so indices stay in
        // step with the block. That is why the loops over the tendrils test each handle.
        mahTendrils[t] = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, mArgs.auiTendrilCRC[t])
                                                 : kInvalidGameObjHandle;
    }
    SetIgnoreAll();
    muiPhaseObjSlots = mArgs.uiStageType == kStage_S13 ? 3 : 4;
    // 5.
    if (muiTendrilCount > 0 && mahTendrils[0] != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        muiHoldBone = gpAPI3dObj->FindBoneIndexFromCRC(mahTendrils[0], nullptr, kHoldBoneCRC);
    }
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        // The tree is found once and set up on each tendril. PlayAnimSetTendrils later addresses
        // its cues through the object's own tree.
        const uint32_t tree = gpAPIResource->FindResourceFromCRC(24, kTendrilTreeCRC);
        for (uint32_t t = 0; t < muiTendrilCount; ++t) {
            if (mahTendrils[t] != kInvalidGameObjHandle && tree != kNoIndex) {
                gpAPIAnimation->TreeInitializeFromResourceID(mahTendrils[t], nullptr, tree);
            }
        }
    }
    // 6.
    BaseAI::Init();
    // Maximum and current health start equal, so the bar starts full. ResetAi refills the current
    // value alone.
    mKnowledgeBank.muiMaxHealth = mArgs.uiHealth;
    mKnowledgeBank.muiHealth = mArgs.uiHealth;
    mKnowledgeBank.meEnemyClass = 12;
    // 7.
    mMove.SetLookZone(0.2617994f, 1.5707964f);
    mMove.SetLookMaxSpeed(12.566371f, 18.849556f);
    // 8.
    BaseObject::SetNextState(0, kMainLayer);
    for (GameObjHandle& h : mahPhaseObjs) h = kInvalidGameObjHandle;
    muiPhaseObjCount = 0;
}

void MonsterTharn::PostInit() {
    mhGrabCamera = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kGrabCameraCRC) : kInvalidGameObjHandle;
    BaseAI::PostInit();
    mpGruntTable = DataRecord(kGruntTableCRC);
    // 2. Each tendril hangs at its own bone and forwards its messages to the boss.
    if (gpAPI3dObj != nullptr && gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        for (uint32_t t = 0; t < muiTendrilCount; ++t) {
            if (mahTendrils[t] == kInvalidGameObjHandle) continue;
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kTendrilBones[t]);
            // The tendril is attached first. The unrotated axes and zero position written next are
            // meant relative to the bone, so the tendril sits exactly on it.
            gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mahTendrils[t], nullptr, bone);
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->SetPos(mahTendrils[t], nullptr, &up, &front, &zero);
            GameObjHandle owner = self;
            gpAPILogic->SendMessage(mahTendrils[t], nullptr, kMsg_SetRedirectionTarget, &owner);  // kMsg_SetRedirectionOwner
        }
    }
    // 4.
    for (uint32_t t = 0; t < kTendrilCount; ++t) {
        // All four slots are filled, even when the block names fewer tendrils.
        mavFloorVortex[t] = BXVector3(kVortexOffsets[t][0], kVortexOffsets[t][1], kVortexOffsets[t][2]);
        mavElectroVortex[t] = mavFloorVortex[t];
        maVortices[t].muiFlags &= uint8_t(~VortexHelper::kFlag_FixOnInit);
    }
    // 5.
    if (mArgs.uiMaterialEnv != kNoIndex && mArgs.uiMaterial != kNoIndex && gpAPIPhysic != nullptr) {
        const EnvironmentHandle env =
            gpAPIEnvironment != nullptr ? gpAPIEnvironment->FindEnvironmentFromCRC(mArgs.uiMaterialEnv) : 0xFFFFFFFFu;
        // The material index belongs to one environment, so the environment has to be found first.
        // If either lookup fails the collision flags are left alone.
        const int32_t material = env != 0xFFFFFFFFu ? gpAPIPhysic->ColMaterialFindIndexFromCRC(env, mArgs.uiMaterial) : -1;
        if (material >= 0) gpAPIPhysic->ColMaterialAddCollisionFlags(env, uint32_t(material), 0x400);
    }
    // This runs last because it sets the time scale and stops cues on the tendrils, which must
    // already have been found and set up.
    ResetAi();
}

void MonsterTharn::ResetAi() {
    // 1.
    mbFirstIdle = 1;
    mbPreGrab = 0;
    mfFarTimer = 0.0f;
    muiLastPursuit = kNoIndex;
    // 2. Respawning in section 107 restarts at the phase of its checkpoint.
    muiPhase = 0;
    // Checkpoint 145 resumes in phase 1 and 146 in phase 2; any other checkpoint or section starts
    // at phase 0.
    if (GameManager::smuiCurrentLevelSection == 107) {
        const uint32_t checkpoint = CheckpointUtil::GetCurrentCheckpointIndex();
        if (checkpoint == 145) muiPhase = 1;
        if (checkpoint == 146) muiPhase = 2;
    }
    // The attributes are read from the record of muiPhase, so this must follow the choice of phase
    // above.
    ProcessAttributes();
    // 3.
    mbStartSignal = 0;
    mfBestPath = kNoPath;
    mKnowledgeBank.muiHealth = mArgs.uiHealth;
    mbAngryWalk = 0;
    mfWalkNormal = mfWalkCurrent = mArgs.fWalkNormal;
    mfWalkFar = mArgs.fWalkFar;
    // 4.
    mahFloorTargets[0] = mahFloorTargets[1] = kInvalidGameObjHandle;
    muiNavGroup = kNoIndex;
    muiSavedMoveType = kNoIndex;
    mbDoorKnown = 0;
    mbAimMidway = 1;
    muiFloorHits = 0;
    muiStunHits = 0;
    mhSlowMoTimer = kInvalidGameObjHandle;
    // The scale must be put back here by hand: with the timer handle just cleared, PreStateUpdate
    // returns early and would never end a slow motion that was still running.
    SetTimeScale(1.0f);
    ResetTendrils();
}

// ---------------------------------------------------------------------------------------------
// Activation and phases

void MonsterTharn::ActivatePhaseObjects(bool on) {
    if (gpAPIGameObj == nullptr) return;
    for (GameObjHandle h : mahPhaseObjs) {
        if (h != kInvalidGameObjHandle) gpAPIGameObj->Activate(h, nullptr, on ? 1u : 0u);
    }
}

// Switching on activates the tendrils and the boss, opens their collision, starts the idle row,
// registers the targets and reads the phase's attributes. Switching off undoes the targets, the
// bar and the combo flag, and returns to the root state. It does not choose a phase; that is left
// to ResetAi and StartPhase.
void MonsterTharn::Activate(bool on) {
    // 1.
    ActivatePhaseObjects(false);
    SendLowHealthReminder(!on);
    if (on) {
        // 2.
        ReportHitsToCombo(false);
        mfStateTimer = 0.0f;
        if (gpAPIGameObj != nullptr) {
            for (uint32_t t = 0; t < muiTendrilCount; ++t) {
                if (mahTendrils[t] != kInvalidGameObjHandle) gpAPIGameObj->Activate(mahTendrils[t], nullptr, 1);
            }
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            for (uint32_t t = 0; t < muiTendrilCount; ++t) {
                if (mahTendrils[t] == kInvalidGameObjHandle) continue;
                gpAPIGameObj->AddGroupMask(mahTendrils[t], nullptr, kHittableGroup);
                if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(mahTendrils[t], nullptr, PSActivationState_e(0));
            }
        }
        // StartPhase later removes only object flags 0x300, so the bits added here stay on through
        // the phases.
        TendrilsColPrim(true, 0x11, 0x80, 0x20);
        PlayAnimSet(mArgs.uiStageType == kStage_S13 ? 0 : 40, 1, 0.0f, 0, 2, 1.0f, 0.0f, false, nullptr);
        // kMsg_CombatAddUnslottedEnemy {knowledge bank, -1} to the combat manager.
        CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, kInvalidGameObjHandle);
        // Types 0 and 3 are registered here and type 4 below. The switching-off branch drops these
        // three by number, so a new type has to be added to its list as well.
        mTargeting.RegisterTarget(mhOwnObject, 0, 3);
        mTargeting.RegisterTarget(mhOwnObject, 3, 3);
        ProcessAttributes();
        // The bar depends on the first phase's pursuit, not the current one. If the tendrils are
        // off, the boss's aim bone becomes the type 4 target instead; a phase with tendrils and
        // another pursuit gets neither.
        if (FirstPhasePursuit() == 2 && (mucAttrs & AttrTendrilsOff) == 0) {
            HUDManager::ShowHUDElement(kBossBarElement, true);
            HealthBar();
        } else if ((mucAttrs & AttrTendrilsOff) != 0) {
            const PositionHelper at(mhOwnObject, muiAimBone, nullptr, Enums::kPositionOffset_Bone, nullptr);
            mTargeting.RegisterTarget(at, 4, 3);
        }
        return;
    }
    // 3.
    ReportHitsToCombo(true);
    if (gpAPIGameObj != nullptr) {
        for (uint32_t t = 0; t < muiTendrilCount; ++t) {
            if (mahTendrils[t] != kInvalidGameObjHandle) gpAPIGameObj->Activate(mahTendrils[t], nullptr, 0);
            maVortices[t].StopVortexFX(false);
        }
    }
    for (uint32_t type : {0u, 3u, 4u}) mTargeting.UnregisterTarget(type);
    HUDManager::ShowHUDElement(kBossBarElement, false);
    BaseObject::SetNextState(0, kMainLayer);
    // The boss's own object goes last, after its tendrils, targets, bar and state have been dealt
    // with.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Works from muiPhase as it stands, so the caller sets the phase first. Attributes are not read
// here; ProcessAttributes does that separately.
void MonsterTharn::StartPhase() {
    // 1.
    ActivatePhaseObjects(false);
    // 2. The gas choke's collision changes undone.
    GasChokeCollision(false);
    // 3.
    TendrilsColPrim(false, 0, 0x300, 0);
    mfStateTimer = 0.0f;
    // A phase beyond the table, or a stage type without one, requests no state.
    if (mpPhaseStarts != nullptr && muiPhase < muiPhaseStartCount) SetNextState(mpPhaseStarts[muiPhase], kMainLayer);
}

void MonsterTharn::ProcessAttributes() {
    MonsterTharnArgs::Phase phase;
    // The result can be ignored because PhaseRecord resets the record: with no phases in the block
    // the attributes become 0.
    mArgs.PhaseRecord(muiPhase, &phase);
    mucAttrs = AttributeBits(phase.auiCodes, phase.uiCodeCount);
    // Tendrils are only switched off here. A later phase without this attribute does not bring
    // them back; Activate(true) does.
    if ((mucAttrs & AttrTendrilsOff) != 0 && gpAPIGameObj != nullptr) {
        for (uint32_t t = 0; t < muiTendrilCount; ++t) {
            if (mahTendrils[t] != kInvalidGameObjHandle) gpAPIGameObj->Activate(mahTendrils[t], nullptr, 0);
        }
    }
    if ((mucAttrs & AttrNearestPoint) != 0) mbAimMidway = 0;
    VK_LOG("boss", "F%u %s phase %u attrs %u", camlog::Frame(), LogName(), muiPhase, unsigned(mucAttrs));
}

uint8_t MonsterTharn::PhasePursuitIndex() const {
    MonsterTharnArgs::Phase phase;
    mArgs.PhaseRecord(muiPhase, &phase);
    return uint8_t(phase.uiPursuit);
}

// Reads phase 0 whatever the current phase is. Activate uses it to decide on the boss bar, so the
// choice is the same after resuming at a later checkpoint.
uint8_t MonsterTharn::FirstPhasePursuit() const {
    MonsterTharnArgs::Phase phase;
    mArgs.PhaseRecord(0, &phase);
    return uint8_t(phase.uiPursuit);
}

bool MonsterTharn::HeroUnavailable() const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // The hero writes his answer into this byte. Starting at 0 means that a missing hero, or one
    // that leaves the byte alone, counts as available.
    uint8_t answer = 0;
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryHeroUnavailable, &answer);
    }
    return answer != 0;
}

// Chooses how the boss goes after the hero: Idle while he is unavailable, otherwise the phase's
// entry in mauiPursuit. The request goes through SetNextState, so the stage's filter still
// applies.
void MonsterTharn::SetPursuitState() {
    const uint8_t index = PhasePursuitIndex();
    const bool unavailable = HeroUnavailable();
    const uint32_t state = unavailable ? uint32_t(kState_Idle) : mauiPursuit[index];
    // Idle asking again each frame while the hero stays out of reach is not news.
    const uint32_t key = uint32_t(index) | (unavailable ? 0x100u : 0u) | state << 16;
    // The key holds the pursuit value in the low byte, the unavailable flag in bit 8 and the state
    // from bit 16. Pursuit 2 leading to SlowWalk, state 26, gives 0x001A0002. Only the log line
    // depends on it; the state is requested on each call.
    if (key != muiLastPursuit) {
        muiLastPursuit = key;
        VK_LOG("boss", "F%u %s pursue %u%s -> %s", camlog::Frame(), LogName(), unsigned(index),
               unavailable ? " hero unavailable" : "", StateName(state));
    }
    SetNextState(state, kMainLayer);
}

// ---------------------------------------------------------------------------------------------
// Time scale

void MonsterTharn::SetTimeScale(float scale) {
    mfTimeScale = scale;
    if (gpAPIGameObj == nullptr) return;
    // The tendrils are separate objects, so each needs the same scale as the boss, for game time
    // and for physics. Otherwise they would drift out of step with the boss's animation.
    gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, scale);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, scale);
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        if (mahTendrils[t] == kInvalidGameObjHandle) continue;
        gpAPIGameObj->SetTimeScale(mahTendrils[t], nullptr, scale);
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(mahTendrils[t], nullptr, scale);
    }
}

void MonsterTharn::PreStateUpdate(float) {
    if (mfTimeScale == 1.0f || mhSlowMoTimer == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The timer object writes the time left into this variable before SendMessage returns. If it
    // gives no answer the value stays -1, which ends the slow motion instead of leaving the boss
    // slow.
    float left = -1.0f;
    gpAPILogic->SendMessage(mhSlowMoTimer, nullptr, kMsg_GetTimeParadoxTimeLeft, &left);  // kMsg_GetSlowMotionTimeLeft
    if (left <= 0.0f) {
        mhSlowMoTimer = kInvalidGameObjHandle;
        SetTimeScale(1.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Animation

void MonsterTharn::PlayAnimSet(uint32_t set, uint32_t flags, float blend, uint32_t layer, uint8_t transition, float speed,
                               float start, bool randomise, AnimCueEnd_MsgData* cueEnd) {
    muiLastRow = set;
    muiLastFlags = flags;
    // A new row: the completion of the last one is forgotten.
    if (cueEnd == nullptr) mKnowledgeBank.mhLastEndedAnim[0] = kNoIndex;
    BaseAI::PlayAnimSet(set, flags, blend, layer, transition, speed, start, randomise, cueEnd);
    // While mbPreGrab is set, tendrils 0 and 1 are left out, so their own clips go on and only the
    // later ones mirror the row. Tendrils receive the row and flags, but not the speed or start
    // time.
    for (uint32_t t = mbPreGrab ? 2u : 0u; t < muiTendrilCount; ++t) PlayAnimSetTendrils(t, set, flags, blend, kMainSlot);
}

void MonsterTharn::Play(uint32_t row, uint32_t flags, float blend) { PlayAnimSet(row, flags, blend, 0, 2, 1.0f, 0.0f, false, nullptr); }

// Compares the row's clip with the last one that ended. The kNoIndex test matters because
// PlayAnimSet resets the ended clip to that value, and a row without a clip would otherwise look
// finished at once.
bool MonsterTharn::RowCompleted(uint32_t row) const {
    const uint32_t anim = ResolveAnimSet(row);
    return anim != kNoIndex && mKnowledgeBank.mhLastEndedAnim[0] == anim;
}

void MonsterTharn::PlayAnimSetTendrils(uint32_t tendril, uint32_t row, uint32_t flags, float blend, uint32_t slot) {
    // Both indices are checked before the clip table is read. A row past the table simply does
    // nothing.
    if (tendril >= muiTendrilCount || row >= kAnimRows || gpAPIAnimation == nullptr) return;
    const GameObjHandle h = mahTendrils[tendril];
    const uint32_t anim = maTendrilAnims[row][tendril];
    // With no clip for this row, the tendril keeps playing what it had.
    if (h == kInvalidGameObjHandle || anim == kNoIndex) return;
    AnimCueGetParams cue;
    cue.uiId = slot;
    cue.hTree = 0;  // the object's own tree (the default handle names none)
    // A looping request already playing stays as it is.
    if ((flags & 1) != 0 && gpAPIAnimation->AnimCueGetPlaying(h, nullptr, cue) == anim) return;
    AnimCuePlayParams play;
    play.hCueRes = anim;
    play.uiFlags = flags;
    play.fSpeed = 1.0f;
    (void)blend;
    gpAPIAnimation->AnimCuePlay(h, nullptr, cue, &play);
}

void MonsterTharn::PlayAnimSetDoor(uint32_t doorRow) {
    if (mhDoor == kInvalidGameObjHandle || doorRow > 3 || gpAPIAnimation == nullptr) return;
    // kMsg_DoorCuePrepare.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhDoor, nullptr, kMsg_DoorAnimOverride, nullptr, 0, kPostQueue_Auto);
    // The door's clips follow DNA extraction in the hero table, so door rows 0 to 3 map to entries
    // 6 to 9. Outside S13 those entries are kNoIndex and the function ends here.
    const uint32_t anim = maHeroAnims[6 + doorRow];
    if (anim == kNoIndex) return;
    AnimCueGetParams cue;
    cue.uiId = kDoorSlot;
    cue.hTree = 0;  // the object's own tree (the default handle names none)
    // Door row 1 is the looping one. The test below leaves it running if it is already playing, so
    // repeated calls do not restart it; the other rows start anew on each call.
    const uint32_t flags = doorRow == 1 ? 1u : 24u;
    if ((flags & 1) != 0 && gpAPIAnimation->AnimCueGetPlaying(mhDoor, nullptr, cue) == anim) return;
    AnimCuePlayParams play;
    play.hCueRes = anim;
    play.uiFlags = flags;
    gpAPIAnimation->AnimCuePlay(mhDoor, nullptr, cue, &play);
}

// ---------------------------------------------------------------------------------------------
// Tendrils

void MonsterTharn::ResetTendrils() {
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        mabTargetable[t] = 0;
        // The hit counts are restored from the block. A tendril whose count is 0 there can never
        // become targetable, since RegisterTargettableTendrils skips it.
        mauiHitsLeft[t] = mArgs.auiTendrilHits[t];
        if (mahTendrils[t] != kInvalidGameObjHandle && gpAPIAnimation != nullptr) {
            AnimCueGetParams cue;
            cue.uiId = kRestSlot;
            cue.hTree = 0;  // the object's own tree (the default handle names none)
            gpAPIAnimation->AnimCueStop(mahTendrils[t], nullptr, cue);
        }
    }
}

// Makes each tendril with hits left a type 4 target at its tip and runs its action list from the
// parameter block.
void MonsterTharn::RegisterTargettableTendrils() {
    bool any = false;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        // Skipping tendrils already marked makes repeated calls harmless: the actions are sent
        // once per tendril until ResetTendrils clears the mark.
        if (mauiHitsLeft[t] == 0 || mabTargetable[t] != 0) continue;
        mabTargetable[t] = 1;
        uint32_t tip = kNoBone;
        if (gpAPI3dObj != nullptr && mahTendrils[t] != kInvalidGameObjHandle) {
            tip = gpAPI3dObj->FindBoneIndexFromCRC(mahTendrils[t], nullptr, kTipBoneCRC);
        }
        const PositionHelper at(mahTendrils[t], tip, nullptr, Enums::kPositionOffset_Bone, nullptr);
        maTendrilTargeting[t].RegisterTarget(at, 4, 3);
        SendElementActions(mArgs.auiTendrilElem[t], MonsterTharnArgs::kTendrilTargetable);
        any = true;
    }
    // The boss's own type 4 target, which Activate may have set on the aim bone, gives way once a
    // tendril takes over. If no tendril was added it stays.
    if (any) mTargeting.UnregisterTarget(4);
}

// Adds or removes three sets of flags on the listed primitives of each tendril. Passing 0 leaves a
// set unchanged, as StartPhase does to remove object flags alone.
void MonsterTharn::TendrilsColPrim(bool add, uint32_t primFlags, uint32_t objFlags, uint32_t noResponse) {
    if (gpAPIPhysic == nullptr) return;
    auto& p = *gpAPIPhysic;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        const GameObjHandle h = mahTendrils[t];
        if (h == kInvalidGameObjHandle) continue;
        for (uint32_t crc : kTendrilPrims) {
            const int32_t prim = p.ColPrimFindIndexFromCRC(h, nullptr, crc);
            if (prim < 0) continue;
            const uint32_t i = uint32_t(prim);
            if (add) {
                p.ColPrimFlagsAdd(h, nullptr, i, primFlags);
                p.ColPrimCollisionFlagsObjAdd(h, nullptr, i, objFlags);
                p.ColPrimNoCRFlagsObjAdd(h, nullptr, i, noResponse);
                // This flag is added here but not taken off in the removing branch, so it stays
                // set once a tendril has been through this path.
                p.ColPrimDisableCollisionFlagsAdd(h, nullptr, i, 0x10);
            } else {
                p.ColPrimFlagsRemove(h, nullptr, i, primFlags);
                p.ColPrimCollisionFlagsObjRemove(h, nullptr, i, objFlags);
                p.ColPrimNoCRFlagsObjRemove(h, nullptr, i, noResponse);
            }
        }
    }
}

// Toggles disable flag 2 alone. It shares no bit with the 0x10 that TendrilsColPrim adds, so the
// two functions do not undo each other.
void MonsterTharn::TendrilsColPrimGrab(bool on) {
    if (gpAPIPhysic == nullptr) return;
    auto& p = *gpAPIPhysic;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        const GameObjHandle h = mahTendrils[t];
        if (h == kInvalidGameObjHandle) continue;
        for (uint32_t crc : kTendrilPrims) {
            const int32_t prim = p.ColPrimFindIndexFromCRC(h, nullptr, crc);
            if (prim < 0) continue;
            if (on) {
                p.ColPrimDisableCollisionFlagsAdd(h, nullptr, uint32_t(prim), 2);
            } else {
                p.ColPrimDisableCollisionFlagsRemove(h, nullptr, uint32_t(prim), 2);
            }
        }
    }
}

int32_t MonsterTharn::TendrilIndexOf(GameObjHandle object) const {
    // Missing tendrils are stored as invalid handles, so without this test an invalid object would
    // match the first of them.
    if (object == kInvalidGameObjHandle) return -1;
    for (uint32_t t = 0; t < muiTendrilCount; ++t) {
        if (mahTendrils[t] == object) return int32_t(t);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Physics

void MonsterTharn::InitPhysic() {
    BaseAI::InitPhysic();
    ResetPhysic();
}

void MonsterTharn::ResetPhysic() {
    // The primitive is looked up anew here rather than taken from muiBodyPrim, so this does not
    // depend on Init having run.
    const int32_t key = gpAPIPhysic != nullptr ? gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kBodyPrimCRC) : -1;
    ResetKeyPrimPhysic(key >= 0 ? uint32_t(key) : kNoIndex, kMass, 0x8010);
}

// ---------------------------------------------------------------------------------------------
// Shared helpers

void MonsterTharn::HealthBar() {
    HUDManagerVK3380::UpdateBossHealthBar(mKnowledgeBank.muiHealth, mKnowledgeBank.muiMaxHealth, kBossBarNameCRC, 1.0f, 1.0f);
}

// Hands the row over as the next one instead of starting it now, with the same transition, 2, that
// Play uses.
void MonsterTharn::Queue(uint32_t row, uint32_t flags, float blend) {
    QueuedAnimSet next;
    next.uiSet = row;
    next.uiIndex = flags;
    next.fBlend = blend;
    next.ucTransition = 2;
    SetNextPlayAnimSet(next);
}

// Switches the gas primitive, the body and three attack primitives together. StartPhase calls it
// with false whether or not a choke was running, so the off path must stay harmless when repeated.
void MonsterTharn::GasChokeCollision(bool on) {
    if (gpAPIPhysic == nullptr) return;
    auto& p = *gpAPIPhysic;
    const auto prim = [&](uint32_t crc) { return p.ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc); };
    const int32_t gas = prim(kGasPrimCRC);
    // A missing gas primitive skips this part only; the body and the attack primitives below are
    // still switched.
    if (gas >= 0 && on) {
        p.ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(gas), 0x11);
        p.ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(gas), 0x100);
        p.ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(gas), 0x10);
    } else if (gas >= 0) {
        p.ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(gas), 0x11);
        p.ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(gas), 0x100);
    }
    // The body works the other way round: its disable flag goes on while the gas and attack
    // primitives are active, and comes off when they stop.
    if (muiBodyPrim != kNoIndex) {
        if (on) {
            p.ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, muiBodyPrim, 2);
        } else {
            p.ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, muiBodyPrim, 2);
        }
    }
    for (uint32_t crc : {kAttackPrimA, kAttackPrimB, kAttackPrimC}) {
        const int32_t attack = prim(crc);
        if (attack < 0) continue;
        if (on) {
            p.ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(attack), 1);
            p.ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, uint32_t(attack), 0x300);
            p.ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(attack), 0x10);
        } else {
            p.ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(attack), 1);
            p.ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, uint32_t(attack), 0x300);
        }
    }
}

void MonsterTharn::SetIgnoreAll() {
    // A set bit means that type or subtype is ignored, so filling both masks makes the boss ignore
    // hits of every type.
    mHitHelper.muiIgnoreTypeMask = 0xFFFFFFFFu;
    mHitHelper.musIgnoreSubtypeMask = 0xFFFF;
}

void MonsterTharn::SetIgnoreWebOnly() {
    // Both masks are overwritten, not added to. Ignoring just type 13 and subtype 3 therefore
    // reopens the filter for everything else that SetIgnoreAll had shut out.
    mHitHelper.muiIgnoreTypeMask = 1u << 13;
    mHitHelper.musIgnoreSubtypeMask = 1u << 3;
}

void MonsterTharn::PostSelf(uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, data, size, kPostQueue_Auto);
}

void MonsterTharn::SendNowOrPost(GameObjHandle to, uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic == nullptr || to == kInvalidGameObjHandle) return;
    if (TriggerUtil::SendsAtOnce()) {
        // The direct path passes the caller's own buffer, without its size, while the posted path
        // passes the size too. The cast is needed because SendMessage takes a writable pointer.
        gpAPILogic->SendMessage(to, nullptr, message, const_cast<void*>(data));
    } else {
        gpAPILogic->PostMessage(to, nullptr, message, data, size, kPostQueue_Auto);
    }
}

void MonsterTharn::SendActionList(uint32_t offset) {
    // Without a valid block there is no pointer to read from, so no actions are sent.
    if (!mbHasArgs) return;
    if (!TriggerUtil::SendActionsAt(mArgs.pBlock, mArgs.uiBlockSize, offset)) {
        VK_LOG("boss", "F%u %s action list at 0x%X outside its block: none", camlog::Frame(), LogName(), offset);
    }
}

void MonsterTharn::SendElementActions(uint32_t element, uint32_t field) {
    // An offset of 0 means no element. Without this test the field's offset alone would be used,
    // and a list would be read from the start of the block. For element 0x300 and field 0x20 the
    // list is read at 0x320.
    if (element == 0) return;
    SendActionList(element + field);
}

BXVector3 MonsterTharn::ObjectPos(GameObjHandle h) {
    // An invalid object gives the origin, so a caller that must tell this from a real position has
    // to check the handle first.
    BUVector3 x, y, z, p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &p);
    return BXVector3(p.x, p.y, p.z);
}

BXVector3 MonsterTharn::ObjectFront(GameObjHandle h) {
    // The front defaults to +Z, so the result is a usable unit direction even for an invalid
    // object.
    BUVector3 x, y, z(0.0f, 0.0f, 1.0f), p;
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &p);
    return BXVector3(z.x, z.y, z.z);
}

BXVector3 MonsterTharn::OwnRight() const {
    BUVector3 x, y, z, p;
    if (gpAPIGameObj == nullptr) return BXVector3(1.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &p);
    return BXVector3(x.x, x.y, x.z);
}

// GLInstanciateMonsterTharn.
GL_LOGIC_FACTORY(MonsterTharn)
