// A stand-in for the level objects that own a contextual action (switches, keys, the contextual
// buttons) until they exist, in one of two modes its block picks:
// - owner: owns action type t while the controlled hero is inside its rectangle: it registers
//   on the entry and unregisters on the exit (again each frame while refused); on
//   kMsg_DoContextualAction it plays for its play time, then reports ActionDone. A finished
//   action is not registered again before the hero leaves and comes back.
// - press: calls ContextualActionManager::TryDoAction when its logic input goes down under the
//   gameplay mask.
// It writes the `ctx` lines of its action, `F<frame> do <name> type <t>` when told to act and
// `F<frame> done <name>` when it finishes, with the name its block gives.
// A block too short or of an unknown mode leaves it idle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoContextual : public BaseLogic {
public:
    enum Mode_e : uint32_t { kMode_Owner = 0, kMode_Press = 1 };
    static constexpr uint32_t kDefaultInput = 80;
    static constexpr uint32_t kGameplayMask = 1;
    // The block, from its start (size word, two header words): the fields' byte offsets.
    static constexpr size_t kOffMode = 12;
    static constexpr size_t kOffType = 16;
    static constexpr size_t kOffInput = 20;
    static constexpr size_t kOffMinX = 24;  // the rectangle: x from, to, z from, to (world)
    static constexpr size_t kOffMaxX = 28;
    static constexpr size_t kOffMinZ = 32;
    static constexpr size_t kOffMaxZ = 36;
    static constexpr size_t kOffPlayTime = 40;
    static constexpr size_t kOffName = 44;  // the name for the log, zero-padded
    static constexpr uint32_t kNameBytes = 16;
    static constexpr size_t kBlockSize = kOffName + kNameBytes;

    explicit DemoContextual(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;

    bool IsValid() const { return mbValid; }
    bool IsPlaying() const { return mfPlaying > 0.0f; }

private:
    void Update(float dt);

    bool mbValid = false;
    uint32_t muiMode = kMode_Owner;
    uint32_t muiType = 0;
    uint32_t muiInput = kDefaultInput;
    float mafRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mfPlayTime = 1.0f;
    float mfPlaying = 0.0f;
    bool mbInside = false;
    bool mbOwned = false;
    char mszName[kNameBytes + 1] = {};
};
