// While active, keeps run-time copies of listed objects alive (each parented to its template)
// and plays one animation on a target; each entry says what entering and leaving the active
// state does to its copy (0: make it if needed and activate it, 1: deactivate it). The copies'
// handles are kept in the object, never in the shared block.
// Log (`fx`): "F<frame> zoneactivator <name> copy made|reused".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXZoneActivator : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0 };
    static constexpr size_t kOffEntries = 12;
    static constexpr size_t kOffAnimFlag = 16;
    static constexpr size_t kOffReplay = 20;
    static constexpr size_t kOffAnimation = 24;
    static constexpr size_t kOffTarget = 28;
    static constexpr size_t kBlockSize = 32;
    // An entry: template CRC at 12, enter mode at 16, leave mode at 20 (the copy word at 24 is
    // not written).
    static constexpr uint32_t kEntryBytes = 28;
    static constexpr uint32_t kMaxEntries = 32;
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr uint8_t kFlag_AnimStarted = 0x01;

    explicit FXZoneActivator(void* paramData);
    ~FXZoneActivator() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t EntryCount() const { return muiCount; }
    GameObjHandle CopyOf(uint32_t i) const { return i < mCopies.size() ? mCopies[i] : kInvalidGameObjHandle; }
    uint8_t Flags() const { return mucFlags; }

private:
    void ConstructArgs();
    void EnterActive(uint32_t from);
    void ExitActive(uint32_t to);
    void NotifyObjects(bool entering);
    void StartAnim();
    void Reset();

    void* mpBlock;
    GameObjHandle mhTree;
    uint32_t muiCount;
    uint8_t mucFlags;
    std::vector<GameObjHandle> mCopies;
};
