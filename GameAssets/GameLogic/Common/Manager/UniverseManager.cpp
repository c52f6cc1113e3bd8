// The game's two universes.
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Package/PKPackageInfo.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Tracks which universe the player controls and moves everything that depends on it when that
// changes. SetControlledUniverse is the centre: it moves the listener and deactivation reference,
// stores the new value, announces it by message, then swaps the package pause and, with spawned
// heroes, the heroes themselves. The pause and the input mask each have one static slot recording
// what is currently held, so the old holding has to be released before a new one is taken.
// HandleReloadLevel releases both.
GameObjHandle UniverseManager::smhManagerHandle = kInvalidGameObjHandle;
// Starting at kNoUniverse makes the first selection differ from a switch: the old value is not
// below 2, so no universe is paused and no hero hands over.
uint32_t UniverseManager::smuiControlledUniverse = UniverseManager::kNoUniverse;
uint32_t UniverseManager::smuiPlayerInputMaskHandle = 0xFFFFFFFFu;
uint32_t UniverseManager::smuiPausedUniverse = UniverseManager::kNoUniverse;

namespace {

constexpr uint32_t kUniverseRoot0 = 10;
constexpr uint32_t kUniverseRoot1 = 11;
constexpr uint32_t kMaxDepth = 32;
constexpr uint32_t kHeroInputMask[2] = {0x100, 0x80};
constexpr uint32_t kFirstPausable = 10;
constexpr uint32_t kLastPausable = 4000;
constexpr uint32_t kNeverPaused = 999;
// A mask value, not a bit position. It is set with OR and cleared with AND NOT, so other bits in a
// package's paused mask survive: 1 becomes 3 on pausing and 1 again on lifting.
constexpr uint32_t kUniversePauseBit = 2;
constexpr uint32_t kMsg_CameraManagerTakeOver = 0xBFD12401u;

// A missing hero or a missing interface counts as inactive, which SwitchHeroes answers with a
// respawn.
bool HeroActive(GameObjHandle hero) {
    return hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPIGameObj->IsActive(hero, nullptr);
}

void PostActivate(GameObjHandle object, uint8_t on) {
    if (object == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(object, nullptr, kMsg_Activate, &on, 1, kPostQueue_Auto);
}

// The hand-over between the two heroes once they are in play: a new hero not yet active is
// respawned; otherwise the input mask follows, the new camera manager takes over, the old hero
// and its camera holder go and the new hero comes.
void SwitchHeroes(uint32_t from, uint32_t to) {
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(to);
    // This path returns before the input mask, cameras and old hero are touched, so none of the
    // steps below may be relied on after a respawn.
    if (!HeroActive(hero)) {
        GameManager::Respawn(nullptr, false);
        return;
    }
    // The removal must come first: AddPlayerInputMask does nothing while an entry is held, and the
    // old hero's bits would stay in force.
    UniverseManager::RemovePlayerInputMask();
    UniverseManager::AddPlayerInputMask(to);
    const GameObjHandle cameras = PlayerData::GetCameraManager(to);
    if (cameras != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(cameras, nullptr, kMsg_CameraManagerTakeOver, nullptr);
    const GameObjHandle old = PlayerData::GetPlayerGameObj(from);
    if (HeroActive(old)) {
        PostActivate(old, 0);
        PostActivate(PlayerData::GetCameraHolderID(from), 0);
    }
    PlayerData::smPlayerSpecificData[0].uiCombo = 0;
}


// Depth-first search that stops at the first dependency with an answer. If package 50 lists 20 and
// 11, and 20 has no dependencies, 20 yields 2, the loop goes on, and 11 yields 1, so 50 belongs to
// universe 1.
uint32_t FindUniverseAt(uint32_t package, uint32_t depth) {
    if (package == kUniverseRoot0) return 0;
    if (package == kUniverseRoot1) return 1;
    // The roots are tested before the depth, so a root reached at exactly depth 32 still counts.
    if (depth >= kMaxDepth || gpAPIPackage == nullptr) return UniverseManager::kNoUniverse;
    PKPackageInfo info;
    if (!gpAPIPackage->GetInformation(package, info)) return UniverseManager::kNoUniverse;
    const uint32_t count = info.uiDependencyCount < PKPackageInfo::kMaxDependencies ? info.uiDependencyCount
                                                                                      : PKPackageInfo::kMaxDependencies;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t universe = FindUniverseAt(info.uiDependencies[i], depth + 1);
        if (universe != UniverseManager::kNoUniverse) return universe;
    }
    return UniverseManager::kNoUniverse;
}

}  // namespace

UniverseManager::UniverseManager(void* paramData) : BaseObject(2, paramData, false) {}

// The handle is static and would otherwise outlive the object it names.
UniverseManager::~UniverseManager() { smhManagerHandle = kInvalidGameObjHandle; }

void UniverseManager::Init() {
    BaseObject::Init();
    smhManagerHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

int32_t UniverseManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_UnpauseUniverse) {
        // Only the controlled universe is forgotten here. The next SetControlledUniverse then sees
        // an old value of 2 and takes the first-selection path.
        smuiControlledUniverse = kNoUniverse;
        return 1;
    }
    if (message == kMsg_ShowUniverseHUD) return 1;  // the universe HUD elements come with the HUD
    if (message == kMsg_GetControlledUniverse) {
        // The sender must provide room for four bytes; the answer is 2 while no universe is
        // controlled.
        if (data != nullptr) std::memcpy(data, &smuiControlledUniverse, sizeof smuiControlledUniverse);
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

uint32_t UniverseManager::FindUniverse(uint32_t package) { return FindUniverseAt(package, 0); }

uint32_t UniverseManager::HeroInputMask(uint32_t universe) { return universe < 2 ? kHeroInputMask[universe] : 0; }

void UniverseManager::AddPlayerInputMask(uint32_t universe) {
    if (smuiPlayerInputMaskHandle != 0xFFFFFFFFu || universe >= 2) return;
    // Universe 0 gives 0x100 | 0x41 = 0x141, universe 1 gives 0x80 | 0x41 = 0xC1.
    const uint32_t handle = GameStateManager::smInputMask.AddMask(kHeroInputMask[universe] | 0x41, 1);
    // A full mask table is stored as "none held", so a later call can try again and
    // RemovePlayerInputMask will not remove an entry that was never added.
    smuiPlayerInputMaskHandle = handle != kPriorityHelperFull ? handle : 0xFFFFFFFFu;
}

void UniverseManager::RemovePlayerInputMask() {
    if (smuiPlayerInputMaskHandle == 0xFFFFFFFFu) return;
    GameStateManager::smInputMask.RemoveMask(smuiPlayerInputMaskHandle);
    smuiPlayerInputMaskHandle = 0xFFFFFFFFu;
}

// The deactivation reference and the listener are set even when the universe is unchanged, so
// calling again with the same value refreshes them; everything after the early return needs a real
// change.
void UniverseManager::SetControlledUniverse(uint32_t universe) {
    if (gpAPIGameObj != nullptr) {
        const uint32_t lens = PlayerData::GetCameraLenseID(universe);
        gpAPIGameObj->AutoDeactivationSetReferenceObject(lens, nullptr);
    }
    const uint32_t old = smuiControlledUniverse;
    // Stored before the message goes out, so a receiver that asks for the controlled universe gets
    // the new one.
    smuiControlledUniverse = universe;
    if (gpAPIAudio != nullptr) gpAPIAudio->Set2DListenerIndex(universe);
    if (universe == old) return;
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = 0x7F | kGetObj_IdentifierMask;
        query.muiIdentifierMask = 0x1000000;
        uint32_t payload = smuiControlledUniverse;
        gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_UniverseChanged, &payload);
    }
    // A switch between the two heroes' universes: the universe left pauses; once the heroes are
    // in play they hand over.
    if (universe < 2 && old < 2) {
        VK_LOG("level", "F%u controlled universe %u -> %u", camlog::Frame(), old, universe);
        // Lifting comes before pausing because smuiPausedUniverse remembers only one universe.
        // After 0 to 1 it holds 0; on the way back 0 is lifted, then 1 is paused and recorded. In
        // the other order the record of 0 would be overwritten and its packages would stay paused.
        UnpauseUniverse();
        PauseUniverse(old);
        if (GameManager::smuiSpawnStatus == GameManager::kSpawn_Spawned) SwitchHeroes(old, universe);
        return;
    }
    // The hero's input-mask entry follows the controlled universe once heroes are in play.
    if (universe < 2 && PlayerData::GetPlayerGameObj(universe) != kInvalidGameObjHandle) {
        RemovePlayerInputMask();
        AddPlayerInputMask(universe);
        PlayerData::smPlayerSpecificData[0].uiCombo = 0;
    }
}

void UniverseManager::UnpauseUniverse() {
    if (smuiPausedUniverse == kNoUniverse || gpAPIPackage == nullptr) return;
    for (uint32_t i = kFirstPausable; i <= kLastPausable; ++i) {
        if (i == kNeverPaused || !gpAPIPackage->IsLoaded(i)) continue;
        // Membership is worked out again from the dependencies for each loaded package; no list of
        // paused packages is kept.
        if (FindUniverse(i) != smuiPausedUniverse) continue;
        gpAPIPackage->Pause(i, gpAPIPackage->GetPausedMask(i) & ~kUniversePauseBit);
    }
    smuiPausedUniverse = kNoUniverse;
}

void UniverseManager::PauseUniverse(uint32_t universe) {
    // Rejecting 2 matters: FindUniverse returns 2 for packages that belong to neither universe,
    // and they would all match and be paused.
    if (universe >= 2 || gpAPIPackage == nullptr) return;
    for (uint32_t i = kFirstPausable; i <= kLastPausable; ++i) {
        if (i == kNeverPaused || !gpAPIPackage->IsLoaded(i)) continue;
        if (FindUniverse(i) != universe) continue;
        gpAPIPackage->Pause(i, gpAPIPackage->GetPausedMask(i) | kUniversePauseBit);
    }
    smuiPausedUniverse = universe;
}

void UniverseManager::HandleReloadLevel() {
    for (uint32_t u = 0; u < 2; ++u) {
        PlayerData::PlayerSpecificData& hero = PlayerData::smPlayerSpecificData[u];
        if (PlayerData::GetPlayerGameObj(u) != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            uint8_t off = 0;
            gpAPILogic->PostMessage(hero.hHero, nullptr, kMsg_Activate, &off, 1, EngineStates_e(0xFFFFFFFFu));
        }
        if (hero.hCameraManager != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(hero.hCameraManager, nullptr, 0x9BD94C84u, nullptr);
            gpAPILogic->SendMessage(hero.hCameraManager, nullptr, kMsg_Reset, nullptr);
        }
    }
    RemovePlayerInputMask();
    // Must run while smuiPausedUniverse still names the paused universe, since UnpauseUniverse
    // uses it to pick the packages and then clears it.
    UnpauseUniverse();
    PlayerData::smPlayerSpecificData[0].uiCombo = 0;
    const GameObjHandle despawn = PlayerData::smPlayerSpecificData[0].hDespawnListener;
    if (despawn != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(despawn, nullptr, 0xF5349B92u, nullptr);
    if (gpAPIAudio != nullptr) gpAPIAudio->Set2DListenerIndex(0);
}

// Group 72, inactive until asked.
BaseObject* GLInstanciateUniverseManager(void* paramData, uint32_t* out1, uint32_t* out2) {
    BaseObject* object = GLInstanciateClass<UniverseManager>(paramData, out1, out2, "UniverseManager");
    // Skipped when creation failed, as there is then no object to put in the group.
    if (object != nullptr && gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, UniverseManager::kGroupId);
    return object;
}
