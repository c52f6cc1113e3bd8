// A demo class of the game ROM's main package: raises and drops busy flags of kinds 5 and 8
// between frames 20 and 40, so that the game's flag lines can be seen on the "game" channel.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoFlagProbe : public BaseLogic {
public:
    explicit DemoFlagProbe(void* paramData);
    ~DemoFlagProbe() override;

private:
    void Update(float dt);

    uint32_t muiFirstFive;
    uint32_t muiSecondFive;
    uint32_t muiEight;
    uint32_t muiStep;  // the next step of the frame table
};
