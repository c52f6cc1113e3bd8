// The movie decoder: drives the back end's demultiplexer and decoders on the decoding thread,
// converts pictures into 4 RGB slots with their time stamps, pushes sound into the movie's
// sounds, and hands the main thread the picture due at the movie time.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Movie/MovieBackend.h"

class MvMovieFsReader;
class RZBinaryData;

// What the decoder feeds sound into (the movie's sound on a fed voice). Decoding thread.
class MvMovieAudioSink {
public:
    virtual ~MvMovieAudioSink() = default;
    virtual unsigned GetStream() const = 0;
    virtual bool IsDataNeeded() = 0;
    virtual void PushAudioData(const void* data, int size) = 0;
    // No more data: the voice stops once its buffers have played.
    virtual void SetLastSample() = 0;
};

// ExecuteDecoding runs on the decoding thread under the movie's lock; GetVideoFrame on the main
// thread. They share the picture slots through their ready and shown bits; the flags change
// atomically.
class MvMovieDecoder {
public:
    enum Flags_e : int32_t {
        kFlag_StreamsReady = 0x10,
        kFlag_AudioEnabled = 0x20,
        kFlag_Converting = 0x40,
        kFlag_Drop = 0x100,
        kFlag_Stop = 0x1000,
        kFlag_EndOfFile = 0x4000,
        kFlag_Finished = 0x8000,
        kFlag_DataRecord = 0x100000,
        kFlag_Failed = 0x200000,  // the back end refused the file (the player reports it)
        kFlag_Damaged = 0x400000, // the data stops or breaks before the movie's end (reported at the end)
    };
    enum SlotState_e : uint32_t {
        kSlot_Ready = 0x1,
        kSlot_Shown = 0x2,
    };
    static constexpr unsigned kSlotCount = 4;
    static constexpr unsigned kStampCount = 6;
    static constexpr unsigned kVideoQueue = 6;
    static constexpr unsigned kReadAhead = 3;
    static constexpr float kShowWindow = 0.033333335f;
    // Audio packets queued with no video packet yet: the blocks name no video track the file
    // declares (or the file has none), and no picture will come.
    static constexpr unsigned kNoVideoAudioPackets = 64;
    // A movie whose last picture comes this long before its declared duration stopped early.
    static constexpr double kEarlyEndSeconds = 0.5;

    MvMovieDecoder(const char* path, bool loop, RZBinaryData* data);
    ~MvMovieDecoder();
    MvMovieDecoder(const MvMovieDecoder&) = delete;
    MvMovieDecoder& operator=(const MvMovieDecoder&) = delete;

    static bool StaticInit();
    static void StaticTerminate();
    // The engine frame counter the slots' release stamps use (the graphics manager's by
    // default; tests set their own).
    static void SetFrameCounterFn(uint32_t (*fn)());

    // One decoding pass; 1 while there is work, 0 when idle or finished.
    int ExecuteDecoding(MvMovieAudioSink* background, MvMovieAudioSink* soundtrack);
    // The RGB rows (texture width * 3 bytes apart) to show at `time` seconds, or null.
    const uint8_t* GetVideoFrame(float time);
    void Stop() { mFlags.fetch_or(kFlag_Stop); }
    void EnterHomeMenu();
    bool InitMovieAudio(unsigned stream);
    void EnableAudio() { mFlags.fetch_or(kFlag_AudioEnabled); }

    int32_t GetFlags() const { return mFlags.load(); }
    MvMovieFsReader* GetReader() const { return mpReader; }
    uint32_t GetTextureWidth() const { return muiTextureWidth; }
    uint32_t GetVideoWidth() const { return muiVideoWidth; }
    uint32_t GetVideoHeight() const { return muiVideoHeight; }
    int64_t GetDurationUs() const { return mllDuration; }
    unsigned GetAudioStreamCount() const { return unsigned(mAudioStreams.size()); }
    const platform::MovieStreamInfo* GetAudioInfo(unsigned i) const {
        return i < mAudioInfos.size() ? &mAudioInfos[i] : nullptr;
    }
    // The display slot holds a picture (the first one has arrived).
    bool HasPicture() const { return mSlots[muiDisplay].state.load() & kSlot_Ready; }
    uint32_t GetDroppedCount() const { return muiDropped.load(); }
    unsigned GetDisplayIndex() const { return muiDisplay; }
    uint32_t GetSlotState(unsigned i) const { return mSlots[i % kSlotCount].state.load(); }
    int64_t GetSlotTime(unsigned i) const { return mSlots[i % kSlotCount].llTimeUs; }
    // Pictures converted into the slots so far.
    uint32_t GetConvertedCount() const { return muiConverted.load(); }
    // Why the movie failed or is damaged (kFlag_Failed, kFlag_Damaged); empty otherwise. Valid
    // once the flag is seen.
    const char* GetFailure() const { return mszFailure; }

private:
    struct Slot {
        uint8_t* rgb = nullptr;
        std::atomic<uint32_t> state{0};
        uint32_t releaseFrame = 0;
        bool released = false;
        int64_t llTimeUs = -1;
    };

    bool InitMovieStreams();
    bool InitMovieTexture(const platform::MovieStreamInfo& info);
    int UpdateVideoDecoding();
    void UpdateVideoFrame();
    // Converts a picture into a slot's RGB rows (texture width * 3 bytes apart); completes
    // before it returns.
    void YUVtoRGB(const platform::MovieYuvImage& image, void* destination);
    void PushAudio(MvMovieAudioSink* sink, unsigned slot);
    void Fail(const char* what);
    // Marks damage found while the movie still plays what it has (reported at its end).
    void MarkDamaged(const char* what);

    std::atomic<int32_t> mFlags{0};
    uint32_t muiTextureWidth = 0, muiVideoWidth = 0, muiVideoHeight = 0;
    Slot mSlots[kSlotCount];
    unsigned muiWrite = 0, muiDisplay = 0;
    int64_t mStamps[kStampCount];
    unsigned muiStampWrite = 0, muiStampRead = 0;
    int miVideoStream = -1, miDataStream = -1;
    std::vector<unsigned> mAudioStreams;
    std::vector<platform::MovieStreamInfo> mAudioInfos;
    int miAudioSlotStream[2] = {-1, -1};
    uint8_t mDataRecord[16] = {};
    int64_t mllDuration = 0;
    MvMovieFsReader* mpReader = nullptr;
    platform::MovieBackend* mpBackend = nullptr;
    bool mbOpened = false;
    bool mbVideoDecoder = false;
    bool mbLoop = false;
    bool mbVideoPacket = false;  // a packet of the video stream has come
    int64_t mllLastPictureUs = -1;
    char mszFailure[128] = {};
    std::atomic<uint32_t> muiDropped{0};
    std::atomic<uint32_t> muiConverted{0};
    std::vector<int16_t> mPcm;
};
