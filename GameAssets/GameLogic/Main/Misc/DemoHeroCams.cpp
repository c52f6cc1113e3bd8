// The stand-in hero's move cameras.
#include "GameAssets/GameLogic/Main/Misc/DemoHeroCams.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "Platform/Os/Log.h"

namespace {

// Switches the hero's move cameras by slot number and answers two questions put to the hero.
// HandleMessage looks the slot up in kSlots, finds its camera object by name and registers or
// unregisters it with the camera manager of hero 0. The swing slot is the exception: turning it
// off only starts mfSwingOut, and Update must keep being called for the camera to be unregistered
// in the end. That timer is the only state held between calls; cameras are looked up afresh each
// time.
constexpr uint32_t kHeroCamObjType = 264;  // any object type

}  // namespace

// Slot number, camera name, priority. The row for kSwingSlot has to stay, since Update
// dereferences the result of FindSlot for it without a null test.
const DemoHeroCamSet::Slot DemoHeroCamSet::kSlots[kSlotCount] = {
    {7, "DemoSwingCam", 7},
    {10, "DemoStrikeCam", 13},
    {17, "DemoAerialCam", 7},
    {22, "DemoRunStartCam", 19},
};

const DemoHeroCamSet::Slot* DemoHeroCamSet::FindSlot(uint32_t slot) {
    for (const Slot& s : kSlots) {
        if (s.uiSlot == slot) return &s;
    }
    return nullptr;
}

GameObjHandle DemoHeroCamSet::CameraOf(const Slot& slot) {
    if (gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    camlog::AddKnownName(slot.szCamera);
    return gpAPIGameObj->FindGameObjFromCRC(kHeroCamObjType, BUCRCGenerate(slot.szCamera));
}

void DemoHeroCamSet::Unregister(const Slot& slot) {
    const GameObjHandle camera = CameraOf(slot);
    if (camera == kInvalidGameObjHandle) return;
    RegisterCamData d;
    // Filled with the same values as at registration in HandleMessage; change both together.
    d.Set(camera, slot.uiPriority, 0, 0, 0.0f, 0, 0.0f, 0, 0);
    CameraManager::UnregisterCamera(PlayerData::GetCameraManager(0), d);
}

bool DemoHeroCamSet::HandleMessage(GameObjHandle hero, uint32_t message, void* data, int32_t* result) {
    if (message == kMsg_GetAerialAttackPoint) {
        if (data == nullptr || gpAPIGameObj == nullptr) return false;
        BXVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, &up, &at, &pos);
        // Measured along the hero's own axes, so the point tilts with the hero. Upright at (10, 0,
        // 5) and facing +z, it is (10, 3, 9).
        const BXVector3 point = pos + at * kAerialAhead + up * kAerialUp;
        std::memcpy(data, &point, sizeof point);
        *result = 1;
        return true;
    }
    if (message == kMsg_GetCombatTarget) {
        if (data == nullptr || gpAPIGameObj == nullptr) return false;
        GameObjHandle target = kInvalidGameObjHandle;
        const GameObjHandle dummy = gpAPIGameObj->FindGameObjFromCRC(kHeroCamObjType, BUCRCGenerate("DemoDummy"));
        if (dummy != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(dummy, nullptr)) {
            BXVector3 a, b;
            gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &a);
            gpAPIGameObj->GetPos(dummy, nullptr, nullptr, nullptr, nullptr, &b);
            // Squared lengths are compared, which spares a root: the limit is 64, and a dummy at
            // exactly 8 m still counts.
            if ((b - a).SquaredLength() <= kCombatRange * kCombatRange) target = dummy;
        }
        // Without the named dummy in range the hero's own answer stands (the nearest DemoDummy).
        if (target == kInvalidGameObjHandle) return false;
        std::memcpy(data, &target, sizeof target);
        *result = 1;
        return true;
    }
    // Past this line the message belongs to the set, so it returns true even for a refusal; the
    // caller tells the two apart by the result, which stays 0 until the slot and its camera are
    // found.
    if (message != kMsg_DemoHeroCamSlot) return false;
    *result = 0;
    // {u32 slot, u32 on}: shorter payloads are refused.
    if (data == nullptr) return true;
    uint32_t words[2];
    std::memcpy(words, data, sizeof words);
    const Slot* slot = FindSlot(words[0]);
    if (slot == nullptr) {
        VK_LOG("camera", "F%u %s refuses camera slot %u", camlog::Frame(), camlog::Name(hero).szText, words[0]);
        return true;
    }
    const GameObjHandle camera = CameraOf(*slot);
    if (camera == kInvalidGameObjHandle || gpAPILogic == nullptr) return true;
    *result = 1;
    if (words[1] != 0) {
        // Turning the swing on during its way out cancels the pending removal. Otherwise Update
        // would unregister the camera just registered here when the old time ran out.
        if (slot->uiSlot == kSwingSlot) mfSwingOut = 0.0f;
        RegisterCamData d;
        d.Set(camera, slot->uiPriority, 0, 0, 0.0f, 0, 0.0f, 0, 0);
        CameraManager::RegisterCamera(PlayerData::GetCameraManager(0), d);
        if (slot->uiSlot == kSwingSlot) {
            int32_t side = 1;
            gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamSide, &side);
        }
        return true;
    }
    if (slot->uiSlot == kSwingSlot) {
        int32_t side = 0;
        gpAPILogic->SendMessage(camera, nullptr, kMsg_WebSwingCamSide, &side);
        // The camera stays registered for now, and a repeated off message starts the 2 s again.
        mfSwingOut = kSwingOutTime;
        return true;
    }
    Unregister(*slot);
    return true;
}

void DemoHeroCamSet::Update(float dt) {
    // Zero or less means nothing is pending, so the removal below runs once for each countdown.
    if (mfSwingOut <= 0.0f) return;
    mfSwingOut -= dt;
    if (mfSwingOut <= 0.0f) Unregister(*FindSlot(kSwingSlot));
}
