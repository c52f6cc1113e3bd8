// HUDSpecialAttack: the special attack's availability display and its layer's fades.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDSpecialAttack.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Shows through a material animation whether the special attack is ready, and controls its HUD
// layer with two forced actions. Init places a lasting fade-out; the start of a cooldown adds a
// fade-in of higher priority and loads the hold timer. Cooldown and respawn messages enter through
// HandleMessage and end in SetAvailable, while Update runs the timer and removes the fade-in. Both
// action handles belong to this object and are given back in the destructor.
GL_LOGIC_FACTORY(HUDSpecialAttack)

namespace {
uint32_t HsaFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }
}  // namespace

// Kept active while hidden: the hold counts down whether or not the layer shows.
HUDSpecialAttack::HUDSpecialAttack(void* params)
    : BaseHUDElement(params, true),
      muiElementId(kHUDElementCount),
      muiMaterial(0),
      muiAvailableCRC(0xFFFFFFFFu),
      muiUnavailableCRC(0xFFFFFFFFu),
      muiFadeOutHandle(kNoHandle),
      muiFadeInHandle(kNoHandle),
      mfHold(0.0f),
      mbAvailable(1) {
    const ParamFields block(params);
    // A missing id defaults to kHUDElementCount, which is out of range and means no element: Init
    // then skips registration and the destructor skips the matching release.
    muiElementId = block.U32(12, kHUDElementCount);
    muiMaterial = block.U32(16, 0);
    muiAvailableCRC = block.U32(20, 0xFFFFFFFFu);
    muiUnavailableCRC = block.U32(24, 0xFFFFFFFFu);
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
}

HUDSpecialAttack::~HUDSpecialAttack() {
    if (muiFadeOutHandle != kNoHandle) HUDManager::RemoveForceHUDAction(kLayer, muiFadeOutHandle);
    if (muiFadeInHandle != kNoHandle) HUDManager::RemoveForceHUDAction(kLayer, muiFadeInHandle);
    if (muiElementId < kHUDElementCount) HUDManager::UnsetHUDElementID(muiElementId);
}

void HUDSpecialAttack::Init() {
    mhBaseWindow = HUD(kWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    mbUpdateDuringTransitions = 1;
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupBit);
        const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        if (muiElementId < kHUDElementCount) {
            HUDManager::SetHUDElementID(muiElementId, self, HUDElementsLayer_e(kLayer));
        } else {
            VK_LOG("gamehud", "F%u special attack: element id %u refused", HsaFrame(), muiElementId);
        }
    }
    const uint32_t h = HUDManager::AddForceHUDAction(kLayer, kHUDForce_FadeOut, kFadeOutPriority);
    // A full action list is stored as kNoHandle, so the destructor won't try to remove an action
    // that was never added.
    muiFadeOutHandle = h == kHUDForceActionFull ? kNoHandle : h;
}

GameObjHandle HUDSpecialAttack::Object3D() const {
    if (mhBaseWindow == kInvalidHUDWndHandle) return kInvalidGameObjHandle;
    return HUD::FromHandle(mhBaseWindow).Get3DObject();
}

void HUDSpecialAttack::PlayMaterialAnim(uint32_t crc) {
    const GameObjHandle object = Object3D();
    // The window can still name an object that has been killed, so that is checked before the
    // material is touched.
    if (object == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPI3dObj == nullptr ||
        gpAPIGameObj->IsKilled(object, nullptr)) {
        return;
    }
    const MaterialAnimHandle anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(object, nullptr, muiMaterial, crc);
    // An animation CRC that isn't found leaves the material as it was.
    if (anim == 0xFFFFFFFFu) return;
    gpAPI3dObj->MaterialAnimPlay(object, nullptr, muiMaterial, anim, 0, kInvalidGameObjHandle, nullptr);
}

// Becoming available changes only the flag and the animation. The fade-in stays until Update has
// used up the hold.
void HUDSpecialAttack::SetAvailable(bool available) {
    mbAvailable = available ? 1 : 0;
    if (available) {
        PlayMaterialAnim(muiAvailableCRC);
        VK_LOG("gamehud", "F%u special attack available", HsaFrame());
        return;
    }
    PlayMaterialAnim(muiUnavailableCRC);
    // A new cooldown reloads the full hold even if an earlier one was partly spent. The fade-in
    // already held is reused, so at most one is on the layer from this object.
    mfHold = kHoldTime;
    if (muiFadeInHandle == kNoHandle) {
        const uint32_t h = HUDManager::AddForceHUDAction(kLayer, kHUDForce_FadeIn, kFadeInPriority);
        muiFadeInHandle = h == kHUDForceActionFull ? kNoHandle : h;
    }
    VK_LOG("gamehud", "F%u special attack unavailable", HsaFrame());
}

void HUDSpecialAttack::Update(float dt) {
    // The hold stands still during the cooldown and while paused. With an 8 s cooldown mfHold
    // stays at 5 for those 8 s, then runs down, so the fade-in is removed about 13 s after the
    // start if nothing pauses or restarts it.
    if (mbAvailable == 0 || muiFadeInHandle == kNoHandle || GameStateManager::IsPaused()) return;
    const float step = Unscaled(dt);
    // A NaN step would make mfHold NaN, which fails the test below and would end the hold at once;
    // such steps are dropped.
    if (std::isfinite(step)) mfHold -= step;
    if (mfHold > 0.0f) return;
    mfHold = 0.0f;
    HUDManager::RemoveForceHUDAction(kLayer, muiFadeInHandle);
    // Clearing the handle stops further countdown and lets the next cooldown add a new fade-in.
    muiFadeInHandle = kNoHandle;
    VK_LOG("gamehud", "F%u special attack hold over", HsaFrame());
}

void HUDSpecialAttack::Appear() {
    const GameObjHandle object = Object3D();
    // The 3D object is switched on before the base class starts the appearance. EndDisappear is
    // the counterpart that switches it off.
    if (object != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(object, nullptr, 1);
    BaseHUDElement::Appear();
}

void HUDSpecialAttack::EndDisappear() {
    const GameObjHandle object = Object3D();
    if (object != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(object, nullptr, 0);
}

int32_t HUDSpecialAttack::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        // A respawn counts as ready too, so the display can't remain on unavailable when a level
        // restarts during a cooldown.
        case kMsg_LevelRespawned:
        case kMsg_CooldownEnded:
        case kMsg_CooldownCancelled:
            SetAvailable(true);
            return 1;
        case kMsg_CooldownStarted:
            SetAvailable(false);
            return 1;
        default:
            break;
    }
    return BaseHUDElement::HandleMessage(message, data);
}
