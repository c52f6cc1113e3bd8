// The demo level's sound, as game code makes it through the audio table only: once the sound
// package's cues are found it sets the camera as listener 0, starts "DemoMusicA" on the music
// channel and "DemoAmbiance" on the ambiance channel, and loops "DemoLantern" in 3D on each of
// the four lanterns (again, a little later, when their samples were not loaded yet); at engine frame 200 it cross-fades the music to "DemoMusicB".
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class DemoSoundLogic : public BaseObject {
public:
    static constexpr uint32_t kCrossFadeFrame = 200;
    static constexpr uint32_t kLanterns = 4;
    static constexpr uint32_t kLanternRetryFrames = 10;

    explicit DemoSoundLogic(void* paramData);
    ~DemoSoundLogic() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);

    bool mbStarted = false;
    bool mbCrossFaded = false;
    uint32_t mauiLanternCues[kLanterns] = {};
    bool mabLanternPlaying[kLanterns] = {};
    uint32_t muiLanternRetryFrame = 0;  // 0: none due
};
