// Stand-ins of the game ROM's arena.
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kHeroMoveX = 35;
constexpr uint32_t kHeroMoveY = 36;
constexpr float kMoveDeadZone = 0.1f;
constexpr uint32_t kGameplayMask = 0x141;
constexpr uint32_t kGameplayPriority = 1;
constexpr uint32_t kArenaObjType = 257;
constexpr uint32_t kArenaCameraType = 261;
constexpr uint32_t kArenaZoneType = 262;
constexpr float kArenaPi = 3.14159265f;
constexpr uint32_t kRespawnListeners = 0x8000;

// The button help's labels in the arena: move (bit 0) and jump (bit 1).
constexpr uint32_t kArenaHelpMask = 0x3;

// The arena's start area: where the hero begins when no script names another.
constexpr float kArenaStart[3] = {0.0f, 0.0f, -4.0f};

GameObjHandle ArenaSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

float ArenaWrapAngle(float a) {
    while (a > kArenaPi) a -= 2.0f * kArenaPi;
    while (a < -kArenaPi) a += 2.0f * kArenaPi;
    return a;
}

void ArenaPlace(GameObjHandle h, const BUVector3& pos, float yaw) {
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    const BUVector3 front(std::sin(yaw), 0.0f, std::cos(yaw));
    gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DemoHero::DemoHero(void* paramData) : BaseLogic(1, paramData), mfYaw(0.0f), mfHeld(0.0f) {
    SetStateFn(0, UpdateFn(&DemoHero::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoHero::~DemoHero() {
    if (PlayerData::smPlayerSpecificData[0].hHero == ArenaSelf()) PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
}

void DemoHero::Init() {
    BaseLogic::Init();
    PlayerData::RegisterHero(ArenaSelf(), 0);
}

int32_t DemoHero::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_ZoneEntered) {
        // The fountain: the screen goes black, the hero goes back to its start behind it.
        if (mfHeld <= 0.0f) {
            HUDTransitionScreenData request;
            request.fFadeIn = kTransitionIn;
            request.fHold = kTransitionHold;
            request.fFadeOut = kTransitionOut;
            request.hRequester = kGameObjHandle_Self;
            HUDManager::ShowTransitionScreen(true, &request);
            mfHeld = kTransitionIn + kTransitionHold + kTransitionOut;
        }
        return 1;
    }
    if (message == kMsg_TransitionCovered) {
        mfYaw = 0.0f;
        ArenaPlace(kGameObjHandle_Self, BUVector3(kArenaStart[0], kArenaStart[1], kArenaStart[2]), mfYaw);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

void DemoHero::Update(float dt) {
    if (mfHeld > 0.0f) {
        // Transition time runs unscaled, as the screen's own.
        mfHeld -= BaseHUDElement::Unscaled(dt);
        return;
    }
    const float x = InputManager::GetInput(1, kHeroMoveX);
    const float y = InputManager::GetInput(1, kHeroMoveY);
    // Circle pad up is negative: up walks towards +Z.
    float vx = std::fabs(x) > kMoveDeadZone ? x : 0.0f;
    float vz = std::fabs(y) > kMoveDeadZone ? -y : 0.0f;
    const float length = std::sqrt(vx * vx + vz * vz);
    if (length > 1.0f) vx /= length, vz /= length;
    if (length <= 0.0f || gpAPIGameObj == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    pos.x += vx * kSpeed * dt;
    pos.z += vz * kSpeed * dt;
    const float wanted = std::atan2(vx, vz);
    const float turn = ArenaWrapAngle(wanted - mfYaw);
    const float step = kTurnRate * dt;
    mfYaw = ArenaWrapAngle(std::fabs(turn) <= step ? wanted : mfYaw + (turn > 0.0f ? step : -step));
    ArenaPlace(kGameObjHandle_Self, pos, mfYaw);
}

GL_LOGIC_FACTORY(DemoHero)

// ---------------------------------------------------------------------------------------------

DemoFollowCamera::DemoFollowCamera(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoFollowCamera::Update), nullptr, nullptr);
    SetNextState(0);
}

// Until the game's cameras exist, this object is universe 0's camera holder and the audio
// listener of both universes.
void DemoFollowCamera::Init() {
    BaseLogic::Init();
    const GameObjHandle self = ArenaSelf();
    PlayerData::smPlayerSpecificData[0].hCameraHolder = self;
    if (gpAPIAudio != nullptr) {
        gpAPIAudio->SetListener(0, self, nullptr);
        gpAPIAudio->SetListener(1, self, nullptr);
    }
}

DemoFollowCamera::~DemoFollowCamera() {
    if (PlayerData::smPlayerSpecificData[0].hCameraHolder == ArenaSelf()) {
        PlayerData::smPlayerSpecificData[0].hCameraHolder = kInvalidGameObjHandle;
    }
}

void DemoFollowCamera::Update(float) {
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(0);
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    GameObjHandle camera = gpAPIGameObj->FindGameObjFromCRC(kArenaCameraType, BUCRCGenerate("SceneCamera"));
    if (camera == kInvalidGameObjHandle) camera = kGameObjHandle_Self;
    // The scene's camera is universe 0's lens (post effects and lens overrides go to it).
    else PlayerData::smPlayerSpecificData[0].uiCameraLense = camera;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    // Behind the hero (towards -Z) and above it, looking down at it.
    const BUVector3 pos(at.x, at.y + 3.0f, at.z - 6.0f);
    const float dy = at.y + 0.5f - pos.y, dz = at.z - pos.z;
    const float len = std::sqrt(dy * dy + dz * dz);
    const BUVector3 front(0.0f, dy / len, dz / len);
    const BUVector3 up(0.0f, dz / len, -dy / len);
    gpAPIGameObj->SetPos(camera, nullptr, &up, &front, &pos);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
}

GL_LOGIC_FACTORY(DemoFollowCamera)

// ---------------------------------------------------------------------------------------------

// Group 12: the level manager tells the level controls of a package that it is activated.
DemoLevelControl::DemoLevelControl(void* paramData)
    : BaseLogic(1, paramData), muiInputMask(0xFFFFFFFFu), mbBegun(false), mbPlaced(false) {
    SetStateFn(0, UpdateFn(&DemoLevelControl::Update), nullptr, nullptr);
    SetNextState(0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 12);
}

// The hero of the level may start after the level's activation: it is placed once it exists.
void DemoLevelControl::Update(float) {
    if (mbBegun && !mbPlaced) PlaceHero();
}

DemoLevelControl::~DemoLevelControl() {
    if (muiInputMask != 0xFFFFFFFFu) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (mbBegun) {
        ButtonHelpMaskData help{};
        help.uiLayer = kButtonHelpLayer_Second;
        HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
    }
}

void DemoLevelControl::Begin() {
    if (muiInputMask == 0xFFFFFFFFu) {
        const uint32_t handle = GameStateManager::smInputMask.AddMask(kGameplayMask, kGameplayPriority);
        muiInputMask = handle != kPriorityHelperFull ? handle : 0xFFFFFFFFu;
    }
    mbBegun = true;
    PlaceHero();
    // The button help bar tells the player how to move and jump (layer 1: gameplay help, below
    // the menus' layer 0).
    ButtonHelpMaskData help{};
    help.uiLayer = kButtonHelpLayer_Second;
    help.uiMask = kArenaHelpMask;
    HUDManager::SendMessageHUD(HUDButtonHelper::kElementId, kMsg_SetButtonHelpMask, &help);
    HUDManager::ShowHUDElement(HUDButtonHelper::kElementId, true);
}

void DemoLevelControl::PlaceHero() {
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(0);
    if (gpAPIGameObj == nullptr || hero == kInvalidGameObjHandle) return;
    mbPlaced = true;
    ArenaPlace(hero, BUVector3(kArenaStart[0], kArenaStart[1], kArenaStart[2]), 0.0f);
    // The hero is in play: what the game's respawn tells its listeners (group 0x8000), such as
    // the music objects registering their zones and the ambiance listener following the camera.
    if (gpAPILogic != nullptr) {
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
        query.muiIdentifierMask = kRespawnListeners;
        gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_Respawned, nullptr);
    }
    // The fountain's watcher tells this control when the hero comes and goes.
    const GameObjHandle watcher = gpAPIGameObj->FindGameObjFromCRC(kArenaObjType, BUCRCGenerate("FountainWatcher"));
    const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kArenaZoneType, BUCRCGenerate("Fountain"));
    if (watcher == kInvalidGameObjHandle || zone == kInvalidGameObjHandle) return;
    ZoneManager::Setup setup{};
    setup.hZone = zone;
    for (ZoneManager::ListenerData& l : setup.aListeners) {
        l.hListener = kInvalidGameObjHandle;
        l.cInside = 0;
        l.fInterval = 0.0f;
    }
    setup.hWatched = hero;
    setup.ucFlags = 0;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(watcher, nullptr, kMsg_Activate, &setup);
    ZoneManager::AddZoneListener(watcher, ArenaSelf(), nullptr, 0.0f);
    ZoneManager::AddZoneListener(watcher, hero, nullptr, 0.0f);
}

int32_t DemoLevelControl::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LevelActivated && data != nullptr && gpAPIGameObj != nullptr) {
        const LevelManager::Level* level = static_cast<const LevelManager::Level*>(data);
        if (level->uiPackage == gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr)) Begin();
        return 1;
    }
    if (message == kMsg_ZoneEntered || message == kMsg_ZoneExited) return 1;
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DemoLevelControl)

// ---------------------------------------------------------------------------------------------

DemoLevelBoot::DemoLevelBoot(void* paramData) : BaseLogic(1, paramData), mbAsked(false) {
    SetStateFn(0, UpdateFn(&DemoLevelBoot::Update), nullptr, nullptr);
    SetNextState(0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

void DemoLevelBoot::Update(float) {
    if (mbAsked || gpAPIEngine == nullptr || gpAPIEngine->GetFrameCount() < 2) return;
    mbAsked = true;
    LevelActivationData data;
    data.uiFlags &= ~LevelManager::kFlag_LoadingScreen;
    LevelManager::ActiveLevel(kArenaPackage, &data);
}

GL_LOGIC_FACTORY(DemoLevelBoot)
