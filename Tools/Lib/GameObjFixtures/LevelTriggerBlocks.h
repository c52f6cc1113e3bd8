// Parameter blocks of the level's trigger classes (zones, proximity, buttons, timers, counters,
// sequences, relays, voice-over, objective counters and object groups), for the game ROM, the
// tests and the fuzz seeds. Every Bytes() gives the block without its size word.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

using TriggerActions = std::vector<ParamBlockBuilder::Action>;

struct ZoneTriggerBlock {
    uint32_t zoneCRC = 0xFFFFFFFFu;  // -1: the trigger's own object
    bool once = false;
    bool startDisabled = false;
    uint32_t targetCRC = 0xFFFFFFFFu;
    bool useHero = true;
    TriggerActions enter, exit;
    bool saveAtCheckpoint = false;
    std::vector<uint8_t> Bytes() const;
};

struct ProximityTriggerBlock {
    struct Object {
        uint32_t crc;
        TriggerActions enter, leave;
    };
    bool once = false;
    bool startDisabled = false;
    uint32_t centerCRC = 0xFFFFFFFFu;
    bool useHero = true;
    float radius = 1.0f;
    float margin = 0.0f;
    std::vector<Object> objects;
    bool groupEdgesOnly = false;
    TriggerActions anyEnter, anyLeave;
    std::vector<uint8_t> Bytes() const;
};

struct ButtonTriggerBlock {
    uint32_t promptCRC = 0xE530DFEDu;
    TriggerActions press;
    uint32_t button = 1;
    bool once = false;
    TriggerActions secondary;
    std::vector<uint8_t> Bytes() const;
};

struct TimerTriggerBlock {
    struct Event {
        float fraction;
        TriggerActions actions;
    };
    bool showHUD = false;
    float duration = 1.0f;
    TriggerActions end, interrupt;
    bool realTime = false;
    std::vector<Event> events;
    std::vector<uint8_t> Bytes() const;
};

struct MultiTimerTriggerBlock {
    struct Event {
        float time;
        TriggerActions actions;
        bool frames = false;
    };
    float startTime = 0.0f;
    bool countUp = true;
    std::vector<Event> events;
    bool realTime = false;
    std::vector<uint8_t> Bytes() const;
};

struct RandomTimerTriggerBlock {
    float minInterval = 1.0f, maxInterval = 1.0f;
    TriggerActions actions;
    std::vector<uint8_t> Bytes() const;
};

struct CounterTriggerBlock {
    struct Threshold {
        int32_t value;
        TriggerActions actions;
    };
    TriggerActions increment, decrement;
    std::vector<Threshold> thresholds;
    bool wrap = false, randomStart = false, saveAtCheckpoint = false;
    std::vector<uint8_t> Bytes() const;
};

struct SequenceTriggerBlock {
    struct Step {
        int32_t step;
        TriggerActions actions;
    };
    TriggerActions wrong;
    std::vector<Step> steps;
    std::vector<uint8_t> Bytes() const;
};

struct RelayTriggerBlock {
    bool startOpen = false;
    TriggerActions closed, open;
    std::vector<uint8_t> Bytes() const;
};

struct VOTriggerBlock {
    uint32_t voCRC = 0xFFFFFFFFu;
    uint32_t boneCRC = 0xFFFFFFFFu;
    float chance = 1.0f;
    uint32_t speakerCRC = 0xFFFFFFFFu;
    float minCooldown = 0.0f, maxCooldown = 0.0f;
    std::vector<uint8_t> Bytes() const;
};

struct ObjectiveCounterBlock {
    uint32_t iconCRC = 0xFFFFFFFFu;
    uint32_t start = 0, target = 0;
    float hideDelay = 0.0f;
    std::vector<uint8_t> Bytes() const;
};

struct SyncObjGroupBlock {
    std::vector<uint32_t> members;
    std::vector<uint8_t> Bytes() const;
};

// The logic sandbox's blocks of the classes run without one: a counter with thresholds 3 and 5
// that wraps (their lists to AtThree and AtFive, the decrement list to Decremented), and a
// multi-timer counting down from 10 with events at 8, 5 and 2 (to At8, At5 and At2).
std::vector<uint8_t> SandboxCounterBlock();
std::vector<uint8_t> SandboxMultiTimerBlock();

// The scripted events' block: each event's animation cue, interruptible flag, start mode (0 the
// hero in its zone, 1 on request, 2 after the previous one), zone and hero flag; the listeners.
struct ScriptedEventsBlock {
    struct Event {
        uint32_t animCRC;
        bool interruptible;
        uint32_t startMode;
        uint32_t zoneCRC;  // -1 none
        bool heroFlag;
    };
    std::vector<Event> events;
    std::vector<uint32_t> listeners;
    std::vector<uint8_t> Bytes() const;
};
// The ferry's events: FerryIn (on request), FerryBob (zone FerryDock, interruptible), FerryTurn
// (zone FerryBoard), FerryOut (after the turn); its listener FerryBell.
ScriptedEventsBlock FerryEvents();

}  // namespace tools
