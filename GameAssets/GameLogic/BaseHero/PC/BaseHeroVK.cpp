// The playable hero: construction, the flag word, the state event hooks, set-up, activation
// and the camera set.
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Targeting/TargetManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kHeroObjType = 257;
constexpr uint32_t kHeroBlockType = 21;
constexpr float kHeroDegToRad = 0.017453292f;
// Stands for no state at all. GetPendingState also returns it when no change is waiting.
constexpr uint32_t kHeroNoState = 0xFFFF;

// The camera names of the 23 slots (0 and 12 have none) and their priorities.
struct HeroCamSlot {
    uint32_t uiName;
    // PostEnter compares this, together with the layer, to decide whether the camera of the state
    // just left must be unregistered.
    uint32_t uiPriority;
};
// The position in this list is the slot number that the per-state camera table refers to, so
// inserting an entry in the middle would shift the camera of every later slot.
constexpr HeroCamSlot kHeroCamSlots[BaseHeroVK::kCameraSlotCount] = {
    {0, 1},           {0x151F1D6D, 13}, {0xA2BE8018, 9},  {0xC9381F7F, 14}, {0x725D658B, 3},  {0x626A164C, 7},
    {0xCEC557EC, 1},  {0x11A9AB08, 7},  {0xAF5E43A6, 7},  {0xB79EC39C, 1},  {0xC5E3A506, 13}, {0xAACA375E, 16},
    {0, 24},          {0x733051F3, 13}, {0x95F8E6B0, 14}, {0xC236432E, 14}, {0x6315EB19, 14}, {0x137FE82D, 7},
    {0x129DED2A, 13}, {0x5F58D003, 7},  {0x32CCEB44, 12}, {0x6A5A53BF, 19}, {0x5B9E57FA, 19},
};

// A bone or primitive name: a fixed CRC, or the CRC held by a word of the hero's tuning block.
struct HeroName {
    uint32_t uiValue;  // the CRC, or the tuning word's index
    bool bTuning;
};
// The word index becomes a byte offset when InitBoneAndCol multiplies it by 4: word 63 is read at
// byte 252 of the block.
constexpr HeroName HeroTuned(uint32_t word) { return {word, true}; }
constexpr HeroName HeroCrc(uint32_t crc) { return {crc, false}; }
// The bone table's 40 names and the primitive table's 18, by entry.
constexpr HeroName kHeroBoneNames[BaseHeroVK::kBoneCount] = {
    HeroCrc(0x63B6E5FB), HeroTuned(63), HeroTuned(85), HeroCrc(0xA4FD69CA),
    HeroCrc(0x5EF254A9), HeroTuned(61), HeroTuned(66), HeroTuned(35),
    HeroTuned(36), HeroTuned(37), HeroTuned(38), HeroTuned(69),
    HeroTuned(81), HeroTuned(84), HeroCrc(0xFDC39681), HeroCrc(0xDD302878),
    HeroCrc(0x7E4E3F01), HeroCrc(0x6DB04DD9), HeroCrc(0xD7E7E433), HeroCrc(0x58084C4A),
    HeroCrc(0xE1B66EA4), HeroCrc(0xB7CE16E8), HeroCrc(0x4DC12B8B), HeroCrc(0x213C1D59),
    HeroCrc(0xDB33203A), HeroCrc(0x55B52F6D), HeroCrc(0xAFBA120E), HeroCrc(0x23619341),
    HeroCrc(0xD96EAE22), HeroCrc(0xE02B7F67), HeroCrc(0x1A244204), HeroCrc(0xC18B6463),
    HeroCrc(0x3B845900), HeroCrc(0xE5673112), HeroCrc(0x1F680C71), HeroCrc(0x0FEA0ACF),
    HeroCrc(0x7E00B908), HeroCrc(0x007F0345), HeroCrc(0x997652FF), HeroCrc(0xEE716269),
};
// The order matters: entry 0 is the hero's main collision primitive, and InitPhysic sets up
// entries 1 to 5 as a group.
constexpr HeroName kHeroPrimNames[BaseHeroVK::kPrimitiveCount] = {
    HeroTuned(62), HeroTuned(16), HeroTuned(17), HeroTuned(18),
    HeroTuned(19), HeroCrc(0xC4366AAF), HeroCrc(0x16EE3E2A), HeroCrc(0xECE10349),
    HeroCrc(0x7799578C), HeroCrc(0x8D966AEF), HeroCrc(0x17D000DA), HeroCrc(0xDA2A3438),
    HeroCrc(0x43236582), HeroCrc(0x34245514), HeroCrc(0xFB692A24), HeroCrc(0x01661747),
    HeroCrc(0x60E1E87E), HeroCrc(0x9AEED51D),
};

// Entry 3 has all ones as its sound event, which makes InitAudioArgs leave that variable at its
// defaults.
constexpr BaseHeroVK::AudioVariable kHeroAudioArgs[BaseHeroVK::kAudioVariableCount] = {
    {0x10BC0A04, 0x9A8D4D56, 0x22E3F873}, {0xC420A2A0, 0x2FF655DB, 0x7C0E7A51},
    {0xCA3B8A0B, 0x2FF655DB, 0x7C0E7A51}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
    {0xC553E202, 0xFFDD72D8, 0x2CCD58EF}, {0x32489D2B, 0x9A8D4D56, 0x22E3F873},
};

// Null stands for every kind of absence: no resource API, no handle, no block behind the handle.
// Callers have to cope with it.
const void* HeroBlockData(uint32_t resource) {
    if (gpAPIResource == nullptr || resource == 0xFFFFFFFFu) return nullptr;
    GLParamBlock* block = gpAPIResource->GetParamBlock(resource);
    return block != nullptr ? block->GetData() : nullptr;
}

// Answers all ones when there is no resource API, the same value HeroBlockData takes to mean no
// block.
uint32_t HeroFindBlock(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kHeroBlockType, crc) : 0xFFFFFFFFu;
}

uint32_t HeroFrame() { return camlog::Frame(); }

// max × ratio as an unsigned health: a negative, non-finite or too large product gives 0 or
// the largest value instead of an undefined conversion.
uint32_t HeroScaledHealth(uint32_t max, float ratio) {
    // A double holds each 32-bit unsigned value exactly, so the comparison with the largest one
    // below is exact. A maximum of 1000 with a ratio of 0.25 gives 250.
    const double v = double(max) * double(ratio);
    // Written as a negation so that NaN, which is not greater than anything, gives 0 too.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(v);
}

}  // namespace

const float BaseHeroVK::skfIdealWebLength = 16.40122f;
// Holds the cosine, about 0.866, not the angle. A larger cosine means a smaller angle, so
// comparisons against it run the opposite way from comparisons of angles.
const float BaseHeroVK::skfBrakeInputAngle = std::cos(30.0f * kHeroDegToRad);
const float BaseHeroVK::skfSwingColPredictionAngleThreshold = std::cos(10.0f * kHeroDegToRad);
float BaseHeroVK::sfIntlSpeed = 1.0f;

// Registers the states, the web-shot module, the event hooks and the sound settings. Bones,
// primitives, physics modules and cameras wait for Init, PostInit and Activate. The per-state
// tables start empty, so their getters answer 0 until AllocateStateTables is called with a count.
BaseHeroVK::BaseHeroVK(uint32_t stateCount, void* paramData, const char* logName)
    : BaseLogic(stateCount, paramData, 3),
      maAnimTrees{{0, kGameObjHandle_Self}, {0, kGameObjHandle_Self}, {0, kGameObjHandle_Self},
                  {0, kGameObjHandle_Self}, {0, kGameObjHandle_Self}},
      maSecondaryAnimTrees{{0, kGameObjHandle_Self}, {0, kGameObjHandle_Self}, {0, kGameObjHandle_Self},
                           {0, kGameObjHandle_Self}},
      mahObjects{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mpuiStateCameraSlots(nullptr),
      mpuiStateContexts(nullptr),
      mpucStateGravity(nullptr),
      muiStateTableCount(0),
      muiDoubleJumpCameraSlot(6),
      mafMainPrimDim{0.0f, 0.0f, 0.0f},
      mPerchHelpStates(herostates::kPerchHelpStates),
      mhSelf(kInvalidGameObjHandle),
      mhActingCamera(kInvalidGameObjHandle),
      mhCameraToUnregister(kInvalidGameObjHandle),
      mhController(kInvalidGameObjHandle),
      mhZipNode(kInvalidGameObjHandle),
      mhLedgeObject(kInvalidGameObjHandle),
      mhChallengeListener(kInvalidGameObjHandle),
      muiInputChannel(0),
      muiStateFlags(0),
      muiPreviousState(kHeroNoState),
      muiPendingHitEffect(1),
      muiExitState(0xFFFFFFFFu),
      muiControlParam(0),
      muiGroundIdleState(kHeroState_Idle),
      muiHitEffectCalls(0),
      muiWebshotInitCount(0),
      muiMusicStatus(0xFFFFFFFFu),
      mfGroundDistance(FLT_MAX),
      mucControlKind(0),
      mbDeathPending(false),
      mbStunned(false),
      mbPerched(false),
      mbElectricWhileCrawling(false),
      mbLedgeFlag(false),
      mbWebshotDataSet(false),
      mbWebshotDataInitDone(false),
      mbVulnerable(true),
      mbSkipWallTest(false),
      mbPendingForceCrawl(false),
      mbParamShortLogged(false),
      mbActive(false),
      mbCrawlStarted(false),
      muiFurtherBlock(0xFFFFFFFFu),
      mszLogName(logName != nullptr ? logName : "BaseHeroVK") {
    for (uint32_t i = 0; i < 120; ++i) maComboFX[i].auiWords[0] = 0xFFFFFFFFu;
    mKillRequest.uiTransitionParamsCRC = 0x4466EA9A;
    // The arrays do not share one value for "none": bones use kNoBone, primitives -1, timers and
    // physics modules 0, and blocks all ones. Later tests rely on exactly these values.
    for (uint32_t& b : maBones) b = kNoBone;
    for (int32_t& p : maiPrimitives) p = -1;
    for (uint32_t& t : mauiTimers) t = 0;
    for (uint32_t& m : maPhysicModules) m = 0;
    // Module i owns context bit i, giving 1, 2, 4 and 8. A state's physics context is a
    // combination of these bits.
    for (uint32_t i = 0; i < 4; ++i) mauiModuleContexts[i] = 1u << i;
    for (uint32_t& b : mauiBlocks) b = 0xFFFFFFFFu;
    for (uint32_t& a : mauiAnims) a = kNoAnim;
    // 1. The 84 states (24 is never registered).
    struct HeroStateRow {
        uint32_t uiState;
        BaseObjectUpdateFn pUpdate;
        BaseObjectStateFn pEnter;
        BaseObjectStateFn pExit;
        BaseObjectUpdateFn pPreUpdate;
        uint32_t uiParent;
    };
    static const HeroStateRow kRows[] = {
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStateRows.inl"
    };
    // Stops the build when a row is added to or dropped from the included list without this count
    // being changed.
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 84, "84 hero states");
    for (const HeroStateRow& row : kRows) {
        // The parent makes a state a member of a group such as Hurt. PreEnter later climbs these
        // parents through ParentOf.
        SetStateFn(row.uiState, row.pUpdate, row.pEnter, row.pExit, nullptr, row.pPreUpdate, nullptr, row.uiParent);
    }
    // 2. The web-shot module holds layer 1.
    mWebshotModule.SetHero(this);
    // Without the logic API the module never gets an owner here, which is why the destructor asks
    // for the owner before unregistering it.
    if (gpAPILogic != nullptr) {
        mWebshotModule.RegisterOwner(this);
        SetNextModule(&mWebshotModule, 1);
    }
    // 3. Own handle and the state event hooks.
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (gpAPILogic != nullptr) {
        // The engine calls these around state changes. PreEnter and PostEnter leave at once for
        // layers other than 0, because the web-shot module on layer 1 has states of its own.
        gpAPILogic->SetStateEventPointers(UpdateFn(&BaseHeroVK::PreStateUpdate), UpdateFn(&BaseHeroVK::PostStateUpdate),
                                          StateFn(&BaseHeroVK::PreEnter), StateFn(&BaseHeroVK::PostEnter),
                                          StateFn(&BaseHeroVK::PreExit), nullptr);
    }
    // 4. Group.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    }
    // 5. The movement-sound module's settings.
    auto sound = [this](uint32_t offset) {
        // Turns a CRC stored in the block into a resource handle. A missing or all-ones CRC, or a
        // missing resource API, gives all ones.
        const uint32_t crc = ParamU32(offset, 0xFFFFFFFFu);
        return gpAPIResource != nullptr && crc != 0xFFFFFFFFu ? gpAPIResource->FindResourceFromCRC(12, crc) : 0xFFFFFFFFu;
    };
    mMouvementSoundModule.SetSFXMouvementSettings(ParamF32(0x28C, 0.0f), sound(0x290), sound(0x294), sound(0x2B8),
                                                  ParamU32(0x298, 0));
    // 6. The further block of 0x284.
    const uint32_t further = ParamU32(0x284, 0xFFFFFFFFu);
    muiFurtherBlock = further != 0xFFFFFFFFu ? HeroFindBlock(further) : 0xFFFFFFFFu;
}

// Takes back what other parts hold about the hero: the module's registration, the timers, the
// stun, the camera manager's focus, the player record and the slot cameras. The per-state tables
// go last.
BaseHeroVK::~BaseHeroVK() {
    // The module is part of the hero: its instance must not outlive it.
    if (mWebshotModule.GetOwner() != nullptr && gpAPILogic != nullptr) mWebshotModule.UnregisterOwner();
    // 1. Timers.
    if (gpAPIGameObj != nullptr) {
        for (uint32_t& t : mauiTimers) {
            if (t != 0) gpAPIGameObj->TimerKill(t);
            t = 0;
        }
    }
    // 2.–3. Held services: the music status and the stun.
    if (mbStunned) StunnedModeEnd();
    // 4. The camera manager forgets its hero; the player record of the universe is reset.
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
        // An invalid handle as the focus object makes the manager drop the hero before it is gone.
        GameObjHandle none = kInvalidGameObjHandle;
        gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraSetFocusObject, &none);
    }
    if (PlayerData::PlayerSpecificData* record = PlayerData::Hero(muiUniverse)) {
        // The record is cleared only while it still names this hero, so another hero registered
        // for the same universe since then keeps its place.
        if (record->hHero == mhSelf && mhSelf != kInvalidGameObjHandle) PlayerData::RegisterHero(kInvalidGameObjHandle, muiUniverse);
    }
    // 5. Slot cameras: every registered one is unregistered first, so that the manager never
    // holds a camera killed here; those without a name (made at run time) are killed.
    for (RegisterCamData& cam : maCameras) {
        if (cam.hCamera == kInvalidGameObjHandle) continue;
        if (manager != kInvalidGameObjHandle) CameraManager::UnregisterCamera(manager, cam.hCamera);
        // A camera that has a name was found in the level by InitCamera, not made for this hero,
        // so it is unregistered but left alive.
        if (gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(cam.hCamera, nullptr) &&
            gpAPIGameObj->GetGameObjCRC(cam.hCamera, nullptr) == 0xFFFFFFFFu) {
            gpAPIGameObj->Kill(cam.hCamera, nullptr);
        }
        cam.hCamera = kInvalidGameObjHandle;
    }
    // A count of 0 frees the three arrays and allocates nothing new.
    AllocateStateTables(0);
}

// ---------------------------------------------------------------------------------------------
// Parameters

bool BaseHeroVK::ParamFits(uint32_t offset) const {
    const camparams::Reader reader(GetParamData());
    // The sum is made in 64 bits, so an offset near the top of the range cannot wrap round and
    // seem to fit.
    if (uint64_t(offset) + 4 <= reader.Size()) return true;
    if (!mbParamShortLogged) {
        // Set on the first short read, so the log gets one line per hero, with the first offset
        // that fell outside, instead of one line for each read.
        mbParamShortLogged = true;
        VK_LOG("hero", "F%u %s parameter block of %u bytes is short: defaults from offset 0x%X", HeroFrame(), LogName(),
               reader.Size(), offset);
    }
    return false;
}

float BaseHeroVK::ParamF32(uint32_t offset, float fallback) const {
    // Once CheckParamBlock has set mbParamDefaults, every float tuning takes its fallback from
    // here. ParamU32 does not look at that flag, so names in the block are still read.
    if (mbParamDefaults || !ParamFits(offset)) return fallback;
    // A value that is not a number (NaN asks for the class default; an infinite speed, force or
    // gravity would carry the body away) reads as the default, told by the reader.
    return camparams::Reader(GetParamData(), LogName()).F32(offset, fallback);
}

uint32_t BaseHeroVK::ParamU32(uint32_t offset, uint32_t fallback) const {
    return ParamFits(offset) ? camparams::Reader(GetParamData()).U32(offset, fallback) : fallback;
}

// Runs from Init, so the reads made in the constructor come before its verdict. It stops at the
// first field out of range, since one is enough to switch all float tunings to their defaults.
void BaseHeroVK::CheckParamBlock() {
    // The ground probe's two distances: with either at zero or below (a zeroed block, a stray
    // byte) the hero never lands and stays in Fall on flat ground. A value out of its range makes
    // the block's tunings untrusted: every one takes the class's default (names and handles in the
    // block are still read). Values that are not numbers already fall back one by one.
    struct Range {
        uint32_t uiOffset;
        const char* szField;
        float fLow;   // above
        float fHigh;  // at most
    };
    static const Range kRanges[] = {
        {kParam_GroundedDistance, "grounded distance", 0.0f, 10.0f},
        {kParam_AirborneDistance, "airborne distance", 0.0f, 20.0f},
    };
    mbParamDefaults = false;
    const camparams::Reader reader(GetParamData());
    for (const Range& r : kRanges) {
        // A field beyond the end of the block is not judged here: ParamF32 already gives the
        // default for it alone.
        if (uint64_t(r.uiOffset) + 4 > reader.Size()) continue;
        const float v = reader.F32Raw(r.uiOffset, 0.0f);
        // The lower bound is excluded and the upper one included: a grounded distance of 0 is
        // refused, 10 is accepted and 10.5 is refused. Non-finite values are skipped because
        // ParamF32 replaces them one by one.
        if (!std::isfinite(v) || (v > r.fLow && v <= r.fHigh)) continue;
        VK_LOG("logic", "class %s: parameter block field %s (0x%X) is %g, out of range: the class's defaults are used",
               LogName(), r.szField, r.uiOffset, double(v));
        mbParamDefaults = true;
        return;
    }
}

// A magnitude, not a direction: PreEnter and InitPhysic negate it to make the gravity vector point
// down the y axis.
float BaseHeroVK::GetGravityTuning() const { return ParamF32(kParam_Gravity, kDefaultGravity); }

const char* BaseHeroVK::LogName() const { return mszLogName; }

// Throws away the old tables, so their contents do not survive a change of size. New entries are
// 0: no camera slot, no physics module, and gravity left alone on entry. InitCamera and InitPhysic
// fill them in later.
void BaseHeroVK::AllocateStateTables(uint32_t count) {
    delete[] mpuiStateCameraSlots;
    delete[] mpuiStateContexts;
    delete[] mpucStateGravity;
    // Cleared before the count is tested, so neither a count of 0 nor a failed allocation leaves a
    // pointer to freed memory.
    mpuiStateCameraSlots = nullptr, mpuiStateContexts = nullptr, mpucStateGravity = nullptr;
    muiStateTableCount = 0;
    if (count == 0) return;
    mpuiStateCameraSlots = new uint32_t[count];
    mpuiStateContexts = new uint32_t[count];
    mpucStateGravity = new uint8_t[count];
    for (uint32_t s = 0; s < count; ++s) mpuiStateCameraSlots[s] = 0, mpuiStateContexts[s] = 0, mpucStateGravity[s] = 0;
    // Set last because the getters use it as their bound: until the arrays exist and are filled,
    // they answer 0.
    muiStateTableCount = count;
}

// A state outside the table, 0xFFFF included, answers 0. That is also the slot without a camera,
// so PostEnter can treat both cases alike.
uint32_t BaseHeroVK::GetStateCameraSlot(uint32_t state) const {
    return state < muiStateTableCount ? mpuiStateCameraSlots[state] : 0;
}
uint32_t BaseHeroVK::GetStatePhysicContext(uint32_t state) const {
    return state < muiStateTableCount ? mpuiStateContexts[state] : 0;
}
// A value other than 0 makes PreEnter set the hero's gravity again when the state is entered.
uint8_t BaseHeroVK::GetStateGravityByte(uint32_t state) const {
    return state < muiStateTableCount ? mpucStateGravity[state] : 0;
}

// The kind is the index into this list: 0 default, 1 ascending, 2 custom, 3 descending, 4
// suspended. A kind at or above the count gives null, so the result has to be tested before it is
// called through.
BaseHeroVK::ComboInitiator BaseHeroVK::GetComboInitiator(uint32_t kind) {
    static const ComboInitiator kInitiators[kComboInitiatorCount] = {
        &BaseHeroVK::InitiateDefaultCombo, &BaseHeroVK::InitiateAscendingCombo, &BaseHeroVK::InitiateCustomCombo,
        &BaseHeroVK::InitiateDescendingCombo, &BaseHeroVK::InitiateSuspendedCombo};
    return kind < kComboInitiatorCount ? kInitiators[kind] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The flag word

uint32_t BaseHeroVK::GetPlayerStateFlags(uint32_t state) {
    // 1. No state, and the group parents.
    if (state == kHeroNoState || state == kHeroState_Attack || state == kHeroState_Hurt) return 0;
    // 2. The base word.
    uint32_t word = herostates::BaseFlagWord(state);
    // This and the next two cases replace the whole base word instead of adding bits to it.
    if (state == kHeroState_WebZip && mbPerched) word = 0x2012;
    if (state == kHeroState_ExternalControl && mucControlKind == 1) word = 0x8002;
    if ((state == kHeroState_HurtElectric || state == kHeroState_HurtElectricRecover) && mbElectricWhileCrawling) {
        word = 0x820;
    }
    // 3. Dynamic bits.
    if (mbStunned) word |= kPlayerStateFlag_Stunned;
    constexpr uint32_t kPositionBits =
        kPlayerStateFlag_OnGround | kPlayerStateFlag_InAir | kPlayerStateFlag_Crawling | kPlayerStateFlag_NearGround;
    // A state whose word already says where the hero is skips the ground probe. The others get
    // exactly one of the in-air, on-ground and near-ground bits from the measured distance.
    if ((word & kPositionBits) == 0) {
        const float distance = UpdateGroundDetection();
        // With limits of, say, 1.0 airborne and 0.2 grounded, a distance of 1.5 is in the air, 0.1
        // is on the ground and 0.5 is near it. A distance equal to the airborne limit does not
        // count as in the air.
        if (distance > ParamF32(kParam_AirborneDistance, kDefaultAirborneDistance)) {
            word |= kPlayerStateFlag_InAir;
        } else if (distance <= ParamF32(kParam_GroundedDistance, kDefaultGroundedDistance)) {
            word |= kPlayerStateFlag_OnGround;
        } else {
            word |= kPlayerStateFlag_NearGround;
        }
    }
    return word;
}

// The range test comes first, so 0xFFFF answers false and never reaches the bit set.
bool BaseHeroVK::IsNullifyXZVelocityState(uint32_t state) {
    return state < kHeroState_Count && herostates::kShouldNullifyXZVelocityStates.TestBit(state);
}

bool BaseHeroVK::IsAlive(GameObjHandle object) const {
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    if (gpAPIGameObj->IsKilled(object, nullptr)) return false;
    // Starts as dead, so an object that does not answer the message is not taken for a living one.
    uint8_t dead = 1;
    gpAPILogic->SendMessage(object, nullptr, kMsg_IsDead, &dead);
    return dead == 0;
}

// A request for the state that is already current reads as no request, because both give the same
// number.
uint32_t BaseHeroVK::GetPendingState() const {
    const uint32_t next = GetNextState(0);
    return next != GetCurrentState(0) ? next : kHeroNoState;
}

// ---------------------------------------------------------------------------------------------
// State event hooks

void BaseHeroVK::PreEnter(uint32_t leftState) {
    // The web-shot module changes states on layer 1. Those changes must not touch the hero's
    // flags, camera or physics.
    if (GetCurrentLayer() != 0) return;
    // The new state is already the current one at this point; leftState is the one the hero came
    // from.
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroNoState) return;
    // 1.–3.
    muiStateFlags = GetPlayerStateFlags(state);
    mbLedgeFlag = false;
    SpecificPreEnter(leftState);
    // 4. A death waiting for a state that can die.
    if (mbDeathPending && state < kHeroState_Count && herostates::kPreEnterShouldDieStates.TestBit(state)) {
        // The rest of this entry is skipped, as the hero is about to enter the death state
        // instead. The pending flag is not cleared here; Activate clears it.
        RequestState(kHeroState_FPDeath);
        return;
    }
    // 5. The camera held while acting lets go.
    if (leftState != kHeroState_Inactive && leftState != kHeroState_InCutscene && mhActingCamera != kInvalidGameObjHandle) {
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhActingCamera, nullptr, kMsg_UnregisterWhenActing, nullptr);
        mhActingCamera = kInvalidGameObjHandle;
    }
    // 6.–9. Physics.
    const uint32_t context = GetStatePhysicContext(state);
    if (gpAPIPhysic != nullptr) {
        // Bit 0 belongs to the move-by-animation module. An offset or scale left by an earlier
        // state would distort this state's movement, so they return to 0 and 1 while the other
        // parameters are kept. JumpOut is excepted and keeps what was set.
        if ((context & 1u) != 0 && state != kHeroState_JumpOut && maPhysicModules[0] != 0) {
            PSMoveByAnimationParams params;
            gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
            params.vLinearOffset = BUVector3(0.0f, 0.0f, 0.0f);
            params.vLinearScale = BUVector3(1.0f, 1.0f, 1.0f);
            gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
        }
        // The context names the modules wanted in this state by their bits: 5 is bits 0 and 2, so
        // move-by-animation and the collision damper.
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, context);
        // A byte of 0 leaves gravity as the earlier states set it. The parameters are read first
        // so that only gravity changes.
        if (GetStateGravityByte(state) != 0) {
            PSPhysicParams params;
            gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
            params.vGravity = BUVector3(0.0f, -GetGravityTuning(), 0.0f);
            gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
        }
        // When animation does not drive the movement, spin left over from the previous state would
        // go on turning the body, so it is stopped.
        if ((gpAPIPhysic->GetContext(kGameObjHandle_Self, nullptr) & 1u) == 0) {
            gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        }
    }
    // 10.–11.
    UpdateTargetManager(state);
    // One of the two branches settles aucHero[0] on each entry: 0 for the listed states, through
    // InstantStopVelkarSense, and 1 for the others. Both write record 0, whatever the hero's
    // universe.
    if (state < kHeroState_Count && herostates::kNoVelkarSenseStates.TestBit(state)) {
        InstantStopVelkarSense();
    } else if (PlayerData::PlayerSpecificData* record = PlayerData::Hero(0)) {
        record->aucHero[0] = 1;
    }
    // 12. Leaving a hurt settles its pending hit effect.
    uint32_t walk = leftState;
    // Climbs from the left state through its parents, so a leaf of the Hurt group counts as Hurt.
    // The limit of 8 steps ends the climb even if the parents formed a loop.
    for (uint32_t steps = 0; walk != kHeroNoState && steps < 8; ++steps) {
        if (walk == kHeroState_Hurt) {
            // The value 1 means that nothing is pending, as the constructor and Activate set it.
            if (muiPendingHitEffect != 1) {
                const uint32_t effect = muiPendingHitEffect;
                // Reset before the call, so an effect that HandleHitEffect itself leaves pending
                // is not wiped out afterwards.
                muiPendingHitEffect = 1;
                HandleHitEffect(effect);
            }
            break;
        }
        walk = ParentOf(walk);
    }
}

// Comes after PreEnter and deals with what follows from the new state: its timeout, its footsteps
// and its camera, which it swaps for that of the state just left.
void BaseHeroVK::PostEnter(uint32_t leftState) {
    if (GetCurrentLayer() != 0) return;
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroNoState) return;
    VK_LOG("hero", "F%u %s state %u -> %u", HeroFrame(), LogName(), LeftStateShown(leftState), state);
    ArmStateTimeoutOnEntry(state);
    FootstepsOnStateEntered(state);
    // 1. The state's camera slot.
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    const uint32_t c = GetStateCameraSlot(state);
    // Leaving a group (Attack, Hurt) the camera to drop is the left leaf's, not the group's.
    const uint32_t left = LeftStateShown(leftState);
    const uint32_t d = left != kHeroNoState ? GetStateCameraSlot(left) : 0;
    // The log line is written even when no call follows, which is the case without a manager, for
    // a slot out of range and for a slot whose camera was not found. The lambda below works the
    // same way.
    auto reg = [&](uint32_t slot) {
        VK_LOG("hero", "F%u %s camera slot %u register", HeroFrame(), LogName(), slot);
        if (manager != kInvalidGameObjHandle && slot < kCameraSlotCount && maCameras[slot].hCamera != kInvalidGameObjHandle) {
            CameraManager::RegisterCamera(manager, maCameras[slot]);
        }
    };
    auto unreg = [&](uint32_t slot) {
        VK_LOG("hero", "F%u %s camera slot %u unregister", HeroFrame(), LogName(), slot);
        if (manager != kInvalidGameObjHandle && slot < kCameraSlotCount && maCameras[slot].hCamera != kInvalidGameObjHandle) {
            CameraManager::UnregisterCamera(manager, maCameras[slot]);
        }
    };
    // With equal layers, going from slot 3 (priority 14) to slot 8 (priority 7) registers 8 and
    // then unregisters 3. From slot 7 to slot 8, both priority 7, only 8 is registered.
    // Registering first means there is no moment between the two calls when neither camera is
    // held.
    if (c != 0 && c != d) {
        reg(c);
        if (leftState != kHeroNoState && d != 0 && d < kCameraSlotCount && c < kCameraSlotCount &&
            !(maCameras[d].uiPriority == maCameras[c].uiPriority && maCameras[d].uiLayer == maCameras[c].uiLayer)) {
            unreg(d);
        }
    } else if (c == 0 && d != 0) {
        unreg(d);
    } else if (c == d && c != 0) {
        reg(c);
    }
    // 2. The combo camera (no combo move is current until the combo engine exists).
}

// Without the logic API there is no parent to find, and the answer ends PreEnter's climb after one
// step.
uint32_t BaseHeroVK::ParentOf(uint32_t state) const {
    if (gpAPILogic != nullptr) return gpAPILogic->GetParentState(kGameObjHandle_Self, nullptr, state);
    return kHeroNoState;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void BaseHeroVK::Init() {
    BaseLogic::Init();
    // 1.–2.
    PlayerData::smfMaxTimeToHit = 2.0f;
    // The same CRC as entry 0 of the bone table. It is looked up directly because the table is
    // filled only later, by InitBoneAndCol.
    const uint32_t pairBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, 0x63B6E5FB)
                                                    : kNoBone;
    for (PairedAnimatedObjectHelper& helper : maPairedHelpers) helper.SetBone(pairBone);
    // 4. The default moveset (the combo engine reads its CRC from the block).
    AddComboMoveset(0, 0xFFFFFFFFu);
    // The hero rests in Inactive from here until Activate picks its first playable state.
    RequestState(kHeroState_Inactive);
    // 5. The blocks.
    mauiBlocks[0] = HeroFindBlock(kGeneralTuningBlock);
    mauiBlocks[1] = HeroFindBlock(kIdleCameraBlendBlock);
    mauiBlocks[2] = HeroFindBlock(kStunnedModeBlock);
    // Has to come before the set-up calls below: InitTimers, among others, reads float tunings,
    // and those depend on the verdict given here.
    CheckParamBlock();
    // 7. The object named at 0x2B4 goes into the player record of the universe.
    const uint32_t linked = ParamU32(0x2B4, 0xFFFFFFFFu);
    if (linked != 0xFFFFFFFFu && gpAPIGameObj != nullptr) {
        // Without a player record for this universe there is nowhere to store the object, so it is
        // not even looked up.
        if (PlayerData::Hero(muiUniverse) != nullptr) {
            PlayerData::SetHeroCarryBone(muiUniverse, gpAPIGameObj->FindGameObjFromCRC(kHeroObjType, linked));
        }
    }
    // 8.
    InitAudioArgs();
    InitCombatFX();
    // Fills the bone and primitive tables for the first time. Activate repeats it for each life.
    InitBoneAndCol();
    InitTimers();
    InitButtonMashingHelpers();
    // 9. The physics modules, each with its context bit.
    if (gpAPIPhysic != nullptr) {
        // The order is fixed by the rest of the class: PreEnter takes module 0 to be
        // move-by-animation, and index i gets context bit i.
        const PSModuleTypes_e types[4] = {kPSModule_MoveByAnimation, kPSModule_Redirector, kPSModule_CollisionDamper,
                                          kPSModule_FollowPosition};
        for (uint32_t i = 0; i < 4; ++i) {
            maPhysicModules[i] = gpAPIPhysic->ModuleCreate(kGameObjHandle_Self, nullptr, types[i]);
            mauiModuleContexts[i] = 1u << i;
            // A module that could not be created keeps the value 0, which the code below and
            // PreEnter test before using it.
            if (maPhysicModules[i] != 0) gpAPIPhysic->ModuleSetContext(maPhysicModules[i], mauiModuleContexts[i]);
        }
        if (maPhysicModules[0] != 0) {
            const PSMoveByAnimationParams defaults;
            gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &defaults);
        }
        if (maPhysicModules[1] != 0) {
            PSRedirectorParams redirector;
            // Read first, so that only the active flags change and the other parameters keep the
            // module's own values.
            gpAPIPhysic->ModuleGetParams(maPhysicModules[1], &redirector);
            redirector.uiActiveFlags = 7;
            gpAPIPhysic->ModuleSetParams(maPhysicModules[1], &redirector);
        }
    }
    // 10.
    UpdateTargetManager(kHeroState_Idle);
    // Kept so that Deactivate can put the shadow settings back as they were at set-up.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->Shadow3dObjParamsGet(kGameObjHandle_Self, nullptr, mShadowParams);
}

void BaseHeroVK::PostInit() {
    BaseLogic::PostInit();
    // With a geometry loaded for the hero's universe, the costume block of the hero's current
    // geometry (when it has one).
    const uint32_t slot = muiUniverse == 1 ? 1 : 0;
    if (CostumeManager::smhCurrentLoadedGeo[slot] != 0xFFFFFFFFu) InitCostumeDataFromResource(GeometryOfSelf());
    InitCamera();
    RegisterHero();
}

uint32_t BaseHeroVK::GeometryOfSelf() const {
    return gpAPI3dObj != nullptr ? gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr) : kInvalidResourceHandle;
}

// A missing handle, API, block or block data ends the call quietly and leaves the costume data as
// it was.
void BaseHeroVK::InitCostumeDataFromResource(uint32_t resource) {
    if (resource == kInvalidResourceHandle || gpAPIResource == nullptr) return;
    const GLParamBlock* block = gpAPIResource->GetParamBlock(resource);
    if (block != nullptr && block->GetData() != nullptr) InitCostumeData(block->GetData());
}

void BaseHeroVK::InitUniverseCameraSystem() {
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (gpAPILogic == nullptr || manager == kInvalidGameObjHandle) return;
    GameObjHandle self = mhSelf;
    gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraSetFocusObject, &self);
}

// Needs the per-state tables to be allocated already: the loop over the states covers
// muiStateTableCount entries, and with none it fills nothing and the double jump's slot becomes 0.
void BaseHeroVK::InitCamera() {
    InitUniverseCameraSystem();
    for (uint32_t slot = 0; slot < kCameraSlotCount; ++slot) {
        RegisterCamData& cam = maCameras[slot];
        // Reset first, so that calling this again cannot leave a handle from an earlier set-up in
        // a slot.
        cam = RegisterCamData();
        if (slot == 12) continue;  // the record's defaults: no camera
        const uint32_t name = kHeroCamSlots[slot].uiName;
        // A name of 0 means the slot has no camera, so no search is made for it. A slot without a
        // camera still gets its priority, which PostEnter compares.
        const GameObjHandle h = name != 0 && gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kHeroObjType, name)
                                                                     : kInvalidGameObjHandle;
        cam.Set(h, kHeroCamSlots[slot].uiPriority, 0, 0, 0.0f, 0, 0.0f, 0, 0);
    }
    maCameras[11].uiBlendIn = 1;
    for (uint32_t s = 0; s < muiStateTableCount; ++s) mpuiStateCameraSlots[s] = herostates::DefaultCameraSlot(s);
    // Read only after the table has been filled. It replaces the 6 given by the constructor.
    muiDoubleJumpCameraSlot = GetStateCameraSlot(kHeroState_DoubleJump);
    if (gpAPILogic != nullptr) {
        for (uint32_t slot : {8u, 11u}) {
            // The message goes only to a camera that was found in the level.
            if (maCameras[slot].hCamera == kInvalidGameObjHandle) continue;
            uint8_t on = 1;
            gpAPILogic->SendMessage(maCameras[slot].hCamera, nullptr, kMsg_CameraKinematicAnchor, &on);
        }
    }
}

// Depends on InitBoneAndCol having resolved the primitives. Activate calls it for each life, so
// flags, contexts, mass and gravity changed during the last one return to their set-up values.
void BaseHeroVK::InitPhysic() {
    if (gpAPIPhysic == nullptr) return;
    const int32_t main = maiPrimitives[0];
    // 1.–5. The body and its primitives (only those that resolved).
    InitMainColFlags();
    if (main >= 0) {
        BUVector3 dim(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ColPrimGetDim(kGameObjHandle_Self, nullptr, uint32_t(main), dim);
        mafMainPrimDim[0] = dim.x, mafMainPrimDim[1] = dim.y, mafMainPrimDim[2] = dim.z;
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(main), 0x4000);
    }
    for (uint32_t i = 1; i <= 5; ++i) {
        // A negative index means the model has no primitive of that name. It must be skipped,
        // since the cast below would turn it into a huge index.
        if (maiPrimitives[i] < 0) continue;
        const uint32_t p = uint32_t(maiPrimitives[i]);
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x10);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0x00400040);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0xFFFFFFFFu);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x4000);
    }
    // Starts at 0, unlike the loop above, so the main primitive is included.
    for (uint32_t i = 0; i <= 5; ++i) {
        if (maiPrimitives[i] >= 0) {
            gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[i]), 0x20000);
        }
    }
    // 6.–7. The per-state tables.
    for (uint32_t s = 0; s < muiStateTableCount; ++s) {
        mpuiStateContexts[s] = herostates::DefaultPhysicContext(s);
        const uint8_t gravity = herostates::DefaultGravityByte(s);
        // The value 0xFF means that no default is given for the state, and its entry is left as it
        // is.
        if (gravity != 0xFF) mpucStateGravity[s] = gravity;
    }
    // 8. Context, mass and gravity.
    const uint32_t current = GetCurrentState(0);
    // Before a first state the current one is 0xFFFF, which lies outside the table, so the context
    // of state 0 is used.
    gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, GetStatePhysicContext(current < muiStateTableCount ? current : 0));
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kMass);
    PSPhysicParams params;
    // The whole set is read and written back so that only gravity changes.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, -GetGravityTuning(), 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
}

// Removes all bits of the four flag sets before adding its own, so the result is exactly the
// values listed here, whatever the model or an earlier life had set. InitPhysic adds further bits
// afterwards, so this has to run first.
void BaseHeroVK::InitMainColFlags() {
    if (gpAPIPhysic == nullptr || maiPrimitives[0] < 0) return;
    const uint32_t p = uint32_t(maiPrimitives[0]);
    gpAPIPhysic->ColPrimCollisionFlagsEnvRemove(kGameObjHandle_Self, nullptr, p, 0xFFFFFFFFu);
    gpAPIPhysic->ColPrimCollisionFlagsObjRemove(kGameObjHandle_Self, nullptr, p, 0xFFFFFFFFu);
    gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(kGameObjHandle_Self, nullptr, p, 0xFFFFFFFFu);
    gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, p, 0xFFFFFFFFu);
    gpAPIPhysic->ColPrimCollisionFlagsEnvAdd(kGameObjHandle_Self, nullptr, p, 0x0A000101);
    gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, p, 0x004001C1);
    gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x00024002);
    gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, p, 0x51);
}

void BaseHeroVK::InitBoneAndCol() {
    for (uint32_t i = 0; i < kBoneCount; ++i) {
        const HeroName name = kHeroBoneNames[i];
        // A name from the tuning block that is missing reads as all ones, and no search is made
        // for it.
        const uint32_t crc = name.bTuning ? ParamU32(name.uiValue * 4, 0xFFFFFFFFu) : name.uiValue;
        uint32_t bone = kNoBone;
        if (crc != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
            bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, crc);
            // An index of 255 also means not found. Folding it into kNoBone lets the rest of the
            // class test for one value.
            if (bone == 255u) bone = kNoBone;
        }
        maBones[i] = bone;
    }
    for (uint32_t i = 0; i < kPrimitiveCount; ++i) {
        const HeroName name = kHeroPrimNames[i];
        const uint32_t crc = name.bTuning ? ParamU32(name.uiValue * 4, 0xFFFFFFFFu) : name.uiValue;
        maiPrimitives[i] = crc != 0xFFFFFFFFu && gpAPIPhysic != nullptr
                               ? gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, crc)
                               : -1;
        // Folds other negative results into -1, the one value for a missing primitive.
        if (maiPrimitives[i] < -1) maiPrimitives[i] = -1;
    }
    // The feet's height above the hero's origin in the model's rest pose: the leg IK keeps the
    // ankles there over the ground.
    for (uint32_t leg = 0; leg < 2; ++leg) {
        mafFootRestHeight[leg] = 0.0f;
        // The leg table has three entries per leg with the foot first, so the feet are entries 0
        // and 3.
        const uint32_t foot = GetBone(smuiIKLegBones[leg * 3]);
        // Without the foot bone or the engine calls, the rest height stays 0.
        if (foot == kNoBone || gpAPI3dObj == nullptr || gpAPIGameObj == nullptr) continue;
        BUVector3 footPos, up(0.0f, 1.0f, 0.0f), pos;
        gpAPI3dObj->BoneGetWorldPos(kGameObjHandle_Self, nullptr, foot, nullptr, nullptr, nullptr, &footPos);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
        // Measured along the hero's own up axis, so the result does not depend on how the hero is
        // tilted.
        const float h = (footPos - pos).Dot(up);
        // Kept between 0 and 0.3: 0.12 stays as it is, -0.05 becomes 0 and 0.5 becomes 0.3. A
        // non-finite height leaves the 0 set above.
        if (std::isfinite(h)) mafFootRestHeight[leg] = std::fmax(0.0f, std::fmin(0.3f, h));
    }
}

void BaseHeroVK::InitTimers() {
    if (gpAPIGameObj == nullptr) return;
    // Indexed by timer id. Ids 2 and 8 take their intervals from tuning words 22 and 25, at bytes
    // 88 and 100.
    const float intervals[kTimerCount] = {0.25f, 1.0f, ParamF32(22 * 4, 0.0f), 0.0f, 0.0f, 2.0f, 0.0f, 0.0f,
                                          ParamF32(25 * 4, 0.0f)};
    for (uint32_t id = 0; id < kTimerCount; ++id) {
        if (id == 6) continue;  // never created
        mauiTimers[id] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, id);
        // A timer whose interval is 0 in the list is created but gets no interval here. The same
        // goes for a negative value from the block.
        if (mauiTimers[id] != 0 && intervals[id] > 0.0f) gpAPIGameObj->TimerSetInterval(mauiTimers[id], intervals[id]);
    }
}

void BaseHeroVK::InitAudioArgs() {
    for (uint32_t i = 0; i < kAudioVariableCount; ++i) {
        AudioVariable& v = maAudioVariables[i];
        // Reset first, so an entry that is skipped below holds defaults and not the handles of an
        // earlier set-up.
        v = AudioVariable();
        if (kHeroAudioArgs[i].uiSoundEvent == 0xFFFFFFFFu || gpAPIResource == nullptr) continue;
        v.uiSoundEvent = gpAPIResource->FindResourceFromCRC(12, kHeroAudioArgs[i].uiSoundEvent);
        v.uiCompanion = gpAPIResource->FindResourceFromCRC(9, kHeroAudioArgs[i].uiCompanion);
        v.uiVariable = kHeroAudioArgs[i].uiVariable;
    }
    mhChallengeListener = kInvalidGameObjHandle;
}

void BaseHeroVK::InitComboData() {
    mbComboOpened = false;
    mComboHelper.Register(mhSelf, muiInputChannel);
}

void BaseHeroVK::InitButtonMashingHelpers() { mButtonMashing.SetParams(ButtonMashingHelper::Params()); }

// ---------------------------------------------------------------------------------------------
// Activation

void BaseHeroVK::Activate(RespawnInfo*) {
    // Rebuilds everything that belongs to one life, in an order later steps lean on: the costume
    // before the bones, the bones before the physics, and the physics, health and flags before the
    // first state is chosen.
    VK_LOG("hero", "F%u %s activate", HeroFrame(), LogName());
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    // 1. The hero wears its universe's current costume (when the costume manager has one loaded).
    const uint32_t loaded = CostumeManager::smhCurrentLoadedGeo[muiUniverse == 1 ? 1 : 0];
    // The comparison avoids putting on a costume the hero already wears.
    if (loaded != kInvalidResourceHandle && loaded != GeometryOfSelf()) {
        CostumeManager::ApplyCurrentCostume(muiUniverse, kGameObjHandle_Self, CostumeManager::kType_Main);
    }
    // 2. The controlled hero is the target searches' searcher.
    if (PlayerData::GetObjControlled() == mhSelf) {
        SetHeroAsSearcher(kInvalidGameObjHandle);
        TargetManager::ForceCombatTarget(false);
    }
    // 3. The web-shot data, the first time only.
    if (!mbWebshotDataInitDone) {
        mbWebshotDataInitDone = true;
        mbWebshotDataSet = true;
        InitWebshotData();
    }
    // 4. Material animations stop.
    if (gpAPI3dObj != nullptr) {
        const uint32_t materials = gpAPI3dObj->MaterialGetCount(kGameObjHandle_Self, nullptr);
        for (uint32_t m = 0; m < materials && m < 256; ++m) gpAPI3dObj->MaterialAnimStop(kGameObjHandle_Self, nullptr, m);
    }
    // 5. Bookkeeping.
    muiPreviousState = kHeroNoState;
    mhZipNode = kInvalidGameObjHandle;
    mhLedgeObject = kInvalidGameObjHandle;
    mbPerched = false;
    if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) gpAPILogic->SendMessage(manager, nullptr, kMsg_Reset, nullptr);
    // 6. Hierarchy.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
        if (mauiTimers[0] != 0) gpAPIGameObj->TimerStop(mauiTimers[0]);
    }
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    // 7. The level's reward flags and its activation notice.
    for (uint32_t r = 1; r <= 75 && r < ChallengeManager::kRewardCount; ++r) {
        // Clears one bit and keeps the others: 7 becomes 5.
        ChallengeManager::smRewardDesc[r].ucFlags = uint8_t(ChallengeManager::smRewardDesc[r].ucFlags & ~0x2u);
    }
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle level = gpAPIGameObj->FindGameObjFromCRC(kHeroObjType, 0xF706F3AF);
        if (level != kInvalidGameObjHandle) gpAPILogic->SendMessage(level, nullptr, kMsg_HeroActivatedLevel, nullptr);
    }
    // 8. Per-life data and the physics, animation and movement set-up.
    InitComboData();
    ResetComboNodesData(true);
    // Looked up again because the costume step above may have changed the model, and with it the
    // indices. InitPhysic reads the primitives found here.
    InitBoneAndCol();
    InitPhysic();
    InitAnim();
    InitMove();
    InitWebSwingParams();
    InitMainAbilityData();
    ActivateVelkarSense(true);
    // The speed's loops play while the hero is active.
    mMouvementSoundModule.RegisterOwner(mhSelf);
    mMouvementSoundModule.Activate();
    // 9. Halo.
    if (gpAPI3dObj != nullptr) {
        HaloParams halo;
        halo.aucFlags[1] = 1;
        halo.fValue = 1.0f;
        gpAPI3dObj->HaloParamsSet(kGameObjHandle_Self, nullptr, halo);
    }
    // 11. Health.
    ActivateHealth();
    // 12. Flags.
    mbDeathPending = false;
    mhController = kInvalidGameObjHandle;
    mbLedgeFlag = false;
    // 13. The object and the player's camera holder.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, false);
    }
    mbActive = true;
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    if (gpAPILogic != nullptr && holder != kInvalidGameObjHandle) {
        uint32_t one = 1;
        gpAPILogic->SendMessage(holder, nullptr, kMsg_Activate, &one);
    }
    // 14. The first state.
    BUVector3 up(0.0f, 1.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, nullptr);
    // If the up axis could not be read it stays at world up. The first state then depends on the
    // perch checks below and not on the wall test.
    const bool floor = up.y >= kFloorMinUp;
    // A cosine: the hero counts as on a ceiling when its up axis is more than about 140 degrees
    // from world up, so -0.9 is a ceiling and -0.5 is not.
    const bool ceiling = up.y < -0.77f;
    // Neither floor nor ceiling means a wall, where the hero starts out crawling. mbSkipWallTest
    // suppresses this for one activation, as it is cleared further down.
    if (!mbSkipWallTest && !floor && !ceiling) {
        HandleForceCrawl();
    } else {
        UpdatePerchHelper(0.0f);
        // Idle must not replace a cutscene that is running or already requested, nor the perch
        // when CheckLandToPerch reports one.
        if (GetCurrentState(0) != kHeroState_InCutscene && GetPendingState() != kHeroState_InCutscene &&
            !CheckLandToPerch(-1.0f)) {
            if (gpAPILogic != nullptr) gpAPILogic->ForceStateTransition();
            RequestState(kHeroState_Idle);
        }
    }
    // 15.–16.
    mbSkipWallTest = false;
    // Comes after the choice of the first state, so the new life starts at rest whatever speed the
    // body had until now.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(manager, nullptr, kMsg_TargetAdded, &self);  // kMsg_CameraHeroActivated
    }
    // Back to nothing pending, so a hit taken in the last life is not settled in this one.
    muiPendingHitEffect = 1;
    mbStunned = false;
    // 18.–20.
    StopConfinedCrawl(true);
    // A universe number without a record of its own falls back to record 0.
    if (PlayerData::PlayerSpecificData* record = PlayerData::Hero(muiUniverse < PlayerData::kHeroCount ? muiUniverse : 0)) {
        record->ucActive = 1;
    }
}

// Posts three messages to the health manager in a fixed order: saving on, the regeneration block,
// then the current health.
void BaseHeroVK::ActivateHealth() {
    const GameObjHandle health = PlayerData::GetHealthManager(muiUniverse);
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(health, nullptr, GameMessages::kMsg_SavingActive, nullptr, 0, kPostQueue_Auto);
    const uint32_t block = ParamU32(0x230, 0xFFFFFFFFu);
    const uint32_t resource = block != 0xFFFFFFFFu ? HeroFindBlock(block) : 0xFFFFFFFFu;
    gpAPILogic->PostMessage(health, nullptr, kMsg_SetHealthRegenParams, &resource, sizeof resource, kPostQueue_Auto);
    const PlayerData::PlayerSpecificData* record = PlayerData::Hero(muiUniverse);
    const int32_t stored = record != nullptr ? record->iCheckpointHealth : -1;
    // Sent as it is when the player record holds no checkpoint health.
    int32_t value = -1;
    if (stored >= 0) {
        uint32_t max = 0;
        // Sent rather than posted because the maximum is needed for the next lines. If there is no
        // manager it stays 0, and the stored health alone decides.
        if (health != kInvalidGameObjHandle) gpAPILogic->SendMessage(health, nullptr, kMsg_GetMaxHealth, &max);
        const camparams::Reader tuning(HeroBlockData(mauiBlocks[0]));
        value = RespawnHealth(stored, max, tuning.F32(0x54, 0.0f));
    }
    gpAPILogic->PostMessage(health, nullptr, kMsg_SetCurrentHealth, &value, sizeof value, kPostQueue_Auto);
}

// Gives the larger of the stored health and a share of the maximum, so a checkpoint reached with
// little health does not bring the hero back nearly dead. With a maximum of 200 and a ratio of
// 0.5, a stored 40 gives 100 and a stored 150 stays 150. A negative stored value gives -1.
int32_t BaseHeroVK::RespawnHealth(int32_t stored, uint32_t max, float ratio) {
    if (stored < 0) return -1;
    const uint32_t scaled = HeroScaledHealth(max, ratio);
    const uint32_t larger = uint32_t(stored) > scaled ? uint32_t(stored) : scaled;
    // The message carries a signed number, so larger values are cut to the biggest it can hold
    // instead of turning negative.
    return larger > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(larger);
}

void BaseHeroVK::Deactivate() {
    VK_LOG("hero", "F%u %s deactivate", HeroFrame(), LogName());
    // 1.
    if (mbWebshotDataSet) {
        // Cleared before the call, so a second Deactivate does not release the data twice.
        mbWebshotDataSet = false;
        DeinitWebshotData();
    }
    // 2.–4.
    InstantStopVelkarSense();
    RequestState(kHeroState_Inactive);
    KillWebRopes();
    ActivateVelkarSense(false);
    mMouvementSoundModule.Deactivate();
    // 5. Children resume.
    if (gpAPIGameObj != nullptr) {
        GameObjHandle child = gpAPIGameObj->GetChild(kGameObjHandle_Self, nullptr);
        // The children are released because Pause may have stopped them along with the hero. The
        // limit of 1024 ends the walk even if the sibling chain were a loop.
        for (uint32_t n = 0; child != kInvalidGameObjHandle && n < 1024; ++n) {
            gpAPIGameObj->Pause(child, nullptr, false);
            child = gpAPIGameObj->GetSibling(child, nullptr);
        }
    }
    // 6.
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(manager, nullptr, kMsg_TargetRemoved, &self);
    }
    // 7.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->Shadow3dObjParamsSet(kGameObjHandle_Self, nullptr, mShadowParams);
    // 8.
    if (mbStunned) {
        StunnedModeEnd();
        // Stopped along with the stun, so that it cannot run out on a hero that is no longer
        // active.
        if (gpAPIGameObj != nullptr && mauiTimers[7] != 0) gpAPIGameObj->TimerStop(mauiTimers[7]);
    }
    mbActive = false;
}

// Applies the same setting to the hero and to its direct children; the children of those are not
// visited here.
void BaseHeroVK::Pause(bool paused) {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->Pause(kGameObjHandle_Self, nullptr, paused);
    GameObjHandle child = gpAPIGameObj->GetChild(kGameObjHandle_Self, nullptr);
    for (uint32_t n = 0; child != kInvalidGameObjHandle && n < 1024; ++n) {
        gpAPIGameObj->Pause(child, nullptr, paused);
        child = gpAPIGameObj->GetSibling(child, nullptr);
    }
}




// Writes record 0, the same one PreEnter sets to 1 for states that are not in the no-sense list.
void BaseHeroVK::InstantStopVelkarSense() {
    if (PlayerData::PlayerSpecificData* record = PlayerData::Hero(0)) record->aucHero[0] = 0;
}

// InCutscene (3): the movement sounds pause.
void BaseHeroVK::EnterInCutscene(uint32_t) { mMouvementSoundModule.Deactivate(); }
// On the way to Inactive the sounds stay off: Deactivate requests that state and stops them
// itself, so starting them here could leave loops playing for an inactive hero.
void BaseHeroVK::ExitInCutscene(uint32_t next) {
    if (next != kHeroState_Inactive) mMouvementSoundModule.Activate();
}
