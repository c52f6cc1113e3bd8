// The level manager.
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Package/PKPackageInfo.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Moves packages towards a requested state one step per update. The static operations find or
// create a record in a fixed table, store what is wanted, and at most start a load; UpdateLoad
// then compares wanted with reached state for the stored records and hands those that differ to
// CheckLoaded or CheckActivated. The frame stamp on a record makes a package unloaded this frame
// read as not loaded and not activated until the next one. The table, its count and the world
// pause are static, so the requests need no manager instance, but records advance and listeners
// are told only while an instance is updating.
LevelManager::Level LevelManager::smpAllLevels[LevelManager::kMaxLevelCount];
uint32_t LevelManager::smuiCurrentLevelCount = 0;
bool LevelManager::smbPauseWorld = false;

namespace {

constexpr uint32_t kManagerStateCount = 2;
constexpr uint32_t kManagerState_Load = 1;
// Packages numbered above this limit, and package 999, are left running when they are activated
// while the game is paused.
constexpr uint32_t kPausePackageLimit = 4000;
constexpr uint32_t kNeverPausedPackage = 999;
constexpr uint32_t kWorldPauseIdentifier = 6;
constexpr uint32_t kLevelControlIdentifier = 12;
// Bounds the recursion of HasParentAt, so dependency data that loops back on itself still ends
// with an answer.
constexpr uint32_t kMaxParentDepth = 32;

uint32_t FrameCount() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

uint32_t Dependencies(uint32_t package, uint16_t (&out)[PKPackageInfo::kMaxDependencies]) {
    return LevelManager::GetDependencies(package, out);
}

bool Failed(uint32_t package) { return gpAPIPackage != nullptr && gpAPIPackage->HasLoadFailed(package); }

bool Alive(GameObjHandle handle) {
    return handle != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(handle, nullptr);
}

// Returns 0 when there is no logic interface, the same value a receiver may return, so callers
// cannot tell the two apart.
int32_t Send(GameObjHandle handle, GetObjParams* params, uint32_t message, void* data) {
    if (gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(handle, params, message, data);
}

// Searches depth first: the direct dependencies are compared at depth 0, theirs at depth 1, and so
// on. An ancestor more than 32 links away is reported as not found.
bool HasParentAt(uint32_t package, uint32_t ancestor, uint32_t depth) {
    if (depth >= kMaxParentDepth) return false;
    uint16_t deps[PKPackageInfo::kMaxDependencies];
    const uint32_t count = Dependencies(package, deps);
    for (uint32_t i = 0; i < count; ++i) {
        if (deps[i] == ancestor || HasParentAt(deps[i], ancestor, depth + 1)) return true;
    }
    return false;
}

}  // namespace

LevelManager::LevelManager(void* paramData)
    : BaseObject(kManagerStateCount, paramData, false), muiListenerCount(0), muiBusyFlag(0xFFFFFFFFu) {
    for (GameObjHandle& h : mahListeners) h = kInvalidGameObjHandle;
    // UpdateLoad runs as the update function of state 1, and the next line selects that state;
    // without both, requests would be recorded but never completed.
    SetStateFn(kManagerState_Load, UpdateFn(&LevelManager::UpdateLoad), nullptr, nullptr);
    SetNextState(kManagerState_Load);
}

LevelManager::~LevelManager() {
    if (muiBusyFlag != 0xFFFFFFFFu) {
        GameStateManager::RemoveBusyFlag(muiBusyFlag);
        muiBusyFlag = 0xFFFFFFFFu;
    }
}

void LevelManager::Init() {
    BaseObject::Init();
    // Drops earlier registrations, so a listener has to register after Init to be heard.
    muiListenerCount = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

// Takes a handle as the payload and returns 1 once it is stored, or 0 when the payload is null or
// five listeners are already registered. Duplicates are not filtered: a handle registered twice is
// told twice.
int32_t LevelManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RegisterLevelListener) {
        if (data == nullptr || muiListenerCount >= kMaxListeners) return 0;
        GameObjHandle handle;
        std::memcpy(&handle, data, sizeof handle);
        mahListeners[muiListenerCount++] = handle;
        return 1;
    }
    return BaseObject::HandleMessage(message, data);
}

void LevelManager::ResetForTest() {
    for (Level& level : smpAllLevels) level = Level();
    smuiCurrentLevelCount = 0;
    smbPauseWorld = false;
}

// Looks a package up by linear search and returns its record, or null when it is absent and create
// is false, or when the table is full. Records are never removed one by one, only all together by
// ResetForTest, so a returned pointer keeps referring to the same package until then.
LevelManager::Level* LevelManager::FindLevel(uint32_t package, bool create) {
    for (uint32_t i = 0; i < smuiCurrentLevelCount; ++i) {
        if (smpAllLevels[i].uiPackage == package) return &smpAllLevels[i];
    }
    if (!create) return nullptr;
    // The table always ends with a free record: the count grows only when one is stored.
    if (smuiCurrentLevelCount + 1 >= kMaxLevelCount) {
        // With room for 300 records, the 299th is accepted (298 + 1 is below 300) and the 300th is
        // refused (299 + 1 is not).
        VK_LOG("level", "Not enough level count, add more MAX_LEVEL_COUNT (package %u refused)", package);
        return nullptr;
    }
    Level& level = smpAllLevels[smuiCurrentLevelCount++];
    // The Level constructor sets only the package number, so each other field has to be given its
    // value here.
    level = Level();
    level.uiPackage = package;
    level.uiLoadArg = 0;
    level.uiFlags = 0;
    level.uiState = kState_NotLoaded;
    level.uiWantedState = kState_NotLoaded;
    level.hListener = kInvalidGameObjHandle;
    level.pListenerParams = nullptr;
    // A value the frame counter does not normally reach, so a new record is not mistaken for one
    // unloaded this frame.
    level.uiFrameStamp = 0xFFFFFFFFu;
    level.fWaitTime = 0.0f;
    level.hWaitObject = kInvalidGameObjHandle;
    level.hWaitZone = kInvalidGameObjHandle;
    level.ucPriority = 2;
    level.uiActivationPass = 0;
    return &level;
}

// A failed load counts as loaded, otherwise a record would stay in the loading state for good. A
// package without a record is judged by the package interface alone.
bool LevelManager::IsWorldLoaded(uint32_t package) {
    if (gpAPIPackage == nullptr) return false;
    if (!gpAPIPackage->HasLoadFailed(package) && !gpAPIPackage->IsLoaded(package)) return false;
    const Level* level = FindLevel(package, false);
    return level == nullptr || level->uiFrameStamp != FrameCount();
}

bool LevelManager::IsWorldActivated(uint32_t package) {
    if (gpAPIPackage == nullptr) return false;
    if (!gpAPIPackage->HasLoadFailed(package) && !gpAPIPackage->IsActivated(package)) return false;
    const Level* level = FindLevel(package, false);
    return level == nullptr || level->uiFrameStamp != FrameCount();
}

// Returns true only when this call started the load. False also covers a package that is already
// loaded or on its way, in which case no new load is issued.
bool LevelManager::LoadLevel(uint32_t package, LevelActivationData* data) {
    LevelActivationData defaults;
    if (data == nullptr) data = &defaults;
    Level* level = FindLevel(package, true);
    if (level == nullptr || level->uiState == kState_Refused || IsWorldLoaded(package)) return false;
    level->hListener = data->hListener != kInvalidGameObjHandle && gpAPIGameObj != nullptr
                           ? gpAPIGameObj->GetGameObj(data->hListener, nullptr)
                           : kInvalidGameObjHandle;
    level->pListenerParams = data->pListenerParams;
    level->ucPriority = data->ucPriority;
    level->uiWantedState = kState_Loaded;
    // The listener, priority and wanted state above are already updated at this point, so a
    // repeated request during loading replaces the listener of the earlier one.
    if (level->uiState != kState_NotLoaded || gpAPIPackage == nullptr) return false;
    VK_LOG("level", "load %u", package);
    gpAPIPackage->Load(package, level->uiLoadArg, LoadingPriorities_e(level->ucPriority));
    level->uiState = kState_Loading;
    return true;
}

bool LevelManager::LoadLevelNoLoadingScreen(uint32_t package, LevelActivationData* data) {
    LevelActivationData defaults;
    if (data == nullptr) data = &defaults;
    data->uiFlags &= ~kFlag_LoadingScreen;
    return LoadLevel(package, data);
}

bool LevelManager::ActiveLevel(uint32_t package, LevelActivationData* data) {
    return ActivateLevelInternal(package, data, true);
}

// Records the request, passes it on to the dependencies, then starts the load if the package is
// not loaded yet. With load false, as used for dependencies, the record is only marked as loading
// and no Load call is made from here. Returns true while the package is loading or loaded but not
// yet activated.
bool LevelManager::ActivateLevelInternal(uint32_t package, LevelActivationData* data, bool load) {
    LevelActivationData defaults;
    if (data == nullptr) data = &defaults;
    Level* level = FindLevel(package, true);
    // Comes before the checks below, so the loading screen is activated even when the request is
    // then refused or the package is already active. Null data counts too, since the default flags
    // of 3 include this bit.
    if ((data->uiFlags & kFlag_LoadingScreen) && GameStateManager::smuiLoadingScreenId != kInvalidGameObjHandle) {
        Send(GameStateManager::smuiLoadingScreenId, nullptr, kMsg_Activate, nullptr);
    }
    if (level == nullptr || level->uiState == kState_Refused) return false;
    if (IsWorldActivated(package)) {
        // The package is active already, so the record is brought into line and UpdateLoad has
        // nothing left to do for it; no activation message is sent from here.
        if (level->uiState == kState_Loaded) level->uiState = level->uiWantedState = kState_Activated;
        return false;
    }
    // Clears the wait conditions of any earlier request, so only those of the newest one apply.
    level->uiFlags = 0;
    // A zone wait needs both the object and the zone; with one of them missing it is ignored.
    if (data->hWaitObject != kInvalidGameObjHandle && data->hWaitZone != kInvalidGameObjHandle) {
        level->uiFlags |= kFlag_WaitZone;
        level->hWaitObject = data->hWaitObject;
        level->hWaitZone = data->hWaitZone;
    }
    if (data->fWaitTime > 0.0f) {
        level->uiFlags |= kFlag_WaitTimer;
        level->fWaitTime = data->fWaitTime;
    }
    level->uiFlags |= data->uiFlags & (kFlag_Hidden | kFlag_KeepRenderMask);
    level->hListener = data->hListener != kInvalidGameObjHandle && gpAPIGameObj != nullptr
                           ? gpAPIGameObj->GetGameObj(data->hListener, nullptr)
                           : kInvalidGameObjHandle;
    level->pListenerParams = data->pListenerParams;
    level->ucPriority = data->ucPriority;
    // Must be set before the dependencies are visited: the loop skips packages already wanted as
    // activated, which is what ends the recursion if two packages depend on each other.
    level->uiWantedState = kState_Activated;

    uint16_t deps[PKPackageInfo::kMaxDependencies];
    const uint32_t count = Dependencies(package, deps);
    for (uint32_t i = 0; i < count; ++i) {
        const Level* dep = FindLevel(deps[i], false);
        if (dep != nullptr && (dep->uiState == 3 || dep->uiState == kState_Activated ||
                               dep->uiWantedState == kState_Activated))
            continue;
        // Dependencies inherit the priority, wait conditions and render flags, but not the
        // listener or the loading screen, so the requester hears only about the package it asked
        // for.
        LevelActivationData copy = *data;
        copy.hListener = kInvalidGameObjHandle;
        copy.pListenerParams = nullptr;
        copy.uiFlags &= ~kFlag_LoadingScreen;
        ActivateLevelInternal(deps[i], &copy, false);
    }
    // The record may have moved on while the dependencies were handled: read it again.
    level = FindLevel(package, false);
    if (level == nullptr) return false;
    if (level->uiState == kState_NotLoaded) {
        if (load && gpAPIPackage != nullptr && !gpAPIPackage->IsLoading(package)) {
            VK_LOG("level", "load %u", package);
            gpAPIPackage->Load(package, level->uiLoadArg, LoadingPriorities_e(level->ucPriority));
        }
        level->uiState = kState_Loading;
        return true;
    }
    return level->uiState == kState_Loading || level->uiState == kState_Loaded;
}

// Does nothing for a package without a record. Setting both states together leaves UpdateLoad no
// work, so a world pause held only for this package ends at the next update.
void LevelManager::KillLevel(uint32_t package) {
    Level* level = FindLevel(package, false);
    if (level == nullptr) return;
    if (gpAPIPackage != nullptr) gpAPIPackage->Unload(package);
    level->uiState = level->uiWantedState = kState_NotLoaded;
    level->uiFrameStamp = FrameCount();
    level->uiActivationPass = 0;
    VK_LOG("level", "unloaded %u", package);
}

// Unlike KillLevel, this unloads the package even when it has no record.
void LevelManager::ForceUnload(uint32_t package) {
    if (gpAPIPackage != nullptr) gpAPIPackage->ForceUnload(package);
    Level* level = FindLevel(package, false);
    if (level != nullptr) {
        level->uiState = kState_NotLoaded;
        level->uiActivationPass = 0;
    }
    VK_LOG("level", "unloaded %u", package);
    for (uint32_t i = 0; i < smuiCurrentLevelCount; ++i) {
        Level& other = smpAllLevels[i];
        if (other.uiState != kState_Loading) continue;
        uint16_t deps[PKPackageInfo::kMaxDependencies];
        const uint32_t count = Dependencies(other.uiPackage, deps);
        for (uint32_t d = 0; d < count; ++d) {
            // Records still loading on top of this package go back to not loaded, through indirect
            // links too: if C needs B and B needs A, unloading A resets C. A later request then
            // starts a fresh load instead of finding the record stuck in loading.
            if (deps[d] == package || HasParent(deps[d], package)) {
                other.uiState = kState_NotLoaded;
                break;
            }
        }
    }
}

bool LevelManager::HasParent(uint32_t package, uint32_t ancestor) { return HasParentAt(package, ancestor, 0); }

// Returns the number of entries written to out; entries beyond it are left untouched, so callers
// must not read past the count.
uint32_t LevelManager::GetDependencies(uint32_t package, uint16_t (&out)[kMaxDependencies]) {
    static_assert(kMaxDependencies == PKPackageInfo::kMaxDependencies);
    if (gpAPIPackage == nullptr) return 0;
    PKPackageInfo info;
    if (!gpAPIPackage->GetInformation(package, info)) return 0;
    const uint32_t count = info.uiDependencyCount < kMaxDependencies ? info.uiDependencyCount : kMaxDependencies;
    for (uint32_t i = 0; i < count; ++i) out[i] = info.uiDependencies[i];
    return count;
}

void LevelManager::SendPauseWorld(uint8_t on) {
    GetObjParams query;
    query.muiFlags = 0x1 | kGetObj_Identifier;
    query.muiIdentifier = kWorldPauseIdentifier;
    Send(kGameObjHandle_NextAfter, &query, kMsg_PauseWorld, &on);
}

void LevelManager::UpdateLoad(float dt) {
    bool pending = false;
    for (uint32_t i = 0; i < smuiCurrentLevelCount; ++i) {
        Level& level = smpAllLevels[i];
        // Catches packages that disappeared without going through this manager: a record at
        // activated (4) whose package is gone gets wanted state 0, differs from its state, and is
        // unloaded and stamped below. Loading records are exempt because they are not expected to
        // be loaded yet.
        if (!IsWorldLoaded(level.uiPackage) && level.uiState != kState_Loading) {
            level.uiWantedState = kState_NotLoaded;
        }
        if (level.uiWantedState == level.uiState) continue;
        // Stays set even if the record reaches its wanted state in this same pass, so the world
        // resumes at the following update at the earliest.
        pending = true;
        switch (level.uiWantedState) {
            case kState_NotLoaded:
                if (gpAPIPackage != nullptr) gpAPIPackage->ForceUnload(level.uiPackage);
                level.uiState = level.uiWantedState = kState_NotLoaded;
                level.uiFrameStamp = FrameCount();
                level.uiActivationPass = 0;
                VK_LOG("level", "unloaded %u", level.uiPackage);
                break;
            case kState_Loaded:
                CheckLoaded(level);
                break;
            case kState_Activated:
                CheckActivated(level);
                break;
            default:
                break;
        }
        // Pauses the world once the wait conditions of an unfinished record are met. Timers run
        // only while the world is not paused, so one record's pause also halts the countdown of
        // the others.
        if ((level.uiFlags & (kFlag_WaitTimer | kFlag_WaitZone)) != 0 && !smbPauseWorld) {
            bool wait = true;
            if (level.uiFlags & kFlag_WaitTimer) {
                level.fWaitTime -= dt;
                // Here wait means that the condition has been reached: with 0.5 seconds and steps
                // of 0.25, the second update brings the time to 0 and the pause begins. If a zone
                // is set as well, the object must also be inside it.
                wait = level.fWaitTime <= 0.0f;
            }
            if (wait && (level.uiFlags & kFlag_WaitZone)) {
                wait = gpAPIZone != nullptr &&
                       gpAPIZone->IsObjInZone(level.hWaitZone, nullptr, level.hWaitObject, nullptr);
            }
            if (wait) {
                smbPauseWorld = true;
                VK_LOG("level", "world paused waiting for %u", level.uiPackage);
                SendPauseWorld(1);
            }
        }
    }
    // The pause is shared, so it ends only when no record at all is pending, not just the one that
    // caused it.
    if (!pending && smbPauseWorld) {
        smbPauseWorld = false;
        VK_LOG("level", "world resumed");
        SendPauseWorld(0);
    }
}

void LevelManager::CheckLoaded(Level& level) {
    if (level.uiState != kState_Loading || !IsWorldLoaded(level.uiPackage)) return;
    // Changed before the messages go out, so a listener that looks at the record sees the state it
    // is being told about.
    level.uiState = kState_Loaded;
    VK_LOG("level", "loaded %u", level.uiPackage);
    if (level.hListener != kInvalidGameObjHandle) Send(level.hListener, level.pListenerParams, kMsg_LevelLoaded, &level);
    for (uint32_t i = 0; i < muiListenerCount; ++i) {
        if (mahListeners[i] != kInvalidGameObjHandle) Send(mahListeners[i], nullptr, kMsg_LevelLoaded, &level);
    }
}

// Takes several updates for one level: the first turns loading into loaded, the next activates the
// package and counts pass 1, and the one after counts pass 2 and tells the listeners.
void LevelManager::CheckActivated(Level& level) {
    if (level.uiState == kState_NotLoaded || level.uiState == kState_Loading) {
        CheckLoaded(level);
        return;
    }
    const uint32_t frame = FrameCount();
    uint16_t deps[PKPackageInfo::kMaxDependencies];
    const uint32_t count = Dependencies(level.uiPackage, deps);
    for (uint32_t i = 0; i < count; ++i) {
        // A dependency that failed to load does not hold the level back; any other must be active
        // first. The check is repeated on the second pass.
        if (!Failed(deps[i]) && (gpAPIPackage == nullptr || !gpAPIPackage->IsActivated(deps[i]))) return;
        const Level* dep = FindLevel(deps[i], false);
        // A dependency unloaded during this frame may still look active to the package interface,
        // so activation waits for a later frame.
        if (dep != nullptr && dep->uiFrameStamp == frame) return;
    }
    uint32_t& passes = level.uiActivationPass;
    if (passes > 2) passes = 0;
    if (passes == 0 && gpAPIPackage != nullptr) {
        gpAPIPackage->Activate(level.uiPackage, true);
        if (GameStateManager::IsPaused() && level.uiPackage <= kPausePackageLimit &&
            level.uiPackage != kNeverPausedPackage) {
            // A package activated while the game is paused has to join the pause. The OR keeps
            // bits already set: a mask of 4 becomes 5.
            gpAPIPackage->Pause(level.uiPackage, gpAPIPackage->GetPausedMask(level.uiPackage) | 1u);
        }
        const bool hidden = (level.uiFlags & kFlag_Hidden) != 0;
        // Hidden takes precedence over keeping the mask: hidden gives 0, neither flag gives 0xF,
        // and the keep flag alone leaves the mask as it is and sends no message.
        if (hidden || (level.uiFlags & kFlag_KeepRenderMask) == 0) {
            gpAPIPackage->SetRenderCamMask(level.uiPackage, hidden ? 0u : 0xFu);
            GetObjParams query;
            query.muiFlags = 0xE | kGetObj_IdentifierMask | kGetObj_Package;
            query.muiIdentifierMask = 0x80;
            query.muiPackageIndex = level.uiPackage;
            Send(kGameObjHandle_NextAfter, &query, kMsg_RenderCamMaskChanged, nullptr);
        }
    }
    ++passes;
    if (passes < 2) return;
    level.uiState = kState_Activated;
    // Passes is a reference into the record, so this readies the record itself for a later
    // activation.
    passes = 0;
    VK_LOG("level", "activated %u (pass 2)", level.uiPackage);
    // The listener may have been killed in the updates since the request, so it is checked before
    // sending.
    if (Alive(level.hListener)) Send(level.hListener, level.pListenerParams, kMsg_LevelActivated, &level);
    for (uint32_t i = 0; i < muiListenerCount; ++i) {
        if (Alive(mahListeners[i])) Send(mahListeners[i], nullptr, kMsg_LevelActivated, &level);
    }
    // After the listeners, the level's own package is told, through the object in it that carries
    // identifier 12.
    GetObjParams query;
    query.muiFlags = 0x1 | kGetObj_Identifier | kGetObj_Package;
    query.muiIdentifier = kLevelControlIdentifier;
    query.muiPackageIndex = level.uiPackage;
    Send(kGameObjHandle_NextAfter, &query, kMsg_LevelActivated, &level);
}

GL_LOGIC_FACTORY(LevelManager)
