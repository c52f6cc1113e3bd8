// The challenge hub's 3D background: counted opening and closing requests, each switch done
// behind the transition screen (the background object and the map camera on or off, the camera
// made the render camera), the requester told when the screen covered the game. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class WebOfChallengeBackground : public BaseLogic {
public:
    enum State : uint32_t { kOpen = 0, kClosing = 2, kNone = 3 };
    static constexpr uint32_t kObjectCRC = 0xD05CA138u;
    static constexpr uint32_t kBackdropCRC = 0xEACB1049u;
    static constexpr uint32_t kCameraCRC = 0x189F7198u;

    explicit WebOfChallengeBackground(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t OpenCount() const { return muiOpenCount; }

private:
    void EnterOpen(uint32_t);
    void EnterClosing(uint32_t);
    void Transition() const;
    void Covered();
    GameObjHandle Requester(const void* data) const;

    GameObjHandle mhBackdrop = kInvalidGameObjHandle;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhRequester = kInvalidGameObjHandle;
    uint32_t muiOpenCount = 0;
    uint32_t muiActionLayer5 = 0xFFFFFFFFu;
    uint32_t muiActionLayer36 = 0xFFFFFFFFu;
};
