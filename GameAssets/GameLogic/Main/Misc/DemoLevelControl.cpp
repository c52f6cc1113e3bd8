// The game ROM arena's level control.
#include "GameAssets/GameLogic/Main/Misc/DemoLevelControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/Checkpoint.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"
#include "GameAssets/GameLogic/Main/Misc/ExternTimer.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/Main/Misc/DemoArenaSections.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kObjType = 257;
constexpr uint32_t kPauseControlCRC = 0xD84632E3u;  // DebugPauseControl
// The resource type of sound cues.
constexpr uint32_t kAudioCueResourceType = 12;
constexpr uint32_t kZoneType = 262;
// The names the arena's level data gives: the start area when the script names none, the
// checkpoints ("DemoCheckpoint" and a letter; each one's zone is its name followed by "Zone"),
// the hazard zone and the fountain's zone with its placed watcher.
constexpr const char* kDefaultArea = "Start";
constexpr const char* kCheckpointPrefix = "DemoCheckpoint";
constexpr const char* kHazardZone = "DemoHazard";
// The slow zone west of checkpoint A: slow motion while the hero walks in.
constexpr const char* kSlowZone = "SlowZone";
constexpr float kSlowScale = 0.3f;
constexpr float kSlowIn = 0.1f;
constexpr float kSlowHold = 1.0f;
constexpr float kSlowOut = 0.5f;
// The sparks copied when slow motion begins, at the top bone of the scene's arm (the crates
// carry no skeleton).
constexpr const char* kSparkTemplate = "SceneSparks";
constexpr const char* kSparkHolder = "SceneArm";
constexpr uint32_t kSparkObjType = 264;
// The checkpoint (C) whose pickup gives a reward notification.
constexpr uint32_t kBonusCheckpoint = 3;
constexpr const char* kFountainZone = "Fountain";
constexpr const char* kFountainWatcher = "FountainWatcher";
// The button help's labels in the arena: move (bit 8) and jump (bit 9); bits 0 and 17 are the
// menus' and questions' own (select, back), so a pause over the arena shows its own actions.
constexpr uint32_t kHelpMask = 0x300;
// The hero's health bar and main-ability gauge (HUD elements 5 and 8), shown as a respawn shows them.
constexpr uint32_t kHeroGaugeElements[] = {5, 8};

GameObjHandle Self() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

GameObjHandle Find(uint32_t type, const char* name) {
    if (gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, BUCRCGenerate(name));
}

}  // namespace

DemoLevelControl::DemoLevelControl(void* paramData)
    : BaseLevelControl(1, paramData),
      muiCheckpointCount(0),
      mhHazardZone(kInvalidGameObjHandle),
      mhSlowZone(kInvalidGameObjHandle),
      muiWatcherCount(0),
      mbBegun(false),
      mbPlaced(false),
      mbCamerasTaken(false),
      mfKillHeight(camparams::Reader(paramData).F32(12, std::numeric_limits<float>::quiet_NaN())) {
    for (GameObjHandle& h : mahCheckpointZones) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mahWatchers) h = kInvalidGameObjHandle;
    SetStateFn(0, UpdateFn(&DemoLevelControl::Update), nullptr, nullptr);
    SetNextState(0);
    // Group 12 from the start: the level manager's activation reaches the level controls.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

DemoLevelControl::~DemoLevelControl() {
    UniverseManager::RemovePlayerInputMask();
    if (mbBegun) ShowHelp(0);
    for (uint32_t i = 0; i < muiWatcherCount; ++i) ZoneManager::RemoveZone(mahWatchers[i]);
    const GameObjHandle self = Self();
    if (GameManager::smhMainLevelControl == self) GameManager::smhMainLevelControl = kInvalidGameObjHandle;
    if (GameManager::smhSectionLevelControl == self) GameManager::smhSectionLevelControl = kInvalidGameObjHandle;
    // The tree points into this object.
    if (CheckpointUtil::smMainLayer.pItems == maCheckpoints) {
        CheckpointUtil::ResetCheckpointData();
        CheckpointUtil::Reset();
    }
}

void DemoLevelControl::Init() {
    BaseLevelControl::Init();
    // The arena has one section: this control is its section control too.
    GameManager::smhSectionLevelControl = Self();
}


void DemoLevelControl::BeginLevel() {
    BaseLevelControl::BeginLevel();
    // The fountain's lantern chimes every 2 s, posted by a copy of the level's timer template,
    // for a player who starts at the fountain: the demos of the other areas keep their own sounds
    // (a cutscene's spoken line far east still hears a 2-s chime from the fountain).
    const uint32_t area = gpAPIDebug != nullptr ? gpAPIDebug->GetDebugVar(kGLDebugVar_StartArea) : 0u;
    const bool atFountain = area == 0 || area == BUCRCGenerate(kDefaultArea);
    if (!mbBegun && atFountain && gpAPIGameObj != nullptr) {
        ExternTimerSetupData ring;
        ring.uiFlags = ExternTimer::kFlag_Repeat | ExternTimer::kFlag_Post;
        ring.uiMessage = kMsg_SoundPlay;
        ring.fDelay = 2.0f;
        ring.hTarget = gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("FountainLantern"));
        if (ring.hTarget != kInvalidGameObjHandle) ExternTimer::Start(ring);
    }
    mbBegun = true;
    // The universe whose level holds the start area is the player's, with the player's input
    // mask (hero bits | 0x41 = 0x141): a start in universe 1's level switches to it first.
    muiStartUniverse = StartUniverse();
    UniverseManager::SetControlledUniverse(muiStartUniverse);
    UniverseManager::AddPlayerInputMask(muiStartUniverse);
    GameManager::FindDataTables();
    // The button help bar tells the player how to move and jump (layer 1: gameplay help, below
    // the menus' layer 0).
    ShowHelp(kHelpMask);
    HUDManager::ShowHUDElement(HUDButtonHelper::kElementId, true);
    for (uint32_t id : kHeroGaugeElements) {
        const HUDElementData* record = HUDManager::GetElementData(id);
        if (record != nullptr && record->hElement != kInvalidGameObjHandle) HUDManager::ShowHUDElement(id, true);
    }
    // The level's special ability manager, when one is placed, runs from the level's start.
    if (SpecialAbilityManager::smhMe != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(SpecialAbilityManager::smhMe, nullptr, GameMessages::kMsg_SavingActive, nullptr, 0,
                                kPostQueue_Auto);
    }
    // The checkpoint icon shows when a permanent checkpoint is reached after another.
    CheckpointUtil::EnableHud(true);
    // Universe 0's holder's listener also serves universe 1 (this level has no holder there).
    if (gpAPIAudio != nullptr && gpAPIGameObj != nullptr) {
        const GameObjHandle listener = gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("CamListener0"));
        if (listener != kInvalidGameObjHandle) gpAPIAudio->SetListener(1, listener, nullptr);
    }
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(muiStartUniverse);
    if (hero != kInvalidGameObjHandle) mbPlaced = PlaceHero(hero);
}

uint32_t DemoLevelControl::StartUniverse() const {
    const uint32_t named = gpAPIDebug != nullptr ? gpAPIDebug->GetDebugVar(kGLDebugVar_StartArea) : 0u;
    if (named == 0 || gpAPIGameObj == nullptr) return 0;
    const GameObjHandle start = gpAPIGameObj->FindGameObjFromCRC(kObjType, named);
    if (start == kInvalidGameObjHandle) return 0;
    return UniverseManager::FindUniverse(gpAPIGameObj->GetPackage(start, nullptr)) == 1 ? 1u : 0u;
}

// The fog unit reads its share from a 128-entry table indexed by the fragment's depth
// A + B / z, so its samples crowd towards the near plane: the last sample stands at about 128
// times the near distance (12.8 m under a 0.1 m near plane, 34 m under 0.3 m) and the last
// entry covers everything from there to the far plane, moving towards the strongest fog. The
// scene's fog is first scaled with the far planes (a fog over the scene camera's last 85% lies
// over the lens's last 85%), then carried over with its end moved just past the lens's far
// plane, so the last sample follows the curve, and its exponent chosen so that the lens's last
// sample shows the scene's share there; beyond it the fog thickens towards the far plane.
PostFx_Fog DemoLevelControl::LensFog(const PostFx_Fog& scene, float sceneFar, float lensNear, float lensFar) {
    PostFx_Fog fog = scene;
    if (sceneFar > 0.0f && lensFar > 0.0f && std::isfinite(lensFar / sceneFar)) {
        fog.afValues[0] *= lensFar / sceneFar;
        fog.afValues[1] *= lensFar / sceneFar;
    }
    const float s = fog.afValues[0], e = fog.afValues[1], a = fog.afValues[5];
    if (!(lensNear > 0.0f) || !(lensFar > lensNear) || !(e > s) || !(a > 0.0f)) return fog;
    const float A = lensFar / (lensFar - lensNear), B = -A * lensNear;
    const float last = B / (127.0f / 128.0f - A);  // the distance of the table's last sample
    const float end = lensFar * 1.01f;
    if (!(last > s) || !(end > e)) return fog;
    const float share = std::pow(std::min((last - s) / (e - s), 1.0f), fog.fGamma);  // the scene's
    const float place = (last - s) / (end - s);                                      // the lens's
    fog.afValues[1] = end;
    if (share > 0.0f && share < 1.0f) fog.fGamma = std::log(share) / std::log(place);
    return fog;
}

// Universe 0's camera system takes the picture once the scene has set up its own camera (the
// scene's fog is carried over to the camera system's lens, fitted to the lens's clip range).
void DemoLevelControl::TakeCameras() {
    if (gpAPICamera == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle scene = gpAPIGameObj->FindGameObjFromCRC(261, BUCRCGenerate("SceneCamera"));
    const GameObjHandle lens = PlayerData::GetCameraLenseID(0);
    const GameObjHandle cameras = PlayerData::GetCameraManager(0);
    if (cameras == kInvalidGameObjHandle || lens == kInvalidGameObjHandle) return;
    if (scene != kInvalidGameObjHandle && gpAPICamera->GetRenderCam(0) != scene) return;
    mbCamerasTaken = true;
    if (scene != kInvalidGameObjHandle && gpAPICamera->PostFxGetFog(scene, nullptr, mSceneFog)) {
        mbLensFog = true;
        mfSceneFar = gpAPICamera->GetFarClipping(scene, nullptr);
        FitLensFog(lens);
    }
    gpAPILogic->SendMessage(cameras, nullptr, kMsg_CameraTakeoverRender, nullptr);
}

namespace {

bool SameFog(const PostFx_Fog& a, const PostFx_Fog& b) {
    for (int k = 0; k < 6; ++k) {
        if (a.afValues[k] != b.afValues[k]) return false;
    }
    return a.bEnabled == b.bEnabled && a.fGamma == b.fGamma;
}

}  // namespace

void DemoLevelControl::FitLensFog(GameObjHandle lens) {
    if (!mbLensFog || gpAPICamera == nullptr || lens == kInvalidGameObjHandle) return;
    const float lensNear = gpAPICamera->GetNearClipping(lens, nullptr);
    const float lensFar = gpAPICamera->GetFarClipping(lens, nullptr);
    if (lensNear == mfFogNear && lensFar == mfFogFar) return;
    if (mfFogFar > 0.0f) {  // fitted before: only while the lens still shows that fit
        PostFx_Fog current{};
        if (!gpAPICamera->PostFxGetFog(lens, nullptr, current) || !SameFog(current, mLensFog)) {
            mbLensFog = false;
            return;
        }
    }
    mfFogNear = lensNear, mfFogFar = lensFar;
    mLensFog = LensFog(mSceneFog, mfSceneFar, lensNear, lensFar);
    gpAPICamera->PostFxSetFog(lens, nullptr, &mLensFog);
}

// The hero of the level may start after the level's activation: it is placed once it exists.
void DemoLevelControl::Update(float) {
    if (!mbStepCuePrepared) PrepareStepCue();
    if (mbBegun && !mbCamerasTaken) TakeCameras();
    if (mbLensFog) FitLensFog(PlayerData::GetCameraLenseID(0));
    if (!mbBegun) return;
    if (!mbNavMeshes) mbNavMeshes = RegisterNavMeshes();
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(muiStartUniverse);
    if (hero == kInvalidGameObjHandle) return;
    // The fall-out respawn uses universe 0's respawn point.
    if (mbPlaced && muiStartUniverse == 0) CheckFallOut(hero);
    else if (!mbPlaced) mbPlaced = PlaceHero(hero);
}

void DemoLevelControl::PrepareStepCue() {
    if (gpAPIAudio == nullptr || gpAPIResource == nullptr) return;
    const ResourceHandle step = gpAPIResource->FindResourceFromCRC(kAudioCueResourceType, BUCRCGenerate("DemoStep"));
    if (step == kInvalidResourceHandle) return;
    if (!mbStepCueFound) {
        mbStepCueFound = true;
        return;
    }
    mbStepCuePrepared = true;
    const AudioHandle cue =
        gpAPIAudio->PrepareCue(kGameObjHandle_Self, nullptr, step, kPlayCue_3D, false, 0, kGameObjHandle_Self, nullptr);
    VK_LOG("level", "footstep cue DemoStep prepared, cue %u", uint32_t(cue));
}

bool DemoLevelControl::RegisterNavMeshes() {
    if (PathfindingManager::smhMyHandle == kInvalidGameObjHandle) return false;
    if (gpAPIEnvironment == nullptr || gpAPINavMesh == nullptr) return true;
    const EnvironmentHandle environment = gpAPIEnvironment->FindEnvironmentFromCRC(BUCRCGenerate("Courtyard"));
    if (environment == 0xFFFFFFFFu) return true;
    for (uint32_t mesh = 0; mesh < PathfindingManager::kMaxNavMeshes; ++mesh) {
        const uint32_t tris = gpAPINavMesh->GetTriCount(environment, mesh);
        if (tris == 0) break;
        PathfindingManager::AddNavMesh(NavMeshHandle{environment, mesh}, uint16_t(environment >> 16));
        VK_LOG("path", "F%u navmesh %08X.%u tris %u registered", camlog::Frame(), environment, mesh, tris);
    }
    return true;
}

void DemoLevelControl::SetKillHeight(const BUVector3& start) {
    if (std::isfinite(mfKillHeight)) {
        VK_LOG("level", "kill height %.2f (the level's)", double(mfKillHeight));
        return;
    }
    // The floor under the start (the start's own height when there is none).
    float floor = start.y;
    PSRayIntersectionOut out;
    const BXVector3 origin(start.x, start.y + 1.0f, start.z);
    if (PhysicUtil::Raycast(origin, BXVector3(0.0f, -1000.0f, 0.0f), 0.0f, 1, 0x2000001, kInvalidGameObjHandle, out) != 0 &&
        std::isfinite(out.vPoint.y)) {
        floor = std::min(floor, out.vPoint.y);
    }
    mfKillHeight = std::isfinite(floor) ? floor - kKillDepth : -kKillDepth;
    VK_LOG("level", "kill height %.2f (the floor under the start less %.0f m)", double(mfKillHeight), double(kKillDepth));
}

void DemoLevelControl::CheckFallOut(GameObjHandle hero) {
    if (gpAPIGameObj == nullptr || mbKillBroken) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    // A position that is not finite has left the level too.
    if (pos.y >= mfKillHeight && std::isfinite(pos.x) && std::isfinite(pos.z)) return;
    // The last checkpoint's place when one was reached (it set the respawn point), else the start.
    if (CheckpointUtil::GetCurrentCheckpoint() == nullptr) CheckpointUtil::SetRespawnTransformFrom(mhStart);
    const float* m = PlayerData::smPlayerSpecificData[0].afRespawnTransform;
    const BUVector3 up(m[3], m[4], m[5]), front(m[6], m[7], m[8]), to(m[9], m[10], m[11]);
    if (!(to.y >= mfKillHeight) || (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f)) {
        VK_LOG("hero", "F%u fell out at %.2f %.2f %.2f: the respawn point lies below the kill height %.2f", camlog::Frame(),
               double(pos.x), double(pos.y), double(pos.z), double(mfKillHeight));
        mbKillBroken = true;
        return;
    }
    VK_LOG("hero", "F%u fell out at %.2f %.2f %.2f, respawn at %.2f %.2f %.2f", camlog::Frame(), double(pos.x), double(pos.y),
           double(pos.z), double(to.x), double(to.y), double(to.z));
    // Put back at once (the respawn path places him there again a few frames later).
    gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &to);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(hero, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    GameManager::Respawn(nullptr, true);
}

bool DemoLevelControl::PlaceHero(GameObjHandle hero) {
    if (gpAPIGameObj == nullptr) return false;
    const uint32_t named = gpAPIDebug != nullptr ? gpAPIDebug->GetDebugVar(kGLDebugVar_StartArea) : 0u;
    GameObjHandle start = kInvalidGameObjHandle;
    if (named != 0) {
        start = gpAPIGameObj->FindGameObjFromCRC(kObjType, named);
        if (start == kInvalidGameObjHandle) {
            VK_LOG("level", "the arena has no start area with name CRC %08X: starting at %s", named, kDefaultArea);
        }
    }
    if (start == kInvalidGameObjHandle) start = Find(kObjType, kDefaultArea);
    mhStart = start;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (start != kInvalidGameObjHandle) {
        BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(start, nullptr, nullptr, &up, &front, &pos);
        gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &pos);
        VK_LOG("level", "hero starts at (%.2f, %.2f, %.2f)", pos.x, pos.y, pos.z);
    }
    SetKillHeight(pos);
    // The hero is in play: what the game's respawn tells its listeners (group 0x8000), such as
    // the music objects registering their zones and the ambiance listener following the camera.
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
        query.muiIdentifierMask = GameManager::kRespawnedMask;
        gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_Respawned, nullptr);
    }
    // The SAVE touch button comes with the level.
    const GameObjHandle save = Find(kObjType, "SaveButton");
    if (save != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(save, nullptr, kMsg_Activate, nullptr);
    // The pause control is switched on while the level runs.
    const GameObjHandle pause =
        gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kObjType, kPauseControlCRC) : kInvalidGameObjHandle;
    if (pause != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(pause, nullptr, kMsg_Activate, nullptr);
    WatchZones(hero);
    return true;
}

void DemoLevelControl::WatchZones(GameObjHandle hero) {
    // The fountain's placed watcher tells this control when the hero comes and goes; the hero
    // asks for its own transition when it reaches the fountain.
    const GameObjHandle watcher = Find(kObjType, kFountainWatcher);
    if (DemoArenaSections::WatchPlacedZone(kFountainWatcher, kFountainZone, hero, Self()) != kInvalidGameObjHandle) {
        ZoneManager::AddZoneListener(watcher, hero, nullptr, 0.0f);
    }
    // The streamed sections, switched at the border north of the fountain.
    DemoArenaSections::Begin(Self(), hero);
    // The checkpoints' zones and the hazard get watchers copied from the template.
    mhHazardZone = Find(kZoneType, kHazardZone);
    GameObjHandle zones[kMaxWatchers];
    uint32_t count = 0;
    for (uint32_t i = 0; i < muiCheckpointCount; ++i) {
        if (mahCheckpointZones[i] != kInvalidGameObjHandle) zones[count++] = mahCheckpointZones[i];
    }
    if (mhHazardZone != kInvalidGameObjHandle) zones[count++] = mhHazardZone;
    mhSlowZone = Find(kZoneType, kSlowZone);
    if (mhSlowZone != kInvalidGameObjHandle) zones[count++] = mhSlowZone;
    for (uint32_t i = 0; i < count && muiWatcherCount < kMaxWatchers; ++i) {
        const GameObjHandle w = ZoneManager::RegisterZone(zones[i], hero, nullptr, false);
        if (w == kInvalidGameObjHandle) continue;
        ZoneManager::AddZoneListener(w, Self(), nullptr, 0.0f);
        mahWatchers[muiWatcherCount++] = w;
    }
}

void DemoLevelControl::ShowHelp(uint32_t mask) {
    ButtonHelpMaskData help{};
    help.uiLayer = kButtonHelpLayer_Second;
    help.uiMask = mask;
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
}

void DemoLevelControl::RegisterCheckpoint(uint32_t index, GameObjHandle checkpoint) {
    if (checkpoint == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < muiCheckpointCount; ++i) {
        if (maCheckpoints[i].hCheckpoint == checkpoint) return;
    }
    if (muiCheckpointCount >= kMaxCheckpoints) {
        VK_LOG("checkpoint", "checkpoint %u not taken: the arena holds %u", index, kMaxCheckpoints);
        return;
    }
    CheckpointRef& ref = maCheckpoints[muiCheckpointCount];
    ref = CheckpointRef();
    ref.hCheckpoint = checkpoint;
    ref.uiSection = 0;
    ref.uiIndex = index;
    // Its name (for the log) and its zone follow from the letter its name ends with.
    const uint32_t crc = gpAPIGameObj->GetGameObjCRC(checkpoint, nullptr);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        char name[40];
        std::snprintf(name, sizeof name, "%s%c", kCheckpointPrefix, letter);
        if (BUCRCGenerate(name) != crc) continue;
        CheckpointUtil::SetLogName(checkpoint, name);
        std::snprintf(name, sizeof name, "%s%cZone", kCheckpointPrefix, letter);
        mahCheckpointZones[muiCheckpointCount] = Find(kZoneType, name);
        break;
    }
    ++muiCheckpointCount;
    // Rebuilt from the start: every item of the root layer.
    for (uint32_t i = 0; i < muiCheckpointCount; ++i) maCheckpoints[i].pLayer = nullptr;
    CheckpointUtil::SetCheckpointData(maCheckpoints, muiCheckpointCount);
}

void DemoLevelControl::ZoneEntered(GameObjHandle zone) {
    if (zone == kInvalidGameObjHandle) return;
    if (zone == mhHazardZone) {
        VK_LOG("game", "the hero walks into the hazard");
        GameManager::KillHero(nullptr);
        return;
    }
    if (zone == mhSlowZone) {
        VK_LOG("game", "the hero walks into the slow zone");
        TimeScaleManager::StartTimeScale(kSlowScale, Self(), Enums::kTimeScalePriority_Default, 0, kSlowIn, kSlowHold,
                                         kSlowOut);
        const GameObjHandle holder = Find(kSparkObjType, kSparkHolder);
        const uint32_t bones = gpAPI3dObj != nullptr && holder != kInvalidGameObjHandle ? gpAPI3dObj->BoneGetNb(holder, nullptr) : 0;
        const uint32_t top = bones > 0 ? bones - 1 : 0;
        VK_LOG("game", "sparks requested at bone %u of %s", top, kSparkHolder);
        FXUtil::StartFxEventPosAtObjectThreadSafe(holder, nullptr, Find(kSparkObjType, kSparkTemplate), top, false, nullptr,
                                                  nullptr, nullptr, false, false, &mSparkSlot);
        return;
    }
    for (uint32_t i = 0; i < muiCheckpointCount; ++i) {
        if (mahCheckpointZones[i] != zone) continue;
        CheckpointRef* ref = &maCheckpoints[i];
        if (!CheckpointUtil::CheckpointReached(ref)) return;
        if (gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(ref->hCheckpoint, nullptr, kMsg_CheckpointReached, nullptr);
        }
        HUDNotificationParams note;
        note.ucType = 0;
        note.uiValue = ref->uiIndex;
        HUDManagerVK3380::QueueNotification(&note);
        if (ref->uiIndex == kBonusCheckpoint) {
            // The pickup waiting at the last checkpoint: a reward notification (type 3).
            HUDNotificationParams bonus;
            bonus.ucType = 3;
            bonus.uiValue = 0;
            HUDManagerVK3380::QueueNotification(&bonus);
        }
        GameManager::SetCheckpointSectionIndex(int32_t(ref->uiSection), int32_t(ref->uiIndex));
        return;
    }
}

int32_t DemoLevelControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_LevelActivated:
            // Only the activation of its own level begins it.
            if (data == nullptr || gpAPIGameObj == nullptr ||
                static_cast<const LevelManager::Level*>(data)->uiPackage !=
                    gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr)) {
                return 1;
            }
            // Reached checkpoints come back here to be told to the level (the challenges start there).
            CheckpointUtil::SetCheckpointHandler(Self());
            break;
        case GameMessages::kMsg_CheckpointReachedNotify:
            if (data != nullptr) CheckpointUtil::PostCheckpointReached(static_cast<CheckpointRef*>(data));
            return 1;
        case GameMessages::kMsg_RegisterCheckpoint:
            if (data != nullptr) {
                const RegisterCheckpointData* r = static_cast<const RegisterCheckpointData*>(data);
                RegisterCheckpoint(r->uiIndex, r->hObject);
            }
            return 1;
        case GameMessages::kMsg_ZoneEntered:
            if (DemoArenaSections::OnZone(message, data)) return 1;
            if (data != nullptr) ZoneEntered(static_cast<const ZoneManager::NotifyListenerData*>(data)->hZone);
            return 1;
        case GameMessages::kMsg_ZoneExited:
            DemoArenaSections::OnZone(message, data);
            return 1;
        default:
            break;
    }
    return BaseLevelControl::HandleMessage(message, data);
}

int32_t DemoLevelControl::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    if (action != BUCRCGenerate(kSaveActionName)) return BaseLevelControl::HandleAction(data);
    if (SaveGameManagerLink::smhSaveManager == kInvalidGameObjHandle || gpAPILogic == nullptr) {
        VK_LOG("game", "save asked: no save manager");
        return 1;
    }
    VK_LOG("game", "save asked by the SAVE button");
    SaveGameMgrMsgParameters request;
    request.hRequester = Self();
    gpAPILogic->SendMessage(SaveGameManagerLink::smhSaveManager, nullptr, GameMessages::kMsg_SaveGameSaveRequest, &request);
    return 1;
}

GL_LOGIC_FACTORY(DemoLevelControl)
