// The static mine.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/StaticMine.h"

#include <cmath>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {
// Runs a ground mine that opens when the controlled hero comes near, closes when he leaves, and
// passes contacts on to BaseMine. The constructor loads the design, Init resolves the animations
// and the FX bone, and from then on both state updates go through CheckOpenClose, which picks the
// state from the hero's distance. Entering and leaving the open state plays the animations and
// starts or ends the open FX. Touches come either from physics or, for a mine without a body, from
// CheckOpenClose itself, and both take the same path through HandlePhysicPrimCol.
ResourceHandle FindAnim(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(tentacle::kAnimType, crc) : tentacle::kNone;
}
}  // namespace

StaticMine::StaticMine(void* paramBlock) : BaseMine(kStateCount, paramBlock), mTree(0, kGameObjHandle_Self) {
    SetStateFn(kState_Close, UpdateFn(&StaticMine::UpdateClose), nullptr, nullptr);
    SetStateFn(kState_Open, UpdateFn(&StaticMine::UpdateOpen), StateFn(&StaticMine::EnterOpen), StateFn(&StaticMine::ExitOpen));
    trigger::AddGroups(0x80000);
    InitDesignParam(trigger::Block(paramBlock).U32(kOffMineDesign, tentacle::kNone));
    // HasDesign can be asked only after InitDesignParam has run; a mine left without a design
    // kills itself here.
    if (!HasDesign() && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void StaticMine::Init() {
    // Set ahead of the base Init, so that the closed state is already the active one when the base
    // code runs.
    muiActiveState = kState_Close;
    BaseMine::Init();
    if (!HasObjectBlock()) return;
    InitAnims();
    // EnterOpen parents the open FX to this bone.
    if (gpAPI3dObj != nullptr) muiAttachBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, kAttachBoneCRC);
}

void StaticMine::InitAnims() {
    if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
        gpAPIAnimation->TreeInitializeFromResourceID(kGameObjHandle_Self, nullptr,
                                                     gpAPIResource->FindResourceFromCRC(tentacle::kTreeType, kTreeCRC));
    }
    mhClosedIdle = FindAnim(kAnimClosedIdle);
    mhOpen = FindAnim(kAnimOpen);
    mhOpenIdle = FindAnim(kAnimOpenIdle);
    mhClose = FindAnim(kAnimClose);
    mTree.Play(kIdleNode, mhClosedIdle, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

// Sets up the body so that it does not fall, then gives two collision primitives, found by CRC,
// their own flags. A negative index means that the model has no such primitive, and its setup is
// skipped.
void StaticMine::InitPhysic() {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    const GameObjHandle s = kGameObjHandle_Self;
    gpAPIPhysic->SetMass(s, nullptr, 1.0f);
    PSPhysicParams params;
    // The parameters are read first, so that writing them back changes the gravity and nothing
    // else.
    gpAPIPhysic->GetPhysicParams(s, nullptr, params);
    params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(s, nullptr, params);
    const int32_t shell = gpAPIPhysic->ColPrimFindIndexFromCRC(s, nullptr, 0x7E678633u);
    if (shell >= 0) {
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, uint32_t(shell), 0x80);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, uint32_t(shell), 0x80000);
        gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, uint32_t(shell), 1);
    }
    const int32_t trigger = gpAPIPhysic->ColPrimFindIndexFromCRC(s, nullptr, 0x91DCCE8Eu);
    if (trigger >= 0) {
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(s, nullptr, uint32_t(trigger), 0x120);
        gpAPIPhysic->ColPrimNoCRFlagsObjAdd(s, nullptr, uint32_t(trigger), 0x120);
        gpAPIPhysic->ColPrimFlagsAdd(s, nullptr, uint32_t(trigger), 0x11);
        gpAPIPhysic->ColPrimDisableCollisionFlagsAdd(s, nullptr, uint32_t(trigger), 0x80000);
    }
    gpAPIPhysic->SetBodyActivationState(s, nullptr, PSActivationState_e(1));
}

void StaticMine::CheckOpenClose() {
    uint32_t bone = kNoBone;
    const GameObjHandle hero = ControlledHero(&bone);
    const BUVector3 pos = Position();
    // Both sides are squared, which saves a root: at 30 units 900 < 1024 opens the mine, at
    // exactly 32 units 1024 < 1024 fails and it closes. Without a hero it closes too.
    const bool near = hero != kInvalidGameObjHandle && (BoneWorldPos(hero, bone) - pos).LengthSq() < kOpenDistance2;
    GoTo(near ? kState_Open : kState_Close);
    // Without a body nothing reports the hero's touch: his feet within reach of the mine are it.
    if (!near || HasBody() || gpAPIGameObj == nullptr) return;
    BUVector3 feet(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &feet);
    BUVector3 across = feet - pos;
    across.y = 0.0f;
    // Feet 0.5 across and 1.0 above the mine count as a touch; 0.6 across or 1.5 in height does
    // not, as both limits are exclusive.
    if (across.Length() < kReach && std::fabs(feet.y - pos.y) < kReachHeight) {
        PhysicPrimCollision_MsgData contact;
        contact.hOther = hero;
        // Going through the normal contact handler keeps the hero's ability check in force for
        // this touch as well.
        HandlePhysicPrimCol(&contact);
    }
}

bool StaticMine::HasBody() const {
    return gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr);
}

void StaticMine::UpdateClose(float) { CheckOpenClose(); }
void StaticMine::UpdateOpen(float) { CheckOpenClose(); }

void StaticMine::EnterOpen(uint32_t) {
    mTree.Play(kOpenNode, mhOpen, 0x10, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    // A valid handle means that the FX was already started, so a second one is not stacked on it.
    if (mhOpenFX == kInvalidGameObjHandle) {
        mhOpenFX = FXUtil::StartFxEventParentAtBone(mhSelf, nullptr, FindEmitter(mObject.uiOpenFXCRC), muiAttachBone, nullptr,
                                                    nullptr, nullptr, false, false);
    }
}

void StaticMine::ExitOpen(uint32_t) {
    mTree.Play(kOpenNode, mhClose, 0x18, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    if (tentacle::Alive(mhOpenFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhOpenFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    // Forgotten even if the FX had already died, or the next EnterOpen would start none.
    mhOpenFX = kInvalidGameObjHandle;
}

void StaticMine::HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact) {
    if (contact == nullptr) return;
    uint32_t bone = kNoBone;
    if (contact->hOther == ControlledHero(&bone) && gpAPILogic != nullptr) {
        // Starts at 0, so a hero who leaves the query unanswered counts as having no active
        // ability, and the contact goes on to the base class.
        uint8_t active = 0;
        gpAPILogic->SendMessage(contact->hOther, nullptr, kMsg_QueryDamperBlock, &active);
        if (active == 1) return;
    }
    BaseMine::HandlePhysicPrimCol(contact);
}

void StaticMine::Reset() {
    BaseMine::Reset();
    GoTo(kState_Close);
}

void StaticMine::Activate(bool on) {
    if (on) {
        const uint32_t current = GetCurrentState();
        // A mine already closed or open keeps its state; from any other state it starts again
        // closed.
        if (current != kState_Close && current != kState_Open) GoTo(kState_Close);
    }
    BaseMine::Activate(on);
}

int32_t StaticMine::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_AnimCueEnd) {
        auto* end = static_cast<AnimCueEnd_MsgData*>(data);
        const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
        // When the opening animation ends, the open idle follows it on the node that sent the cue.
        // A message size of 0xFFFFFFFF passes the size check, while a known size must cover the
        // whole struct. The test against kNone keeps an animation that was not found from matching
        // an end message that carries kNone.
        if (end != nullptr && (size == 0xFFFFFFFFu || size >= sizeof(AnimCueEnd_MsgData)) && end->hResource == mhOpen &&
            mhOpen != tentacle::kNone) {
            AnimTreeHelper::Play(end, mhOpenIdle, 1, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        }
        return 1;
    }
    return BaseMine::HandleMessage(message, data);
}

const char* StaticMine::StateName(uint32_t state) const {
    return state == kState_Close ? "Close" : state == kState_Open ? "Open" : BaseMine::StateName(state);
}

GL_LOGIC_FACTORY(StaticMine)
