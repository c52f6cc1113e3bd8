// HiddenVelkar: the template, registration, the seven-step collection and the reward.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/HiddenVelkar.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs one hidden collectible from placement to reward. Init copies the template's model and
// starts the idle effect, PostInit registers the object with the pickable manager and the HUD, and
// a pick-up message or an activate action then requests the pick-up state, whose enter function
// does the whole collection. The reward comes later, through a message the object posts to itself.
// The bits in mucFlags tie these steps together: they tell the template from the others, keep a
// found object from being offered again and pair each registration with one removal. PostInit
// needs the settings pointer that Init stores.
GL_LOGIC_FACTORY(HiddenVelkar)

namespace {

// Both a non-zero challenge and mode 1 are needed. Init and PostInit each ask, the first to skip
// the setup and the second to kill the object.
bool HiddenChallengeRunning() { return GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 1; }

// Sends to the hidden-collectible HUD, which exists only when more than 25 elements do.
void HiddenHud(uint32_t message, void* payload) {
    if (HUDManager::smuiHUDElementCount <= HiddenVelkar::kHudElement) return;
    HUDManager::SendMessageHUD(HiddenVelkar::kHudElement, message, payload);
}

}  // namespace

HiddenVelkar::HiddenVelkar(void* paramData) : BaseLogic(kStateCount, paramData) {
    // State 0 has no functions at all: the object rests there until HandleMessage or HandleAction
    // requests kState_PickUp.
    SetStateFn(0, nullptr, nullptr, nullptr);
    SetStateFn(kState_TravelToHero, UpdateFn(&HiddenVelkar::UpdateTravelToHero), StateFn(&HiddenVelkar::EnterTravelToHero),
               nullptr);
    SetStateFn(kState_PickUp, nullptr, StateFn(&HiddenVelkar::EnterPickUp), nullptr);
    SetNextState(0);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

HiddenVelkar::~HiddenVelkar() {
    // PostInit returns early for the template, so it has no registration to undo. For the others
    // Unregister checks its own flag, so destruction after a pick-up sends nothing twice.
    if ((mucFlags & kFlag_Template) == 0) Unregister();
}

GameObjHandle HiddenVelkar::Self() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

GameObjHandle HiddenVelkar::Template() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, kTemplateCRC) : kInvalidGameObjHandle;
}

GameObjHandle HiddenVelkar::IdleFx() const { return mIdleFx.Get(); }

// The flag covers this instance from the moment of pick-up; the lookup by CRC also recognises an
// object created again after its key was recorded.
bool HiddenVelkar::Collected() const {
    const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) : collectible::kNone;
    return (mucFlags & kFlag_Collected) != 0 || GameManager::IsVelkarCollected(crc);
}

void HiddenVelkar::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    // The template branch returns before the settings and the instancing, so the template neither
    // copies itself nor gets an idle effect. It is active but drawn by no camera, as its mask is
    // 0.
    if (gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == kTemplateCRC) {
        mucFlags |= kFlag_Template;
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kTemplateGroupMask);
        return;
    }
    // The object is left without settings, model or effect here; PostInit makes the same test and
    // kills it.
    if (HiddenChallengeRunning() || Collected()) return;
    const collectible::View settings = collectible::DataBlock(kSettingsCRC);
    // Only the address is kept, and PostInit and EnterPickUp build a new view from it, so the
    // block has to stay loaded as long as this object may use it.
    mpSettings = settings.Data();
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    const GameObjHandle source = Template();
    if (source != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->InstanciateFrom(kGameObjHandle_Self, nullptr, source, nullptr);
    // When the settings name no idle effect the nested view is empty, both reads below give kNone
    // and the effect is skipped without a separate test.
    const collectible::View idle = settings.Nested(kOffIdleFx);
    const uint32_t fxCrc = idle.U32(12), boneCrc = idle.U32(16);
    if (fxCrc != collectible::kNone) {
        const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, fxCrc);
        // 255 stands for no bone and is used when the settings name none, so the effect then
        // follows the object itself.
        const uint32_t bone =
            boneCrc == collectible::kNone || gpAPI3dObj == nullptr ? 255u : gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, boneCrc);
        FXUtil::StartFxEventParentAtBoneThreadSafe(kGameObjHandle_Self, nullptr, fx, bone, nullptr, nullptr, nullptr, false, false,
                                                   &mIdleFx);
    }
}

void HiddenVelkar::PostInit() {
    if ((mucFlags & kFlag_Template) != 0 || gpAPIGameObj == nullptr) return;
    if (HiddenChallengeRunning() || Collected()) {
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    GOUtil::AddDistanceDeactivation();
    // Only an active object is registered. The flag stops a second registration and is what
    // Unregister later looks at to know that there is something to take back.
    if (gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr) && (mucFlags & kFlag_Registered) == 0) {
        mucFlags |= kFlag_Registered;
        const GameObjHandle self = Self();
        PickableManager::RegisterPickableObject(self, kPickableKind);
        GameObjHandle h = self;
        HiddenHud(kMsg_HUDHiddenVelkarRegister, &h);
    }
    const collectible::View settings = collectible::View::Of(mpSettings);
    const uint32_t cue = collectible::Resource(collectible::kCueType, settings.U32(kOffIdleCue));
    if (cue != collectible::kNone) {
        // The handle is kept because this sound has to be stopped in EnterPickUp; the collect
        // sound there is started without keeping one.
        mhIdleSound = FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, kSound3dMode, collectible::kNone, false, 255,
                                              false, BUVector3(0.0f, 0.0f, 0.0f));
    }
}

// Called on pick-up and again from the destructor. Clearing the flag first makes the second call
// return at once. The HUD hears of it before the manager drops the object, the reverse of the
// order in PostInit.
void HiddenVelkar::Unregister() {
    if ((mucFlags & kFlag_Registered) == 0) return;
    mucFlags &= uint8_t(~kFlag_Registered);
    GameObjHandle self = Self();
    HiddenHud(kMsg_HUDHiddenVelkarUnregister, &self);
    PickableManager::RemovePickableObject(self);
}

bool HiddenVelkar::Record(uint32_t key, int32_t& session, int32_t& index) {
    // The lookup fills session and index. An unlisted key, a negative index or an index of 10 and
    // above is refused before anything is stored.
    if (!GameManager::FindHiddenVelkarLocation(key, session, index) || index < 0 || uint32_t(index) >= kMaxSessionIndex) return false;
    const bool grew = collectible::SetInsert(GameManager::smVelkarCollected, GameManager::kVelkarSlots,
                                             GameManager::smuiVelkarCollectedCount, key);
    // Index 3 sets bit 0x8 in its session's word. A session outside the array skips only this bit;
    // the key is already in the set by then.
    if (session >= 0 && uint32_t(session) < sizeof GameManager::smSessionVelkarCollectedFlags / sizeof(uint16_t)) {
        GameManager::smSessionVelkarCollectedFlags[session] |= uint16_t(1u << index);
    }
    return grew;
}

// The state has no update function, so everything happens in this one call. The collected flag
// goes up first: from then on an activate action is refused and the end of a cutscene no longer
// shows the idle effect.
void HiddenVelkar::EnterPickUp(uint32_t) {
    if ((mucFlags & kFlag_Template) != 0 || gpAPIGameObj == nullptr) return;
    // 1. Collected and no longer a pickable.
    mucFlags |= kFlag_Collected;
    Unregister();
    // 2. The idle loop stops.
    FXUtil::StopSoundEvent(&mhIdleSound, 3);
    // 3. Remembered for the session; the hero hears of it; the save's counter grows with the set.
    const uint32_t key = gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr);
    int32_t session = -1, index = -1;
    const bool grew = Record(key, session, index);
    VK_LOG("collect", "F%u %s hidden collected session %d index %d", collectible::Frame(), fxlogic::NameOf(kGameObjHandle_Self).sz,
           session, index);
    if (gpAPILogic != nullptr) {
        const GameObjHandle hero = PlayerData::GetPlayerGameObj(muiUniverse);
        if (hero != kInvalidGameObjHandle) gpAPILogic->SendMessage(hero, nullptr, kMsg_CollectibleFound, nullptr);
    }
    // Record answers false for a key already in the set, so picking up the same collectible again
    // leaves the saved count alone, although the hero has still been told.
    if (grew) SaveDataManager::ModifyGoldenVelkarCount(1);
    // 4. The collect sound.
    const collectible::View settings = collectible::View::Of(mpSettings);
    const uint32_t cue = collectible::Resource(collectible::kCueType, settings.U32(kOffCollectCue));
    if (cue != collectible::kNone) {
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, kSound3dMode, collectible::kNone, false, 255, false,
                                BUVector3(0.0f, 0.0f, 0.0f));
    }
    // 5. The idle effect goes.
    const GameObjHandle fx = IdleFx();
    // The effect may have ended by itself in the meantime, hence the test for a killed object
    // before posting to it.
    if (fx != kInvalidGameObjHandle && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(fx, nullptr)) {
        gpAPILogic->PostMessage(fx, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mIdleFx.Forget();
    // 6. The collect effect where it lay.
    BUVector3 x, y, z, p;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &p);
    const uint32_t collectFx = settings.Nested(kOffCollectFx).U32(12);
    if (collectFx != collectible::kNone) {
        FXUtil::StartFxEventPosInWorldThreadSafe(gpAPIGameObj->FindGameObjFromCRC(trigger::kAnyObjType, collectFx), &p, &y, &z,
                                                 false, false, nullptr);
    }
    // 7. Out of sight, the reward, the HUD's count and the actions.
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
    // Handled in HandleMessage, which reads the position at that time and launches the orbs. The
    // object is therefore only hidden here, not killed.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_GrantPickUpReward, nullptr, 0, kPostQueue_Auto);
    uint32_t one = 1;
    HiddenHud(kMsg_HUDHiddenVelkarsShow, &one);  // kMsg_HUDHiddenVelkarCollected
    // The action list comes from this object's own parameter block, not from the settings block
    // that the collectibles share.
    trigger::Block(GetParamData()).SendList(kOffActions);
}

void HiddenVelkar::EnterTravelToHero(uint32_t) {
    mfTravelDelay = kTravelDelay;
    mfTravelStep = 0.0f;
}

// Waits out the delay, then moves towards the hero's carry bone with a growing step. The step is a
// distance per update, not a speed: at dt 0.05 it grows by 0.01 each update and reaches its cap of
// 1.0 after about 100 updates, or 5 seconds.
void HiddenVelkar::UpdateTravelToHero(float dt) {
    if (mfTravelDelay > 0.0f) {
        mfTravelDelay -= dt;
        return;
    }
    mfTravelStep = std::fmin(mfTravelStep + kTravelRate * dt, 1.0f);
    // Carry bones are asked for universes 0 and 1 only; for others 255 selects the hero's own
    // position.
    const uint32_t bone = muiUniverse < 2 ? PlayerData::GetHeroCarryBone(muiUniverse) : 255u;
    const BUVector3 target = collectible::BonePos(PlayerData::GetPlayerGameObj(muiUniverse), bone);
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
    const float dx = target.x - p.x, dy = target.y - p.y, dz = target.z - p.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance <= 1e-6f) return;
    const float step = std::fmin(mfTravelStep, distance);
    const BUVector3 at(p.x + dx * step / distance, p.y + dy * step / distance, p.z + dz * step / distance);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at);
    // The exact comparison holds because fmin returns distance itself when the step would reach
    // the target: with 0.4 left and a step of 0.5, step is 0.4 and the pick-up begins.
    if (step == distance) SetNextState(kState_PickUp);
}

int32_t HiddenVelkar::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a) || a.uiAction != kAction_Activate) return BaseLogic::HandleAction(data);
    // The template and found collectibles swallow the action: 1 is returned, and the base class
    // does not see it.
    if ((mucFlags & kFlag_Template) != 0 || Collected()) return 1;
    trigger::ActivateSelf(true);
    HUDManager::ShowHUDElement(kBannerElement, true);
    SetNextState(kState_PickUp);
    return 1;
}

// Cases that return 1 end here, while those that break, such as the distance and respawn messages,
// are also passed on to BaseLogic.
int32_t HiddenVelkar::HandleMessage(uint32_t message, void* data) {
    const bool isTemplate = (mucFlags & kFlag_Template) != 0;
    switch (message) {
    case kMsg_PickablePickedUp:
        // Set ahead of EnterPickUp, so Collected() is already true once this message has been
        // handled.
        mucFlags |= kFlag_Collected;
        SetNextState(kState_PickUp);
        return 1;
    case kMsg_PickableDistance:
        if (data != nullptr) {
            float d = 0.0f;
            std::memcpy(&d, data, sizeof d);
            HiddenHud(kMsg_HUDHiddenVelkarDistance, &d);
        }
        break;
    case kMsg_CutsceneHideObject:
        if (collectible::PayloadUniverse(data) == muiUniverse && !isTemplate) collectible::SetCamMask(IdleFx(), 0);
        return 1;
    case kMsg_CutsceneShowObject:
        // Hiding needs no collected test, but showing does: without it the end of a cutscene could
        // bring back the effect of a collectible already found.
        if (collectible::PayloadUniverse(data) == muiUniverse && !isTemplate && (mucFlags & kFlag_Collected) == 0) {
            collectible::SetCamMask(IdleFx(), collectible::PackageCamMask());
        }
        return 1;
    case kMsg_RenderCamMaskChanged:
        // A change of the camera mask could make the template visible, so its mask is put back to
        // 0.
        if (isTemplate && gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        return 1;
    case kMsg_GrantPickUpReward: {
        BUVector3 p(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &p);
        collectible::LaunchReward(collectible::kHiddenVelkarKey, p);
        return 1;
    }
    case kMsg_Respawned:
        GOUtil::AddDistanceDeactivation();
        break;
    case kMsg_AnimCueEnd:
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(kGameObjHandle_Self, nullptr, 0);
        // The model is copied in a message of its own, handled after this one, which only hides
        // the object.
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_HiddenVelkarInstanciate, nullptr, 0, kPostQueue_Auto);
        return 1;
    case kMsg_HiddenVelkarInstanciate: {
        const GameObjHandle source = Template();
        if (source != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->InstanciateFrom(kGameObjHandle_Self, nullptr, source, nullptr);
        return 1;
    }
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}
