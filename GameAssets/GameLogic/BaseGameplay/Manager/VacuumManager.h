// Pulls loose physical objects toward itself every update while it runs (a suction set piece):
// objects of group 19 at full strength, objects of group mask 0x8000000 at 1.5 times it, falling
// off with the squared distance beyond 20 units and reaching zero at 100. Writes "[debris] vacuum"
// lines. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class VacuumManager : public BaseLogic {
public:
    static constexpr uint32_t kState_Active = 1;
    static constexpr uint32_t kNoState = 0;
    static constexpr uint32_t kGroupId = 19;
    static constexpr uint32_t kGroupMask = 0x8000000u;
    // The pulse the manager posts to itself each update. Its id is the one the camera manager's
    // post-logic message uses (the table keeps one name per value).
    static constexpr uint32_t kMsg_VacuumPulse = kMsg_CameraManagerPostLogic;

    explicit VacuumManager(void* paramData);
    ~VacuumManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The magnitude of the pull on an object at squared distance d2 for a strength.
    static float Magnitude(float d2, float strength);

    static GameObjHandle smhMyID;

private:
    void UpdateActive(float dt);
    void Pulse();

};
