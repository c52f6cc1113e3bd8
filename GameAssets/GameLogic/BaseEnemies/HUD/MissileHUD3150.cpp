// The missile warning marker: the rocket list, the custom transit in and the marker following
// its target on screen.
#include "GameAssets/GameLogic/BaseEnemies/HUD/MissileHUD3150.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/EnemyKindUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Tracks up to six incoming rockets by handle and keeps a marker over their common target.
// Messages change the list or the target: an add to an empty list asks HUDManager to show the
// element, and the removal that empties it asks for it to be hidden. While the element appears or
// is visible, the update methods run the pulse and project the target's bone to the screen. The
// last screen point is kept, so a frame that can't project leaves the marker where it was.
MissileHUD3150::MissileHUD3150(void* params) : BaseHUDElement(params, false) {
    for (GameObjHandle& h : mahRockets) h = kInvalidGameObjHandle;
}

// Pairs with SetHUDElementID in Init; the show and hide requests in HandleMessage address the
// element by the same id.
MissileHUD3150::~MissileHUD3150() { HUDManager::UnsetHUDElementID(kElementId); }

void MissileHUD3150::Init() {
    if (gpAPIHUD != nullptr) {
        mhBaseWindow = gpAPIHUD->FindHUDWndFromCRC(kWindowBase);
        mhMarkerWnd = gpAPIHUD->FindHUDWndFromCRC(kWindowMarker);
    }
    mhAppearObject = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kAppearObjectType, kAppearObjectCRC) : kInvalidGameObjHandle;
    mAnimatedHUD.Init(kWindowAnimated);
    mAnimatedHUD.AnimSetTranslation(BXVector2(0.0f, 0.0f), BXVector2(0.25f, 0.25f));
    mAnimatedHUD.AnimSetScaling(BXVector2::sOne, BXVector2(0.5f, 0.5f));
    mAnimatedHUD.AnimSetTiming(kPulseSeconds, 0.0f);
    mAnimatedHUD.SetFlags(0x26);
    BaseHUDElement::Init();
    // Set after the base Init so that these two values stand whatever the base writes.
    muiAppearKind = kKind_Custom;
    mbUpdateWhileVisible = 1;
    HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Gameplay);
    miRocketCount = 0;
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    // Until a message names another target, the hero of the controlled universe is used; universe
    // numbers of 2 and above give no target.
    SetTarget(universe < 2 ? enemykind::HeroOfUniverse(universe) : kInvalidGameObjHandle);
}

void MissileHUD3150::SetTarget(GameObjHandle target) {
    mhTarget = target;
    // The target writes its bone index straight into muiTargetBone. Clearing it first means a
    // target that doesn't answer is followed at bone 0, not at the previous target's bone.
    muiTargetBone = 0;
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, kMsg_GetTargetBone, &muiTargetBone);
}

void MissileHUD3150::Log() const {
    char name[40] = "none";
    if (mhTarget != kInvalidGameObjHandle) BaseAI::MakeLogName(mhTarget, name, sizeof name);
    VK_LOG("gamehud", "F%u missile %d target %s at %.0f %.0f", camlog::Frame(), miRocketCount, name, double(mfScreenX * kScreenWidth),
           double(mfScreenY * kScreenHeight));
}

// Duplicates aren't checked: a rocket added twice takes two entries and needs two removals before
// the count can reach zero.
bool MissileHUD3150::AddRocket(GameObjHandle (&list)[kMaxRockets], int32_t* count, GameObjHandle rocket) {
    if (*count < 0 || *count >= int32_t(kMaxRockets)) return false;
    list[(*count)++] = rocket;
    return true;
}

bool MissileHUD3150::RemoveRocket(GameObjHandle (&list)[kMaxRockets], int32_t* count, GameObjHandle rocket) {
    // The count is clamped to 0..6 so that a bad value can't lead the search outside the array.
    const int32_t n = *count < 0 ? 0 : (*count > int32_t(kMaxRockets) ? int32_t(kMaxRockets) : *count);
    for (int32_t i = 0; i < n; ++i) {
        if (list[i] != rocket) continue;
        // The last entry fills the gap, so order isn't kept: removing A from A, B, C leaves C, B
        // and a count of 2. When the match is itself the last entry, the copy is harmless and the
        // next line clears it.
        list[i] = list[n - 1];
        list[n - 1] = kInvalidGameObjHandle;
        *count = n - 1;
        return true;
    }
    return false;
}

int32_t MissileHUD3150::HandleMessage(uint32_t message, void* data) {
    const bool ours = message == kMsg_MissileHUDAdd || message == kMsg_MissileHUDRemove || message == kMsg_MissileHUDSetTarget;
    if (ours) {
        // Each carries one handle: a shorter payload is refused.
        if (data == nullptr || enemykind::MessageSize(4) < 4) {
            VK_LOG("gamehud", "F%u missile message refused", camlog::Frame());
            return 1;
        }
        GameObjHandle h = kInvalidGameObjHandle;
        std::memcpy(&h, data, 4);
        if (message == kMsg_MissileHUDAdd) {
            // The show request goes out before the append, while the count still tells that this
            // is the first rocket.
            if (miRocketCount == 0) HUDManager::ShowHUDElement(kElementId, true);
            if (AddRocket(mahRockets, &miRocketCount, h)) Log();
        } else if (message == kMsg_MissileHUDRemove) {
            if (RemoveRocket(mahRockets, &miRocketCount, h)) {
                if (miRocketCount == 0) HUDManager::ShowHUDElement(kElementId, false);
                Log();
            }
        } else {
            SetTarget(h);
            Log();
        }
        return 1;
    }
    if (message == kMsg_HUDAppear && data != nullptr) {
        uint8_t show = 0;
        std::memcpy(&show, data, 1);
        const uint32_t state = GetCurrentState(0);
        // A repeated show during the transit in is swallowed, so the transit isn't restarted. When
        // already visible, the element goes back to the transit in; other cases fall through to
        // the base.
        if (show == 1 && state == kState_TransitIn) return 1;
        if (show == 1 && state == kState_Visible) {
            SetNextState(kState_TransitIn, 0);
            return 1;
        }
    }
    return BaseHUDElement::HandleMessage(message, data);
}

void MissileHUD3150::EnterCustomIn() {
    if (gpAPIGameObj != nullptr && mhAppearObject != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhAppearObject, nullptr, 1);
    mAnimatedHUD.AnimReset();
    UpdateTargetPosition();
    mfTimer = 0.0f;
}

void MissileHUD3150::UpdateCustomIn(float dt) {
    mAnimatedHUD.AnimUpdate(dt);
    UpdateTargetPosition();
    mfTimer += dt;
    // The timer was zeroed in EnterCustomIn, so the element turns visible on the first update that
    // takes it past 0.5 s.
    if (mfTimer > kTransitSeconds) SetNextState(kState_Visible, 0);
}

void MissileHUD3150::OnVisible() { mfTimer = 0.0f; }

void MissileHUD3150::Update(float dt) {
    mAnimatedHUD.AnimUpdate(dt);
    UpdateTargetPosition();
    mfTimer += dt;
}

void MissileHUD3150::UpdateTargetPosition() {
    // A killed target keeps the marker where it was last: its bone is not read.
    if (mhTarget == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(mhTarget, nullptr)) return;
    BUVector3 world(0.0f, 0.0f, 0.0f);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->BoneGetWorldPos(mhTarget, nullptr, muiTargetBone, nullptr, nullptr, nullptr, &world);
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    const GameObjHandle camera = universe < 2 ? PlayerData::smPlayerSpecificData[universe].uiCameraLense : kInvalidGameObjHandle;
    // Starts from the last place, so without a usable camera the marker is set there again.
    BUVector3 screen(mfScreenX, mfScreenY, 0.0f);
    if (gpAPICamera != nullptr && camera != kInvalidGameObjHandle) gpAPICamera->WorldToScreen(camera, nullptr, world, 0, screen);
    mfScreenX = screen.x;
    mfScreenY = screen.y;
    HUDUtil::SetPos(mhMarkerWnd, screen.x, screen.y, kHUDHAlign_Centre, kHUDVAlign_Centre);
}

GL_LOGIC_FACTORY(MissileHUD3150)
