// The finishing marker.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Fight/PromptFinish.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs a marker as a copy of a single master object whose handle is shared through a static
// member. The master's constructor publishes that handle, so CreatePrompt works only while the
// master lives. CreatePrompt sends the copy a set-up record, and HandleMessage stores it,
// activates the copy and enters its one state. From then on each update turns the marker to the
// camera and, for the finisher type, reports the hero's distance from the creator. A marker ends
// by the kill message or with its creator.
GL_LOGIC_FACTORY(PromptFinish)

namespace {
BXVector3 PfPosOf(GameObjHandle h) {
    BUVector3 p(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, nullptr, nullptr, nullptr, &p);
    return BXVector3(p);
}

bool PfAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }
}  // namespace

// Tells master and copy apart by whether the object is a copy, since both run this same
// constructor.
PromptFinish::PromptFinish(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&PromptFinish::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (!fxlogic::IsCopy(mhSelf)) {
        smhMasterHandle = mhSelf;
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroup_Master);
    } else {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroup_Copy);
    }
}

PromptFinish::~PromptFinish() {
    // Copies are destroyed while the master lives on, so the shared handle is cleared only by the
    // object that owns it.
    if (smhMasterHandle == mhSelf) smhMasterHandle = kInvalidGameObjHandle;
}

void PromptFinish::Init() { BaseLogic::Init(); }

GameObjHandle PromptFinish::CreatePrompt(const PositionHelper& position, PromptFinishType_e type) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || !PfAlive(smhMasterHandle)) return kInvalidGameObjHandle;
    const GameObjHandle copy = gpAPIGameObj->Copy(smhMasterHandle, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    SetupData setup;
    setup.pPosition = &position;
    setup.ucType = type;
    // Self is the object whose code is calling, not the new copy, so the caller becomes the
    // creator.
    setup.hCreator = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // This must be a direct send: the record and the position it points to belong to the caller
    // and may be gone by the time a posted message is handled.
    gpAPILogic->SendMessage(copy, nullptr, kMsg_PromptFinishSetup, &setup);
    return copy;
}

void PromptFinish::KillPrompt(GameObjHandle prompt) {
    if (!PfAlive(prompt) || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(prompt, nullptr, kMsg_PromptFinishKill, nullptr, 0, kPostQueue_Auto);
}

int32_t PromptFinish::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_PromptFinishSetup: {
            // A sent record's size is not known (the facade answers -1); a posted one shorter
            // than the record is refused.
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0;
            // An unknown size of -1 turns into the largest unsigned value and passes this check.
            if (data == nullptr || size < sizeof(SetupData)) break;
            SetupData setup;
            std::memcpy(&setup, data, sizeof setup);
            mhCreator = setup.hCreator;
            mucType = setup.ucType;
            // The helper is copied by value here, as the pointer is good only during the send.
            if (setup.pPosition != nullptr) mPosition = *setup.pPosition;
            Activate();
            BaseLogic::HandleMessage(message, data);
            return 1;
        }
        case kMsg_PromptFinishKill:
            // The master stays.
            if (fxlogic::IsCopy(mhSelf) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            BaseLogic::HandleMessage(message, data);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Selects the geometry by type; if the resource is not found, the marker keeps the geometry it was
// copied with.
void PromptFinish::Activate() {
    if (gpAPIResource != nullptr && gpAPI3dObj != nullptr) {
        const ResourceHandle geometry =
            gpAPIResource->FindResourceFromCRC(kResType_Geometry, mucType == kType_Second ? kGeoSecond : kGeoFinisher);
        if (geometry != kInvalidResourceHandle) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, geometry);
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->Scale(kGameObjHandle_Self, nullptr, BUVector3(kScale, kScale, kScale));
    }
    // 0xFF equals neither 0 nor 1, so the first range answer after activation is logged.
    mucLastRange = 0xFF;
    SetNextState(kState_Active);
}

void PromptFinish::UpdateActive(float) {
    if (gpAPIGameObj == nullptr) return;
    // Checked before anything else, because the range test below needs the creator's position.
    if (!PfAlive(mhCreator)) {
        VK_LOG("fight", "F%u %s removed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        SetNextState(0xFFFF);
        return;
    }
    const BXVector3 pos = mPosition.GetPos();
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // The universe number is checked before it is used as an index; without a camera holder the
    // marker faces +Z.
    const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
    BXVector3 front = holder != kInvalidGameObjHandle ? PfPosOf(holder) - pos : BXVector3(0.0f, 0.0f, 1.0f);
    const BUVector3 up(0.0f, 1.0f, 0.0f);
    const BUVector3 at(front.x, front.y, front.z);
    const BUVector3 where(pos.x, pos.y, pos.z);
    gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &up, &at, &where);
    if (mucType != kType_Finisher) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Distance is measured from the creator to the hero, not from the marker, which may float
    // elsewhere.
    const BXVector3 d = PfPosOf(mhCreator) - PfPosOf(hero);
    InRangeData range;
    range.hCreator = mhCreator;
    // Compares squares to avoid a root: an offset of (3, 0, 2) gives 13 and is in range, (4, 0, 1)
    // gives 17 and is not, and exactly 4 units still counts.
    range.ucInRange = (d.x * d.x + d.y * d.y + d.z * d.z) <= kRangeSq ? 1 : 0;
    if (range.ucInRange != mucLastRange) {
        VK_LOG("fight", "F%u %s range %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, unsigned(range.ucInRange));
        mucLastRange = range.ucInRange;
    }
    // Sent on every update, while the comparison above limits only the log line.
    gpAPILogic->SendMessage(hero, nullptr, kMsg_RegisterCombatObject, &range);
}
