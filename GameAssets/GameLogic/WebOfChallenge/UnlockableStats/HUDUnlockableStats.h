// HUD element 40: up to eight progress lines (challenges, newspapers, upgrades, a fixed line,
// costumes, concept art, action figures, movies) in four line slots, each with a label, an
// icon and a value. Which slot a kind uses and its icon come from the object's init
// arguments; the kinds shown from kMsg_Activate's mask. Log channel gallery.
//
// States: 0 Opening, 1 Active, 2 Closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDUnlockableStats : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Opening = 0, kState_Active = 1, kState_Closing = 2, kStateCount = 3 };
    enum Kind_e : uint32_t {
        kKind_Challenges = 0,
        kKind_Newspapers = 1,
        kKind_Upgrades = 2,
        kKind_Fixed = 3,
        kKind_Costumes = 4,
        kKind_ConceptArt = 5,
        kKind_ActionFigures = 6,
        kKind_Movies = 7,
        kKindCount = 8
    };
    static constexpr uint32_t kSlotCount = 4;
    static constexpr uint32_t kElementId = 40;
    static constexpr uint32_t kBaseWindowCRC = 0x1D091239u;
    static const uint32_t kSlotWindowCRCs[kSlotCount][4];
    static const uint32_t kLabelCRCs[kKindCount];
    static const uint32_t kValueCRCs[kKindCount];

    // One line slot: frame, label, icon, value.
    struct HUDUnlockableStats_Element {
        HUD frame;
        HUD label;
        HUD icon;
        HUD value;
    };

    // The init arguments, read: the slot of each kind (-1 none) and each kind's icon.
    struct Args {
        int32_t aiSlotOfKind[kKindCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
        uint32_t auiIcons[kKindCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                         0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    };
    // The slot array is used only with exactly eight entries; icons past the array's count, and
    // slot indices past the four slots, give none.
    static Args ParseArgs(const uint8_t* block, size_t size);

    // The two values a kind's line shows (the first two of four counters for challenges and
    // upgrades); `counters` receives all four when given.
    static void CountKind(uint32_t kind, uint32_t& v1, uint32_t& v2, uint32_t* counters = nullptr);

    explicit HUDUnlockableStats(void* paramData);
    ~HUDUnlockableStats() override;
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The slot the kind fills (null when none).
    const HUDUnlockableStats_Element* SlotOfKind(uint32_t kind) const;
    uint8_t GetMask() const { return mucMask; }

private:
    void EnterOpening(uint32_t previous);
    void EnterClosing(uint32_t previous);
    void FillKind(uint32_t kind, const HUDUnlockableStats_Element& slot) const;

    HUDUnlockableStats_Element maSlots[kSlotCount];
    HUDUnlockableStats_Element* mapKindSlot[kKindCount];
    HUD mBase;
    uint8_t mucMask;
    Args mArgs;
    const void* mpParams;
};
