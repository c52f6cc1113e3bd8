// The reveal sequence of the challenge node map: for each advertised node it asks the map to
// select the node, waits for the camera, reveals the node, then its unfinished neighbours one by
// one with short pauses (none once the player asked for speed), and reports the end. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"

class WebOfChallengeAdvertiser : public BaseLogic {
public:
    enum State : uint32_t { kPaused = 0, kIdle = 1, kWaitCamera = 2, kAdvertiseMain = 3, kAdvertiseConnected = 4, kCompleted = 5 };
    static constexpr float kMainPause = 0.5f;
    static constexpr float kConnectedPause = 0.1f;
    static constexpr float kEndPause = 0.25f;

    explicit WebOfChallengeAdvertiser(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The wait in force now (the fast wait, 0, once the player asked for speed).
    float CurrentWait() const { return mucFast != 0 ? mfFastWait : mfWait; }
    uint8_t Fast() const { return mucFast; }

private:
    void UpdatePaused(float dt);
    void EnterAdvertiseMain(uint32_t);
    void EnterAdvertiseConnected(uint32_t);
    void UpdateCompleted(float dt);
    void Pause(float wait, uint32_t after);
    void Reveal(uint32_t index, bool challenge);
    GameObjHandle Map() const;

    float mfTimer = 0.0f;
    float mfWait = 0.0f;
    float mfFastWait = 0.0f;
    uint8_t mucAfter = kIdle;
    uint32_t muiCursor = 0;
    AdvertiseRequest mRequest;
    uint8_t mucFast = 0;
};
