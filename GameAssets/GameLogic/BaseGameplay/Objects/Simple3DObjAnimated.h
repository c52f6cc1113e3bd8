// A prop that plays up to three animations in turn on its animation tree: an intro, a loop and an
// outro. The cursor walks intro -> loop -> outro; play mode 0 then starts over, any other mode
// keeps replaying the outro (mode 1 also loops the loop animation), and without an outro it
// pauses the cue. With an animation zone named, the camera entering it jumps to the outro.
// Everything else is Simple3DObj's.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Simple3DObj.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"

class Simple3DObjAnimated : public Simple3DObj {
public:
    static constexpr uint32_t kOffIntro = 180, kOffLoop = 184, kOffOutro = 188, kOffSpeed = 192;
    static constexpr uint32_t kOffRandomStart = 196, kOffAnimZone = 200, kOffPlayMode = 204;
    static constexpr uint32_t kBlockSize = 208;
    static constexpr uint32_t kAnim_Intro = 0, kAnim_Loop = 1, kAnim_Outro = 2, kAnim_None = 3;
    static constexpr uint32_t kPlay_Once = 0x10, kPlay_Repeat = 8, kPlay_Loop = 1;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kAnimType = 23, kTreeType = 24;

    explicit Simple3DObjAnimated(void* paramData);
    ~Simple3DObjAnimated() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Reset() override;
    void ResetUpdateFrequency() override;
    void HandleZoneEntered(GameObjHandle zone) override;

    // One step of the animation cursor.
    void AdvanceCursor();

    // Read by tests.
    uint32_t CurrentAnim() const { return muiCurrent; }
    uint32_t Phase() const { return muiPhase; }
    uint32_t PlayFlags() const { return muiPlayFlags; }
    uint32_t AnimCount() const { return muiPresent; }
    GameObjHandle AnimZone() const { return mhAnimZone; }

private:
    void AdvanceFrom(uint32_t phase, bool restarted);
    void StartCurrent();
    void RegisterAnimZone();
    void ReleaseAnimZone();

    ResourceHandle mahAnims[3];
    uint32_t muiCurrent = kAnim_None;
    uint32_t muiPresent = 0;
    uint32_t muiPhase = 0;
    uint32_t muiPlayFlags = 0;
    GameObjHandle mhAnimZone = kInvalidGameObjHandle;
    AnimTreeHelper mTree;
};
