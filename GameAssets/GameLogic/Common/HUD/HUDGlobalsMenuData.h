// The open request of the menu bar (kMsg_HUDGlobalsOpen): what a screen asks the bar to show.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

struct HUDGlobalsMenuData {
    static constexpr uint32_t kMaxEntries = 9;
    static constexpr uint8_t kNoKind = 12;
    int32_t iCount = 0;
    int32_t iHighlight = 0;
    uint8_t ucArrows = 1;
    uint32_t ahLabels[kMaxEntries] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                      0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // StringHandles
    uint8_t aucKinds[kMaxEntries] = {kNoKind, kNoKind, kNoKind, kNoKind, kNoKind, kNoKind, kNoKind, kNoKind, kNoKind};
    uint16_t uiEnabledMask = 0xFFFF;
    uint16_t uiVisibleMask = 0xFFFF;
    GameObjHandle hListener = kInvalidGameObjHandle;
    float fOpenDuration = -1.0f;  // negative: the bar's default
    uint32_t hTitle = 0xFFFFFFFFu;  // StringHandle, -1 none
};
