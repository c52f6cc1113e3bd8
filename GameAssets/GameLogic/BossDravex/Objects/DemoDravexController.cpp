// The demo yard's boss controller.
#include "GameAssets/GameLogic/BossDravex/Objects/DemoDravexController.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Links a zone to the boss: the zone's action posts kMsg_Activate with this object's handle, and
// the boss's reports come back through HandleMessage, which logs them. The same handler answers
// the boss's position queries, either by a fixed object name or, for goo, from four shared spots.
// TakeSpot marks a spot taken and remembers its index, kMsg_SchmuLaunched files the goo under that
// index, and RecallGoo clears both. Init has to run before the action, since it fetches the handle
// the boss reports to.
DemoDravexController::DemoDravexController(void* paramData) : BaseLogic(1, paramData) {
    const camparams::Reader r(paramData, "DemoDravexController");
    muiBossCRC = r.U32(kOffBossCRC, BUCRCGenerate("Dravex"));
}

void DemoDravexController::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

// A message missing from this list goes on to BaseLogic instead of being logged and answered with
// 1, so a new boss report has to be added here.
bool DemoDravexController::IsBossReport(uint32_t message) {
    switch (message) {
        case kMsg_BossPhaseChanged: case kMsg_StandStillEntered: case kMsg_StandStillOver: case kMsg_DravexFinalPhaseEnd:
        case kMsg_DravexPhaseCueA: case kMsg_DravexPhaseCueB: case kMsg_DravexAnimCueActions:
        case kMsg_DravexUnnamed920BA091: case kMsg_DravexUnnamedEEA00DFF: case kMsg_DravexUnnamed4BEA7DB2:
        case kMsg_DravexUnnamed001F9B2A: case kMsg_DravexUnnamed9C63446D: case kMsg_DravexFinishInput:
            return true;
        default:
            return false;
    }
}

const char* DemoDravexController::SpotName(uint32_t message) {
    switch (message) {
        case kMsg_GetStompSpot: return "StompSpot";
        case kMsg_GetWebZipSpot: return "ZipPost";
        case kMsg_GetNearestGrabPos: return "GrabSpotA";
        case kMsg_GetThrownLandingSpot: return "GrabSpotB";
        case kMsg_GetThrowSpot: return "ThrowSpot";
        default: return nullptr;
    }
}

GameObjHandle DemoDravexController::TakeSpot() {
    if (gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    // The names are looked up on the first request and the positions kept from then on, so a spot
    // object that moves later is still measured where it stood.
    if (!mbSpotsFound) {
        const char* const kNames[kSpotCount] = {"GooA", "GooB", "GooC", "GooD"};
        for (uint32_t i = 0; i < kSpotCount; ++i) {
            maSpots[i].hSpot = gpAPIGameObj->FindGameObjFromCRC(264, BUCRCGenerate(kNames[i]));
            BUVector3 at(0.0f, 0.0f, 0.0f);
            if (maSpots[i].hSpot != kInvalidGameObjHandle) gpAPIGameObj->GetPos(maSpots[i].hSpot, nullptr, nullptr, nullptr, nullptr, &at);
            maSpots[i].vPos = BXVector3(at.x, at.y, at.z);
        }
        mbSpotsFound = true;
    }
    const GameObjHandle hero = PlayerData::GetObjControlled();
    BUVector3 at(0.0f, 0.0f, 0.0f);
    // With no hero the distances are measured from the origin.
    if (hero != kInvalidGameObjHandle) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &at);
    for (uint32_t i = 0; i < kSpotCount; ++i) {
        SchmuSpotDesc& s = maSpots[i];
        const BXVector3 d = s.vPos - BXVector3(at.x, at.y, at.z);
        // Squares are compared to spare the root: a hero 4 m away gives 16, not above 25, and the
        // next spot is tried; exactly 5 m is refused too. The negated test also refuses a distance
        // that is not a number.
        if (s.hSpot == kInvalidGameObjHandle || s.bTaken != 0 || !(d.SquaredLength() > kMinSpotDistSq)) continue;
        s.bTaken = 1;
        // kMsg_SchmuLaunched is matched to a spot by this index alone; it starts at kSpotCount,
        // which makes a launch before the first grant do nothing.
        muiLastSpot = i;
        return s.hSpot;
    }
    return kInvalidGameObjHandle;
}

void DemoDravexController::RecallGoo(float time) {
    for (uint32_t i = 0; i < kSpotCount; ++i) {
        if (maGoo[i] != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(maGoo[i], nullptr, kMsg_SchmuSpotRecall, &time);
        }
        maGoo[i] = kInvalidGameObjHandle;
        // Freed even when no goo was filed for the spot, so a grant that never led to a launch is
        // undone here as well.
        maSpots[i].bTaken = 0;
    }
    VK_LOG("boss", "F%u DravexCtrl recall %.2f", camlog::Frame(), double(time));
}

int32_t DemoDravexController::HandleMessage(uint32_t message, void* data) {
    // A posted payload shorter than its word is not read.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    if (data != nullptr && size != GLPostedMessage::kUnknownSize && size < 4) data = nullptr;
    if (const char* spotName = SpotName(message)) {
        const GameObjHandle spot =
            gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(264, BUCRCGenerate(spotName)) : kInvalidGameObjHandle;
        // The query is answered in place: the handle overwrites the caller's word, and with no
        // word to write the query still counts as handled.
        if (data != nullptr) std::memcpy(data, &spot, 4);
        return 1;
    }
    switch (message) {
        case kMsg_GetSchmuSpot: {
            const GameObjHandle spot = TakeSpot();
            if (data != nullptr) std::memcpy(data, &spot, 4);
            return 1;
        }
        case kMsg_SchmuLaunched:
            if (data != nullptr && muiLastSpot < kSpotCount) std::memcpy(&maGoo[muiLastSpot], data, 4);
            return 1;
        case kMsg_SchmuSpotRecall: {
            float time = 0.0f;
            if (data != nullptr) std::memcpy(&time, data, 4);
            RecallGoo(time);
            return 1;
        }
        default:
            break;
    }
    if (!IsBossReport(message)) return BaseLogic::HandleMessage(message, data);
    if (message == kMsg_BossPhaseChanged && data != nullptr) {
        uint32_t phase = 0;
        std::memcpy(&phase, data, 4);
        VK_LOG("boss", "F%u DravexCtrl recv %s %u", camlog::Frame(), GameMessageName(message), phase);
    } else {
        VK_LOG("boss", "F%u DravexCtrl recv %s -", camlog::Frame(), GameMessageName(message));
    }
    return 1;
}

int32_t DemoDravexController::HandleAction(DoActionData*) {
    // The zone's action: the fight starts, the boss reporting to this object.
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return 0;
    const GameObjHandle boss = gpAPIGameObj->FindGameObjFromCRC(264, muiBossCRC);
    if (boss == kInvalidGameObjHandle) {
        VK_LOG("boss", "F%u DravexCtrl boss 0x%08X not found", camlog::Frame(), muiBossCRC);
        return 1;
    }
    const GameObjHandle self = mhSelf;
    gpAPILogic->PostMessage(boss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
    return 1;
}

GL_LOGIC_FACTORY(DemoDravexController)
