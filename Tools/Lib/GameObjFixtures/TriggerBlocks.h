// Parameter blocks of the level trigger stand-in (DemoTrigger), for the game ROM, the tests and
// the fuzz seeds, and the check that a level writes it only where the real triggers fall short.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

struct TriggerMessage {
    uint32_t uiTargetCRC;
    uint32_t uiMessage;
    std::vector<uint32_t> words;  // at most four
};

struct TriggerBlock {
    std::string name;
    uint32_t mode = 0;      // 0 zone, 1 time, 2 key, 3 hitter, 4 count
    uint32_t channel = 0;   // 0 `trigger`, 1 `fx`
    uint32_t param = 0;     // zone name CRC, or button index (see Seconds)
    bool activeAtLoad = true;
    std::vector<ParamBlockBuilder::Action> enterActions;
    std::vector<ParamBlockBuilder::Action> exitActions;
    std::vector<TriggerMessage> enterMessages;
    std::vector<TriggerMessage> exitMessages;
    // The hitter's hit: type, effect, damage and the delay after the entry.
    uint32_t hitType = 0;
    uint32_t hitEffect = 1;
    int32_t hitDamage = 0;
    float hitDelay = 0.0f;

    // The time mode's seconds as its parameter word.
    static uint32_t Seconds(float seconds);
    // The block without its size word.
    std::vector<uint8_t> Bytes() const;
};

// The names of the stand-in triggers among `objects` that watch a zone with action lists only (no
// message list): what a ZoneTrigger does, so a level writes one of those instead.
std::vector<std::string> ZoneOnlyStandIns(const std::vector<PakGameObj>& objects);

}  // namespace tools
