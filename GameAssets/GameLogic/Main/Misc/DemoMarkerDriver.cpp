// The arena's marker driver.
#include "GameAssets/GameLogic/Main/Misc/DemoMarkerDriver.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/HUD/Target/HUDTarget3D.h"
#include "GameAssets/GameLogic/Common/HUD/Target/HUDTargetBase.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kMarkerAnyType = 264;
}  // namespace

DemoMarkerDriver::DemoMarkerDriver(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoMarkerDriver::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader r(paramData);
    // The parameter block holds the target's CRC at byte 12, then min x, max x, min z and max z at
    // bytes 16, 20, 24 and 28.
    muiTargetCRC = r.U32(12, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 4; ++i) mafArea[i] = r.F32(16 + 4 * i, 0.0f);
}

DemoMarkerDriver::~DemoMarkerDriver() {
    // The driver owns the marker it created, so the marker goes when the driver does.
    if (mhMarker != kInvalidGameObjHandle) HUDTarget3D::KillTarget(mhMarker);
}

// Until a marker exists, each update retries the whole creation block, and any early return simply
// waits for the next one. Afterwards only the refresh and the logging below run.
void DemoMarkerDriver::Update(float) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    if (mhMarker == kInvalidGameObjHandle) {
        const GameObjHandle hero = PlayerData::smPlayerSpecificData[0].hHero;
        if (hero == kInvalidGameObjHandle) return;
        // Only once the hero is in the demo's area.
        BXVector3 side, up, at, p;
        gpAPIGameObj->GetPos(hero, nullptr, &side, &up, &at, &p);
        // The bounds are inclusive and height is ignored. The test only gates creation: a hero who
        // later leaves the area keeps the marker.
        if (p.x < mafArea[0] || p.x > mafArea[1] || p.z < mafArea[2] || p.z > mafArea[3]) return;
        TargetData data;
        data.hObject = gpAPIGameObj->FindGameObjFromCRC(kMarkerAnyType, muiTargetCRC);
        if (data.hObject == kInvalidGameObjHandle) return;
        mhMarker = HUDTarget3D::NewTarget(kHUDTarget3D_Type0, &data);
        if (mhMarker == kInvalidGameObjHandle) return;
        // The markers' root element shows, then the marker.
        HUDManager::ShowHUDElement(HUDTargetBase::kElementId, true);
        uint8_t on = 1;
        gpAPILogic->SendMessage(mhMarker, nullptr, GameMessages::kMsg_Activate, &on);
        // A marker a fifth of the screen high, the crate shrunk to fit its view.
        float size[2] = {0.2f, 0.8f};
        gpAPILogic->SendMessage(mhMarker, nullptr, GameMessages::kMsg_TargetSetSize, size);
        VK_LOG("gamehud", "marker on target %08X", muiTargetCRC);
    }
    // The refresh comes before the position query, so that the position read back belongs to this
    // update. This also runs in the update that created the marker.
    gpAPILogic->SendMessage(mhMarker, nullptr, GameMessages::kMsg_TargetUpdate, nullptr);
    float xy[2] = {0.0f, 0.0f};
    gpAPILogic->SendMessage(mhMarker, nullptr, GameMessages::kMsg_TargetGetScreenPos, xy);
    // One line each time the marker moves between the border and the target itself.
    const bool edge = xy[0] == 0.125f || xy[0] == 0.875f || xy[1] == 0.125f || xy[1] == 0.875f;
    // The exact comparisons work because 0.125 and 0.875 have exact float values; a marker at
    // (0.875, 0.4) is at the edge, one at (0.874, 0.4) is on target. mbLoggedOn forces the first
    // line out, whatever mbLoggedEdge holds.
    if (!mbLoggedOn || edge != mbLoggedEdge) {
        VK_LOG("gamehud", "marker %s (%.3f, %.3f)", edge ? "at the edge" : "on target", xy[0], xy[1]);
        mbLoggedEdge = edge;
        mbLoggedOn = true;
    }
}

GL_LOGIC_FACTORY(DemoMarkerDriver)
