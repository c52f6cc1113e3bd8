// HUD element 16: the contextual action prompts, one per priority slot (eight); the highest slot
// that holds a string is shown (its kind's icon and text window), with a sound cue each time
// the shown prompt changes. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

namespace Enums {
// The prompt slots, 0 to 7; the highest filled one shows.
enum ContextualActionPriority_e : uint32_t { kContextualActionPriority_Default = 3, kContextualActionPriority_Count = 8 };
}  // namespace Enums

// One slot (13 bytes on the wire: slot index, string, object, prompt kind).
struct HUDContextualActionData {
    static constexpr uint32_t kWireSize = 13;
    uint32_t uiPriority = 1;
    StringHandle hString = kInvalidStringHandle;
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint8_t ucKind = 0;

    // From `data` (null: the defaults).
    static HUDContextualActionData FromBytes(const void* data);
    void ToBytes(void* out) const;
};

class HUDContextualAction : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 16;
    static constexpr uint32_t kSlotCount = Enums::kContextualActionPriority_Count;
    static constexpr uint32_t kKindCount = 2;
    static constexpr uint32_t kBaseWindowCRC = 0x5122A869u;
    static constexpr uint32_t kTextWindowCRC[kKindCount] = {0xC9EB646Au, 0x94E26ECCu};
    static constexpr uint32_t kIconWindowCRC = 0xF7587D55u;  // kind 0's icon (kind 1 has none)
    static constexpr uint32_t kCueCRC = 0x53DAB3FBu;
    static constexpr uint32_t kCueType = 12;

    // The windows of one prompt kind.
    struct HUDsData {
        HUDWndHandle hIcon = kInvalidHUDWndHandle;
        HUDWndHandle hText = kInvalidHUDWndHandle;
    };

    explicit HUDContextualAction(void* params);
    ~HUDContextualAction() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    float GetFadeTime() override { return 0.2f; }

    // Fills a slot (refused above 7); shows again when the string changed.
    void AddAction(const HUDContextualActionData& data);
    // Empties the slot when it names the object (refused above 7).
    void RemoveAction(uint32_t slot, GameObjHandle object);
    // The slot shown, kSlotCount when none.
    uint32_t GetShownSlot() const { return muiShown; }
    const HUDContextualActionData& GetSlot(uint32_t slot) const { return maSlots[slot < kSlotCount ? slot : 0]; }

    static GameObjHandle smhHUDContextualAction;

private:
    void Refresh();

    HUDContextualActionData maSlots[kSlotCount];
    HUDsData maKinds[kKindCount];
    uint32_t muiShown;
};
