// The demo facade probe: game code that reaches the engine through gpAPIGameObj and gpAPILogic
// only.
#include "GameAssets/GameLogic/Main/DemoFacadeProbe.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Main/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(DemoFacadeProbe)

namespace {

// Turn per engine frame: one degree.
constexpr float kTurnStep = 6.2831853f / 360.0f;
// Group-mask bit the probe gives the lanterns it found.
constexpr uint32_t kLanternBit = 0x00010000u;

}  // namespace

DemoFacadeProbe::DemoFacadeProbe(void* paramData) : BaseObject(1, paramData, false) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        if (size >= kParamSize) {
            std::memcpy(&muiTurnCRC, bytes + 4, 4);
            std::memcpy(&muiSpareCRC, bytes + 8, 4);
            std::memcpy(&mfLanternRadius, bytes + 12, 4);
        }
    }
    SetStateFn(0, UpdateFn(&DemoFacadeProbe::Update), nullptr, nullptr);
    SetNextState(0);
}

int32_t DemoFacadeProbe::HandleMessage(uint32_t message, void*) {
    if (message != kMsg_ProbeNote) return 0;
    ++muiNotes;
    VK_LOG("logic", "DemoFacadeProbe: delayed note %u", muiNotes);
    return 1;
}

// Plain objects of the probe's package outside the radius around the origin: the lanterns (the
// package's other plain objects stand at the origin). The first match, then every further one through the handle
// that continues after the record's held object.
uint32_t DemoFacadeProbe::CountLanterns() {
    GetObjParams query;
    query.muiFlags = 0x01 | kGetObj_OutsideRadius | kGetObj_Package;
    query.mfRadius = mfLanternRadius;
    query.muiPackageIndex = gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr);
    // Mark them all with one call walking every match.
    gpAPIGameObj->AddGroupMask(kGameObjHandle_NextAfter, &query, kLanternBit);
    GetObjParams marked;
    marked.muiFlags = 0x01 | kGetObj_IdentifierMask | kGetObj_Package;
    marked.muiPackageIndex = query.muiPackageIndex;
    marked.muiIdentifierMask = kLanternBit;
    uint32_t count = 0;
    if (gpAPIGameObj->GetGameObj(kGameObjHandle_First, &marked) != kInvalidGameObjHandle) {
        ++count;
        while (gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &marked) != kInvalidGameObjHandle) ++count;
    }
    return count;
}

void DemoFacadeProbe::Update(float) {
    ++muiUpdates;
    // Everything follows the engine's frame counter, not this object's updates: the level's
    // package may become active a few frames earlier or later depending on its loading thread.
    const uint32_t frame = gpAPIEngine->GetFrameCount();
    if (!mbSearched && frame >= kSearchFrame) {
        mbSearched = true;
        VK_LOG("logic", "DemoFacadeProbe: %u lanterns", CountLanterns());
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_ProbeNote, nullptr, 0, kNoteDelayFrames,
                                       kMsgTimeDelay_None, 0.0f, 0);
    }
    const GameObjHandle turned = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiTurnCRC);
    gpAPIGameObj->SetYawPitchRoll(turned, nullptr, 0.0f, 0.0f, 0.0f);
    gpAPIGameObj->Rotate(turned, nullptr, BUVector3(0.0f, 1.0f, 0.0f), kTurnStep * float(frame % 360u));
    if (!mbKilled && frame >= kKillFrame) {
        mbKilled = true;
        const GameObjHandle spare = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, muiSpareCRC);
        gpAPIGameObj->Kill(spare, nullptr);
        VK_LOG("logic", "DemoFacadeProbe: spare killed at frame %u: %s", frame,
               gpAPIGameObj->IsKilled(spare, nullptr) ? "yes" : "no");
    }
}
