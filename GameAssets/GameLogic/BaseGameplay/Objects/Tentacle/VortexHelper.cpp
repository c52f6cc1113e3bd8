// The tentacles' floor swirl.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/VortexHelper.h"

#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

namespace {
using tentacle::Alive;
// VortexDesignArgs: uiVortexFX0CRC, uiVortexFX1CRC, uiVortexFX2CRC, uiPuffFX2CRC, uiPuffFX1CRC.
constexpr uint32_t kOffFX0 = 12, kOffFX1 = 16, kOffFX2 = 20, kOffPuff2 = 24, kOffPuff1 = 28;

// A CRC of kNone falls back to the default emitter and searches among emitters only, while a given
// CRC may match an object of any type. A given CRC that matches nothing is not replaced by the
// default: the caller gets whatever tentacle::Find returns.
GameObjHandle FindTemplate(uint32_t crc) {
    if (crc == tentacle::kNone) return tentacle::Find(tentacle::kEmitterType, VortexHelper::kDefaultEmitterCRC);
    return tentacle::Find(tentacle::kAnyType, crc);
}
}  // namespace

GameObjHandle tentacle::Find(uint32_t type, uint32_t crc) {
    if (crc == kNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

// Returns a pointer into the resource's own data and not a copy, or null when the handle is kNone
// or the block is missing. Construct wraps that null in a trigger::Block, whose reads then give
// the default passed with each offset.
const void* tentacle::BlockOf(uint32_t r) {
    if (r == kNone || gpAPIResource == nullptr) return nullptr;
    const GLParamBlock* block = gpAPIResource->GetParamBlock(r);
    return block != nullptr ? block->GetData() : nullptr;
}

const void* tentacle::FindBlock(uint32_t crc) {
    return gpAPIResource != nullptr ? BlockOf(gpAPIResource->FindResourceFromCRC(kParamBlockType, crc)) : nullptr;
}

// A stored handle can outlast its object, so callers ask this before posting to it or killing it.
// A true result also proves that gpAPIGameObj is set, which StopVortexFX relies on.
bool tentacle::Alive(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

VortexHelper::VortexHelper() : VortexHelper(true) {}

VortexHelper::VortexHelper(bool bigVortex) { Construct(bigVortex); }

// A swirl still running is asked to fade out, not killed, so it may outlive the helper for a
// while. The unload pairs with the load in Construct.
VortexHelper::~VortexHelper() {
    if (Alive(mhVortexFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhVortexFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    if (mhTuning != 0xFFFFFFFFu && gpAPIResource != nullptr) gpAPIResource->UnloadDiscardableData(mhTuning);
}

// The destructor unloads one block only, so a helper expects a single call in its life, which the
// constructor already makes. The CRCs are read right after the load, and later code works from the
// resolved handles alone.
void VortexHelper::Construct(bool bigVortex) {
    if (gpAPIResource != nullptr) {
        mhTuning = gpAPIResource->FindResourceFromCRC(tentacle::kParamBlockType, bigVortex ? kBigBlockCRC : kSmallBlockCRC);
        if (mhTuning != 0xFFFFFFFFu) gpAPIResource->LoadDiscardableData(mhTuning);
    }
    const trigger::Block b(tentacle::BlockOf(mhTuning));
    mahVortexTemplates[0] = FindTemplate(b.U32(kOffFX0, 0xFFFFFFFFu));
    mahVortexTemplates[1] = FindTemplate(b.U32(kOffFX1, 0xFFFFFFFFu));
    mahVortexTemplates[2] = FindTemplate(b.U32(kOffFX2, 0xFFFFFFFFu));
    mhPuffTemplate2 = FindTemplate(b.U32(kOffPuff2, 0xFFFFFFFFu));
    mhPuffTemplate1 = FindTemplate(b.U32(kOffPuff1, 0xFFFFFFFFu));
}

// kFlag_FixOnInit is set by default, so the first call takes the placement and later calls keep
// it. The bone overload shares kFlag_Fixed, so whichever of the two runs first decides the place.
void VortexHelper::InitFXPosition() {
    if ((muiFlags & kFlag_Fixed) == 0 && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvRight, &mvUp, &mvAt, &mvPosition);
    }
    if (muiFlags & kFlag_FixOnInit) muiFlags |= kFlag_Fixed;
}

void VortexHelper::InitFXPosition(GameObjHandle object, uint32_t bone, float height) {
    if ((muiFlags & kFlag_Fixed) == 0 && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(object, nullptr, bone, &mvRight, &mvUp, &mvAt, &mvPosition);
        // The bound is the smallest normal float, so zero, negative and denormal heights keep the
        // bone's own height. A height of 2.5 puts the swirl at y = 2.5 wherever the bone is.
        if (height > 1.1754944e-38f) mvPosition.y = height;
    }
    if (muiFlags & kFlag_FixOnInit) muiFlags |= kFlag_Fixed;
}

void VortexHelper::InitFXPosition(const BXVector3& offset) {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &mvRight, &mvUp, &mvAt, &mvPosition);
    // Starts from the owner's current position on each call, so offsets do not add up. With right
    // (1,0,0), at (0,0,1), owner at (10,0,5) and offset (2,9,3) the result is (12,0,8).
    mvPosition = BXVector3(mvPosition.x + offset.x * mvRight.x + offset.z * mvAt.x,
                           mvPosition.y + offset.x * mvRight.y + offset.z * mvAt.y,
                           mvPosition.z + offset.x * mvRight.z + offset.z * mvAt.z);
}

void VortexHelper::StartVortexFX(VortexFX_e kind) {
    // Asking for the running kind does nothing, so a restart needs StopVortexFX first, which sets
    // the state back to none. The second test keeps the index inside the three templates.
    if (kind == muiState || kind >= kVortexFX_None) return;
    if (Alive(mhVortexFX) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(mhVortexFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
    }
    mhVortexFX = FXUtil::StartFxEventPosInWorld(mahVortexTemplates[kind], &mvPosition, &mvUp, &mvAt, false, false);
    AdjustFXClipDistance(mahVortexTemplates[kind]);
    muiState = kind;
}

void VortexHelper::StartVortexWithPuffFX(VortexFX_e kind) {
    StartVortexFX(kind);
    // The puff starts even when StartVortexFX ignored a kind already running. Its handle is not
    // stored, so MoveVortexFX and StopVortexFX act on the swirl alone.
    const GameObjHandle puff = PuffTemplate(kind);
    if (kind != kVortexFX_1 && kind != kVortexFX_2) return;
    FXUtil::StartFxEventPosInWorld(puff, &mvPosition, &mvUp, &mvAt, false, false);
    AdjustFXClipDistance(puff);
}

// Applies the stored placement and does not refresh it: an InitFXPosition overload has to change
// mvPosition first, and two of them leave it alone once kFlag_Fixed is set.
void VortexHelper::MoveVortexFX() {
    if (mhVortexFX == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->SetPos(mhVortexFX, nullptr, &mvUp, &mvAt, &mvPosition);
}

void VortexHelper::StopVortexFX(bool kill) {
    if (Alive(mhVortexFX)) {
        if (kill) {
            gpAPIGameObj->Kill(mhVortexFX, nullptr);
        } else if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(mhVortexFX, nullptr, kMsg_Deactivate, nullptr, 0, kPostQueue_Auto);
        }
    }
    // Forgetting the handle means a fading effect can no longer be moved or stopped from here, and
    // the next StartVortexFX may start the same kind again.
    mhVortexFX = kInvalidGameObjHandle;
    muiState = kVortexFX_None;
}

void VortexHelper::AdjustFXClipDistance(const GameObjHandle& effect) const {
    if ((muiFlags & kFlag_AdjustClip) == 0 || gpAPIEmitter == nullptr || effect == kInvalidGameObjHandle) return;
    const uint32_t n = gpAPIEmitter->GetEmissionCount(effect, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        EmissionParams p;
        // Each record is read before it is written back, so the fields other than the two clip
        // values survive.
        gpAPIEmitter->GetEmissionParams(effect, nullptr, i, p);
        p.fNearDistance = kClipNear;
        p.fNearFade = kClipNearFade;
        gpAPIEmitter->SetEmissionParams(effect, nullptr, i, p);
    }
}
