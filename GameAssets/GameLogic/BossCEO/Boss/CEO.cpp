// The CEO boss: its parameter blocks, construction, the state table and the life cycle
// (initialisation, activation, reset, time scale, destruction).
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// One sentinel serves several kinds of "not there" in this file: a CRC that is not set, a resource
// or material animation that was not found, and a collision primitive index that the object lacks.
// Code that stores such a value tests against it before use.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Engine messages the boss answers itself (35: the engine's evade signal).
constexpr uint32_t kMsgAnimCueEnd = 0, kMsgTimer = 5, kMsgAnimEvent = kAnimMsg_Event, kMsgCollision = kMsg_PhysicPrimCollision, kMsgEvadeSignal = 35;
// The tendril objects.
constexpr uint32_t kTendrilCRCs[CEO::kTendrilCount] = {0x8E034244u, 0x99785607u, 0xA0F56AC2u, 0xB78E7E81u};

// The animation resources by list entry: this build's names for the level's clips.
uint32_t AnimCRC(const char* prefix, uint32_t a, uint32_t b = kNone) {
    // The buffer just fits the longest name built here: "CEOTendril" (10) plus two numbers of up
    // to 10 digits and the underscore make 31 characters and the terminator. A longer prefix would
    // be cut by snprintf and hash to a different CRC without any error.
    char name[32];
    // Leaving out b selects the one-number form, so AnimCRC("CEOAnim", 7) hashes "CEOAnim7" while
    // AnimCRC("CEOTendril", 2, 3) hashes "CEOTendril2_3".
    if (b == kNone) std::snprintf(name, sizeof name, "%s%u", prefix, a);
    else std::snprintf(name, sizeof name, "%s%u_%u", prefix, a, b);
    return BUCRCGenerate(name);
}

// Without a resource API the result is the same kNone that marks an empty entry, so AnimDone can
// treat both cases alike.
uint32_t FindAnim(uint32_t crc) { return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(23, crc) : kNone; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static data

const uint32_t CEO::suiCols[3 * 12 + 4 * 6] = {
#define VK_CEO_COLS12 0xC0C51EB2u, 0x3ACA23D1u, 0xC58A0837u, 0x3F853554u, 0xC60EDC59u, 0x3C01E13Au, 0x2FEF1586u, \
                      0xFBAE2A59u, 0xB2382D3Fu, 0x667912E0u, 0x0A844A5Au, 0xDEC57585u
#define VK_CEO_COLS6 0xC0C51EB2u, 0x3ACA23D1u, 0xC58A0837u, 0x3F853554u, 0xC60EDC59u, 0x3C01E13Au
    VK_CEO_COLS12, VK_CEO_COLS12, VK_CEO_COLS12, VK_CEO_COLS6, VK_CEO_COLS6, VK_CEO_COLS6, VK_CEO_COLS6,
#undef VK_CEO_COLS12
#undef VK_CEO_COLS6
};
const uint32_t CEO::uiRotationAnims[2] = {1, 2};
const uint32_t CEO::uiAnim[3] = {8, 10, 9};
const float CEO::sfSpeed = 15.0f;
const float CEO::sfWanted = 0.95f;
const float CEO::sfUpAdd = 1.25f;
// Filled on first use by the shots: the rocket launcher bones and the two hand bones.
uint32_t CEO::suiBones[2][4] = {{kNoBone, kNoBone, kNoBone, kNoBone}, {kNoBone, kNoBone, kNoBone, kNoBone}};
// One static block is shared by all CEO objects: the constructor hands its address to BaseAI, and
// InitPhysic writes the mass into it later. Until then fMass is 0.
CEOParams CEO::smCEOParams = {{kNone}, 0, kNone, kNoBone, kNoBone, 0.0f, kNone, kNone, kNone};

// ---------------------------------------------------------------------------------------------
// Parameter blocks

void CEOArgs::ReadCrcList(const void* block, uint32_t offset, CEOCrcList& out) {
    // The output is emptied first, so each early return below leaves a list with no entries, not
    // the contents of an earlier read.
    out = CEOCrcList();
    const camparams::Reader r(block, "CEO");
    // The sum is made in 64 bits because a 32-bit offset close to the maximum would wrap to a
    // small number and pass the size test.
    if (!r.Valid() || uint64_t(offset) + 4 > r.Size()) return;
    const uint32_t header = r.U32(offset, 0);
    // The header packs two halves: the low 16 bits are the distance from the header to the table,
    // the high 16 bits the number of entries. A header 0x00030010 at offset 0x20 means 3 entries
    // starting at 0x30, and the block must then reach at least 0x3C.
    const uint32_t rel = header & 0xFFFFu, count = header >> 16;
    const uint64_t table = uint64_t(offset) + rel;
    // The test uses the count as the block states it, before it is cut to kMax. A list that runs
    // past the end of the block is therefore dropped whole, while one that is merely longer than
    // kMax keeps its first entries.
    if (count == 0 || table + uint64_t(count) * 4 > r.Size()) return;
    out.uiCount = count < CEOCrcList::kMax ? count : CEOCrcList::kMax;
    for (uint32_t i = 0; i < out.uiCount; ++i) out.auiCRC[i] = r.U32(uint32_t(table) + i * 4, kNone);
}

// Fills the boss's own parameters from its raw block. The object is reset to defaults first, so a
// false return leaves no values of an earlier block behind. CRC fields that cannot be read become
// kNone, which the later object lookups in PostInit test for before they search.
bool CEOArgs::Read(const void* block) {
    *this = CEOArgs();
    const camparams::Reader r(block, "CEO");
    if (!r.Valid()) return false;
    uiFightArgsCRC = r.U32(kOffFightArgs, kNone);
    ReadCrcList(block, kOffZipTargets, zipTargets);
    ReadCrcList(block, kOffPortalSpots, portalSpots);
    ReadCrcList(block, kOffLaserChildren, laserChildren);
    uiLaserCRC = r.U32(kOffLaser, kNone);
    uiEvadeObjCRC[0] = r.U32(kOffEvadeObjA, kNone);
    uiEvadeObjCRC[1] = r.U32(kOffEvadeObjB, kNone);
    uiReplacementCRC = r.U32(kOffReplacement, kNone);
    uiUsePaths = r.U32(kOffUsePaths, 0);
    uiFallCueCRC[0] = r.U32(kOffFallCueA, kNone);
    uiFallCueCRC[1] = r.U32(kOffFallCueB, kNone);
    return true;
}

// Unpacks the fight block into fixed-size arrays: attacks, health thresholds, and phases that hold
// bands that hold weighted decisions. It returns false just for an unusable block; missing or
// short lists still give true with smaller counts, so callers must go by the counts. The log name
// is used for messages alone.
bool CEOFightArgs::Read(const void* block, const char* logName) {
    *this = CEOFightArgs();
    const camparams::Reader r(block, "CEO");
    if (!r.Valid()) return false;
    uiHitPoints = r.U32(kOffHitPoints, 0);
    const uint32_t tendrils = r.U32(kOffTendrils, 0);
    // Four tendril objects and four vortex helpers: a larger count would index past them.
    uiTendrilCount = tendrils < kMaxTendrils ? tendrils : kMaxTendrils;
    uiZipCurveCRC = r.U32(kOffZipCurve, kNone);
    uint32_t count = 0;
    // This call is made for the element count; its result is dropped. The same pattern opens the
    // phase, band and decision lists below.
    r.ArrayElement(kOffAttacks, 0, 0, &count);
    for (uint32_t i = 0; i < count && uiAttackCount < kMaxAttacks; ++i) {
        const uint32_t at = r.ArrayElement(kOffAttacks, i, kAttackBytes, nullptr);
        // An element offset of 0 means the entry could not be located, so reading ends here and
        // the attacks taken so far are kept.
        if (at == 0) break;
        CEOAttackArgs& a = aAttacks[uiAttackCount++];
        a.uiHitType = r.U32(at + 12, 2);
        a.uiWord2 = r.U32(at + 16, 0);
        a.fForce = r.F32(at + 20, 1.0f);
        a.uiWord3 = r.U32(at + 24, 0);
        a.uiDamage = r.U32(at + 28, 0);
        // The three projectile floats lie at +32, +36 and +40 of the record, directly before the
        // word at +44.
        for (uint32_t k = 0; k < 3; ++k) a.afProjectile[k] = r.F32(at + 32 + 4 * k, 0.0f);
        a.uiProjectileWord = r.U32(at + 44, 0);
    }
    // The thresholds: a plain list of floats.
    CEOCrcList raw;
    // The threshold list has the same header and 4-byte entries as a CRC list, so the same reader
    // and its bounds checks are used. It also means that CEOCrcList::kMax limits the thresholds in
    // addition to kMaxThresholds.
    CEOArgs::ReadCrcList(block, kOffThresholds, raw);
    for (uint32_t i = 0; i < raw.uiCount && uiThresholdCount < kMaxThresholds; ++i) {
        float t = 0.0f;
        // The words are reinterpreted bit by bit, not converted: 0x3F000000 becomes 0.5. An
        // infinity or NaN would upset later comparisons and is stored as 0.
        std::memcpy(&t, &raw.auiCRC[i], 4);
        afThresholds[uiThresholdCount++] = std::isfinite(t) ? t : 0.0f;
    }
    r.ArrayElement(kOffPhases, 0, 0, &count);
    // This reports the surplus and nothing more; the loop condition below does the cutting.
    if (count > kMaxPhases) {
        VK_LOG("boss", "%s fight block lists %u phases: the first %u are kept", logName, count, kMaxPhases);
    }
    for (uint32_t p = 0; p < count && uiPhaseCount < kMaxPhases; ++p) {
        const uint32_t at = r.ArrayElement(kOffPhases, p, kPhaseBytes, nullptr);
        if (at == 0) break;
        CEOPhaseArgs& phase = aPhases[uiPhaseCount++];
        phase.fRatio = r.F32(at + 12, 0.0f);
        phase.uiDashStrafeLimit = r.U32(at + 20, 0);
        phase.uiPursuitDecision = r.U32(at + 24, 0);
        uint32_t bands = 0;
        // The band list header sits inside the phase record at +16, between the ratio at +12 and
        // the two words at +20 and +24, so it is addressed relative to this phase and not to the
        // block.
        r.ArrayElement(at + 16, 0, 0, &bands);
        for (uint32_t b = 0; b < bands && phase.uiBandCount < CEOPhaseArgs::kMaxBands; ++b) {
            const uint32_t bandAt = r.ArrayElement(at + 16, b, kBandBytes, nullptr);
            if (bandAt == 0) break;
            CEOBandArgs& band = phase.aBands[phase.uiBandCount++];
            uint32_t decisions = 0;
            r.ArrayElement(bandAt + 12, 0, 0, &decisions);
            // The loop runs over the stated number of decisions and not over the free slots,
            // because skipped entries take no slot: weights 1.0, 0.0 and 2.0 leave uiCount at 2.
            for (uint32_t d = 0; d < decisions; ++d) {
                const uint32_t decisionAt = r.ArrayElement(bandAt + 12, d, kDecisionBytes, nullptr);
                if (decisionAt == 0) break;
                const float weight = r.F32(decisionAt + 16, 0.0f);
                // Written as a negated comparison so that NaN is skipped along with zero and
                // negative weights; "weight <= 0" would let NaN through into the stored weights.
                if (!(weight > 0.0f)) continue;
                // The test for a full band comes after the weight test, so surplus entries without
                // a weight cause neither the log line nor the early end.
                if (band.uiCount == DecisionsHelper::kMaxDecisions) {
                    VK_LOG("boss", "%s phase %u band %u: decisions past %u left out", logName, p, b,
                           DecisionsHelper::kMaxDecisions);
                    break;
                }
                band.aDecisions[band.uiCount++] = {r.U32(decisionAt + 12, 0), weight};
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

CEO::CEO(void* objectRecord) : BaseAI(&smCEOParams, kStateCount, objectRecord, kLayerCount) {
    // The handles start out invalid so that users can tell an object that was never found or
    // created from a real one. The tendrils are looked up in Init, the afterimages are copied in
    // PostInit.
    for (GameObjHandle& h : mhTendrils) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhWebRopes) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mhAfterimages) h = kInvalidGameObjHandle;
    for (uint32_t& a : mhAnims) a = kNone;
    for (auto& set : mhTendrilAnims) {
        for (uint32_t& a : set) a = kNone;
    }
    for (uint32_t& a : mhHeroGrabAnims) a = kNone;
    for (int32_t& t : miTrailIndices) t = -1;
    mDecisions = DecisionsHelper();
    mvPathGoal = mvPathPoint = mvDirToPathPoint = BXVector3(0.0f, 0.0f, 0.0f);
    mhSlowMotionSource = kInvalidGameObjHandle;
    // Just the member is set here; the engine and physics scales are first written by
    // SetTimeScale, through ResetAi at the end of PostInit.
    mfTimeScale = 1.0f;
    // The raw block is merely remembered at this point. InitPhysic parses it into mArgs, and
    // SendActionList goes back to the raw bytes for the action lists.
    mpArgs = GetParamData();
    Construct();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
}

// Registers the update, enter and exit handlers of each state from Start to StagedTentacle. Root,
// Active, InCutscene and ExternalControl get no handlers here. A new state needs a row here, an
// entry in StateName at the matching index, and, if it can be chosen as a decision, a slot in
// InitParams.
void CEO::Construct() {
#define VK_CEO_STATE(id, Update, Enter, Exit) \
    SetStateFn(id, UpdateFn(&CEO::Update), StateFn(&CEO::Enter), StateFn(&CEO::Exit), nullptr, nullptr, nullptr, kState_Active)
    VK_CEO_STATE(kState_Start, UpdateStart, EnterStart, ExitNothing);
    VK_CEO_STATE(kState_Idle, UpdateIdle, EnterIdle, ExitNothing);
    VK_CEO_STATE(kState_Walk, UpdateWalk, EnterWalk, ExitWalk);
    VK_CEO_STATE(kState_Run, UpdateRun, EnterRun, ExitRun);
    VK_CEO_STATE(kState_Rotate, UpdateRotate, EnterRotate, ExitNothing);
    VK_CEO_STATE(kState_DashStrafe, UpdateDashStrafe, EnterDashStrafe, ExitNothing);
    VK_CEO_STATE(kState_Hurt, UpdateNothing, EnterHurt, ExitNothing);
    VK_CEO_STATE(kState_Dead, UpdateNothing, EnterDead, ExitNothing);
    VK_CEO_STATE(kState_Victory, UpdateNothing, EnterVictory, ExitNothing);
    VK_CEO_STATE(kState_Leap, UpdateLeap, EnterLeap, ExitNothing);
    VK_CEO_STATE(kState_Evade, UpdateEvade, EnterEvade, ExitEvade);
    VK_CEO_STATE(kState_ClawStrike, UpdateClawStrike, EnterClawStrike, ExitClawStrike);
    VK_CEO_STATE(kState_HeavyPounce, UpdateHeavyPounce, EnterHeavyPounce, ExitHeavyPounce);
    VK_CEO_STATE(kState_GroundCombo, UpdateGroundCombo, EnterGroundCombo, ExitGroundCombo);
    // Some handlers serve several states: ExitHitReset belongs to MultiRocket, EnergyRay and
    // HeavyPounceOpening, ExitGravity to both perch states. A change to one of them has to suit
    // each state that uses it.
    VK_CEO_STATE(kState_MultiRocket, UpdateMultiRocket, EnterMultiRocket, ExitHitReset);
    VK_CEO_STATE(kState_WebShot, UpdateWebShot, EnterWebShot, ExitWebShot);
    VK_CEO_STATE(kState_EnergyRay, UpdateEnergyRay, EnterEnergyRay, ExitHitReset);
    VK_CEO_STATE(kState_HeavyPounceOpening, UpdateHeavyPounceOpening, EnterHeavyPounceOpening, ExitHitReset);
    VK_CEO_STATE(kState_WebZip, UpdateWebZip, EnterWebZip, ExitWebZip);
    VK_CEO_STATE(kState_Perch, UpdatePerch, EnterPerch, ExitGravity);
    VK_CEO_STATE(kState_PerchWebShot, UpdatePerchWebShot, EnterPerchWebShot, ExitGravity);
    VK_CEO_STATE(kState_Stomp, UpdateStomp, EnterStomp, ExitStomp);
    VK_CEO_STATE(kState_StompGrab, UpdateStompGrab, EnterStompGrab, ExitStompGrab);
    VK_CEO_STATE(kState_Grabbed, UpdateGrabbed, EnterGrabbed, ExitGrabbed);
    VK_CEO_STATE(kState_TentacleSlammed, UpdateTentacleSlammed, EnterTentacleSlammed, ExitTentacleSlammed);
    VK_CEO_STATE(kState_GotoPortal, UpdateGotoPortal, EnterGotoPortal, ExitGotoPortal);
    VK_CEO_STATE(kState_PortalMount, UpdatePortalMount, EnterPortalMount, ExitPortalMount);
    VK_CEO_STATE(kState_PortalShoot, UpdatePortalShoot, EnterPortalShoot, ExitPortalShoot);
    VK_CEO_STATE(kState_PortalJumpDown, UpdatePortalJumpDown, EnterPortalJumpDown, ExitNothing);
    VK_CEO_STATE(kState_PortalFall, UpdatePortalFall, EnterPortalFall, ExitPortalFall);
    VK_CEO_STATE(kState_StagedTentacle, UpdateNothing, EnterStagedTentacle, ExitNothing);
#undef VK_CEO_STATE
    // PreStateUpdate runs before the state updates; the other five event pointers are kept.
    if (gpAPILogic != nullptr) {
        BaseObjectUpdateFn beforeUpdate = nullptr, afterUpdate = nullptr;
        BaseObjectStateFn beforeEnter = nullptr, afterEnter = nullptr, beforeExit = nullptr, afterExit = nullptr;
        // The setter takes all six pointers at once, so the current ones have to be read first;
        // passing the null initial values would remove the hooks that are already installed.
        gpAPILogic->GetStateEventPointers(&beforeUpdate, &afterUpdate, &beforeEnter, &afterEnter, &beforeExit, &afterExit);
        gpAPILogic->SetStateEventPointers(UpdateFn(&CEO::PreStateUpdate), afterUpdate, beforeEnter, afterEnter, beforeExit,
                                          afterExit);
    }
    // No cue is prepared yet. The kMsg_PlayPortalFallCue handler checks for kNone and stays silent
    // until the handles are filled.
    mhPortalFallCues[0] = mhPortalFallCues[1] = kNone;
}

// Undoes what outlives the object: the combat flag, the low-health reminder that Activate switched
// off, and the rocket bullet type registered in PostInit. This covers a boss that is destroyed in
// the middle of the fight, without Activate(false) having run.
CEO::~CEO() {
    if (mKnowledgeBank.mbInCombat != 0) mKnowledgeBank.SetInCombat(false);
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // Universe 2 is left out here just as in Activate, so no health manager is requested for it.
    if (universe != 2 && gpAPILogic != nullptr) {
        const GameObjHandle health = PlayerData::GetHealthManager(universe);
        uint8_t on = 1;
        if (health != kInvalidGameObjHandle) gpAPILogic->SendMessage(health, nullptr, kMsg_EnableLowHealthReminder, &on);
    }
    BulletManager::SendTypeRequest(kMsg_UnregisterBulletType, kRocketBulletCRC, 0);
}

// GLInstanciateCEO.
GL_LOGIC_FACTORY(CEO)

const char* CEO::StateName(uint32_t state) {
    // The names are matched to the states by position, so their order must follow the state enum.
    // The array is sized by kStateCount: too many names fail to compile, but a forgotten one at
    // the end would silently leave a null pointer. Values outside the enum give "(none)".
    static const char* const kNames[kStateCount] = {
        "Root", "Active", "InCutscene", "ExternalControl", "Start", "Idle", "Walk", "Run", "Rotate", "DashStrafe",
        "Hurt", "Dead", "Victory", "Leap", "Evade", "ClawStrike", "HeavyPounce", "GroundCombo", "MultiRocket", "WebShot",
        "EnergyRay", "HeavyPounce_Opening", "WebZip", "Perch", "PerchWebShot", "Stomp", "StompGrab", "Grabbed",
        "TentacleSlammed", "GotoPortal", "PortalMount", "PortalShoot", "PortalJumpDown", "PortalFall", "StagedTentacle"};
    return state < kStateCount ? kNames[state] : "(none)";
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void CEO::InitParams() {
    // The decision table; index 8 names no state (the boss stops until activated again).
    static constexpr uint32_t kStates[kDecisionCount] = {kState_HeavyPounce, kState_ClawStrike, kState_GroundCombo,
                                                         kState_MultiRocket, kState_WebShot,   kState_EnergyRay,
                                                         kState_WebZip,      kState_GotoPortal, 0,
                                                         kState_Walk,        kState_Idle,      kState_DashStrafe};
    // The table maps a decision number to a state by position: 0 gives HeavyPounce, 3 MultiRocket,
    // 9 Walk and 11 DashStrafe. Reordering the entries would change the meaning of the decision
    // numbers.
    std::memcpy(muiDecisionStates, kStates, sizeof kStates);
}

// Loads the data the rest of the set-up depends on. The order is fixed: mArgs supplies the CRC of
// the fight block, the fight block fills mFight, and mFight supplies the hit definitions here, the
// tendril count in Init and the hit points in ResetAi.
void CEO::InitPhysic() {
    BaseAI::InitPhysic();
    mArgs.Read(mpArgs);
    mpFightArgs = DataRecord(mArgs.uiFightArgsCRC);
    mbHasFightArgs = mFight.Read(mpFightArgs, LogName());
    // The loop covers each slot and not just the attacks that were read, so unused slots hold
    // well-defined hit definitions built from the defaults of CEOAttackArgs.
    for (uint32_t k = 0; k < CEOFightArgs::kMaxAttacks; ++k) {
        const CEOAttackArgs& a = mFight.aAttacks[k];
        maHitDefs[k] = HitDefinition();
        maHitDefs[k].uiType = a.uiHitType;
        maHitDefs[k].uiSubtype = a.uiWord2;
        maHitDefs[k].fForce = a.fForce;
        maHitDefs[k].uiSubtypeParam = a.uiWord3;
        maHitDefs[k].uiDamage = a.uiDamage;
    }
    // A missing fight block does not stop the set-up; the boss still exists in the level. Activate
    // tests the same flag and refuses to start the fight.
    if (!mbHasFightArgs) {
        VK_LOG("boss", "F%u %s fight block %08X not found: no hit points, phases or decisions", camlog::Frame(), LogName(),
               mArgs.uiFightArgsCRC);
    }
    if (gpAPIPhysic != nullptr) {
        // The engine reports a missing primitive with a negative index. It is turned into kNone
        // here, so that ResetPhysic can test for one value before it touches a primitive.
        auto prim = [](uint32_t crc) {
            const int32_t i = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
            return i >= 0 ? uint32_t(i) : kNone;
        };
        muiBodyPrim = prim(kBodyPrimCRC);
        muiWebShotPrim = prim(kWebShotPrimCRC);
        muiAttackPrimA = prim(kAttackPrimACRC);
        muiAttackPrimB = prim(kAttackPrimBCRC);
    }
    if (gpAPI3dObj != nullptr) {
        muiBoneA = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kBoneACRC);
        muiBoneB = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kBoneBCRC);
    }
    smCEOParams.fMass = kMass;
    ResetPhysic();
}

// Brings the body and web shot primitives to their starting flags. It relies on the indices found
// in InitPhysic and skips a primitive that was not found. Several steps first remove and then add
// bits of the same flag word, so their order matters.
void CEO::ResetPhysic() {
    if (gpAPIPhysic == nullptr) return;
    auto& p = *gpAPIPhysic;
    const GameObjHandle self = kGameObjHandle_Self;
    const uint32_t body = muiBodyPrim, shot = muiWebShotPrim;
    // Bit 1 is taken from all primitives here and given back below to the body and the web shot
    // alone, as part of 0x11 (0x10 and 0x01). Moving this call after those additions would strip
    // them again.
    p.ColPrimFlagsRemoveFromAllPrimitives(self, nullptr, 1);
    p.SetBodyActivationState(self, nullptr, PSActivationState_e(0));
    p.SetMass(self, nullptr, kMass);
    if (body != kNone) {
        p.ColPrimCollisionFlagsObjAdd(self, nullptr, body, 0x10E1);
        p.ColPrimCollisionFlagsEnvAdd(self, nullptr, body, 0x2001021);
        p.ColPrimCollisionFlagsObjRemove(self, nullptr, body, 0x400000);
    }
    p.RemoveFlags(self, nullptr, 2);
    if (body != kNone) {
        p.ColPrimFlagsAdd(self, nullptr, body, 0x11);
        p.ColPrimFlagsRemove(self, nullptr, body, 0x40);
        p.ColPrimNoCRFlagsEnvRemove(self, nullptr, body, 0x2000001);
        p.ColPrimNoCRFlagsObjRemove(self, nullptr, body, 1);
    }
    p.SetContext(self, nullptr, 3);
    if (body != kNone) {
        p.SetKeyColPrimID(self, nullptr, body);
        // All bits are removed before 0x8000 is added, so that one bit is what remains, whatever
        // an earlier state had disabled.
        p.ColPrimDisableCollisionFlagsRemove(self, nullptr, body, 0xFFFFFFFFu);
        p.ColPrimDisableCollisionFlagsAdd(self, nullptr, body, 0x8000);
        p.ColPrimNoCRFlagsObjAdd(self, nullptr, body, 0x100);
    }
    if (shot != kNone) {
        p.ColPrimFlagsAdd(self, nullptr, shot, 0x11);
        p.ColPrimCollisionFlagsObjAdd(self, nullptr, shot, 0x100);
    }
}

// Resolves the clip names to resource handles. The position in mhAnims is the entry number that
// PlayAnimOn and AnimDone take, so the numbering of the clips must stay in step with the code that
// plays them.
void CEO::InitAnimList() {
    // Entry 4 is deliberately kept without a clip. AnimDone then judges its end by the cue and not
    // by a completed clip.
    for (uint32_t i = 0; i < kAnimCount; ++i) mhAnims[i] = i == 4 ? kNone : FindAnim(AnimCRC("CEOAnim", i));
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t t = 0; t < kTendrilCount; ++t) mhTendrilAnims[s][t] = FindAnim(AnimCRC("CEOTendril", s, t));
    }
    for (uint32_t i = 0; i < kHeroGrabAnimCount; ++i) mhHeroGrabAnims[i] = FindAnim(AnimCRC("CEOHeroGrab", i));
    // The base class receives a pointer to the member array, not a copy, so the array has to stay
    // in place as long as the object lives.
    mphAnimList = mhAnims;
    muiAnimCount = kAnimCount;
}

void CEO::Init() {
    BaseAI::Init();
    mMove.SetLookZone(0.2618f, 1.5708f);
    mMove.SetLookMaxSpeed(12.566f, 18.850f);
    for (uint32_t t = 0; t < kTendrilCount; ++t) {
        // All four tendrils are searched for, even if the fight block asks for fewer.
        // muiTendrilCount, set below, is what limits the vortex loops afterwards.
        mhTendrils[t] = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, kTendrilCRCs[t]) : kInvalidGameObjHandle;
    }
    muiTendrilCount = mFight.uiTendrilCount;
    const uint32_t tree = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(24, kTendrilTreeCRC) : kNone;
    // The animation tree is set up on each tendril that was found. A missing object or tree
    // resource skips the call, and the remaining set-up goes on.
    for (GameObjHandle h : mhTendrils) {
        if (h != kInvalidGameObjHandle && tree != kNone && gpAPIAnimation != nullptr) {
            gpAPIAnimation->TreeInitializeFromResourceID(h, nullptr, tree);
        }
    }
    // Calls the BaseObject version directly, bypassing the overrides in CEO and BaseAI. The boss
    // waits in state 0 until Activate(true) requests Start.
    BaseObject::SetNextState(0, kMainLayer);
}

// Looks up the things that live outside the boss: grab camera, grunt table, afterimage model,
// evade objects and laser. A failed lookup leaves an invalid handle and does not stop the rest.
// ResetAi comes last and puts the fight values, taken from mFight, into their starting state.
void CEO::PostInit() {
    BaseAI::PostInit();
    mhGrabCamera = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, kGrabCameraCRC) : kInvalidGameObjHandle;
    mpGruntArgs = DataRecord(kGruntTableCRC);
    if (mpGruntArgs != nullptr && gpAPI3dObj != nullptr) {
        const camparams::Reader r(mpGruntArgs, "CEO");
        muiGruntBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, r.U32(CEOGruntTableArgs::kOffBone, kNone));
    }
    mPathModule.SetLookAhead(0.75f);
    BulletManager::SendTypeRequest(kMsg_RegisterBulletType, kRocketBulletCRC, kRocketPool);
    const GameObjHandle model = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, kAfterimageCRC) : kInvalidGameObjHandle;
    for (GameObjHandle& h : mhAfterimages) {
        // Each slot gets its own copy of the model, so several afterimages can be shown at once.
        // Without the model all slots are invalid, which the log line below reports once.
        h = model != kInvalidGameObjHandle ? gpAPIGameObj->Copy(model, nullptr, nullptr, 0) : kInvalidGameObjHandle;
    }
    if (model == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u %s afterimage model %08X not found: evades leave none", camlog::Frame(), LogName(), kAfterimageCRC);
    }
    // Clears this single bit and leaves the other flags alone; the cast brings the complement,
    // which is computed as an int, back to 8 bits.
    for (uint32_t t = 0; t < muiTendrilCount; ++t) mVortexHelpers[t].muiFlags &= uint8_t(~VortexHelper::kFlag_FixOnInit);
    for (uint32_t e = 0; e < 2; ++e) {
        mhEvadeObjs[e] = mArgs.uiEvadeObjCRC[e] != kNone && gpAPIGameObj != nullptr
                             ? gpAPIGameObj->FindGameObjFromCRC(258, mArgs.uiEvadeObjCRC[e])
                             : kInvalidGameObjHandle;
    }
    muiAfterimageIndex = 0;
    mhLaser = mArgs.uiLaserCRC != kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, mArgs.uiLaserCRC)
                                                                    : kInvalidGameObjHandle;
    if (mhLaser != kInvalidGameObjHandle) {
        // The listed children are attached to the laser object itself and not to a bone. This
        // needs the laser handle, hence the enclosing test.
        for (uint32_t i = 0; i < mArgs.laserChildren.uiCount; ++i) {
            const GameObjHandle child = gpAPIGameObj->FindGameObjFromCRC(264, mArgs.laserChildren.auiCRC[i]);
            if (child != kInvalidGameObjHandle) GOUtil::AddChildKeepPosOri(mhLaser, nullptr, child, nullptr, kNoBone, nullptr, nullptr);
        }
    }
    ResetAi();
}

// Puts the values of a running fight back to their start: phase, health, evade, launchers, pending
// state, portal and time scale. It runs at the end of PostInit and for both reset messages. It
// does not change the state or the active flag; for a reset, the Activate(false) that follows
// takes care of those.
void CEO::ResetAi() {
    mfStateTimer = 0.0f;
    muiDashStrafeCount = 0;
    muiPhase = 0;
    mbEvadeEnabled = 1;
    if (gpAPI3dObj != nullptr) {
        const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, kEvadeOnAnimCRC);
        if (anim != kNone) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, anim, 1, mhOwnObject, nullptr);
    }
    // Maximum and current health both come from the fight block, so a reset refills the boss
    // completely. Without that block both are 0.
    mKnowledgeBank.muiMaxHealth = mFight.uiHitPoints;
    mKnowledgeBank.muiHealth = mFight.uiHitPoints;
    for (uint8_t& l : mbLaunchersArmed) l = 1;
    mhWebRopes[0] = mhWebRopes[1] = kInvalidGameObjHandle;
    mbPortalShootOpen = 0;
    mucPendingState = kState_NonePending;
    mbFinishPromptShown = mbPortalMountSeen = 0;
    mbHurtReactions = 1;
    mhPortal = kInvalidGameObjHandle;
    muiEvadeCount = 0;
    mfTimeScale = 1.0f;
    mhSlowMotionSource = kInvalidGameObjHandle;
    // The engine and the physics keep scales of their own, so setting the member is not enough.
    // With the source cleared above, PreStateUpdate no longer restores the speed, and a boss reset
    // during slow motion would stay slow without this call.
    SetTimeScale(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Activation and time scale

void CEO::Activate(bool on) {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle health = universe != 2 ? PlayerData::GetHealthManager(universe) : kInvalidGameObjHandle;
    // The reminder is the inverse of the boss's activity: 0 while the fight runs, 1 once it has
    // ended.
    uint8_t reminder = on ? 0 : 1;
    // The refusal comes before any side effect, so combat flag, HUD, reminder and targeting stay
    // as they were.
    if (on && !mbHasFightArgs) {
        // Without its fight block the boss has no hit points: the first blow would kill it.
        VK_LOG("boss", "F%u %s activation refused: no fight block", camlog::Frame(), LogName());
        return;
    }
    if (on) {
        mKnowledgeBank.SetInCombat(true);
        if (health != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(health, nullptr, kMsg_EnableLowHealthReminder, &reminder);
        }
        // Cleared for the length of the fight and set back to 1 on deactivation, so the two
        // branches have to stay in balance.
        PlayerData::smPlayerSpecificData[0].ucNotifyComboMeter = 0;
        mfStateTimer = 0.0f;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        HUDManager::ShowHUDElement(kBossBarElement, true);
        UpdateBossBar();
        // kMsg_CombatAddUnslottedEnemy {bank, -1}: the combat manager's target update.
        CombatManager::UpdateMyCombatTarget(&mKnowledgeBank, kInvalidGameObjHandle);
        // The boss registers three targets: itself under 0 and 3, and a position on it under 4.
        // DeactivateTargeting in the other branch is the counterpart.
        mTargeting.RegisterTarget(mhOwnObject, 0, 3);
        mTargeting.RegisterTarget(mhOwnObject, 3, 3);
        const PositionHelper at(mhOwnObject, nullptr, Enums::kPositionOffset_Bone, nullptr);
        mTargeting.RegisterTarget(at, 4, 2);
        SetNextState(kState_Start);
        VK_LOG("boss", "F%u %s activated: hp %u/%u", camlog::Frame(), LogName(), HitPoints(), MaxHitPoints());
        return;
    }
    // Not active: combat, the HUD and the targets are left as they are.
    if (gpAPIGameObj == nullptr || !gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr)) return;
    // From here on the boss is known to be active and gpAPIGameObj to be set. A second
    // deactivation, or a reset of a boss that was never started, has already returned and cannot
    // switch the player's reminder or combo meter by accident.
    mKnowledgeBank.SetInCombat(false);
    if (health != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(health, nullptr, kMsg_EnableLowHealthReminder, &reminder);
    }
    PlayerData::smPlayerSpecificData[0].ucNotifyComboMeter = 1;
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    HUDManager::ShowHUDElement(kBossBarElement, false);
    DeactivateTargeting();
    // Back to the state that Init chose, so that a later Activate(true) starts from the same point
    // as the first one.
    SetNextState(0);
    VK_LOG("boss", "F%u %s deactivated", camlog::Frame(), LogName());
}

// Keeps three values equal: the member that PreStateUpdate compares with 1, the object's scale and
// the physics scale. Changing one without the others would let animation and movement drift apart.
void CEO::SetTimeScale(float scale) {
    mfTimeScale = scale;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetTimeScale(kGameObjHandle_Self, nullptr, scale);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetPhysicTimeScale(kGameObjHandle_Self, nullptr, scale);
}

// Runs before the state updates and ends a slow motion once its source has run out. The early
// return makes it cost nothing at normal speed, and it also leaves alone a time scale that was set
// without a source.
void CEO::PreStateUpdate(float) {
    if (mfTimeScale == 1.0f || mhSlowMotionSource == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // The slow-motion time left of its source (the time-paradox sphere; also named
    // kMsg_GetSlowMotionTimeLeft); -1 unanswered.
    float left = -1.0f;
    gpAPILogic->SendMessage(mhSlowMotionSource, nullptr, kMsg_GetTimeParadoxTimeLeft, &left);
    // A reply of 0.5 keeps the boss slow; 0 ends the slow motion. So does the initial -1, which
    // means that a source that no longer answers cannot leave the boss slow for good.
    if (left <= 0.0f) {
        mhSlowMotionSource = kInvalidGameObjHandle;
        SetTimeScale(1.0f);
    }
}

// Sends state requests to the right layer: 0xFFFFFFFF counts as "no layer given" and goes to the
// main layer, another explicit layer is passed on unchanged.
void CEO::SetNextState(uint32_t state, uint32_t layer) {
    if (layer != 0xFFFFFFFFu && layer != kMainLayer) {
        BaseAI::SetNextState(state, layer);
        return;
    }
    // The state requested again while it runs goes on as it is (a decision for Walk in Walk, an
    // evade in Evade, which restarts its own timer).
    BaseAI::SetNextState(state, kMainLayer);
}

// ---------------------------------------------------------------------------------------------
// Shared operations

void CEO::PlayAnimOn(uint32_t entry, uint32_t flags, float blend, uint8_t transition) {
    // A new clip: the completion of the last one is forgotten.
    mKnowledgeBank.mhLastEndedAnim[0] = kNone;
    // AnimDone needs the entry for clips that do not exist: there is no clip handle to compare, so
    // it checks that the entry asked about is the one played last.
    muiPlayingEntry = entry;
    // Cleared before the new play request. A cue end left over from the previous animation would
    // otherwise finish a clipless entry at once.
    mbCueEnded = false;
    BaseAI::PlayAnimSet(entry, flags, blend, 0, transition, 1.0f, 0.0f, false, nullptr);
}

// Tells a state whether the animation it started has ended. With a clip, the knowledge bank's
// record of completed animations decides. Without one, as for entry 4, it is true after
// PlayAnimOn(4, ...) once kMsgAnimCueEnd has arrived. An entry number outside the list gives
// false, so a state waiting on it would not move on.
bool CEO::AnimDone(uint32_t entry) const {
    const uint32_t anim = entry < kAnimCount ? mhAnims[entry] : kNone;
    // An entry without its clip ends when the cue it was played on reports an end.
    if (anim == kNone) return entry < kAnimCount && entry == muiPlayingEntry && mbCueEnded;
    return mKnowledgeBank.IsAnimationCompleted(anim, 0);
}

// Sends a list of actions that is stored inside the boss's own parameter block, at the given byte
// offset. kAction_BossStartPhase uses it for the actions of a phase change.
void CEO::SendActionList(uint32_t offset) {
    const camparams::Reader r(mpArgs, "CEO");
    if (!r.Valid() || uint64_t(offset) + 4 > r.Size()) return;
    const uint8_t* base = static_cast<const uint8_t*>(mpArgs);
    const auto* inPlace = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(base + offset);
    // The list is used in place through a cast, so its full extent has to be checked against the
    // block before an element is read. The test above covers just the 4-byte header.
    if (!inPlace->IsInside(base, base + r.Size())) {
        VK_LOG("boss", "F%u %s action list at 0x%X outside its block: none", camlog::Frame(), LogName(), offset);
        return;
    }
    TriggerUtil::SendActions(*inPlace, nullptr, base, base + r.Size());
}

void CEO::UpdateBossBar() {
    HUDManagerVK3380::UpdateBossHealthBar(HitPoints(), MaxHitPoints(), kBossNameCRC, 1.0f, 1.0f);
}

BXVector3 CEO::AtAxis() const { return OwnForward(); }

BXVector3 CEO::SideAxis() const {
    // The preset is the fallback when there is no object API: the world x axis, so callers still
    // get a unit vector.
    BUVector3 x(1.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, nullptr, nullptr, nullptr);
    return BXVector3(x.x, x.y, x.z);
}

void CEO::SetOpacity(float opacity) {
    if (gpAPI3dObj == nullptr) return;
    gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, opacity);
    // The evade objects are separate game objects and do not inherit the opacity, so they have to
    // fade together with the body.
    for (GameObjHandle h : mhEvadeObjs) {
        if (h != kInvalidGameObjHandle) gpAPI3dObj->SetObjectOpacity(h, nullptr, opacity);
    }
}

// The switch and its look are independent: the flag is set even if the 3D API or the material
// animation is missing. ResetAi also turns evading on, but plays kEvadeOnAnimCRC instead of the
// animation used here.
void CEO::EnableEvade() {
    mbEvadeEnabled = 1;
    if (gpAPI3dObj == nullptr) return;
    const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, kEnableEvadeAnimCRC);
    if (anim != kNone) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, anim, 4, mhOwnObject, nullptr);
}

void CEO::DisableEvade() {
    mbEvadeEnabled = 0;
    if (gpAPI3dObj == nullptr) return;
    const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, kDisableEvadeAnimCRC);
    if (anim != kNone) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, anim, 0, mhOwnObject, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions of activation, reset and the evade switch

uint32_t CEO::MsgSize() { return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize; }

// Answers the boss's own messages and passes the rest to BaseAI. A result of 1 means handled.
// Several engine messages are offered to a CEO handler first and reach the base class if it
// declines. Payload sizes are checked before reading where the sender may supply less; an unknown
// size is accepted as sufficient.
int32_t CEO::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate: {
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
            // Without a payload (or with an empty one) the fight starts.
            bool on = true;
            // One byte is read, and just when there is a payload: 0 stops the fight, another value
            // starts it.
            if (data != nullptr && size != 0) on = *static_cast<const uint8_t*>(data) != 0;
            Activate(on);
            return 1;
        }
        case kMsg_Deactivate:
            Activate(false);
            return 1;
        case kMsg_Reset:
        case kMsg_RespawnReset:
            // ResetAi goes first because Activate(false) returns early on an inactive boss. The
            // values are thus restored in both cases.
            ResetAi();
            Activate(false);
            return 1;
        case kMsgAnimCueEnd:
            // The flag serves AnimDone for entries without a clip. The message still goes on to
            // the base class, which does its own handling.
            mbCueEnded = true;
            return BaseAI::HandleMessage(message, data);
        case kMsgTimer:
            if (data == nullptr) return 0;
            return HandleTimer(static_cast<const Timer_MsgData*>(data)->uiId);
        case kMsgAnimEvent:
            if (HandleAnimEventCEO(data, MsgSize())) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsgCollision:
            if (data != nullptr && (MsgSize() == GLPostedMessage::kUnknownSize || MsgSize() >= sizeof(PhysicPrimCollision_MsgData))) {
                PhysicPrimCollision_MsgData msg;
                // The payload is copied into a local structure, so its address need not be aligned
                // for the type.
                std::memcpy(&msg, data, sizeof msg);
                if (HandlePhysicPrimCol(msg)) return 1;
            }
            return BaseAI::HandleMessage(message, data);
        case PSColModelBC::kMsg_PhysicPrimCollisionWithEnv:
            HandlePhysicPrimColWithEnv(data, MsgSize());
            return 1;
        case kMsgEvadeSignal:
            if (gpAPI3dObj != nullptr) {
                const uint32_t anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, kEvadeOnAnimCRC);
                if (anim != kNone) gpAPI3dObj->MaterialAnimPlay(kGameObjHandle_Self, nullptr, kEvadeMaterialCRC, anim, 1, mhOwnObject, nullptr);
            }
            return BaseAI::HandleMessage(message, data);
        case kMsg_PostAnimEvent:
            if (HandlePostAnimEvent(data, MsgSize())) return 1;
            return BaseAI::HandleMessage(message, data);
        case kMsg_CEOShootRocket:
            ShootRocket();
            return 1;
        case kMsg_CEOStartVortexFX: {
            float y = 0.0f;
            // The payload is taken as three floats, of which the middle one, at bytes 4 to 7, is
            // the height. Without a payload of at least 12 bytes the height is 0.
            if (data != nullptr && (MsgSize() == GLPostedMessage::kUnknownSize || MsgSize() >= 12)) std::memcpy(&y, static_cast<const uint8_t*>(data) + 4, 4);
            // The bone is looked up on the first tendril and its index used for all of them, which
            // requires the tendrils to share one skeleton layout.
            const uint32_t bone = gpAPI3dObj != nullptr && mhTendrils[0] != kInvalidGameObjHandle
                                      ? gpAPI3dObj->FindBoneIndexFromCRC(mhTendrils[0], nullptr, kVortexBoneCRC)
                                      : kNoBone;
            for (uint32_t t = 0; t < muiTendrilCount; ++t) {
                mVortexHelpers[t].InitFXPosition(mhTendrils[t], bone, y);
                mVortexHelpers[t].StartVortexWithPuffFX(VortexFX_e(0));
            }
            return 1;
        }
        case kMsg_BossVortexPuff:
        case kMsg_BossVortexPuffEnd:
            for (uint32_t t = 0; t < muiTendrilCount; ++t) {
                // The effect number follows the message: 1 for the puff, 2 for its end. The start
                // message above uses 0.
                mVortexHelpers[t].StartVortexWithPuffFX(VortexFX_e(message == kMsg_BossVortexPuff ? 1 : 2));
            }
            return 1;
        case kMsg_BossGrabSeize:
            SeizeHero();
            return 1;
        case kMsg_CEOIgnoreGrabbed:
            SetGrabbedCollision(true);
            return 1;
        case kMsg_CEOReleaseHero:
            StopExternalControl();
            return 1;
        case kMsg_BossPromptShow:
            PromptShow();
            return 1;
        case kMsg_BossPromptHide:
            PromptHide();
            return 1;
        case kMsg_BossPromptDone:
            PromptDone();
            return 1;
        case kMsg_PlayPortalFallCue: {
            // A missing or short payload is still answered with 1, so the message does not travel
            // on to the base class.
            if (data == nullptr || (MsgSize() != GLPostedMessage::kUnknownSize && MsgSize() < 4)) return 1;
            uint32_t which = 0;
            std::memcpy(&which, data, 4);
            // Values other than 0 and 1 name no cue.
            if (which < 2 && mhPortalFallCues[which] != kNone && gpAPIAudio != nullptr) gpAPIAudio->PlayPreparedHandle(mhPortalFallCues[which]);
            return 1;
        }
        case kMsg_IsDead:
            if (data != nullptr) *static_cast<uint8_t*>(data) = HitPoints() == 0 ? 1 : 0;
            return 1;
        case kMsg_GetWebAttachPoint:
            if (data != nullptr) {
                // Two 32-bit words are written, the object handle and then the bone index, so the
                // sender's buffer needs 8 bytes.
                const uint32_t out[2] = {mhOwnObject, muiBoneA};
                std::memcpy(data, out, sizeof out);
            }
            return 1;
        case kMsg_GetTargetBone:
        case kMsg_QueryEyeBone: {
            const uint32_t bone = message == kMsg_GetTargetBone ? muiBoneA : muiBoneB;
            if (data != nullptr) std::memcpy(data, &bone, 4);
            return 1;
        }
        case kMsg_GetPlayerStateFlags:
        case kMsg_GetVOSpeakerClass:
        case kMsg_GetEnemyClass: {
            // Three queries share one answer path: the enemy class is 22, the other two get 2.
            const uint32_t value = message == kMsg_GetEnemyClass ? 22u : 2u;
            if (data != nullptr) std::memcpy(data, &value, 4);
            return 1;
        }
        default:
            return BaseAI::HandleMessage(message, data);
    }
}

// Runs the scripted actions sent to the boss. The first switch reads the object CRC, the second
// acts on it. Actions that are not listed, and calls without action data, go to BaseAI.
int32_t CEO::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return BaseAI::HandleAction(data);
    // The action's id (second word) and, for the actions naming an object, its CRC (fourth).
    uint32_t action = 0, crc = kNone;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    switch (action) {
        case kAction_BossSetTarget: case kAction_BossSetTentacleManager: case kAction_CEOShowStagedTentacle:
        case kAction_BossTeleport:
            // The fourth word is read just for the actions that carry an object CRC, since others
            // may be shorter. For them crc stays kNone.
            std::memcpy(&crc, static_cast<const uint8_t*>(data->pAction) + 12, sizeof crc);
            break;
        default:
            break;
    }
    switch (action) {
        case kAction_BossActivate:
            Activate(true);
            return 1;
        case kAction_CEOEnableEvade:
            EnableEvade();
            VK_LOG("boss", "F%u %s evade on", camlog::Frame(), LogName());
            return 1;
        case kAction_CEODisableEvade:
            DisableEvade();
            VK_LOG("boss", "F%u %s evade off", camlog::Frame(), LogName());
            return 1;
        case kAction_BossSetTarget:
            // A failed lookup overwrites the earlier portal with the invalid handle, so the boss
            // does not keep using a portal that the script has replaced.
            mhPortal = crc != kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(258, crc) : kInvalidGameObjHandle;
            VK_LOG("boss", "F%u %s portal %s", camlog::Frame(), LogName(), mhPortal != kInvalidGameObjHandle ? "named" : "not found");
            return 1;
        case kAction_BossSetTentacleManager:
            mhTentacleManager = crc != kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, crc) : kInvalidGameObjHandle;
            return 1;
        case kAction_CEOShowTentacle:
        case kAction_CEOShowTentacle2:
            ShowTentacle();
            return 1;
        case kAction_CEOShowStagedTentacle:
            ShowStagedTentacle(crc != kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, crc) : kInvalidGameObjHandle);
            return 1;
        case kAction_CEOHideTentacle:
        case kAction_CEOHideTentacle2:
            HideTentacle();
            return 1;
        case kAction_CEOTentacleAttack:
        case kAction_CEOTentacleAttack2:
            DoTentacleAttack();
            return 1;
        case kAction_BossTeleport: {
            const GameObjHandle to = crc != kNone && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, crc) : kInvalidGameObjHandle;
            if (to != kInvalidGameObjHandle) {
                BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
                // Up, at and position are taken from the target, so the boss also adopts its
                // orientation. If the target is not found, the boss stays where it is, and the
                // action still counts as handled.
                gpAPIGameObj->GetPos(to, nullptr, nullptr, &up, &at, &pos);
                gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
            }
            return 1;
        }
        case kAction_BossStartPhase:
            // The phase stops at the last one listed: with 3 phases it goes 0, 1, 2 and then stays
            // at 2. With an empty list it stays at 0. The phase actions below are sent in each
            // case, even when the number did not change.
            if (muiPhase + 1 < mFight.uiPhaseCount) ++muiPhase;
            VK_LOG("boss", "F%u %s phase %u", camlog::Frame(), LogName(), muiPhase);
            SendActionList(CEOArgs::kOffPhaseActions);
            return 1;
        case kAction_CEOTransition:
            SetTransitionState();
            return 1;
        case kAction_CEOQueueWebShot:
            // The web shot is merely noted here and no state is changed at this moment. ResetAi
            // clears the note with kState_NonePending.
            mucPendingState = kState_WebShot;
            return 1;
        default:
            return BaseAI::HandleAction(data);
    }
}
