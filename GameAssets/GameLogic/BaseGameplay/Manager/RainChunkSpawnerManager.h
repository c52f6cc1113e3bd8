// Drops debris continuously while it runs: after each 0.1 s one copy of its templates (up to 4,
// used in turn) at a random point of a box around where it stood at start, started and let fall,
// kept in the chunk manager's custom ring. A level respawn does not stop it. Writes "[debris]
// rain" lines. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class RainChunkSpawnerManager : public BaseLogic {
public:
    static constexpr uint32_t kState_Active = 1;
    static constexpr uint32_t kNoState = 0;
    // RainChunkSpawnerManagerArgs: fRangeX, fRangeY, fRangeZ (half sizes), the GLArgArray
    // ChunkTemplates (name CRCs), uiTrackObjectCRC1 and uiTrackObjectCRC2 (looked up, not used).
    static constexpr uint32_t kOffRangeX = 12;
    static constexpr uint32_t kOffRangeY = 16;
    static constexpr uint32_t kOffRangeZ = 20;
    static constexpr uint32_t kOffTemplates = 24;
    static constexpr uint32_t kOffTrack1 = 28;
    static constexpr uint32_t kOffTrack2 = 32;
    static constexpr uint32_t kMaxTemplates = 4;
    static constexpr float kInterval = 0.1f;

    explicit RainChunkSpawnerManager(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t TemplateCount() const { return muiTemplateCount; }

private:
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);

    BXVector3 mvCentre;
    float mafRange[3];
    float mfTimer;
    uint32_t muiNext;
    uint32_t muiTemplateCount;
    GameObjHandle mahTrack[2];
    GameObjHandle mahTemplates[kMaxTemplates];
};
