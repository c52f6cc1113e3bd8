// RZCutScene: one cutscene (resource type 11). The header, object table and play-cue table load
// with the package; the chunk table, end poses and key-frame data of the objects, cut into time
// chunks, are streamed data: chunk 0 with the discardable data, every other chunk by the loader
// thread while requests (atomic per-chunk counts) hold it.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZResourceDiscardable.h"

class RZHAnim;
class STIOStream;
class ANCutSceneSoundtrack;

// One animated object of the cutscene.
struct RZCutSceneObj {
    uint32_t uiName = 0xFFFFFFFFu;
    GameObjHandle hObject = 0xFFFFFFFFu;
    uint32_t uiParentName = 0xFFFFFFFFu;
    GameObjHandle hParent = 0xFFFFFFFFu;
    uint32_t uiAnimCRC = 0xFFFFFFFFu;
    RZHAnim* pAnim = nullptr;
    uint32_t uiParentBoneCRC = 0xFFFFFFFFu;
    uint32_t uiParentBone = 255;
    float fStart = 0.0f;
    float fEnd = 0.0f;
};

// One object's data in a chunk (or its end pose).
struct RZCutSceneBlock {
    uint32_t uiSize = 0;
    uint8_t* pData = nullptr;
};

// One time chunk.
struct RZCutSceneChunk {
    enum : uint16_t { kState_Unloaded = 0, kState_Loading = 1, kState_Loaded = 2 };
    uint32_t uiOffset = 0;
    std::atomic<uint16_t> uiState{0};
    uint16_t uiKind = 0;  // bit 0: object key-frame blocks
    std::atomic<int32_t> iRefs{0};
    float fStart = 0.0f;
    float fEnd = 0.0f;
    RZCutSceneBlock* pBlocks = nullptr;  // one per object when the chunk carries blocks
};

// A play-cue record (the 24-byte form).
struct CMCutScenePlayCueInfos {
    uint32_t uiFlags = 0;
    uint32_t uiTrack = 0;
    float fTime = 0.0f;
    uint32_t uiCue = 0xFFFFFFFFu;
    uint32_t uiEmitter = 0xFFFFFFFFu;
    uint32_t uiEmitterBone = 0xFFFFFFFFu;
};

// A sound track the game adds when it prepares or plays a cutscene.
struct CutsceneSoundtrackParams {
    ResourceHandle hCue = kInvalidResourceHandle;
    GameObjHandle hEmitter = 0xFFFFFFFFu;
    uint32_t uiBone = 255;
};

class RZCutScene : public RZResourceDiscardable {
    BU_POOLED_CLASS(RZCutScene, 16)

public:
    enum : uint32_t { kState_FirstChunkHold = 0x1, kState_NamesResolved = 0x2 };
    static constexpr uint32_t kMaxGameTracks = 4;
    // Limits that keep damaged data from asking for absurd work.
    static constexpr uint32_t kMaxObjects = 256;
    static constexpr uint32_t kMaxTracks = 64;
    static constexpr uint32_t kMaxPlayCues = 4096;
    static constexpr uint32_t kMaxChunks = 65536;
    static constexpr uint32_t kMaxStreamSize = 1u << 20;
    static constexpr uint32_t kMaxBlock = 16u << 20;

    explicit RZCutScene(uint32_t crc);
    ~RZCutScene() override;
    static void StaticInit();

    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t base) override;
    void UnloadDiscardableData() override;
    void RefreshData(STIOStream& stream, uint32_t base) override;
    void ResolveCRC(uint32_t package) override;
    void UnresolveCRC() override;

    // Brings every chunk in line with its count, reading from any stream (RefreshData's work).
    // False when a chunk was damaged (it stays unloaded and is marked damaged).
    bool RefreshFrom(BUStream& stream, uint32_t base);

    void RequestChunk(uint32_t index);
    void RemoveChunk(uint32_t index);
    void PreloadFirstChunk();
    // An object's block in an animated chunk (null when not loaded or past the last).
    const uint8_t* GetAnimData(uint32_t object, uint32_t animatedChunk, uint32_t* size) const;
    const RZCutSceneBlock* GetEndPose(uint32_t object) const;
    void SetGameLogicSoundtracksParams(uint32_t count, const CutsceneSoundtrackParams* params);
    void InitSoundtracks();
    void TriggerStaticCues();

    float GetDuration() const { return mfDuration; }
    float GetLookAhead() const { return mfLookAhead; }
    uint32_t GetObjectCount() const { return muiObjects; }
    const RZCutSceneObj* GetObject(uint32_t i) const { return i < muiObjects ? &mpObjects[i] : nullptr; }
    RZCutSceneObj* GetObject(uint32_t i) { return i < muiObjects ? &mpObjects[i] : nullptr; }
    uint32_t GetChunkCount() const { return muiChunks; }
    RZCutSceneChunk* GetChunk(uint32_t i) { return i < muiChunks ? &mpChunks[i] : nullptr; }
    const RZCutSceneChunk* GetChunk(uint32_t i) const { return i < muiChunks ? &mpChunks[i] : nullptr; }
    uint32_t GetAnimatedChunkCount() const { return muiAnimated; }
    // The animated-chunk index of chunk `chunk` (the animated count when it carries no blocks).
    uint32_t GetAnimatedIndexOf(uint32_t chunk) const;
    bool HasEndPoses() const { return mpEndPoses != nullptr; }
    bool AudioInChunks() const { return mbAudioInChunks; }
    uint32_t GetStateFlags() const { return muiState.load(); }
    uint32_t GetPlayCueCount() const { return muiPlayCues; }
    const CMCutScenePlayCueInfos* GetPlayCue(uint32_t i) const { return i < muiPlayCues ? &mpPlayCues[i] : nullptr; }
    uint32_t GetDataTrackCount() const { return muiDataTracks; }
    uint32_t GetStreamSize(uint32_t track) const { return track < muiDataTracks ? mpStreamSizes[track] : 0; }
    uint32_t GetGameTrackCount() const { return muiGameTracks; }
    const CutsceneSoundtrackParams& GetGameTrack(uint32_t i) const { return maGameTracks[i < kMaxGameTracks ? i : 0]; }
    uint32_t GetUsedTrackCount() const { return muiUsedTracks; }
    ANCutSceneSoundtrack* GetTrack(uint32_t i);
    bool IsDamaged() const { return mbDamaged.load(); }
    // Bytes of object blocks resident now (chunk data only), and the peak since the last reset.
    uint64_t GetResidentBytes() const { return muiResident.load(); }
    uint64_t GetPeakResidentBytes() const { return muiPeak.load(); }
    void ResetPeak() { muiPeak.store(muiResident.load()); }
    // Package language mask the audio sub-chunks are matched against (all ones by default).
    void SetLanguageMask(uint32_t mask) { muiLanguageMask = mask; }
    // Queues the resource for a refresh (hook replaceable by tests; default the resource manager).
    static void (*spfnQueueRefresh)(RZCutScene*);

private:
    bool ReadChunkData(BUStream& stream, RZCutSceneChunk& chunk, uint64_t at, uint64_t limit);
    bool ReadBlocks(BUStream& stream, LDChunk* parent, RZCutSceneChunk& chunk, bool first, LDChunk& header);
    bool LoadAudioChunks(RZCutSceneChunk* chunk, BUStream& stream, float chunkStart, LDChunk& parent);
    void FreeChunkBlocks(RZCutSceneChunk& chunk);
    void FreeDiscardableData();
    void QueueRefresh();

    float mfDuration = 0.0f;
    float mfLookAhead = 0.0f;
    uint32_t muiObjects = 0;
    uint32_t muiUsedTracks = 0;
    uint32_t muiChunks = 0;
    uint32_t muiAnimated = 0;
    uint32_t* mpAnimatedMap = nullptr;
    bool mbAudioInChunks = false;
    RZCutSceneChunk* mpChunks = nullptr;
    RZCutSceneBlock* mpEndPoses = nullptr;
    std::atomic<uint32_t> muiState{0};
    RZCutSceneObj* mpObjects = nullptr;
    uint32_t muiLanguage = 0;
    uint32_t muiPlayCues = 0;
    uint32_t muiCueCursor = 0;
    CMCutScenePlayCueInfos* mpPlayCues = nullptr;
    uint32_t* mpStreamSizes = nullptr;
    ANCutSceneSoundtrack* mpTracks = nullptr;
    uint32_t* mpTrackCueIds = nullptr;
    uint32_t muiDataTracks = 0;
    uint32_t muiGameTracks = 0;
    CutsceneSoundtrackParams maGameTracks[kMaxGameTracks];
    uint32_t muiLanguageMask = 0xFFFFFFFFu;
    std::atomic<bool> mbDamaged{false};
    // Set when a chunk's count crossed zero (or a chunk still waits for its data): the next
    // refresh walks the chunk table; otherwise it has nothing to do.
    std::atomic<bool> mbRefreshWanted{false};
    uint32_t* mpAnimatedOf = nullptr;  // per chunk: its index among the animated chunks
    std::atomic<uint64_t> muiResident{0};
    std::atomic<uint64_t> muiPeak{0};
};
