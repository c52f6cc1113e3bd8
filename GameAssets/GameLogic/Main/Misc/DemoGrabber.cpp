/*
 * Seizes the hero once when he enters a rectangle on the ground, carries him sideways over a set
 * time and lets him go. Update drives it through mucPhase: 0 waits for the hero, 1 carries him, 2
 * is finished for good. The grab stores the hero's position and axes, and each later update places
 * him from those through CarryPosition. SendControl brackets the carry with a start and an end
 * message, while HandleMessage answers what is sent back.
 */
#include "GameAssets/GameLogic/Main/Misc/DemoGrabber.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/ControllerUpdateMsgData.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kGrabKind = 3;
constexpr uint32_t kGrabExitState = 4;  // Idle
constexpr uint32_t kGrabGrunt = 18;
}  // namespace

DemoGrabber::DemoGrabber(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&DemoGrabber::Update), nullptr, nullptr);
    SetNextState(0);
    const camparams::Reader r(paramData);
    // Reads minimum x, maximum x, minimum z and maximum z from offsets 12, 16, 20 and 24. Missing
    // values give 0, an empty rectangle.
    for (uint32_t i = 0; i < 4; ++i) mafArea[i] = r.F32(12 + 4 * i, 0.0f);
    mfDistance = r.F32(28, 3.0f);
    mfDuration = r.F32(32, 1.0f);
    if (!std::isfinite(mfDistance)) mfDistance = 0.0f;
    if (!std::isfinite(mfDuration) || mfDuration < 0.0f) mfDuration = 0.0f;
}

BXVector3 DemoGrabber::CarryPosition(const BXVector3& start, const BXVector3& right, float distance, float duration,
                                     float t) {
    // The share of the way is clamped to 0 to 1: distance 3 and duration 1 give 1.5 at t 0.5, and
    // 3 at t 1.2. A duration of 0 gives the end point without dividing.
    const float u = duration > 0.0f ? std::fmin(std::fmax(t / duration, 0.0f), 1.0f) : 1.0f;
    return start + right * (distance * u);
}

void DemoGrabber::SendControl(GameObjHandle hero, bool start) {
    // Bytes 0 to 3 hold the sender's handle, 4 the start flag, 5 the kind and 12 to 15 the exit
    // state; the rest stay zero.
    uint8_t record[16] = {};
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    std::memcpy(record, &self, 4);
    record[4] = start ? 1 : 0;
    record[5] = kGrabKind;
    std::memcpy(record + 12, &kGrabExitState, 4);
    gpAPILogic->SendMessage(hero, nullptr, kMsg_ExternalControl, record);
}

void DemoGrabber::Update(float dt) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || mucPhase == 2) return;
    if (mucPhase == 0) {
        // An empty rectangle never grabs.
        if (!(mafArea[1] > mafArea[0]) || !(mafArea[3] > mafArea[2])) return;
        const GameObjHandle hero = PlayerData::smPlayerSpecificData[0].hHero;
        if (hero == kInvalidGameObjHandle) return;
        BUVector3 side, up, at, p;
        gpAPIGameObj->GetPos(hero, nullptr, &side, &up, &at, &p);
        if (p.x < mafArea[0] || p.x > mafArea[1] || p.z < mafArea[2] || p.z > mafArea[3]) return;
        mhHero = hero;
        mvStart = p, mvUp = up, mvAt = at;
        // The hero's right on the ground, as a camera behind it sees it.
        mvRight = BXVector3(at.z, 0.0f, -at.x);
        // A hero facing straight up or down leaves no ground direction, and a zero vector cannot
        // be normalized, so world x is used instead.
        if (mvRight.SquaredLength() < 1e-6f) mvRight = BXVector3(1.0f, 0.0f, 0.0f);
        mvRight.Normalize();
        mfTime = 0.0f;
        mucPhase = 1;
        VK_LOG("hero", "controller DemoGrabber grabs at %.2f %.2f %.2f", double(p.x), double(p.y), double(p.z));
        SendControl(hero, true);
        // The hero cries out as it is seized (a hurt grunt).
        uint32_t grunt = kGrabGrunt;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_PlayGrunt, &grunt);
        return;
    }
    mfTime += dt;
    const BUVector3 pos = CarryPosition(mvStart, mvRight, mfDistance, mfDuration, mfTime);
    const BUVector3 up = mvUp, at = mvAt;
    // Set from the stored start rather than moved by a step, so errors do not add up, and the
    // stored axes keep his facing fixed.
    gpAPIGameObj->SetPos(mhHero, nullptr, &up, &at, &pos);
    ControllerUpdateMsgData update;
    update.uiFlags = ControllerUpdateMsgData::kFlag_StopVelocity;
    gpAPILogic->SendMessage(mhHero, nullptr, kMsg_ControllerUpdate, &update);
    if (mfTime >= mfDuration) {
        // The end position has been set above before control is given back.
        mucPhase = 2;
        VK_LOG("hero", "controller DemoGrabber lets go at %.2f %.2f %.2f", double(pos.x), double(pos.y), double(pos.z));
        SendControl(mhHero, false);
    }
}

int32_t DemoGrabber::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_IsDead:
            // Reports this controller as alive; the reply is a single byte.
            if (data != nullptr) *static_cast<uint8_t*>(data) = 0;
            return 1;
        case kMsg_ExternalControlEnded:
            VK_LOG("hero", "controller DemoGrabber end received");
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

BaseObject* GLInstanciateDemoGrabber(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<DemoGrabber>(paramData, out1, out2, "DemoGrabber");
}
