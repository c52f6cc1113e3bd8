// A demo logic class that plays the level's cutscene "DemoIntro" through the cutscene table: at
// engine frame 30 it prepares it with itself as owner and plays it once prepared; START skips
// it; it logs the objects taken and handed back and the end (22) and release (143) messages.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class DemoCutsceneLogic : public BaseObject {
public:
    static constexpr uint32_t kStartFrame = 30;
    static constexpr uint32_t kStartControl = 7;  // START on pad 0
    static constexpr uint32_t kInputMask = 0x100;  // the cutscene's own input mask bit, held while it plays

    explicit DemoCutsceneLogic(void* paramData);
    ~DemoCutsceneLogic() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    uint32_t muiHandle = 0xFFFFFFFFu;
    bool mbStarted = false;
    bool mbSkipped = false;
    bool mbEnded = false;
};
