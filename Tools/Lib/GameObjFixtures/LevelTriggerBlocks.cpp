// Parameter blocks of the level's trigger classes.
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {
// Booleans take a whole word in these blocks, as exactly 0 or 1.
uint32_t Flag(bool b) { return b ? 1u : 0u; }
constexpr uint32_t kActionActivate = 0xFDB1B17Du;

// Returns the float's bits, so that a float can pass through a helper that stores plain words:
// 0.5f becomes 0x3F000000.
uint32_t TriggerFloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// A list of 20-byte elements at `header`, each a word at 12 (`word` of the element) and the
// element's action list at 16: the timed events, the thresholds and the steps.
template <class Element, class Word>
void WordActionList(ParamBlockBuilder& b, size_t header, const std::vector<Element>& elements, Word word) {
    // The list gives back one offset per element, in input order. Being offsets and not pointers,
    // they stay usable when later writes grow the block.
    const std::vector<size_t> at = b.List(header, uint32_t(elements.size()), 20);
    for (size_t i = 0; i < elements.size(); ++i) {
        b.U32(at[i] + 12, word(elements[i]));
        b.Actions(at[i] + 16, elements[i].actions);
    }
}
}  // namespace

// The builder's size covers the fixed part only: the last field at 40 plus its 4 bytes makes 44. A
// field added at the end needs a larger size here.
std::vector<uint8_t> ZoneTriggerBlock::Bytes() const {
    ParamBlockBuilder b(44);
    b.U32(12, zoneCRC);
    b.U32(16, Flag(once));
    b.U32(20, Flag(startDisabled));
    b.U32(24, targetCRC);
    b.U32(28, Flag(useHero));
    b.Actions(32, enter);
    b.Actions(36, exit);
    b.U32(40, Flag(saveAtCheckpoint));
    return b.Bytes();
}

std::vector<uint8_t> ProximityTriggerBlock::Bytes() const {
    ParamBlockBuilder b(52);
    b.U32(12, Flag(once));
    b.U32(16, Flag(startDisabled));
    b.U32(20, centerCRC);
    b.U32(24, Flag(useHero));
    b.F32(28, radius);
    b.F32(32, margin);
    // Each element is 24 bytes, with the CRC at 12 and the two action lists at 16 and 20.
    const std::vector<size_t> at = b.List(36, uint32_t(objects.size()), 24);
    for (size_t i = 0; i < objects.size(); ++i) {
        b.U32(at[i] + 12, objects[i].crc);
        b.Actions(at[i] + 16, objects[i].enter);
        b.Actions(at[i] + 20, objects[i].leave);
    }
    // Fixed fields are addressed by absolute offset, so writing them after the variable-length
    // object list does not move them.
    b.U32(40, Flag(groupEdgesOnly));
    b.Actions(44, anyEnter);
    b.Actions(48, anyLeave);
    return b.Bytes();
}

std::vector<uint8_t> ButtonTriggerBlock::Bytes() const {
    ParamBlockBuilder b(32);
    b.U32(12, promptCRC);
    b.Actions(16, press);
    b.U32(20, button);
    b.U32(24, Flag(once));
    b.Actions(28, secondary);
    return b.Bytes();
}

std::vector<uint8_t> TimerTriggerBlock::Bytes() const {
    ParamBlockBuilder b(36);
    b.U32(12, Flag(showHUD));
    b.F32(16, duration);
    b.Actions(20, end);
    b.Actions(24, interrupt);
    b.U32(28, Flag(realTime));
    // The fraction goes in as float bits; a plain cast to an integer would turn 0.5 into 0.
    WordActionList(b, 32, events, [](const Event& e) { return TriggerFloatWord(e.fraction); });
    return b.Bytes();
}

std::vector<uint8_t> MultiTimerTriggerBlock::Bytes() const {
    ParamBlockBuilder b(28);
    b.F32(12, startTime);
    b.U32(16, Flag(countUp));
    // These elements carry an extra word at 20, the frames flag, so they are 24 bytes and cannot
    // use WordActionList, which lays out 20.
    const std::vector<size_t> at = b.List(20, uint32_t(events.size()), 24);
    for (size_t i = 0; i < events.size(); ++i) {
        b.F32(at[i] + 12, events[i].time);
        b.Actions(at[i] + 16, events[i].actions);
        b.U32(at[i] + 20, Flag(events[i].frames));
    }
    b.U32(24, Flag(realTime));
    return b.Bytes();
}

// Both intervals are stored as given; nothing here orders or clamps them.
std::vector<uint8_t> RandomTimerTriggerBlock::Bytes() const {
    ParamBlockBuilder b(24);
    b.F32(12, minInterval);
    b.F32(16, maxInterval);
    b.Actions(20, actions);
    return b.Bytes();
}

std::vector<uint8_t> CounterTriggerBlock::Bytes() const {
    ParamBlockBuilder b(36);
    b.Actions(12, increment);
    b.Actions(16, decrement);
    // The cast keeps the bits of a negative threshold: -1 is stored as 0xFFFFFFFF.
    WordActionList(b, 20, thresholds, [](const Threshold& t) { return uint32_t(t.value); });
    b.U32(24, Flag(wrap));
    b.U32(28, Flag(randomStart));
    b.U32(32, Flag(saveAtCheckpoint));
    return b.Bytes();
}

std::vector<uint8_t> SequenceTriggerBlock::Bytes() const {
    ParamBlockBuilder b(20);
    b.Actions(12, wrong);
    // The step number comes from the element and not from its place in the list, so reordering the
    // vector does not renumber the steps.
    WordActionList(b, 16, steps, [](const Step& st) { return uint32_t(st.step); });
    return b.Bytes();
}

std::vector<uint8_t> RelayTriggerBlock::Bytes() const {
    ParamBlockBuilder b(24);
    b.U32(12, Flag(startOpen));
    b.Actions(16, closed);
    b.Actions(20, open);
    return b.Bytes();
}

// The words at 20, 24 and 36 are not set here and keep what the builder starts with.
std::vector<uint8_t> VOTriggerBlock::Bytes() const {
    ParamBlockBuilder b(48);
    b.U32(12, voCRC);
    b.U32(16, boneCRC);
    b.F32(28, chance);
    b.U32(32, speakerCRC);
    b.F32(40, minCooldown);
    b.F32(44, maxCooldown);
    return b.Bytes();
}

std::vector<uint8_t> ObjectiveCounterBlock::Bytes() const {
    ParamBlockBuilder b(28);
    b.U32(12, iconCRC);
    b.U32(16, start);
    b.U32(20, target);
    b.F32(24, hideDelay);
    return b.Bytes();
}

std::vector<uint8_t> SyncObjGroupBlock::Bytes() const {
    ParamBlockBuilder b(16);
    if (!members.empty()) {
        // The header at 12 pairs an offset to the members with a 16-bit count at 14, which limits
        // a group to 65535 members. An empty group skips both writes.
        b.SelfOffset(12, b.Record(members));
        b.U16(14, uint16_t(members.size()));
    }
    return b.Bytes();
}

std::vector<uint8_t> SandboxCounterBlock() {
    CounterTriggerBlock c;
    // Each threshold pairs a value with a list of one action, aimed at an object by its name's
    // CRC. The increment list stays empty.
    c.thresholds = {{3, {{BUCRCGenerate("AtThree"), kActionActivate, {}}}}, {5, {{BUCRCGenerate("AtFive"), kActionActivate, {}}}}};
    c.decrement = {{BUCRCGenerate("Decremented"), kActionActivate, {}}};
    c.wrap = true;
    return c.Bytes();
}

std::vector<uint8_t> SandboxMultiTimerBlock() {
    MultiTimerTriggerBlock m;
    m.startTime = 10.0f;
    m.countUp = false;
    // The events are listed in the order a countdown from 10 reaches them.
    m.events = {{8.0f, {{BUCRCGenerate("At8"), kActionActivate, {}}}},
                {5.0f, {{BUCRCGenerate("At5"), kActionActivate, {}}}},
                {2.0f, {{BUCRCGenerate("At2"), kActionActivate, {}}}}};
    return m.Bytes();
}

std::vector<uint8_t> ScriptedEventsBlock::Bytes() const {
    ParamBlockBuilder b(20);
    // Each element is 32 bytes, its five words filling offsets 12 to 31.
    const std::vector<size_t> at = b.List(12, uint32_t(events.size()), 32);
    for (size_t i = 0; i < events.size(); ++i) {
        b.U32(at[i] + 12, events[i].animCRC);
        b.U32(at[i] + 16, events[i].interruptible ? 1 : 0);
        b.U32(at[i] + 20, events[i].startMode);
        b.U32(at[i] + 24, events[i].zoneCRC);
        b.U32(at[i] + 28, events[i].heroFlag ? 1 : 0);
    }
    if (!listeners.empty()) {
        const size_t list = b.Record(listeners);
        // The offset counts from the header's own position, 16, so a list at 148 is stored as 132.
        // It has to fit in 16 bits.
        b.U16(16, uint16_t(list - 16));
        b.U16(18, uint16_t(listeners.size()));
    }
    return b.Bytes();
}

ScriptedEventsBlock FerryEvents() {
    ScriptedEventsBlock b;
    // Order matters: FerryOut has start mode 2, which follows the previous event, so it must stay
    // right behind FerryTurn.
    b.events = {{PakCrc("FerryIn"), false, 1, 0xFFFFFFFFu, false},
                {PakCrc("FerryBob"), true, 0, PakCrc("FerryDock"), false},
                {PakCrc("FerryTurn"), false, 0, PakCrc("FerryBoard"), false},
                {PakCrc("FerryOut"), false, 2, 0xFFFFFFFFu, false}};
    b.listeners = {PakCrc("FerryBell")};
    return b;
}

}  // namespace tools
