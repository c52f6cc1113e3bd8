// An arrow kept one unit from the hero's target bone, pointing at a homing mine, whose material
// animation runs for a given time. Inactive, without a state, until kMsg_Activate {mine, time};
// a run-time copy removes itself at a level respawn.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class HomingMineIndicator : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active, kStateCount };
    static constexpr uint32_t kMaterial = 0x02FA417Eu, kMaterialAnim = 0xABC48710u;
    static constexpr uint32_t kActivateSize = 8;

    explicit HomingMineIndicator(void* paramBlock);

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);

    // The unit direction from `from` to `to`; (0, 0, 1) when they are 1e-6 or less apart.
    static BUVector3 Direction(const BUVector3& from, const BUVector3& to);

private:
    GameObjHandle mhMine = kInvalidGameObjHandle;
    float mfTime = 0.0f;
};
