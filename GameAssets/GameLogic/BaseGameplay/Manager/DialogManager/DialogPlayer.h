// A dialog playing: a copy of the template player queues its lines one after the other with
// the voice-over manager, waits each line's delay once it starts, fires the line's play and end
// action lists, shows the picture-in-picture TV for TV lines and tells every object of group
// mask 0x10 when a line starts and ends. A speaker gone, a cancelled line or a line whose sound
// stopped unreported (the 5 s watchdog) ends the dialog with every remaining list sent, so the
// level's scripting never stalls. Main thread; `dialog` channel.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"

class DialogPlayer : public BaseObject {
public:
    enum State_e : uint32_t { kState_Idle = 0, kState_Timer = 1, kStateCount = 2 };
    enum Flags_e : uint8_t { kFlag_TVShown = 0x1, kFlag_Started = 0x2, kFlag_HoldsAutoplay = 0x4 };
    static constexpr float kWatchdog = 5.0f;
    static constexpr uint32_t kListenerGroupMask = 0x10;
    static constexpr uint32_t kVOPriorityType = 2;
    static constexpr uint32_t kVOPriorityClass = 4;
    static constexpr uint32_t kContextCRC = 0x5808178Du;
    static constexpr uint32_t kContextPriority = 2;

    explicit DialogPlayer(void* paramData);
    ~DialogPlayer() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void UpdateIdle(float dt);
    void EnterTimer(uint32_t from);
    void UpdateTimer(float dt);

    void QueueLine(uint32_t i);
    void PlayLine();
    void EndLine();
    // Sends the current line's play list (play) and end list (end), then both lists of every
    // later line; nothing without a current line.
    void SendRemainingLists(bool play, bool end);
    void SendList(uint32_t line, uint32_t offset) const;
    void Reset();
    void ShowTV(bool wanted);
    // Posts the line record to every object of the listener group mask.
    void Notify(uint32_t message, const DialogLineData& line) const;
    void HoldAutoplay();
    void ReleaseAutoplay();
    // A line index from the current one on whose voice-over is `vo`; -1 none.
    int32_t FindLineFromCurrent(uint32_t vo) const;
    const char* Name() const;

    GameObjHandle mhSelf;
    DialogInitData mData;
    int32_t miCurrent;
    float mfWait;
    float mfWatchdog;
    uint8_t mucFlags;
};
