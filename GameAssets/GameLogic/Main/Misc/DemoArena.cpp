// Stand-ins of the game ROM's arena.
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kHeroMoveX = 35;
constexpr uint32_t kHeroMoveY = 36;
constexpr float kMoveDeadZone = 0.1f;
constexpr uint32_t kArenaObjType = 257;
constexpr float kArenaPi = 3.14159265f;

// The arena's start area: where the fountain puts the hero back.
constexpr float kArenaStart[3] = {0.0f, 0.0f, -4.0f};

GameObjHandle ArenaSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

float ArenaWrapAngle(float a) {
    while (a > kArenaPi) a -= 2.0f * kArenaPi;
    while (a < -kArenaPi) a += 2.0f * kArenaPi;
    return a;
}

// The hero's own camera at priority 1, layer 0, by a cut, with the hero as the cameras' focus:
// once the hero is in play and again on each respawn (the despawn unregistered every camera).
void ArenaRegisterHeroCamera() {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle manager = PlayerData::GetCameraManager(0);
    const GameObjHandle self = ArenaSelf();
    if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraSetFocusObject, const_cast<GameObjHandle*>(&self));
    }
    const GameObjHandle camera = gpAPIGameObj->FindGameObjFromCRC(kArenaObjType, BUCRCGenerate("DemoHeroCam"));
    if (camera != kInvalidGameObjHandle) CameraManager::RegisterCamera(manager, camera, 1, 0, 1, 0.0f);
}

void ArenaPlace(GameObjHandle h, const BUVector3& pos, float yaw) {
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    const BUVector3 front(std::sin(yaw), 0.0f, std::cos(yaw));
    gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
}

// The body's velocity is the walk's (on the ground plane).
void ArenaSetVelocity(float vx, float vz) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(vx, 0.0f, vz));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
constexpr uint32_t kArenaBlockType = 21;
ResourceHandle ArenaHeroClassAreas() {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kArenaBlockType, BUCRCGenerate("HeroClassAreas"))
                                    : 0xFFFFFFFFu;
}
}  // namespace

bool DemoArenaHasPlayerChoice() { return ArenaHeroClassAreas() != 0xFFFFFFFFu; }

bool DemoArenaStartsWithHeroClass() {
    const GLParamBlock* block = gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(ArenaHeroClassAreas()) : nullptr;
    if (block == nullptr || block->GetData() == nullptr) return false;
    const uint8_t* data = static_cast<const uint8_t*>(block->GetData());
    const uint32_t size = block->GetSize();
    uint32_t count = 0;
    if (size >= 16) std::memcpy(&count, data + 12, 4);
    const uint32_t area = gpAPIDebug != nullptr ? gpAPIDebug->GetDebugVar(kGLDebugVar_StartArea) : 0u;
    for (uint32_t i = 0; area != 0 && i < count && 16u + 4u * i + 4u <= size; ++i) {
        uint32_t crc = 0;
        std::memcpy(&crc, data + 16 + 4 * i, 4);
        if (crc == area) return true;
    }
    return false;
}

void DemoArenaChoosePlayer() {
    if (!DemoArenaHasPlayerChoice() || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const GameObjHandle heroClass = gpAPIGameObj->FindGameObjFromCRC(kArenaObjType, BUCRCGenerate("HeroVK"));
    if (heroClass == kInvalidGameObjHandle) return;
    uint8_t chosen = DemoArenaStartsWithHeroClass() ? 1 : 0;
    if (chosen != 0) {
        const GameObjHandle standIn = gpAPIGameObj->FindGameObjFromCRC(kArenaObjType, BUCRCGenerate("Hero"));
        if (standIn != kInvalidGameObjHandle) {
            if (PlayerData::GetPlayerGameObj(0) == standIn) PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
            gpAPIGameObj->Kill(standIn, nullptr);
        }
        VK_LOG("level", "the start area plays the hero class: HeroVK is the player");
    }
    gpAPILogic->SendMessage(heroClass, nullptr, kMsg_DemoArenaPlayer, &chosen);
}

DemoHero::DemoHero(void* paramData)
    : BaseLogic(1, paramData),
      mfYaw(0.0f),
      mfHeld(0.0f),
      mbDead(false),
      mbCameraRegistered(false),
      mbWalking(false),
      mbInPlay(false),
      mhCameraToUnregister(kInvalidGameObjHandle) {
    SetStateFn(0, UpdateFn(&DemoHero::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoHero::~DemoHero() {
    if (PlayerData::smPlayerSpecificData[0].hHero == ArenaSelf()) PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
}

void DemoHero::Init() {
    BaseLogic::Init();
    PlayerData::RegisterHero(ArenaSelf(), 0);
    // The respawn's last message reaches the objects of group mask 0x8000.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, GameManager::kRespawnedMask);
}

int32_t DemoHero::HandleMessage(uint32_t message, void* data) {
    int32_t camAnswer = 0;
    if (mCams.HandleMessage(ArenaSelf(), message, data, &camAnswer)) return camAnswer;
    // The cameras' questions: no bone to look at (the whole object), no external controller, the
    // nearest dummy within 8 m as the combat target.
    if ((message == kMsg_GetTargetBone || message == kMsg_GetExternalController || message == kMsg_GetCombatTarget) &&
        data != nullptr) {
        uint32_t answer = message == kMsg_GetTargetBone ? 255u : kInvalidGameObjHandle;
        if (message == kMsg_GetCombatTarget && gpAPIGameObj != nullptr) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
            answer = DemoDummy::Nearest(pos.x, pos.y, pos.z);
        }
        std::memcpy(data, &answer, sizeof answer);
        return 1;
    }
    if (message == kMsg_SetCameraToUnregister && data != nullptr) {
        std::memcpy(&mhCameraToUnregister, data, sizeof mhCameraToUnregister);
        return 1;
    }
    if (message == kMsg_KillHero) {
        mbDead = true;
    } else if (message == GameMessages::kMsg_Respawn) {
        // The level control's respawn: the hero's camera again (the level control places the
        // hero later, with kMsg_Respawned).
        ArenaRegisterHeroCamera();
        mbCameraRegistered = true;
    } else if (message == kMsg_Activate && data != nullptr) {
        // The despawn deactivates the hero, a later activation brings it back.
        mbDead = *static_cast<const uint8_t*>(data) == 0;
    } else if (message == kMsg_Respawned && gpAPIGameObj != nullptr) {
        // Back at the respawn transform: its y axis is up, its z axis the way it faces.
        const float* m = PlayerData::smPlayerSpecificData[0].afRespawnTransform;
        const BUVector3 up(m[3], m[4], m[5]), front(m[6], m[7], m[8]), pos(m[9], m[10], m[11]);
        if (up.x != 0.0f || up.y != 0.0f || up.z != 0.0f) {
            gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
            mfYaw = std::atan2(front.x, front.z);
        }
        mbDead = false;
        mbInPlay = true;
    }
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
    // The camera comes once the level has put the hero in play (kMsg_Respawned), so that it
    // starts behind the hero where it starts.
    if (!mbCameraRegistered && mbInPlay && gpAPIGameObj != nullptr) {
        mbCameraRegistered = true;
        ArenaRegisterHeroCamera();
    }
    mCams.Update(BaseHUDElement::Unscaled(dt));
    ArenaSetVelocity(0.0f, 0.0f);
    if (mbDead) return;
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
    const bool walking = length > 0.0f;
    if (walking && mhCameraToUnregister != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // Acting: the camera that held the view until now lets go (also when the hero was
        // already walking as it took the view: the controls came back with it).
        gpAPILogic->SendMessage(mhCameraToUnregister, nullptr, kMsg_UnregisterWhenActing, nullptr);
        mhCameraToUnregister = kInvalidGameObjHandle;
    }
    mbWalking = walking;
    if (!walking || gpAPIGameObj == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    pos.x += vx * kSpeed * dt;
    pos.z += vz * kSpeed * dt;
    const float wanted = std::atan2(vx, vz);
    const float turn = ArenaWrapAngle(wanted - mfYaw);
    const float step = kTurnRate * dt;
    mfYaw = ArenaWrapAngle(std::fabs(turn) <= step ? wanted : mfYaw + (turn > 0.0f ? step : -step));
    ArenaPlace(kGameObjHandle_Self, pos, mfYaw);
    ArenaSetVelocity(vx * kSpeed, vz * kSpeed);
}

GL_LOGIC_FACTORY(DemoHero)

// ---------------------------------------------------------------------------------------------

GameObjHandle DemoDummy::smahDummies[DemoDummy::kMaxDummies] = {};
uint32_t DemoDummy::smuiCount = 0;

DemoDummy::DemoDummy(void* paramData) : BaseLogic(1, paramData), mhSelf(kInvalidGameObjHandle) {}

DemoDummy::~DemoDummy() {
    for (uint32_t i = 0; i < smuiCount; ++i) {
        if (smahDummies[i] != mhSelf) continue;
        smahDummies[i] = smahDummies[--smuiCount];
        return;
    }
}

void DemoDummy::Init() {
    BaseLogic::Init();
    mhSelf = ArenaSelf();
    if (smuiCount < kMaxDummies) {
        smahDummies[smuiCount++] = mhSelf;
    } else {
        VK_LOG("level", "DemoDummy: more than %u dummies, this one is never a combat target", kMaxDummies);
    }
}

GameObjHandle DemoDummy::Nearest(float x, float y, float z) {
    GameObjHandle best = kInvalidGameObjHandle;
    float bestSq = kCombatRange * kCombatRange;
    if (gpAPIGameObj == nullptr) return best;
    for (uint32_t i = 0; i < smuiCount; ++i) {
        const GameObjHandle h = smahDummies[i];
        if (gpAPIGameObj->IsKilled(h, nullptr)) continue;
        BUVector3 p(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
        const float dx = p.x - x, dy = p.y - y, dz = p.z - z, sq = dx * dx + dy * dy + dz * dz;
        if (sq <= bestSq) bestSq = sq, best = h;
    }
    return best;
}

GL_LOGIC_FACTORY(DemoDummy)
