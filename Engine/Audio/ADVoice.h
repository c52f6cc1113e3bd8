// A voice: plays the samples of one track of a cue on one, two or four platform voices of the
// mixer, chains them without gaps over two voice sets, and turns volumes and pitches into mix
// gains and pitch ratios. Three layers: ADVoiceBC (portable state and arithmetic), ADVoiceImp
// (platform voices and wave buffers, the sound thread's frame handler) and ADVoice.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Audio/ADAdpcm.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Platform/Sound/SoundMixer.h"

class RZAudioSample;
class ADVoice;
struct ADHardwareVoice;

using MovieHandle = uint32_t;
constexpr MovieHandle kInvalidMovieHandle = 0xFFFFFFFFu;

enum ADVoiceType_e : uint32_t {
    kVoiceType_Static = 0,
    kVoiceType_Stream = 1,
    kVoiceType_MultiStream = 2,
    kVoiceType_Indirect = 3,
};

enum ADVoiceState_e : uint32_t {
    kVoiceState_Idle = 1,
    kVoiceState_StreamOpenPrepare = 2,
    kVoiceState_StreamFillPrepare = 4,
    kVoiceState_StreamOpenPlay = 8,
    kVoiceState_StreamFillPlay = 16,
    kVoiceState_Prepared = 32,
    kVoiceState_Playing = 64,
    kVoiceState_PlayingNextHeader = 128,
    kVoiceState_SilenceWait = 256,
    kVoiceState_Paused = 512,
    kVoiceState_LastSample = 2048,
    kVoiceState_Virtual = 4096,
    kVoiceState_Finished = 0x2000,
    kVoiceState_Released = 0x4000,
    kVoiceState_Movie = 0x8000,
    kVoiceState_WaitSampleLoad = 0x20000,
};

// A voice's chain holds SamplePtr values (RZAudioSound.h): kind 1 a sample resource (counted
// reference), kind 2 a stream entry or indirect source. The pointer value -2 is the silence
// placeholder, -1 (as a next sample) the current sample again.
inline SamplePtr SPSilence() { return {SamplePtr::kSample, reinterpret_cast<const void*>(intptr_t(-2))}; }
inline SamplePtr SPSame() { return {SamplePtr::kSample, reinterpret_cast<const void*>(intptr_t(-1))}; }
inline SamplePtr SPOf(const RZAudioSample* s) { return {SamplePtr::kSample, s}; }
inline bool SPIsNull(const SamplePtr& s) { return s.p == nullptr; }
inline bool SPIsSilence(const SamplePtr& s) { return s.p == reinterpret_cast<const void*>(intptr_t(-2)); }
inline bool SPIsSame(const SamplePtr& s) { return s.p == reinterpret_cast<const void*>(intptr_t(-1)); }
// A real sample resource (kind 1, neither null nor a placeholder).
inline bool SPIsResource(const SamplePtr& s) {
    return s.uiKind == SamplePtr::kSample && s.p && !SPIsSilence(s) && !SPIsSame(s);
}
inline RZAudioSample* SPResource(const SamplePtr& s) {
    return SPIsResource(s) ? const_cast<RZAudioSample*>(static_cast<const RZAudioSample*>(s.p)) : nullptr;
}

// The source of an indirect (fed) voice, passed as its sample (kind 2) by its owner: the DSP
// ADPCM headers of its channels, or for 16-bit PCM interleaved on one platform voice the PCM
// description.
struct ADIndirectPcmInfo {
    uint32_t uiLength = 0;  // samples per channel
    uint32_t uiReserved = 0;
    uint32_t uiSampleRate = 0;
};
struct ADIndirectSource {
    static constexpr uint8_t kFlag_Pcm = 0x1;
    const void* pHeaders = nullptr;  // ADDspAdpcmHeader[channels], or ADIndirectPcmInfo with kFlag_Pcm
    uint8_t uiFlags = 0;
    uint8_t uiChannels = 1;
};
inline SamplePtr SPOfIndirect(const ADIndirectSource* s) { return {SamplePtr::kStream, s}; }

// The state of an indirect voice: its format and the device buffer of three 8 KB wave buffers.
struct ADVoiceIndirectState {
    static constexpr uint32_t kBufferBytes = 0x2000;
    static constexpr uint32_t kDeviceBytes = 3 * kBufferBytes;
    bool bAdpcm = true;
    uint8_t uiChannels = 1;  // of the source
    ADDspAdpcmHeader aHeaders[2];
    uint32_t uiLength = 0;
    uint32_t uiSubmitted = 0;
    std::unique_ptr<uint8_t[]> pDevice;
};

struct ADStreamRecord;
struct ADMultiStreamsData;
class ADStreamsTable;
class STIOStream;

// The multi-stream state of a multi-stream voice: the stream of the group it plays, the one it
// switches to, and the switch's positions (samples of the stream) and fades (seconds).
struct ADVoiceMultiStreamState {
    uint32_t uiCurrentIndex = 0;
    uint32_t uiRequestedIndex = 0;
    const ADStreamRecord* pCurrent = nullptr;
    const ADStreamRecord* pPending = nullptr;  // null when no switch is under way
    uint32_t uiSwitchPos = 0;
    uint32_t uiMarkerPos = 0;
    float fFadeOutLeft = 0.0f, fFadeInLeft = 0.0f;
    float fFadeOut = 0.0f, fFadeIn = 0.0f;
};

// A read slot of a stream voice: where it lies in the read buffer, the bytes it holds, flags.
struct ADStreamSlot {
    static constexpr uint8_t kFlag_Filled = 0x1;
    static constexpr uint8_t kFlag_LastBlock = 0x2;
    uint16_t uiOffset = 0;
    uint16_t uiBytes = 0;
    uint8_t uiFlags = 0;
};

// The stream state of a stream voice: the streams file, three read slots of channels x 4 KB and
// the device buffer of two halves that are queued on the platform voices in turn.
struct ADVoiceStreamBuffers {
    static constexpr uint32_t kBlockBytes = 4096;  // per channel
    ADVoiceStreamBuffers();
    ~ADVoiceStreamBuffers();  // where the stream is a complete type
    uint32_t uiHeaderLength = 0;
    uint64_t uiReadOffset = 0;
    uint32_t uiDataSize = 0;
    int32_t iRemaining = 0;
    std::unique_ptr<uint8_t[]> pDevice;  // channels x 8 KB
    std::unique_ptr<uint8_t[]> pRead;    // 3 slots of channels x 4 KB
    ADStreamSlot aSlots[3];
    ADDspAdpcmHeader aHeaders[2];         // of the entry whose blocks are being queued
    uint32_t uiEntrySamplesQueued = 0;    // of that entry, per channel
    uint32_t uiEntryStartSample = 0;      // where the entry's first queued block starts (a switch)
    int16_t aiStartHist[2][2] = {};       // each channel's ADPCM history there
    uint32_t uiEntryLength = 0;
    uint16_t uiSlotSize = 0;
    uint16_t uiInFlight = 0;
    uint8_t uiCurrentSlot = 0;  // the slot the file is read into next
    uint8_t uiCopySlot = 0;     // the slot copied to the device next (the slots are a ring)
    uint8_t auiHalfInUse[2] = {};
    uint32_t uiBlocksRead = 0;
    // Last, so that it is closed (its reads cancelled) before the buffers go.
    std::unique_ptr<STIOStream> pStream;
};

// The extra header of the entry being read: its bytes, the switch markers and the ADPCM headers.
struct ADVoiceExtraHeader {
    std::unique_ptr<uint8_t[]> pData;
    uint32_t uiCapacity = 0;
    uint32_t uiSize = 0;
    const ADStreamRecord* pEntry = nullptr;
    uint64_t uiFilePosAfter = 0;
    std::vector<uint32_t> aMarkers;
    ADDspAdpcmHeader aHeaders[2];
    bool bParsed = false;
};

// Checks a stream entry's record against itself and the streams file's size (positions, sizes,
// ADPCM header area, rate, length): null when it can be played, else why not.
const char* ADCheckStreamEntry(const ADStreamRecord& entry, uint64_t fileSize);
// Reads an entry's extra header of `size` bytes: the switch markers (first array) and the
// channels' ADPCM headers; null, or why it is refused (array lengths passing the header).
const char* ADParseStreamExtraHeader(const uint8_t* data, uint32_t size, const ADStreamRecord& entry,
                                     std::vector<uint32_t>& markers, ADDspAdpcmHeader headers[2]);

// Among the markers below `limit`, the smallest greater than `target`; when none is greater, the
// smallest marker overall. The first marker is the starting choice. 0 without markers.
uint32_t ADFindBestSwitchMarkerPos(const uint32_t* markers, uint32_t count, uint32_t limit, uint32_t target);
// Stream-switch fade factor for a linear fade position g in [0, 1]: g^0.60206.
float ADStreamFadeFactor(float g);
// Bytes of one channel's DSP ADPCM data before sample `pos` (8-byte frames of 14 samples), and
// the sample at which a byte position on a frame boundary starts.
uint32_t ADStreamBytesOfSample(uint32_t pos);
uint32_t ADStreamSampleOfBytes(uint32_t bytes);
// True when a play position moving from `last` to `now` (wrapping at the stream's end) passed
// `point`.
bool ADStreamCrossed(uint32_t last, uint32_t now, uint32_t point);

// Amplitude sent to the mixer for a perceived volume: v^1.660964.
float ADVoiceGain(float volume);
// Folds surround gains (FL FR RL RR) into the output mode: 1 mono, 2 stereo, 4 surround.
void ADVoiceDownmix(float gains[4], uint32_t outputMode);
// Pitch exponent clamp and the ratio clamp.
float ADVoiceClampOctaves(float octaves);
float ADVoiceClampRatio(float ratio);

// The status bytes of all wave buffers (2 sets x 2 channels x 3 buffers), copied at the start of
// a play cursor update.
struct ADVoiceBuffersStatusBackup {
    uint8_t auiStatus[2][2][3] = {};
};

class ADVoiceBC {
public:
    static constexpr uint32_t kFlag_Stream = 0x1;
    static constexpr uint32_t kFlag_Positioned = 0x2;
    static constexpr uint32_t kFlag_Variation = 0x8;
    static constexpr uint32_t kFlag_Repeat = 0x10;
    static constexpr uint32_t kFlag_EventFlag = 0x20;
    static constexpr uint32_t kFlag_Subtitles = 0x100;
    static constexpr uint32_t kFlag_MultiStream = 0x800;
    // Multi-stream switch: fading out toward the requested stream (and asking the owner for the
    // voice that fades it in), fading in, armed (both voices play), positions computed.
    static constexpr uint32_t kFlag_SwitchFadeOut = 0x1000;
    static constexpr uint32_t kFlag_SwitchFadeIn = 0x2000;
    static constexpr uint32_t kFlag_SwitchArmed = 0x4000;
    static constexpr uint32_t kFlag_SwitchPositioned = 0x8000;
    static constexpr uint32_t kFlag_SilenceRequested = 0x20000;
    static constexpr uint32_t kFlag_Indirect = 0x40000;
    static constexpr uint32_t kFlag_ForcedChange = 0x80000;

    virtual ~ADVoiceBC();
    virtual void SetVolume() = 0;
    virtual void SetPitch() = 0;

    ADVoiceState_e GetState() const { return meState; }
    void SetState(ADVoiceState_e s) { meState = s; }
    uint32_t GetFlags() const { return muiFlags; }
    bool IsStreamed() const { return (muiFlags & (kFlag_Stream | kFlag_MultiStream)) != 0; }
    ADCue* GetOwner() const { return mpCue; }
    // The category of a voice without a cue (a fed voice): while it sounds it ducks the categories
    // that list this one. Takes over the caller's reference.
    void SetOwnCategory(RZAudioCategory* category);
    RZAudioCategory* GetOwnCategory() const { return mpOwnCategory; }
    void SetOwner(ADCue* cue) {
        mpCue = cue;
        mhCue = cue ? cue->GetHandle() : kInvalidAudioHandle;
    }
    uint32_t GetPriority() const { return muiPriority; }
    float GetVolume() const { return mfVolume; }
    float GetFrequency() const { return mfFrequency; }
    uint32_t GetRemainingRepeats() const { return muiRepeats; }
    int32_t GetBusSlot() const { return miBusSlot; }
    uint64_t GetPlayedSamples() const { return muiPlayed; }
    uint32_t GetCurrentLength() const { return muiCurrentLength; }
    int32_t GetPlayedInCurrent() const { return miPlayedInCurrent; }
    MovieHandle GetMovieHandle() const { return mhMovie; }
    const SamplePtr& GetCurrentSample() const { return mCurrent; }
    const SamplePtr& GetNextSample() const { return mNext; }
    uint32_t GetPlatformVoiceCount() const { return muiPlatformVoices; }
    uint32_t GetDeletionStamp() const { return muiDeletionStamp; }
    uint32_t GetSubtitleCounter() const { return muiSubtitleCounter; }
    uint32_t GetSampleRate() const { return muiSampleRate; }
    float GetPlayEventVolume() const { return mfPlayEventVolume; }
    float GetTrackVolume() const { return mfTrackVolume; }
    float GetPlayEventPitch() const { return mfPlayEventPitch; }

    void SetTrackVolume(float v);
    void SetPlayEventVolume(float v);
    void SetVolumeEventVolume(float v);
    void SetPlayEventPitch(float octaves);
    void SetPitchEventPitch(float octaves);
    void SetPitchOffset(float octaves);
    void SetNextSample(SamplePtr sample);
    // Total volume from the cue's factors and this voice's; true when it changed.
    bool UpdateTotalVolume();
    // Playback frequency for a sample rate from the pitch offsets (octaves clamped to [-12, 1]);
    // true when it changed.
    bool UpdatePerceivedFrequency(uint32_t rate);

    // Multi-stream voices: asks for the group's stream `index` (ignored when not below the
    // group's count), switched at a marker with the given fades (seconds).
    void SetStreamIndex(uint32_t index, float fadeOut, float fadeIn);
    uint32_t GetRequestedStreamIndex() const { return muiStreamIndex; }
    // The voice that fades in a switch, prepared and waiting for its start.
    bool IsWaitingForSwitch() const { return (muiFlags & (kFlag_SwitchFadeIn | kFlag_SwitchArmed)) == kFlag_SwitchFadeIn; }
    const ADVoiceMultiStreamState* GetMultiStreamState() const { return mpMultiStream.get(); }
    float GetStreamFade() const { return mfStreamFade; }
    // Play position in the current stream (samples, wrapped by its length).
    uint32_t GetStreamPosition() const;
    // The streams table multi-stream voices look their streams up in (null: the audio manager's).
    static void SetStreamsTable(const ADStreamsTable* table);
    static const ADStreamRecord* FindStreamEntry(uint32_t key);

    // A voice with the subtitle flag whose sample carries a subtitle announces it to the HUD's
    // subtitle receiver with the owner cue, the subtitle counter (0 at the voice's first sample,
    // nonzero on its loops) and the track. The caller counts the announcement. Main thread.
    void CheckForSubtitle(const RZAudioSample* sample);
    // The same for a ready record (a stream voice set's, copied from its stream entry); the
    // announcement is counted here.
    void CheckForSubtitle(ADSubtitleInfos& infos);

protected:
    friend class ADVoiceMgrBC;
    friend class ADVoiceMgr;
    // A further real sample of the chain now plays (a loop of the cue's event): its subtitle is
    // announced again and counted.
    void AnnounceNextSample();
    // Once: the state, the requested index clamped to the group and that stream made current.
    bool InitMultiStreams();
    // The multi-stream group the voice plays; null when its current sample is not one.
    const ADMultiStreamsData* CurrentGroup() const;
    // The fades of an armed switch; true when done (the fading-out voice then ends).
    bool UpdateStreamSwitch(float dt);
    std::unique_ptr<ADVoiceMultiStreamState> mpMultiStream;
    void TakeRef(const SamplePtr& s);
    void DropRef(SamplePtr& s);

    ADVoiceState_e meState = kVoiceState_Idle;
    ADVoiceState_e meSavedState = kVoiceState_Idle;
    uint32_t muiFlags = 0;
    SamplePtr mCurrent, mNext, mFollowing;
    int16_t miVolumeStamp = -1, miPitchStamp = -1;
    float mfVolume = 1.0f;
    float mfFrequency = 0.0f;
    ADCue* mpCue = nullptr;
    RZAudioCategory* mpOwnCategory = nullptr;
    uint32_t muiTrackIndex = 0;
    uint32_t muiPriority = 0;
    int32_t miBusSlot = -1;
    uint32_t muiRepeats = 0;
    uint32_t muiEventValue = 0;
    uint64_t muiPlayed = 0;
    uint64_t muiStart = 0;
    uint32_t muiCurrentLength = 0;
    uint32_t mauiPendingLengths[3] = {};
    uint32_t muiSampleRate = 0;
    int32_t miPlayedInCurrent = 0;
    float mfSilenceDuration = 0.0f;
    float mfSilenceRemaining = 0.0f;
    uint32_t muiDeletionStamp = 0;
    uint32_t muiSubtitleCounter = 0;
    uint32_t muiPlatformVoices = 0;
    uint32_t muiStreamIndex = 0;
    AudioHandle mhCue = kInvalidAudioHandle;
    int16_t miVolumeCounter = 0;
    float mfStreamFade = 1.0f, mfTrackVolume = 1.0f, mfPlayEventVolume = 1.0f, mfVolumeEventVolume = 1.0f,
          mfFurtherVolume = 1.0f;
    MovieHandle mhMovie = kInvalidMovieHandle;
    int32_t miStringSlot = -1;
    int16_t miPitchCounter = 0;
    float mfPitchOffset = 0.0f, mfPlayEventPitch = 0.0f, mfPitchEventPitch = 0.0f;
    int16_t miSeenVolumeCounter = -1, miSeenPitchCounter = -1;
    uint32_t muiSeenCueCounters[2] = {~0u, ~0u};  // the cue's channel and pitch counters seen
    bool mbLevelLogged = false;  // the first audible level on a platform voice was reported
    float mfSeenCueVolume = -1.0f;
};

class ADVoiceImp : public ADVoiceBC {
public:
    static constexpr uint16_t kBuf_NextQueued = 0x1;
    static constexpr uint16_t kBuf_RestartAfterSilence = 0x2;
    static constexpr uint16_t kBuf_EndOfData = 0x1;     // streams: the entry's data is all read
    static constexpr uint16_t kBuf_ResourceFirst = 0x4; // streams: a sample plays before the entry
    static constexpr uint16_t kBuf_ResourceAfter = 0x8; // streams: a sample follows the last entry
    static constexpr uint16_t kBuf_ReadInFlight = 0x10;
    static constexpr uint16_t kBuf_NewData = 0x20;  // the next block or submission starts an entry
    static constexpr uint16_t kBuf_LastBlockQueued = 0x40;
    static constexpr uint16_t kBuf_Subtitles = 0x100;
    static constexpr uint16_t kBuf_TwoSets = 0x80;
    static constexpr uint16_t kBuf_Pcm = 0x200;
    static constexpr uint16_t kBuf_Restarted = 0x400;
    static constexpr uint16_t kBuf_CursorMoved = 0x8000;
    static constexpr uint32_t kFrame_SampleEnded = 0x1;
    static constexpr uint32_t kFrame_SetsSwitched = 0x2;
    static constexpr uint32_t kFrame_StreamBufferDone = 0x4;
    static constexpr uint32_t kFrame_AckRestart = 0x8;

    struct BufferInfos {
        platform::SoundWaveBuffer wave;
        platform::SoundAdpcmContext context;
    };
    struct ChannelVoiceInfos {
        ADHardwareVoice* pHardware = nullptr;
        BufferInfos aBuffers[3];
    };
    struct VarVoiceInfos {
        ChannelVoiceInfos aChannels[2];
    };

    ~ADVoiceImp() override;
    void SetVolume() override;
    void LogFirstLevel(float left, float right);
    void SetPitch() override;

    bool PreUpdate(bool = false) const;
    void Update(float dt);
    void HandleAudioFrame();
    int CreateAndFillBuffer(SamplePtr sample);
    void Play();
    bool Pause(bool pause);
    void Stop();
    void Finish(ADVoiceState_e s);
    void Free(ADVoiceState_e s);
    void SwitchSample();
    void Set2DVoiceParams(uint32_t channel, float left, float right);
    void Set3DVoiceParams(uint32_t channel, float volume, float gains[4]);
    // Folds the four speaker gains into the console's output mode.
    static void AutoDownmixFromSurround(float* gains) { ADVoiceDownmix(gains, GetOutputMode()); }
    // The sample chain switches now (immediate) or after the current sample: the new sample (null
    // ends the chain) replaces what was to follow. Static voices.
    void ForceChangeSample(RZAudioSample* sample, bool immediate);
    // Last sample, finished or released, with every buffer empty.
    bool EndOfSound() const;
    void ForceUpdatePlayedTime() { UpdatePlayCursor(); }
    void ForceSetVolume(float v);
    bool AllBufsAreEmpty() const;
    // Fed voices: queues `bytes` (at most 8 KB: ADPCM frames of each channel one after the
    // other, or interleaved 16-bit PCM) on the next of the three wave buffers; the number of
    // buffers submitted so far (unchanged when the data is refused or the buffer is busy).
    uint32_t SubmitWavData(const uint8_t* data, uint32_t bytes);
    // False only while each of the three wave buffers is busy.
    bool IsDataNeeded() const;
    void MovieSetSilent(bool) {}
    const ADVoiceIndirectState* GetIndirectState() const { return mpIndirect.get(); }
    const ADVoiceStreamBuffers* GetStreamBuffers() const { return mpStreamBuffers.get(); }
    const ADVoiceExtraHeader* GetExtraHeader() const { return mpExtraHeader.get(); }
    // Releases the voice's streaming string slot and frees the extra header block (kept while a
    // read into it is in flight).
    void FreeExtraHeader();
    // The subtitle record of a voice set: the entry's (size, streaming string slot, identifier,
    // duration), given when the entry's first block is queued; hString -1 without subtitles.
    const ADSubtitleInfos& GetSetSubtitles(uint32_t set) const { return maSetSubtitles[set & 1]; }
    int32_t GetStringSlot() const { return miStringSlot; }
    // Among the current stream's switch markers below `limit`, the smallest after `target`, or
    // the smallest (the stream wraps).
    uint32_t FindBestSwitchMarkerPos(uint32_t count, uint32_t rate, uint32_t limit, uint32_t target) const;
    // Stream reads are awaited at each step rather than polled (frame-clock runs and tests: what
    // a frame hears must not follow the host's speed).
    static void SetAwaitStreamReads(bool await);
    uint32_t GetCurrentPlayingBuffer() const;
    uint8_t GetVoiceSetCount() const { return muiSetCount; }
    uint8_t GetChannelCount() const { return muiChannels; }
    uint8_t GetCurrentSet() const { return muiCurrentSet; }
    uint32_t GetFrameFlags() const { return muiFrameFlags.load(); }
    uint16_t GetBufferFlags() const { return muiBufferFlags; }
    uint8_t GetBufferStatus(uint32_t set, uint32_t ch, uint32_t buf) const {
        return maSets[set & 1].aChannels[ch & 1].aBuffers[buf % 3].wave.status.load();
    }
    // Output mode of the console (1, 2 or 4), read for the mono factor and downmix.
    static void SetOutputModeForTest(uint32_t mode);
    static uint32_t GetOutputMode();

protected:
    void Lock();
    bool TryLock();
    void Unlock();
    void SubmitBuffer(uint32_t set, uint32_t buffer, const RZAudioSample* sample, bool loop);
    void StartSet(uint32_t set);
    void StopSet(uint32_t set);
    void UpdatePlayCursor();
    // Frees the buffers done on every channel; their samples (per channel) in doneSamples.
    void UpdateBuffersState(ADVoiceBuffersStatusBackup& backup, uint32_t& doneSamples);
    void UpdateSoundLength();
    void CleanBuffersState();
    void Update_Static(float dt);
    int CreateAndFillBuffer_Indirect(SamplePtr source);
    int CreateAndFillBuffer_Stream(SamplePtr sample);
    int CreateAndFillBuffer_Streaming(const ADStreamRecord* entry);
    int CreateAndFillBuffer_MultiStreams(SamplePtr group);
    int CreateAndFillBuffer_StreamEntry(const ADStreamRecord* entry);
    void Update_MultiStreams(float dt);
    // The switch of a multi-stream voice: positions, then the fades once armed.
    void UpdateStreamSwitch(float dt);
    // Starts or arms the switch toward the requested stream; 1 once armed and positioned.
    int ProcessStreamSwitch(float dt);
    // The voice fading in a switch: starts reading ahead of the switch marker.
    void PreUpdateCompletedMultiStreams();
    // The entry the voice streams: the multi-stream's current stream, or the current sample.
    const ADStreamRecord* StreamedEntry() const;
    // The voice set the stream's blocks are queued on: the other set while a sample plays before
    // the stream, else the current one.
    uint32_t StreamQueueSet() const {
        return muiSetCount == 1 ? 0 : (muiBufferFlags & kBuf_ResourceFirst) ? (muiCurrentSet ^ 1u) : muiCurrentSet;
    }
    void Update_Stream(float dt);
    void Update_Streaming(float dt);
    void Update_StreamFileBuffer();
    void Update_StreamReadBuffer();
    // Starts the read of an entry's extra header; the bytes of header before its audio data.
    uint32_t ReadExtraHeader(const ADStreamRecord* entry, uint64_t offset);
    // Completes the header read: 0 while it runs; -1 when the header is refused.
    int PreUpdateStream();
    // Refuses the stream: the silence placeholder for the entry's duration.
    void RefuseStream(const ADStreamRecord* entry, const char* why);
    bool AwaitStreamOperation();
    void Update_Indirect(float dt);
    void UpdateNextSubBuf_Static();
    void UpdateNextVarBuf_Static();
    bool BufferFreeOnAllChannels(uint32_t set, uint32_t buf) const;
    void SetFrameFlag(uint32_t f) { muiFrameFlags.fetch_or(f); }
    void ClearFrameFlag(uint32_t f) { muiFrameFlags.fetch_and(~f); }

    VarVoiceInfos maSets[2];
    uint32_t muiCursorSet = 0, muiCursorBuffer = 0, muiLastPosition = 0;
    uint32_t muiDelayedReleaseFrame = 0;
    SamplePtr mDelayedRelease;
    std::atomic<uint32_t> muiFrameFlags{0};
    std::atomic<uint32_t> muiSpinLock{0};
    uint8_t muiStreamToggle = 0;
    uint8_t muiWaveIndex = 0;
    uint16_t muiBufferFlags = 0;
    uint8_t muiSetCount = 1;
    uint8_t muiChannels = 1;
    uint8_t muiCurrentSet = 0;
    std::unique_ptr<ADVoiceIndirectState> mpIndirect;
    std::unique_ptr<ADVoiceStreamBuffers> mpStreamBuffers;
    std::unique_ptr<ADVoiceExtraHeader> mpExtraHeader;
    const ADStreamRecord* mpReadEntry = nullptr;  // the entry whose data is being read
    bool mbHeaderReadPending = false;
    bool mbSwitchStartApplied = false;
    ADSubtitleInfos maSetSubtitles[2];
    bool mabSetAnnounced[2] = {false, false};  // the set's record was announced
    void ReleaseSetSubtitles(uint32_t set);
    // The set's subtitle record, when it names a string, is announced once as the set starts;
    // at the voice's start (`first`) a set without one is reported.
    void AnnounceSetSubtitles(uint32_t set, bool first);

public:
    ADVoice* mpPrev = nullptr;
    ADVoice* mpNext = nullptr;
};

class ADVoice : public ADVoiceImp {
public:
    ADVoice(ADVoiceType_e type, ADCue* cue, uint32_t trackIndex, uint32_t streamIndex, uint32_t priority, bool positioned,
            uint32_t voiceParameter, float silenceDuration, MovieHandle movie);
    ~ADVoice() override;

    void PlayEvent(bool finishIfEmpty, bool eventFlag, bool prepareOnly, bool variation, uint32_t eventValue,
                   SamplePtr current, SamplePtr next, SamplePtr following, uint32_t repeats, SamplePtr toLoad);
    void PlayPrepared();
    // Re-creates the buffers for the current sample and moves the state on.
    void InitBuffer(bool prepareOnly);
    // True when a sample of the chain is a resource marked for deletion.
    bool HasResourceToBeDeleted() const;
    void SetSilent(bool silent, bool force);
    float GetCurrentSampleDuration() const;

    // Multi-stream switch between two voices, run by the owner: the voice asking for a switch
    // (kFlag_SwitchFadeOut, not armed) gets a new voice that copies its multi-stream state and
    // is prepared on the requested stream ahead of the switch marker; when the old voice's
    // position crosses the new one's start, both are armed and the new one plays.
    void BeginIncomingStreamSwitch(const ADVoice& from);
    void ArmStreamSwitch(ADVoice& incoming);
    // Gives up a switch not yet armed (no voice could take the new stream): the current stream plays on.
    void CancelStreamSwitch();
    // Runs the switch update now (outside the voice update).
    void ForceUpdateMultiStreamSwitch();
};
