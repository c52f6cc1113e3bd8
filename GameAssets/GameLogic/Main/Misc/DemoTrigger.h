// A level trigger for what the level's real triggers (ZoneTrigger and the others) do not do: a
// zone whose lists are messages to objects (camera shakes, the hero's camera slots), a timeline
// of messages to effect and light objects logged on `fx`, a pad button press that puts no prompt
// on the screen, and the pads that deal hits or count combo hits. A zone with action lists only
// is a ZoneTrigger (the game ROM's writer refuses this one there). Its parameter block picks one
// of its modes:
// - zone: fires when the controlled hero enters the named zone (the enter lists) and when it
//   leaves it (the exit lists), once per crossing;
// - time: fires once when the real time since its activation reaches the given seconds (active
//   at load: from the level's start);
// - key: fires once per press of a pad button, by hardware index, while active;
// - hitter: a zone trigger that also deals a hit: on each entry, after its delay, it posts the
//   controlled hero a HitData {type, effect, damage, attacker = itself} (kMsg_HitData, 60 bytes)
//   and writes "F<frame> trigger <name> hit <type> effect <effect> damage <damage>";
// - count: a zone trigger that counts a combo hit for the player (PlayerData::NewHit(1, 0)) on
//   each entry and every 0.5 s while the hero stays inside, writing "F<frame> trigger <name> count".
// A firing sends the action list through TriggerUtil::SendActions and the message list
// {target name CRC, message, payload words}, and writes one line
// "F<frame> trigger <name> enter|exit|time|key" on the channel its block names (`trigger`, or
// `fx` for effects). kMsg_Activate (or the trigger action kAction_Activate) arms it (again),
// kMsg_Deactivate (or kAction_Deactivate) disarms it. A block too short
// or of an unknown mode is reported with one `trigger` line and never fires.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class DemoTrigger : public BaseLogic {
public:
    enum Mode_e : uint32_t { kMode_Zone = 0, kMode_Time = 1, kMode_Key = 2, kMode_Hitter = 3, kMode_Count = 4 };
    enum Channel_e : uint32_t { kChannel_Trigger = 0, kChannel_Fx = 1 };
    static constexpr uint32_t kFlag_ActiveAtLoad = 1;
    static constexpr uint32_t kNameBytes = 24;
    static constexpr uint32_t kMaxPayloadWords = 4;

    // The block, from its start (size word, two header words): the fields' byte offsets.
    static constexpr size_t kOffMode = 12;
    static constexpr size_t kOffChannel = 16;
    static constexpr size_t kOffParam = 20;   // zone name CRC | f32 seconds | button index
    static constexpr size_t kOffFlags = 24;
    static constexpr size_t kOffName = 28;    // the name for the log, zero-padded
    static constexpr size_t kOffEnterActions = kOffName + kNameBytes;  // GLArgBlockArray headers
    static constexpr size_t kOffExitActions = kOffEnterActions + 4;
    static constexpr size_t kOffEnterMessages = kOffExitActions + 4;
    static constexpr size_t kOffExitMessages = kOffEnterMessages + 4;
    static constexpr size_t kBlockSize = kOffExitMessages + 4;
    // The hitter's fields, after the common block: hit type, effect, damage (int) and the delay
    // in seconds between the entry and the hit.
    static constexpr size_t kOffHitType = kBlockSize;
    static constexpr size_t kOffHitEffect = kBlockSize + 4;
    static constexpr size_t kOffHitDamage = kBlockSize + 8;
    static constexpr size_t kOffHitDelay = kBlockSize + 12;
    static constexpr size_t kHitterBlockSize = kBlockSize + 16;
    // The count mode's seconds between two counted hits while the hero stays inside.
    static constexpr float kCountPeriod = 0.5f;

    // One element of a message list (the element's three leading words are not read).
    struct MessageArgs {
        uint32_t auiHeader[3];
        uint32_t uiTargetCRC;
        uint32_t uiMessage;
        uint32_t uiWordCount;  // payload words used (at most kMaxPayloadWords)
        uint32_t auiWords[kMaxPayloadWords];
    };
    static_assert(sizeof(MessageArgs) == 40, "a message element is 40 bytes");

    explicit DemoTrigger(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    enum Event_e : uint32_t { kEvent_Enter, kEvent_Exit, kEvent_Time, kEvent_Key };
    void Update(float dt);
    void Fire(Event_e event);
    void SendMessages(size_t listOffset);
    void PostHit();
    void CountHit();
    const char* ChannelName() const;

    const uint8_t* mpBlock;
    uint32_t muiBlockSize;
    uint32_t muiMode;
    uint32_t muiChannel;
    uint32_t muiParam;
    char mszName[kNameBytes + 1];
    bool mbValid;
    bool mbActive;
    bool mbInside;
    bool mbFired;
    float mfElapsed;
    float mfHitDelay;  // the hitter's pending hit: seconds left (negative: none)
    float mfCountTime; // the count mode's seconds since the last counted hit
    GameObjHandle mhZone;
};
