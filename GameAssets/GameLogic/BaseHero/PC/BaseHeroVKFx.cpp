// The hero's effects: the animation events of the effects pass, hurt effects with their
// cool-down, ground impacts and the slam, landing and crawl footstep sounds, sound-cue
// overrides, the facial voice layer, just-in-time camera settings and the release of the acting
// camera. The effect groups, motion trails and visual-target markers: BaseHeroVKFxEvents.cpp.
//
// Data. The block "HeroEffects" (type 21) is read by ReadHeroEffects (BaseHeroVKFxEvents.cpp,
// whose header gives its layout).
#include <cmath>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/AoeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {

// Turns animation events and direct calls into the hero's effects, sounds, messages and camera
// changes. InitCombatFX resolves the names in the effects data once, and the later methods use the
// stored handles and cues. HandleFXAnimEvent passes events it does not know to the effect groups,
// while HandlePostAnimEvent offers events to the effects handler first and then tries its own.
// Hurt effects and ground impacts meet in SpawnCombatFXVKHurt, which starts the cool-down that
// UpdateHurtFXCooldown runs down. A failed lookup leaves an invalid value, which the playing
// methods skip.
constexpr uint32_t kEfNone = 0xFFFFFFFFu;
constexpr uint32_t kEffectsBlockType = 21;
// Event CRCs of the effects pass.
constexpr uint32_t kEvent_HitFX = 0x808C6DFA;
constexpr uint32_t kEvent_TargetHitFX = 0x841312D8;
constexpr uint32_t kBone_RightHand = 0xE02B7F67;
constexpr uint32_t kEvent_ImpactOnGround = 0xEF91D2C3;
constexpr uint32_t kEvent_CueOverride = 0x58E4CE67;
constexpr uint32_t kEvent_CrawlFootStep = 0x4E2A866D;
constexpr uint32_t kEvent_GroundSlam = 0x6030261C;
constexpr uint32_t kEvent_KillRopes = 0x494054DF;
constexpr uint32_t kEvent_AnimCamera = 0x0DF1059D;
constexpr uint32_t kEvent_CombatCleanup = 0x3CF0B842;
constexpr uint32_t kEvent_ComboMoveEnded = 0xE777D085;
constexpr uint32_t kEvent_PullRope = 0xAE3E571C;
constexpr uint32_t kAnimCameraPriority = 14;
// The slam's area attack.
constexpr float kSlamRadius = 3.5f;
constexpr uint32_t kSlamHitType = 2, kSlamHitSubtype = 6, kSlamHitFlags = 0x40;
constexpr uint32_t kFacialLayer = 0x8DB06528;

// Both 0 and all ones count as unset, so zeroed data and data marked as none are skipped alike.
bool EfValid(uint32_t v) { return v != kEfNone && v != 0; }

uint32_t FxResource(uint32_t type, uint32_t crc) {
    if (gpAPIResource == nullptr || !EfValid(crc)) return kEfNone;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

GameObjHandle FxObject(uint32_t crc) {
    if (gpAPIGameObj == nullptr || !EfValid(crc)) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(0x103, crc);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

void BaseHeroVK::InitCombatFX() {
    InitVoiceAndFootsteps();
    const uint32_t resource =
        gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kEffectsBlockType, BUCRCGenerate("HeroEffects")) : kEfNone;
    GLParamBlock* block = resource != kEfNone && gpAPIResource != nullptr ? gpAPIResource->GetParamBlock(resource) : nullptr;
    HeroEffectsData d;
    // Cleared before the data is read: if the block is missing or refused, the early return below
    // leaves no overrides from an earlier set-up active.
    muiCueOverrideCount = 0;
    LoadComboHitFX(block != nullptr ? block->GetData() : nullptr);
    if (!ReadHeroEffects(block != nullptr ? block->GetData() : nullptr, &d)) return;
    for (uint32_t i = 0; i < 3; ++i) {
        mauiImpactFX[i] = FxObject(d.auiImpactFX[i]);
        mauiImpactSounds[i] = FxResource(12, d.auiImpactSounds[i]);
    }
    muiCueOverrideCount = d.uiCueOverrideCount;
    for (uint32_t i = 0; i < muiCueOverrideCount; ++i) maCueOverrides[i] = d.aCueOverrides[i];
    mauiHurtFX[0] = FxObject(d.uiHurtFX);
    muiHurtFXSound = FxResource(12, d.uiHurtSound);
    InitHeroEffectGroups(d);
}

// ---------------------------------------------------------------------------------------------
// Animation events

int32_t BaseHeroVK::HandleFXAnimEvent(void* data) {
    if (data == nullptr) return 0;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    switch (event.uiEventId) {
        case kEvent_TargetHitFX: {
            // The blow's contact, while there is a target: its effect and sound at the bone the
            // event names (the right hand when it names none).
            if (mhCombatTarget == kInvalidGameObjHandle) return 1;
            // Data up to 0xFF is too small to be taken as a bone name: 0x05 selects the right
            // hand, while a full CRC is used as it stands.
            const uint32_t bone = event.uiData > 0xFF ? event.uiData : kBone_RightHand;
            AnimEventHeroHitFX(bone, BXVector3(), false, kInvalidGameObjHandle);
            return 1;
        }
        case kEvent_HitFX: {
            // The hero's hit effect of the event's index; 0xFF names none.
            const uint32_t index = event.uiData & 0xFF;
            // The index is the low byte of the data, so 0x102 selects entry 2. Values from 3 up
            // have no entry and count as handled without an effect.
            if (index == 0xFF || index >= 3 || !EfValid(mauiHurtFX[index])) return 1;
            FXHitData fx;
            fx.ahFX[0] = mauiHurtFX[index];
            if (gpAPIGameObj != nullptr) {
                BUVector3 p;
                gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
                fx.vPos = p;
            }
            // Spawned without the cool-down, so an effect placed in an animation neither waits for
            // a recent hurt effect nor delays the next one.
            SpawnCombatFXVKHurt(fx, false);
            return 1;
        }
        case kEvent_ImpactOnGround:
            PlayFXImpactOnGround(event.uiData);
            return 1;
        case kEvent_CueOverride:
            ManageCueOverride(event.uiData);
            return 1;
        case kEvent_CrawlFootStep:
            WallCrawlFootStepFX(event.uiData);
            return 1;
        case kEvent_GroundSlam:
            PlayGroundSlam();
            return 1;
        default:
            return HandleFXGroupEvent(data);
    }
}

int32_t BaseHeroVK::HandlePostAnimEvent(void* data) {
    // Null data counts as handled, so nobody else tries to read it. The effects handler goes
    // first, and an event it takes never reaches the cases below.
    if (data == nullptr || HandleFXPostAnimEvent(data) != 0) return 1;
    AnimEvent_MsgData event{};
    std::memcpy(&event, data, sizeof event);
    switch (event.uiEventId) {
        case kEvent_KillRopes:
            KillWebRopes();
            return 1;
        case kEvent_AnimCamera:
            StartPendingAnimCamera();
            return 1;
        case kEvent_CombatCleanup: {
            const uint32_t state = GetCurrentState(0);
            // The cleanup request is passed on only from the two evade states. In other states the
            // event is still reported as handled, but nothing is posted.
            if (state != kHeroState_WebStrikeEvade && state != kHeroState_AerialWebStrikeEvadeOutro) return 1;
            const uint8_t on = event.uiData != 0 ? 1 : 0;
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CombatCleanupRequest, &on, 1, kPostQueue_Auto);
            return 1;
        }
        case kEvent_PullRope:
            HandlePullRopeEvent(event.uiData);
            return 1;
        case kEvent_ComboMoveEnded:
            ++muiComboMovesEnded;
            if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_ComboMoveEnded, nullptr, 0, kPostQueue_Auto);
            return 1;
        default:
            return 0;
    }
}

bool BaseHeroVK::HandlePullRopeEvent(uint32_t value) {
    // Only a controller that holds the hero gives the rope its far end.
    if (GetCurrentState(0) != kHeroState_ExternalControl || mhController == kInvalidGameObjHandle) return false;
    // The message carries only the event's first data word: the rope takes the block's defaults
    // from the right hand, its end given by the controller.
    uint8_t block[ParamDescBlocks::StartWebRopeArgs::kSize] = {};
    const uint32_t none = ParamDescBlocks::StartWebRopeArgs::kNoCRC;
    const float floats[5] = {80.0f, 1.0f, 0.0f, 1.5f, 3.0f};
    std::memcpy(block, &ParamDescBlocks::StartWebRopeArgs::kSize, 4);
    // The block starts zeroed, and these three name fields need the explicit no-name value instead
    // of 0.
    for (const uint32_t at : {0x0Cu, 0x20u, 0x24u}) std::memcpy(block + at, &none, 4);
    std::memcpy(block + 0x10, &kBone_RightHand, 4);
    // The five floats fill 20 bytes, from 0x34 up to 0x48, and must keep the order of the block's
    // fields.
    std::memcpy(block + 0x34, floats, sizeof floats);
    const bool made = HandleWebRopeAnimEvent(block, sizeof block);
    VK_LOG("hero", "F%u %s pull rope event %u %s", camlog::Frame(), LogName(), value, made ? "made" : "refused");
    return made;
}

// Holds a single request until the animation's camera event calls StartPendingAnimCamera; a second
// call before that replaces the first.
void BaseHeroVK::SetPendingAnimCamera(GameObjHandle camera, uint8_t mode, float value, GameObjHandle focus) {
    mhPendingAnimCamera = camera;
    mucPendingAnimCameraMode = mode;
    mfPendingAnimCameraValue = value;
    mhPendingAnimCameraFocus = focus;
}

void BaseHeroVK::StartPendingAnimCamera() {
    const GameObjHandle camera = mhPendingAnimCamera;
    // Modes other than 2 and 3 return without clearing the request, so the camera stays pending.
    if (camera == kInvalidGameObjHandle || (mucPendingAnimCameraMode != 2 && mucPendingAnimCameraMode != 3)) return;
    if (gpAPILogic != nullptr) {
        // Mode 3 gets its focus target first, so the camera already has it when its timer starts
        // and it is registered with the manager.
        if (mucPendingAnimCameraMode == 3 && mhPendingAnimCameraFocus != kInvalidGameObjHandle) {
            GameObjHandle focus = mhPendingAnimCameraFocus;
            gpAPILogic->SendMessage(camera, nullptr, kMsg_DuoFocusSetTarget, &focus);
        }
        float value = mfPendingAnimCameraValue;
        gpAPILogic->SendMessage(camera, nullptr, kMsg_CameraStartIdleTimer, &value);
    }
    const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
    if (manager != kInvalidGameObjHandle) {
        RegisterCamData reg;
        reg.Set(camera, kAnimCameraPriority, 0, 0, 0.0f, 0, 0.0f, 0, 0);
        CameraManager::RegisterCamera(manager, reg);
    }
    // Cleared even when no camera manager was found, so a repeated event does not start the same
    // camera again.
    mhPendingAnimCamera = kInvalidGameObjHandle;
    mhPendingAnimCameraFocus = kInvalidGameObjHandle;
}

// ---------------------------------------------------------------------------------------------
// Hurt effects and impacts

void BaseHeroVK::UpdateHurtFXCooldown(float dt) {
    // Nothing is subtracted while the effect is ready. With 0.05 left and a dt of 0.1 the timer
    // reaches -0.05 and the effect is ready again; the overshoot does not shorten the next wait,
    // which starts from the full value.
    if (mbHurtFXReady) return;
    mfHurtFXCooldown -= dt;
    if (mfHurtFXCooldown <= 0.0f) mbHurtFXReady = true;
}

uint32_t BaseHeroVK::StartHeroSound(uint32_t cue) {
    if (!EfValid(cue)) return kEfNone;
    ++muiSoundsStarted;
    return FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, kEfNone, false, kEfNone, false, BUVector3(0.0f, 0.0f, 0.0f));
}

bool BaseHeroVK::SpawnCombatFXVKHurt(const FXHitData& fx, bool useCooldown) {
    // Slot 0 decides for the whole hit: without it there is no sound, slots 1 and 2 are not looked
    // at, and the cool-down is not used up.
    if (fx.ahFX[0] == 0 || fx.ahFX[0] == kInvalidGameObjHandle) return false;
    if (useCooldown) {
        // During the cool-down the sound is held back together with the effects, because this test
        // comes before both.
        if (!mbHurtFXReady) return false;
        mbHurtFXReady = false;
        mfHurtFXCooldown = kHurtFXCooldown;
    }
    StartHeroSound(fx.uiSound);
    BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        // Slots 1 and 2 are optional, and a gap does not stop the slots after it.
        if (fx.ahFX[i] == 0 || fx.ahFX[i] == kInvalidGameObjHandle) continue;
        // Attached effects follow the bone named for their slot. The others share the one world
        // position and take the hero's up and forward axes.
        if (fx.ucAttachToBones != 0) {
            FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, fx.ahFX[i], fx.auiBones[i], nullptr,
                                                       nullptr, nullptr, false, false, nullptr);
        } else {
            const BUVector3 p = fx.vPos;
            FXUtil::StartFxEventPosInWorldThreadSafe(fx.ahFX[i], &p, &up, &at, false, false, nullptr);
        }
        ++muiEffectsStarted;
    }
    return true;
}

namespace {

// The ground below the hero: a ray from 2 m above its position 10 m down.
bool GroundBelow(GameObjHandle self, BXVector3* hit) {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return false;
    BUVector3 pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    PSRayIntersectionIn in;
    // Starting above the position still finds ground that the hero has sunk into slightly. For a
    // hero at y = 5 the ray runs from 7 to -3, so it reaches 8 m below the position.
    in.vOrigin = BUVector3(pos.x, pos.y + 2.0f, pos.z);
    in.vDelta = BUVector3(0.0f, -10.0f, 0.0f);
    in.uiFlags = 0x200;
    in.uiEnvMask = 0x02000001u;
    in.uiObjMask = 0x02000001u;
    // The hero's own body is ignored; otherwise the ray, which starts above it, could hit the
    // hero.
    in.hIgnored = self;
    in.hRequester = self;
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == kRayResult_None) return false;
    *hit = out.vPoint;
    // A hit point that is not finite counts as no ground. The output has been written by then, so
    // callers may use it only when the result is true.
    return std::isfinite(hit->x) && std::isfinite(hit->y) && std::isfinite(hit->z);
}

}  // namespace

bool BaseHeroVK::PlayFXImpactOnGround(uint32_t size) {
    BXVector3 hit;
    if (!GroundBelow(mhSelf, &hit)) return false;
    // Sizes beyond the table use the largest impact: 0, 1 and 2 stand as they are, and 7 becomes
    // 2.
    const uint32_t s = size < 3 ? size : 2;
    FXHitData fx;
    fx.ahFX[0] = mauiImpactFX[s];
    fx.uiSound = mauiImpactSounds[s];
    fx.vPos = hit;
    // True is returned once ground is found, whether or not an effect played. An impact with no
    // effect is silent too, since the spawn stops at an empty slot 0.
    SpawnCombatFXVKHurt(fx, false);
    return true;
}

bool BaseHeroVK::PlayGroundSlam() {
    BXVector3 hit;
    if (!GroundBelow(mhSelf, &hit)) return false;
    // The slam's effects are the large impact's.
    const BUVector3 p = hit;
    // The effect is optional and the attack is not: with no large impact in the data the slam
    // still hits.
    if (EfValid(mauiImpactFX[2])) {
        FXUtil::StartFxEventPosInWorldThreadSafe(mauiImpactFX[2], &p, nullptr, nullptr, false, false, nullptr);
        ++muiEffectsStarted;
    }
    // The area attack there, the hero's.
    AoeDataIn aoe;
    // The attack is centred on the ground point, not on the hero, so both the effect and the hits
    // sit where the slam lands.
    aoe.cast.vCentre = p;
    aoe.cast.fRadius = kSlamRadius;
    aoe.cast.hRequester = mhSelf;
    aoe.uiType = kSlamHitType;
    aoe.uiSubtype = kSlamHitSubtype;
    aoe.uiHitFlags = kSlamHitFlags;
    AoeManager::ExecuteAoe(aoe);
    ++muiAreaAttacks;
    return true;
}

void BaseHeroVK::StartLandFXOnObject(GameObjHandle object) {
    // The object answers by writing its material index through this pointer. If there is no object
    // or it does not answer, 0 remains and gives the default landing sound.
    uint32_t index = 0;
    if (gpAPILogic != nullptr && object != kInvalidGameObjHandle) gpAPILogic->SendMessage(object, nullptr, kMsg_SwingAnchorTaken, &index);
    // An index outside the table, or one whose sound was not found, also falls back to entry 0.
    // The range test must come first, as it guards the table read after it.
    const uint32_t i = index < kLandMaterialCount && EfValid(mauiLandSounds[index]) ? index : 0;
    StartHeroSound(mauiLandSounds[i]);
}

void BaseHeroVK::WallCrawlFootStepFX(uint32_t limb) {
    // Maps the event's limb number to the index that GetBone takes: limb 0 gives 8 and limb 2
    // gives 10. Numbers above 3 would read past the table, hence the test below.
    static constexpr uint32_t kLimbBones[4] = {8, 7, 10, 9};
    if (limb > 3) return;
    const uint32_t cue = FootTableEntry(mauiFootSounds, kFootSurfaces, muiGroundMaterial);
    if (!EfValid(cue)) return;
    ++muiSoundsStarted;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, kEfNone, false, GetBone(kLimbBones[limb]), false,
                            BUVector3(0.0f, 0.0f, 0.0f));
}

// The first entry with a matching key decides, so a later duplicate has no effect. The result
// tells whether a sound was requested: a muted entry or a cue that cannot be found gives false,
// with no fallback to the key's own sound.
bool BaseHeroVK::ManageCueOverride(uint32_t key) {
    for (uint32_t i = 0; i < muiCueOverrideCount; ++i) {
        const CueOverride& o = maCueOverrides[i];
        if (o.uiKey != key) continue;
        if (o.uiCue == kEfNone) return false;  // muted
        const uint32_t cue = FxResource(12, o.uiCue);
        if (!EfValid(cue)) return false;
        uint32_t bone = kEfNone;
        // Stays at the no-bone value when the entry names none, and the sound is then started
        // without a bone.
        if (o.uiBone != kEfNone && gpAPI3dObj != nullptr) bone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, o.uiBone);
        ++muiSoundsStarted;
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, FxResource(9, o.uiSecond), false, bone, false,
                                BUVector3(0.0f, 0.0f, 0.0f));
        return true;
    }
    // With no override, the key itself is taken as the name of the cue.
    return EfValid(StartHeroSound(FxResource(12, key)));
}

// ---------------------------------------------------------------------------------------------
// Voice layer and cameras

void BaseHeroVK::StartVOFacialAdditiveAnim(uint32_t resource) {
    // An invalid resource returns before the layer is touched, so whatever plays there continues.
    if (!EfValid(resource)) return;
    maAnimTrees[0].Play(kFacialLayer, resource, 1, 1, 0.2f, 0.0f, 1.0f, 1.0f, 3);
    maAnimTrees[0].BlenderSetFade(kNode_Facial, 0.99f, 0.2f, 0);
}

void BaseHeroVK::ProcessJITCamSettings(const void* data, uint32_t message) {
    if (data == nullptr || gpAPILogic == nullptr) return;
    uint32_t words[2] = {0, kEfNone};
    // Two words are always read, so the data must hold at least 8 bytes. The first selects the
    // camera; the second matters only for case 2, where it is the camera's handle.
    std::memcpy(words, data, sizeof words);
    GameObjHandle camera = kInvalidGameObjHandle;
    switch (words[0]) {
        case 0: {
            const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
            // The manager writes its answer into camera. With no manager or no answer it stays
            // invalid, and the settings are dropped below.
            if (manager != kInvalidGameObjHandle) gpAPILogic->SendMessage(manager, nullptr, kMsg_CameraGetCurrent, &camera);
            break;
        }
        case 1:
        case 3: {
            const uint32_t state = GetCurrentState(0);
            if (state == kHeroState_None) return;
            camera = GetCameraRecord(GetStateCameraSlot(state)).hCamera;
            break;
        }
        case 2:
            camera = GameObjHandle(words[1]);
            break;
        default:
            return;
    }
    if (camera == kInvalidGameObjHandle) return;
    // The whole data is passed on under the message it came with. The cast is there because
    // SendMessage takes a pointer to non-const data.
    gpAPILogic->SendMessage(camera, nullptr, message, const_cast<void*>(data));
}

void BaseHeroVK::UnregisterCameraToUnregisterWhenActing() {
    if (mhActingCamera == kInvalidGameObjHandle) return;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhActingCamera, nullptr, kMsg_UnregisterWhenActing, nullptr);
    // Forgetting the handle makes further calls do nothing until another acting camera is set, so
    // one camera is not told twice.
    mhActingCamera = kInvalidGameObjHandle;
}
