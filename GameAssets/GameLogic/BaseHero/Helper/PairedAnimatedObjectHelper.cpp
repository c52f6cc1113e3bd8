// PairedAnimatedObjectHelper: the paired objects of the hero's moves.
#include "GameAssets/GameLogic/BaseHero/Helper/PairedAnimatedObjectHelper.h"

#include <cfloat>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseHero/Helper/ParamRecordView.h"
#include "GameAssets/GameLogic/Common/FX/OpacityManager.h"

namespace {
constexpr uint32_t kPairedObjectType = 258;
constexpr uint32_t kPairedTreeType = 24;
constexpr uint32_t kPairedTreeCRC = 0xAC0AE35Eu;
constexpr uint32_t kPairedCueId = 0x8A289DE7u;
constexpr uint32_t kPairedPhysicFlag = 0x20;
constexpr uint32_t kMsg_PairedObjectReleased = 0x5D271E7Cu;
// Bounds the sibling walks in DeactivateObject and Dispose; children past the 64th are left
// untouched.
constexpr uint32_t kMaxChildren = 64;
}  // namespace

PairedAnimationSequenceArgs PairedAnimationSequenceArgs::FromRecord(const void* record) {
    return FromView(paramrecord::BlockView(record));
}

PairedAnimationSequenceArgs PairedAnimationSequenceArgs::FromView(const paramrecord::RecordView& r) {
    PairedAnimationSequenceArgs a;
    a.sequence = AnimationSequenceArgs::FromView(r);
    a.uiObjectCRC = r.U32(28, 0xFFFFFFFFu);
    a.uiCopy = r.U32(32);
    a.uiPlacement = r.U32(36);
    a.uiMass = r.U32(40);
    a.uiMoveByAnimation = r.U32(44);
    // AcquireObjectMember reads 0xFFFFFFFF as "no opacity bone" and then leaves the object's
    // opacity alone.
    a.uiOpacityBoneCRC = r.U32(48, 0xFFFFFFFFu);
    return a;
}

// With keep false the old object is disposed of and a new one acquired, placed and given its
// animation tree before the sequence starts. With keep true the object, flags and placement stay
// as they are, and args supplies just the next sequence. True means an object is still held at the
// end.
bool PairedAnimatedObjectHelper::Activate(const PairedAnimationSequenceArgs& args, bool keep) {
    if (!keep) {
        // Must come before the flags are cleared: Dispose reads the old flags to decide whether
        // the previous object is a copy to kill, is attached or carries the physics flag.
        Dispose();
        mucFlags = 0;
        if (args.uiCopy != 0) mucFlags |= kFlag_Copy;
        // Placement 0 hangs the object on the hero, 2 sets it at the hero's position facing
        // backwards, and other values use the hero's position and front unchanged.
        if (args.uiPlacement == 0) mucFlags |= kFlag_Attached;
        if (args.uiPlacement == 2) mucFlags |= kFlag_Reversed;
        if (args.uiMoveByAnimation != 0) mucFlags |= kFlag_Module;
        if (args.uiMass != 0) mucFlags |= kFlag_Mass;
        if (!AcquireObjectMember(args)) return false;
        ActivateObject();
        if (gpAPIAnimation != nullptr && gpAPIResource != nullptr) {
            gpAPIAnimation->TreeInitializeFromResourceID(mhObject, nullptr,
                                                         gpAPIResource->FindResourceFromCRC(kPairedTreeType, kPairedTreeCRC));
        }
        // The cast assigns the base part alone, binding the animation state to the new object
        // while this class's own handle, flags and module survive.
        static_cast<AnimTreeHelper&>(*this) = AnimTreeHelper(0, mhObject);
    }
    // A sequence that cannot start releases the object at once, also with keep true, so the return
    // below becomes false.
    if (!PlaySequence(kPairedCueId, args.sequence, 0, 0.0f)) Dispose();
    return mhObject != kInvalidGameObjHandle;
}

void PairedAnimatedObjectHelper::SkipToNextAnim() {
    if (mhObject != kInvalidGameObjHandle) PlayNextElementInSequence(nullptr, kPairedCueId, 0, 0.0f);
}

// Reads kFlag_Copy, so Activate must set the flags first. A failed lookup or copy leaves mhObject
// invalid, provided Dispose has run before.
bool PairedAnimatedObjectHelper::AcquireObjectMember(const PairedAnimationSequenceArgs& args) {
    if (gpAPIGameObj == nullptr) return false;
    const GameObjHandle found = gpAPIGameObj->FindGameObjFromCRC(kPairedObjectType, args.uiObjectCRC);
    if (found == kInvalidGameObjHandle) return false;
    mhObject = (mucFlags & kFlag_Copy) != 0 ? gpAPIGameObj->Copy(found, nullptr, nullptr, 0) : found;
    if (mhObject == kInvalidGameObjHandle) return false;
    mucOpacityBone = kNoBone;
    if (args.uiOpacityBoneCRC != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
        mucOpacityBone = uint8_t(gpAPI3dObj->FindBoneIndexFromCRC(mhObject, nullptr, args.uiOpacityBoneCRC) & 0xFF);
        OpacityManager::ChangeObjectOpacity(mhObject, mucOpacityBone, FLT_MAX, true, false);
    }
    return true;
}

// Uses mfMass and mucAttachBone as they stand; the arguments give just the flags that decide
// whether they matter.
void PairedAnimatedObjectHelper::ActivateObject() {
    if (mhObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->Activate(mhObject, nullptr, 1);
    if ((mucFlags & kFlag_Mass) != 0 && gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetMass(mhObject, nullptr, mfMass);
        gpAPIPhysic->AddFlags(mhObject, nullptr, kPairedPhysicFlag);
    }
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    if ((mucFlags & kFlag_Attached) != 0) {
        if (gpAPI3dObj != nullptr) gpAPI3dObj->AddChild(kGameObjHandle_Self, nullptr, mhObject, nullptr, mucAttachBone);
        gpAPIGameObj->SetPos(mhObject, nullptr, &up, &front, &zero);
    } else {
        // Starting from the default axes and the origin gives SetPos defined values even if GetPos
        // writes nothing.
        BUVector3 heroUp = up, heroFront = front, heroPos = zero;
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &heroUp, &heroFront, &heroPos);
        if ((mucFlags & kFlag_Reversed) != 0) heroFront = heroFront * -1.0f;
        gpAPIGameObj->SetPos(mhObject, nullptr, &heroUp, &heroFront, &heroPos);
    }
    if ((mucFlags & kFlag_Module) != 0 && gpAPIPhysic != nullptr) {
        muiModule = gpAPIPhysic->ModuleCreate(mhObject, nullptr, kPSModule_MoveByAnimation);
        PSMoveByAnimationParams params;
        // The current parameters are fetched first, so that fields not set here go back unchanged.
        gpAPIPhysic->ModuleGetParams(muiModule, &params);
        params.uiFlags = 1;
        params.vLinearOffset = zero;
        params.vLinearScale = BUVector3(1.0f, 1.0f, 1.0f);
        gpAPIPhysic->ModuleSetParams(muiModule, &params);
        gpAPIPhysic->ModuleSetContext(muiModule, 1);
        gpAPIPhysic->SetContext(mhObject, nullptr, 1);
    }
}

// Undoes ActivateObject but keeps mhObject, because Dispose still needs the handle to switch off,
// kill or restore the object.
void PairedAnimatedObjectHelper::DeactivateObject() {
    if (mhObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    if ((mucFlags & kFlag_Mass) != 0 && gpAPIPhysic != nullptr) gpAPIPhysic->RemoveFlags(mhObject, nullptr, kPairedPhysicFlag);
    if ((mucFlags & kFlag_Attached) != 0) {
        auto release = [&](GameObjHandle o) {
            if (gpAPILogic != nullptr) gpAPILogic->SendMessage(o, nullptr, kMsg_PairedObjectReleased, nullptr);
            if ((mucFlags & kFlag_Copy) != 0) {
                gpAPIGameObj->LeaveParent(o, nullptr);
            } else {
                gpAPIGameObj->Activate(o, nullptr, 0);
            }
        };
        GameObjHandle child = gpAPIGameObj->GetChild(mhObject, nullptr);
        for (uint32_t i = 0; child != kInvalidGameObjHandle && i < kMaxChildren; ++i) {
            // The sibling is read before the release, since LeaveParent can take the child out of
            // the chain being walked.
            const GameObjHandle next = gpAPIGameObj->GetSibling(child, nullptr);
            release(child);
            child = next;
        }
        release(mhObject);
    }
    if (muiModule != 0xFFFFFFFFu && gpAPIPhysic != nullptr) gpAPIPhysic->ModuleKill(muiModule);
    // Forgetting the module keeps a later call from killing the same one twice.
    muiModule = 0xFFFFFFFFu;
    OpacityManager::RemoveObject(mhObject);
}

void PairedAnimatedObjectHelper::ActivateCombatCollisionsOnObj(GameObjHandle object, bool on) {
    if (object == kInvalidGameObjHandle || gpAPIPhysic == nullptr) return;
    // Primitive 0 stands for the object's collision: the flags the combat collisions use.
    if (on) {
        gpAPIPhysic->ColPrimFlagsAdd(object, nullptr, 0, 0x11);
    } else {
        gpAPIPhysic->ColPrimFlagsRemove(object, nullptr, 0, 1);
    }
}

// Can be called with no object held, and then does no more than leave the handle invalid. The
// order matters: collisions, release, switching off, then the kill or opacity reset, with the
// handle cleared last because each step uses it.
void PairedAnimatedObjectHelper::Dispose() {
    if (mhObject != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        // Runs before DeactivateObject, which can detach the children of a copy and so put them
        // out of reach of this walk.
        ActivateCombatCollisionsOnObj(mhObject, false);
        GameObjHandle child = gpAPIGameObj->GetChild(mhObject, nullptr);
        for (uint32_t i = 0; child != kInvalidGameObjHandle && i < kMaxChildren; ++i) {
            ActivateCombatCollisionsOnObj(child, false);
            child = gpAPIGameObj->GetSibling(child, nullptr);
        }
    }
    DeactivateObject();
    if (mhObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        mhObject = kInvalidGameObjHandle;
        return;
    }
    gpAPIGameObj->Activate(mhObject, nullptr, 0);
    if ((mucFlags & kFlag_Copy) != 0) {
        gpAPIGameObj->Kill(mhObject, nullptr);
    } else if (mucOpacityBone != kNoBone && gpAPI3dObj != nullptr) {
        // An original lives on after the move, so its opacity goes back to 1; a copy is killed
        // above and needs no restoring. DeactivateObject has already removed the object from
        // OpacityManager.
        gpAPI3dObj->SetObjectOpacity(mhObject, nullptr, 1.0f);
    }
    mhObject = kInvalidGameObjHandle;
}
