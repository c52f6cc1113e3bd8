// Stand-ins of the game ROM's arena.
#include "GameAssets/GameLogic/Main/Misc/DemoArena.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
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

// The courtyard's floor spans -5 to 5 on both axes; the follow camera keeps this far from its
// south wall.
constexpr float kCourtyardHalf = 5.0f;
constexpr float kWallGap = 0.3f;

// The arena's start area: where the fountain puts the hero back.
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

// The body's velocity is the walk's (on the ground plane).
void ArenaSetVelocity(float vx, float vz) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(vx, 0.0f, vz));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DemoHero::DemoHero(void* paramData)
    : BaseLogic(1, paramData), mfYaw(0.0f), mfHeld(0.0f), mbDead(false), mbCameraRegistered(false) {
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
    if (message == kMsg_KillHero) {
        mbDead = true;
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
    if (!mbCameraRegistered && gpAPIGameObj != nullptr) {
        // The follow camera, with this hero as the cameras' focus.
        mbCameraRegistered = true;
        const GameObjHandle manager = PlayerData::GetCameraManager(0);
        const GameObjHandle self = ArenaSelf();
        if (gpAPILogic != nullptr && manager != kInvalidGameObjHandle) {
            gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraSetFocusObject, const_cast<GameObjHandle*>(&self));
        }
        const GameObjHandle camera = gpAPIGameObj->FindGameObjFromCRC(kArenaObjType, BUCRCGenerate("DemoFollowCamera"));
        if (camera != kInvalidGameObjHandle) CameraManager::RegisterCamera(manager, camera, 1, 0, 1, 0.0f);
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
    ArenaSetVelocity(vx * kSpeed, vz * kSpeed);
}

GL_LOGIC_FACTORY(DemoHero)

// ---------------------------------------------------------------------------------------------

DemoFollowCamera::DemoFollowCamera(void* paramData) : BaseCameraControllerVK3380(paramData) {}

void DemoFollowCamera::Follow(const BUVector3& at) {
    if (gpAPIGameObj == nullptr) return;
    // Behind the hero (towards -Z) and above it, looking down at it. In the courtyard the
    // camera stays in front of the south wall (the walls are open from outside and the floor
    // ends at them): it comes closer, rising on its arm round the point of interest while it
    // looks down at most 60 degrees, so the lower edge of the picture (27.5 degrees below the
    // axis under the lens's 55) stays in front of it, on the floor.
    float back = 6.0f, rise = 3.0f;
    if (std::fabs(at.x) <= kCourtyardHalf && std::fabs(at.z) <= kCourtyardHalf) {
        back = std::clamp(at.z + kCourtyardHalf - kWallGap, 0.25f, back);
        const float arm = 2.5f * 2.5f + 6.0f * 6.0f;
        rise = 0.5f + std::min(std::sqrt(arm - back * back), back * 1.7320508f);  // tan 60 degrees
    }
    const BUVector3 pos(at.x, at.y + rise, at.z - back);
    const float dy = at.y + 0.5f - pos.y, dz = at.z - pos.z;
    const float len = std::sqrt(dy * dy + dz * dz);
    const BUVector3 front(0.0f, dy / len, dz / len);
    const BUVector3 up(0.0f, dz / len, -dy / len);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &pos);
}

void DemoFollowCamera::UpdateActive(float dt) {
    BaseCameraControllerVK3380::UpdateActive(dt);
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(0);
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    Follow(at);
}

void DemoFollowCamera::GetPointOfInterestPos(BXVector3& out) const {
    const GameObjHandle hero = PlayerData::GetPlayerGameObj(0);
    out = BXVector3(0.0f, 0.0f, 0.0f);
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &out);
    out.y += 0.5f;
}

GL_LOGIC_FACTORY(DemoFollowCamera)

// ---------------------------------------------------------------------------------------------

