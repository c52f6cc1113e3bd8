// Cutscene sound tracks: the queue of play-cues of one track, its two cue slots and the ring of
// stream buffers the resource loader thread fills with the wave data of streamed cues.
#pragma once

#include <cstdint>
#include "BaseUtils/BUCriticalSection.h"

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResource.h"

class BUStream;
class ADVoice;
class ANCutScene;
class ANCutSceneObject;
struct ADSubtitleInfos;

// A queued play-cue: its time, cue resource, owned payload (streamed cues) and emitter.
struct ANPlayCueInfos {
    uint8_t bInUse = 0;
    float fTime = 0.0f;
    ResourceHandle hCue = kInvalidResourceHandle;
    uint8_t* pPayload = nullptr;  // owned (new[]); null for cues that need no streamed data
    uint32_t uiPayloadSize = 0;
    GameObjHandle hEmitter = 0xFFFFFFFFu;
    uint32_t uiBone = 255;
    uint32_t uiIdentifier = 0xFFFFFFFFu;  // the CRC of the cue resource
    ANPlayCueInfos* pNext = nullptr;
    // Resolves the emitter object from its name CRC (all ones: none); the bone stays 255 (no
    // skeleton lookup by bone name here).
    void Init3D(uint32_t emitterCrc, uint32_t boneCrc);
};

// One node of the stream ring: a 2,048-aligned block of the track's node size.
struct ANCutSceneAudioNode {
    uint8_t* pData = nullptr;
    uint8_t* pRead = nullptr;
    uint32_t uiAvailable = 0;
    uint32_t uiIdentifier = 0xFFFFFFFFu;
    ANCutSceneAudioNode* pPrev = nullptr;
    ANCutSceneAudioNode* pNext = nullptr;
};

// The ring: the write node (null when full) and the read node (null when empty).
struct ANCutSceneAudioBuffer {
    uint32_t uiNodeSize = 0;
    uint32_t uiNodeCount = 0;
    ANCutSceneAudioNode* pWrite = nullptr;
    ANCutSceneAudioNode* pRead = nullptr;
    ANCutSceneAudioNode* pAny = nullptr;  // some node of the ring (for freeing), null without ring
    // Adds a node after the write position (or starts the ring); false without memory.
    bool AddNewBuf();
    void FreeAll();
};

// One cue slot (current or next).
struct ANCutSceneCueSlot {
    uint32_t uiFailed = 0;                  // bit 0: the cue cannot play although data comes for it
    uint32_t uiIdentifier = 0xFFFFFFFFu;
    bool bHasCue = false;                   // a cue occupies the slot
    uint32_t uiBytesLeft = 0;
    float fDuration = 0.0f;
    uint32_t uiSubtitleLength = 0;
    int32_t iStringSlot = -1;
    uint32_t uiSubtitleWord = 0;
    ANCutSceneObject* pFollower = nullptr;
    uint32_t uiTotalBytes = 0;
    float fTriggerTime = 0.0f;
    uint32_t uiSamples = 0;
    uint32_t uiRate = 0;
    uint8_t uiChannels = 0;
    uint8_t aucHeaders[2][96] = {};         // the two ADPCM headers of the payload
    void Clear() { *this = ANCutSceneCueSlot(); }
};

class ANCutSceneSoundtrackBC {
public:
    enum : uint32_t {
        kFlag_Streaming = 0x01,
        kFlag_Submitted = 0x02,
        kFlag_Starving = 0x04,
        kFlag_Held = 0x08,
        kFlag_Paused = 0x10
    };
    // The header of a streamed play-cue payload and the largest subtitle kept.
    static constexpr uint32_t kPayloadHeaderBytes = 204;
    static constexpr uint32_t kMaxSubtitleBytes = 256;
    static constexpr uint32_t kFeedBlock = 8192;

    ANCutSceneSoundtrackBC() = default;
    ~ANCutSceneSoundtrackBC();
    ANCutSceneSoundtrackBC(const ANCutSceneSoundtrackBC&) = delete;
    ANCutSceneSoundtrackBC& operator=(const ANCutSceneSoundtrackBC&) = delete;

    // A streaming track (size not 0) gets a ring of two nodes of that size.
    void Init(uint32_t streamSize);
    // Copies the play-cue into the pending slot when it is free, else appends it to the queue.
    // The payload passes to the track. Any thread.
    void QueueNextCue(const ANPlayCueInfos& cue);
    // Stream data of `size` bytes for the cue `identifier` (loader thread). The data of a failed
    // cue is skipped (its bytes left fall); false when the size exceeds the node size or the
    // read fails (the stream is left past the data).
    bool LoadChunk(BUStream& stream, uint32_t size, uint32_t identifier, float time);
    // Takes up to min(max, left) bytes from the read node into out; *got receives the count.
    void GetValidDataReadySize(uint32_t max, uint32_t left, uint32_t* got, uint8_t* out);
    // Bytes ready in the ring.
    uint32_t GetReadyBytes();
    // Empties the track (queue, slots, ring contents; keeps the nodes).
    void Stop(bool cut);

    uint32_t GetFlags() const { return muiFlags; }
    uint32_t GetNodeSize() const { return mBuffer.uiNodeSize; }
    uint32_t GetNodeCount() const { return mBuffer.uiNodeCount; }
    uint32_t GetQueuedCount();
    const ANPlayCueInfos& GetPending() const { return mPending; }
    ANCutSceneCueSlot& Current() { return mSlots[0]; }
    ANCutSceneCueSlot& Next() { return mSlots[1]; }
    void SetOwner(ANCutScene* owner) { mpOwner = owner; }
    // True while a stopped sound is left to end by itself (until the next update).
    bool HasPreviousCue() const { return mbPreviousPlaying; }
    void SetHeld(bool held) { muiFlags = held ? (muiFlags | kFlag_Held) : (muiFlags & ~kFlag_Held); }

    // Announces a started subtitled cue (string = its streaming-string slot; cueCrc the CRC of
    // its cue resource) to the subtitle receiver; set by the game layer, null: not announced.
    static void (*spfnAnnounceSubtitle)(ADSubtitleInfos& infos, uint32_t cueCrc);

protected:
    // Gives a slot's streaming-string slot back to the audio manager.
    void ReleaseSubtitle(ANCutSceneCueSlot& slot);
    void DiscardLocked(uint32_t bytes);
    void FreePayload(ANPlayCueInfos& cue);

    uint32_t muiFlags = 0;
    ANPlayCueInfos mPending;
    BUCriticalSection mQueueLock;
    ANCutSceneAudioBuffer mBuffer;
    BUCriticalSection mBufferLock;
    ANCutSceneCueSlot mSlots[2];
    float mfLastCueTime = 0.0f;
    ANCutScene* mpOwner = nullptr;
    bool mbPreviousPlaying = false;
    uint16_t muiSampleRate = 0;
    uint8_t muiChannels = 0;
};

// The platform part of a track: the fed voice of the engine that plays the current streamed
// cue (without a voice manager the data is taken at the same pace and dropped).
class ANCutSceneSoundtrackImp : public ANCutSceneSoundtrackBC {
public:
    ANCutSceneSoundtrackImp() = default;
    ~ANCutSceneSoundtrackImp();
    // The fed voice of the current cue (null without voice manager or once ended).
    ADVoice* GetVoice() const { return mpVoice; }
    // Wave buffers the voice has been given so far.
    uint32_t GetSubmittedBlocks() const { return muiBlocks; }

protected:
    // The fed voice for the current cue's format (none when the engine gives none).
    void SpecificInitVoice();
    // Hands `bytes` (at most 8,192) to the voice.
    void SpecificSubmit(const uint8_t* data, uint32_t bytes);
    // Once every byte is submitted the voice ends with them; answers the measured advance: the
    // voice's played time since the last call (negative when no voice measures it).
    float SpecificUpdate();
    void ReleaseVoice(bool cut);
    bool VoiceWantsData() const;
    // A voice left to end goes once it is silent.
    void CheckVoiceEnded();

    ADVoice* mpVoice = nullptr;
    void* mpSource = nullptr;      // the voice's source record (headers), owned
    uint64_t mullPlayedSeen = 0;   // samples the voice had played at the last update
    uint32_t muiBlocks = 0;
    bool mbVoiceLast = false;
};

// Cue handling: prepares the next play-cue while the current one plays, triggers it at its
// time on the sound clock and feeds streamed data to the voice.
class ANCutSceneSoundtrack : public ANCutSceneSoundtrackImp {
public:
    // Per frame: moves play-cues along, triggers at sound clock + advance (1/30 s without a
    // measured advance). Returns the measured advance (negative when none).
    float Update(float soundClock, int status);
    void Pause(bool pause, bool force);
    // Empties the track; a cut silences its voice at once, otherwise a fully submitted sound
    // plays to its end.
    void Stop(bool cut);
    // Slot moves, for tests and the cutscene.
    void PrepareNextCue(ANPlayCueInfos& cue);
    void TriggerNextSound();
    void CheckForCueFinished();
    // Ends the current cue: its bytes still to come are discarded from the ring.
    void KillPreviousSoundPending();
    // Bytes fed to the voice of the current cue since it triggered.
    uint32_t GetFedBytes() const { return muiFed; }
    uint32_t GetTriggeredCount() const { return muiTriggered; }

private:
    void Feed();
    uint32_t muiFed = 0;
    uint32_t muiTriggered = 0;
};
