// Voice-over: spoken lines requested with a type, a speaker and a priority class wait in their
// speaker's queue (a VOPlayer, up to 10 lines ordered by priority) and play one at a time per
// speaker. A line may be refused by a chance roll, the busy flag of kind 3, cooldowns, how long
// it would wait, a full queue, or wait for the current context's per-type limit; lines start
// paused while voice-over is paused. Requests are posted to the manager (kMsg_AddVO) and take
// effect on the main thread. The `vo` channel logs every line added, refused, started and
// ended.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"

namespace Enums {
// Voice-over types: 0 and 1 plain lines; 2 a line whose end starts the global wildline pause;
// 3 and 5 lines with a per-speaker cooldown after they start; 4 wildlines (dropped while a
// cooldown runs); 6 in requests only: the type comes from the cue's parameter block.
using VOPriorityType_e = uint32_t;
}  // namespace Enums

struct VOPriority {
    float fPriority = 3.0e37f;  // larger plays first
    float fMaxWait = 3.0e37f;   // seconds a waiting line may wait when it expires
    bool bExpires = true;
};

// One requested line; the payload of kMsg_AddVO. Its priority record is named by its index
// (class x 6 + type) so that the record keeps its 40 bytes on every host.
struct BaseVOData {
    uint32_t hAudio = 0xFFFFFFFFu;  // the playing cue; -1 while waiting
    uint32_t hCue = 0xFFFFFFFFu;
    GameObjHandle hSpeaker = kInvalidGameObjHandle;
    GameObjHandle hNotify = kInvalidGameObjHandle;
    uint32_t uiBone = 255;
    uint32_t uiType = 0;
    uint32_t uiClass = 0;
    uint8_t ucFlags = 0;  // bit 1: the caller's flag
    float fQueueTime = 0.0f;
    uint32_t uiPriority = 0xFFFFFFFFu;  // index into VOManager::smVOPriorities; -1 none
};
static_assert(sizeof(BaseVOData) == 40, "a voice-over line is 40 bytes");

class VOPlayer {
public:
    static constexpr uint32_t kMaxLines = 10;
    struct Line {
        BaseVOData vo;
        uint32_t uiSerial;  // names the line while it is queued
    };

    void Setup(GameObjHandle speaker, uint32_t priorityClass);
    // Queues a line (see the manager); false when refused, with the reason.
    bool AddVO(const BaseVOData& vo, const char** why);
    // Removes lines that waited past their maximum; true when one went.
    bool UpdateExpiry(float now);
    // The head line when it should start now (pre-empting the line playing with stop mode 3),
    // else null.
    Line* UpdateVOPlayer(float dt);
    // The queue is empty and has been for more than 30 seconds (after adding dt).
    bool IsOver(float dt);
    bool IsValid() const;
    void SetPlayingVO(Line* line, float blockedUntil);
    void RemoveAt(uint32_t index);
    void RemoveVO(uint32_t serial);
    void PauseVO(bool paused, float fade);
    // The index of the line with that audio handle (or, without a handle, that cue); -1 none.
    uint32_t FindLine(uint32_t audio, uint32_t cue) const;
    // The line playing now; null when none plays.
    const BaseVOData* PlayingVO() const;
    // The player removes itself once its lines are done.
    void SetDeletingWait() { bDeletingWait = true; }

    GameObjHandle hSpeaker = kInvalidGameObjHandle;
    uint32_t uiClass = 0;
    float fTime = 0.0f;
    float fIdleTime = 0.0f;
    float fType3BlockedUntil = 0.0f;
    float fType5BlockedUntil = 0.0f;
    bool bDeletingWait = false;
    uint32_t uiPlaying = 0;  // serial of the line playing; 0 none
    uint32_t uiCount = 0;
    Line aLines[kMaxLines] = {};

private:
    void Insert(uint32_t at, const BaseVOData& vo);
    float Remaining(const BaseVOData& vo) const;
};

class VOManager : public BaseLogic {
public:
    static constexpr uint32_t kTypes = 6;
    static constexpr uint32_t kClasses = 4;
    static constexpr uint32_t kAskSpeakerClass = 4;
    static constexpr uint32_t kTypeFromCue = 6;
    static constexpr uint32_t kMaxPlayers = 50;
    static constexpr uint32_t kBuckets = 127;
    static constexpr uint32_t kMaxContexts = 3;
    static constexpr float kPlayerIdleLife = 30.0f;
    static constexpr uint32_t kPriorityTableCRC = 0x27D7BFA1u;
    static constexpr uint32_t kTypesBlockCRC = 0xDC94FA97u;
    static constexpr uint32_t kDefaultContextCRC = 0x2989FE4Bu;
    static constexpr uint32_t kBusyKind = 3;
    static constexpr uint32_t kGroupMask = 0x4000;

    // Blocks (resource type 21), byte offsets from the block's start; list elements keep their
    // fields from byte 12.
    static constexpr size_t kOffList = 12;  // the tables' and the context's list
    struct PriorityEntry {
        uint32_t auiHeader[3];
        uint32_t uiType;
        float fPriority;
        uint32_t uiClass;
        uint32_t uiExpires;
        float fMaxWait;
    };
    struct TypeEntry {
        uint32_t auiHeader[3];
        uint32_t uiType;
        uint32_t uiMarkerBlockCRC;
    };
    struct WordEntry {  // a context's limit per type, or a cooldown per class (f32)
        uint32_t auiHeader[3];
        uint32_t uiValue;
    };
    // The manager's own block: three lists of cooldowns per class, then the global pause.
    static constexpr size_t kOffWildlineCooldowns = 12;
    static constexpr size_t kOffType5Cooldowns = 16;
    static constexpr size_t kOffType3Cooldowns = 20;
    static constexpr size_t kOffGlobalPause = 24;
    static constexpr size_t kOwnBlockSize = 28;

    explicit VOManager(void* paramData);
    ~VOManager() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    static void AddVO(uint32_t cue, uint32_t type, GameObjHandle speaker, uint32_t bone, GameObjHandle notify,
                      float chance, bool flag, uint32_t priorityClass);
    static uint32_t PlayVO(GameObjHandle speaker, uint32_t cue, uint32_t mode, bool attachToBone, uint32_t bone,
                           bool voice);
    static void PauseVO(bool paused, float fade);
    static void ResumeVOAutoplay();
    // The queue of a speaker (the manager's own handle for lines without a speaker); null when
    // the speaker has none. Main thread.
    static VOPlayer* FindVOPlayer(GameObjHandle speaker);
    static void Reset();
    static void ClearAllVOs(bool);
    static void SetupVOPriorities();
    static void SetupVOTypesBlockCRC();
    // Whether lines start (and playing lines stay) paused.
    static bool IsPaused() { return smbVOPaused || smuiStopVOAutoplayRef != 0; }

    static VOPriority smVOPriorities[kClasses * kTypes];
    static uint32_t smuiVOTypesBlockCRC[kTypes];
    static uint32_t smuiTypePlayingCount[kTypes];
    static float smfWildlineCooldown[kClasses];
    static float smfSEWildlineCooldown;
    static PriorityHelper<uint32_t, kMaxContexts> smhCurrentContexts;
    static bool smbVOPaused;
    static uint32_t smuiStopVOAutoplayRef;
    static GameObjHandle smhMyHandle;

private:
    void UpdateActive(float dt);
    void HandlePostStartNormalVO(const BaseVOData& vo);
    void HandleCueEnd(const void* msg);
};
