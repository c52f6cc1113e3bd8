// Portable part of the audio manager: the cue table, listeners, master volumes and pitches, the
// curve variables and cue presets, the call queue, the occlusion maps, the ducking registry, the
// streams table and the streamed subtitle slots.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "BaseUtils/BUCriticalSection.h"
#include "BaseUtils/BUThread.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Audio/ADAudioCalls.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADListener.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Audio/ADStreamsTable.h"

class ADAudioMgrBC;
class ADOcclusionMap;
class RZAudioCategory;
struct APIAudioParameters;
struct AudioRPCCurveData;


// The "Audio Stream Parsing" thread: reads the streams table once.
class ADStreamDatThread : public BUThread {
public:
    explicit ADStreamDatThread(ADAudioMgrBC* owner) : mpOwner(owner) {}
    int MainThreadEntryFn() override;

private:
    ADAudioMgrBC* mpOwner;
};

// Main thread unless a member says otherwise.
class ADAudioMgrBC {
public:
    static constexpr uint32_t kCueBuckets = 509;
    static constexpr uint32_t kHashBuckets = 127;
    static constexpr uint32_t kDuckingSlots = 128;
    static constexpr uint32_t kSubtitleSlots = 32;
    static constexpr uint32_t kMax3DUpdatesPerFrame = 25;
    static constexpr uint32_t k3DArrayReserve = 64;
    static constexpr uint32_t k3DArrayGrowth = 32;
    // Streaming flags.
    static constexpr uint32_t kStreaming_Parsed = 0x1;
    static constexpr uint32_t kStreaming_Success = 0x2;

    struct RPCVariable {
        uint32_t uiCRC;
        RPCVariable* pNext;
        float fDefault, fMin, fMax;
    };
    struct CuePreset {
        CuePreset* pNext;
        ResourceHandle hCue;
        ResourceHandle hRPC;
    };

    ADAudioMgrBC();
    virtual ~ADAudioMgrBC();
    ADAudioMgrBC(const ADAudioMgrBC&) = delete;
    ADAudioMgrBC& operator=(const ADAudioMgrBC&) = delete;

    // Output mode: 1 mono, 2 stereo, 4 surround.
    uint32_t GetOutputMode() const { return muiOutputMode; }
    // Speaker channels of the mode (6 and 8 count as 5 and 7).
    uint32_t GetSpeakerChannelCount() const;
    static uint32_t OutputModeFromSetting(uint8_t setting) { return setting == 0 ? 1 : setting == 2 ? 4 : 2; }

    // Master, sound-track and SFX volumes and pitches; each change counts.
    void SetMasterVolume(float v);
    void SetSoundTrackVolume(float v);
    void SetSFXVolume(float v);
    void SetMasterPitch(float p);
    void SetSoundTrackPitch(float p);
    void SetSFXPitch(float p);
    float GetMasterVolume() const { return mfMasterVolume; }
    float GetSoundTrackVolume() const { return mfSoundTrackVolume; }
    float GetSFXVolume() const { return mfSFXVolume; }
    float GetMasterPitch() const { return mfMasterPitch; }
    uint16_t GetVolumeChangeCounter() const { return muiVolumeCounter; }
    uint16_t GetPitchChangeCounter() const { return muiPitchCounter; }
    float GetAudioTime() const { return mfAudioTime; }

    // A fresh AudioHandle (the first is 1). Any thread.
    AudioHandle NewAudioHandle() { return AudioHandle(miHandleCounter.fetch_add(1, std::memory_order_acq_rel) + 1); }

    // Cue table.
    ADCue* GetCueGlobal(AudioHandle handle) const;
    void AddToGlobalList(ADCue* cue);
    void RemoveFromGlobalList(AudioHandle handle);
    uint32_t GetCueCount() const { return muiCueCount; }
    // Iteration: the next cue after cue (null: the first), null at the end.
    ADCue* GetNext(ADCue* cue) const;
    // Appends to this frame's cues to 3D-update.
    void AddCueToList(ADCue* cue);
    const std::vector<ADCue*>& GetCuesTo3DUpdate() const { return mCuesTo3D; }

    // Ducking registry: 0 when all 128 slots are taken.
    int RegisterDuckingCategory(RZAudioCategory* category);
    void UnregisterDuckingCategory(RZAudioCategory* category);
    RZAudioCategory* GetDuckingCategory(uint32_t slot) const { return slot < kDuckingSlots ? mapDucking[slot] : nullptr; }

    // Curve variables (the first registration of a CRC stays).
    void CreateRPCVariable(uint32_t crc, float def, float min, float max);
    const RPCVariable* FindRPCVariable(uint32_t crc) const;
    uint32_t GetRPCVariableCount() const { return muiRPCVariableCount; }
    // Cue presets: cue resource to distance-curve resource.
    void SetCuePreset(ResourceHandle cue, ResourceHandle rpc);
    ResourceHandle GetCuePreset(ResourceHandle cue) const;
    // Curve evaluation with the caller's segment cache.
    static float CalculateRPC(float x, const AudioRPCCurveData* curve, uint32_t& segment);

    // Loaded occlusion maps (not owned here yet).
    void AddOcclusionMap(ADOcclusionMap* map);
    // Every live cue takes the propagation nodes visible from where it is now (an environment
    // was switched on: the nodes it saw may have changed). Main thread.
    void ForceVisibleNodesForAllCues();
    void RemoveOcclusionMap(ADOcclusionMap* map);
    uint32_t GetOcclusionMapCount() const { return uint32_t(mOcclusionMaps.size()); }

    // Queued calls. SubmitAPICall: any thread; the manager owns the record from then on.
    void SubmitAPICall(APIAudioParameters* record);
    // Applies the records queued when it starts (later ones wait a frame). Main thread.
    void ProcessAPICalls();
    // The first queued record whose type shares a bit with the mask and whose handle matches.
    APIAudioParameters* FindPendingAPIHandleCall(uint32_t typeMask, AudioHandle handle);
    void HandlePendingAPICall(APIAudioParameters* record);
    void HandleAPIPlayCue(APIAudioParameters* record);
    void HandleAPIPrepareCue(APIAudioParameters* record);
    void HandleAPIStopHandle(ADCue* cue, uint32_t mode);
    void HandleAPIPauseAll(const APIAudioParameters* record, bool soundTracksToo, ResourceHandle category);
    void HandleAPIPauseAllSFX(const APIAudioParameters* r) { HandleAPIPauseAll(r, false, kInvalidResourceHandle); }
    void HandleAPIPauseAllSounds(const APIAudioParameters* r) { HandleAPIPauseAll(r, true, kInvalidResourceHandle); }
    void HandleAPIPauseAllSoundsInCategory(const APIAudioParameters* r);
    void HandleAPIPlayCueAtPos(APIAudioParameters* record);
    void SetCuePresets(ResourceHandle cue, ResourceHandle curve);
    // A variable's value on one cue (the cue keeps it for its curves).
    uint32_t GetProcessedCallCount() const { return muiProcessedCalls; }
    APIAudioParameters* GetQueueHead() const { return mpQueueHead; }
    BUCriticalSection& GetQueueLock() { return mQueueLock; }

    // Streams table. StartStreamingDataLoading starts the parsing thread once (unless parsed);
    // WaitForStreamsTable starts it when needed and waits until the parse has ended (1 ms
    // sleeps). Any thread.
    void StartStreamingDataLoading();
    void WaitForStreamsTable();
    uint32_t GetStreamingFlags() const { return muiStreamingFlags.load(std::memory_order_acquire); }
    uint32_t GetStreamsVersion() const { return muiStreamsVersion; }
    const ADStreamsTable& GetStreamsTable() const { return mStreams; }
    // Lookups after a successful parse; null otherwise.
    const ADStreamRecord* FindStreamRecord(uint32_t key) const;
    const ADMultiStreamsData* FindMultiStream(uint32_t key) const;
    // The language whose records and subtitles are used (the engine's active language at parse
    // time; tests set it).
    Languages_e GetStreamsLanguage() const { return meStreamsLanguage; }
    void SetStreamsLanguage(Languages_e l) { meStreamsLanguage = l; }
    // Tests: parses a table from a stream as the parsing thread would (sets the flags).
    bool ParseStreamsFrom(BUStream& stream, uint64_t size, const char* name);

    // Streamed subtitle slots.
    int32_t GetStreamingStringFreeIndex(void* owner);
    // Frees the slot's block; null data empties it; else the slot keeps a copy of the active
    // language's block (refused, slot emptied, when the block does not hold together).
    bool SetStreamingStringInfo(uint32_t slot, const uint8_t* data, uint32_t size, void* owner);
    uint32_t GetStreamingSubStringCount(uint32_t slot) const;
    bool GetStreamingSubStringTimes(uint32_t slot, uint32_t line, float& start, float& end) const;
    const char16_t* GetStreamingLocalizedString(uint32_t slot, uint32_t line) const;

    // Listeners.
    ADListener& GetListener(uint32_t i) { return maListeners[i & 1]; }
    const ADListener& GetListener(uint32_t i) const { return maListeners[i & 1]; }
    uint32_t GetListenerCount() const { return muiListenerCount; }
    uint32_t GetDefault2DListener() const { return muiDefault2DListener; }
    void SetDefault2DListener(uint32_t i) { muiDefault2DListener = i & 1; }
    float GetSFXPitch() const { return mfSFXPitch; }
    uint32_t GetRaySerial() const { return muiRaySerial; }
    // Sets a listener's object (recounts the listeners in use, marks them dirty and moved).
    void SetListenerObject(uint32_t i, uint32_t object);
    // Tests: places a listener in use at a matrix.
    void SetListenerMatrixForTest(uint32_t i, const BUMatrix& m);
    void SetOutputMode(uint32_t mode) { muiOutputMode = mode; }
    // Where a listener's object stands and how fast it moves (set by the game-object side).
    using ListenerSourceFn = void (*)(uint32_t object, BUMatrix& matrix, BUVector3& velocity);
    static inline ListenerSourceFn spListenerSource = nullptr;
    // Places a listener directly (tools): its object is a stand-in when it has none.
    void SetListenerPlacement(uint32_t i, const BUMatrix& m, const BUVector3& velocity) {
        SetListenerMatrixForTest(i, m);
        maListeners[i & 1].vPendingVelocity = velocity;
    }

    // 3D placement (main thread).
    // Follows the listeners' objects (identity without object; tests place them directly),
    // rotates the speaker directions and retests the propagation nodes when they moved.
    void UpdateListeners();
    void UpdateNodeAttenuation(uint32_t listener);
    bool AreListenersMoved() const { return mbListenersMoved; }
    // Asks every map in turn; hits stop at 1 (first-hit flag) or 4. Returns the hit count.
    uint32_t TestRayIntersection(const ADRayIntersectionIn& in, ADRayIntersectionOut* out);
    // Nearest listener in use and its squared distance; false without listener.
    bool FindNearestListener(const BUVector3& p, uint32_t& listener, float& d2) const;
    // distanceSquared < 0 asks for the nearest listener first.
    bool IsAtSilentDistance(const BUVector3& p, const AudioRPCCurveData* curve, uint32_t& listener,
                            float* distanceSquared);
    bool CheckDirectConnection(const BUVector3& p, uint32_t listener, float& factor, float& distanceVolume);
    bool FindPathFromCueToListenerV2(const BUVector3& p, uint32_t listener, const ADVisibleNodes& nodes,
                                     float& length, BUVector3& nodePos, float& attenuation);
    static void InterpolateBetweenBestNodeAndSoundPos(const BUVector3& sound, float a, const BUVector3& node, float b,
                                                      BUVector3& outPos, float& outVolume);
    void ResetVisibleNodes(const BUVector3& p, ADVisibleNodes& nodes, float maxDistance, uint32_t listener);
    void UpdateVisibleNodes(ADVisibleNodes& nodes);
    void CalculateChannelVolumes(float* volumes, const BUVector3& p, uint32_t listener, uint32_t channels);
    static void Calc2DSoundPanningVolumes(float* volumes, const float* range, uint32_t channels, float random01);
    static float CombineChannelsByAmplitudeFromAndToVolume(float a, float wa, float b, float wb);
    static const BUVector3* GetVecSpeakerDirectionSevenPointOne();
    // Relative frequency change of a moving sound heard by a listener (speed of sound 330).
    static float DopplerShift(const BUVector3& cuePos, const BUVector3& cueVel, const BUVector3& listenerPos,
                              const BUVector3& listenerVel, float factor);
    // Gain of a curve output in tenths of a doubling (0 at -100 and below).
    static float GainFromTenths(float v);
    ADOcclusionMap* GetOcclusionMap(uint32_t i) const { return i < mOcclusionMaps.size() ? mOcclusionMaps[i] : nullptr; }

protected:
    // Reads "L:/Streams.dat" on the parsing thread; 1 when the file could not be opened.
    virtual int ParseStreamsDat() { return 1; }
    // After the parse (with or without success), on the parsing thread.
    virtual void OnStreamsParsed() {}
    void SetStreamingFlags(uint32_t bits) { muiStreamingFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void Empty3DArray();

    friend class ADStreamDatThread;

    uint32_t muiOutputMode = 2;
    uint16_t muiVolumeCounter = 0;
    float mfMasterVolume = 1.0f;
    float mfSoundTrackVolume = 1.0f;
    float mfSFXVolume = 1.0f;
    uint16_t muiPitchCounter = 0;
    float mfMasterPitch = 0.0f;
    float mfSoundTrackPitch = 0.0f;
    float mfSFXPitch = 0.0f;
    uint32_t muiStreamsVersion = 0;
    std::atomic<uint32_t> muiStreamingFlags{0};
    std::atomic<int32_t> miHandleCounter{0};
    float mfAudioTime = 0.0f;
    ADCue* mapCueBuckets[kCueBuckets];
    uint32_t muiCueCount = 0;
    ADListener maListeners[2];
    uint32_t muiListenerCount = 0;
    uint32_t muiDefault2DListener = 0;
    bool mbListenersMoved = false;
    std::vector<uint8_t> maSubtitleBlocks[kSubtitleSlots];
    bool mabSubtitleTaken[kSubtitleSlots] = {};
    RPCVariable* mapRPCBuckets[kHashBuckets];
    uint32_t muiRPCVariableCount = 0;
    CuePreset* mapPresetBuckets[kHashBuckets];
    uint32_t muiPresetCount = 0;
    uint32_t muiProcessedCalls = 0;
    APIAudioParameters* mpQueueHead = nullptr;
    APIAudioParameters* mpQueueTail = nullptr;
    std::vector<ADOcclusionMap*> mOcclusionMaps;
    ADStreamDatThread mParseThread;
    std::atomic<uint32_t> muiParseStarted{0};
    RZAudioCategory* mapDucking[kDuckingSlots] = {};
    ADStreamsTable mStreams;
    Languages_e meStreamsLanguage = kLanguage_English;
    uint32_t muiRaySerial = 500;
    std::vector<ADCue*> mCuesTo3D;
    bool mbListenersDirty = false;
    BUCriticalSection mQueueLock;
};
