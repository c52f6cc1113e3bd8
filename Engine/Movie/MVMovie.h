// The movie player: one of the movie manager's eight slots. Takes play, prepare, pause,
// un-pause, cancel and stop requests from game code, advances them once per frame as a small
// state machine, owns the decoder of the movie being played and its sounds, keeps the movie
// clock, hands the due picture to the renderer and tells the owner object's logic by message
// when the movie is ready (114), has started (87, posted), has failed (115) or has ended (14).
//
// Picture layout: the decoder writes linear RGB24 rows at the texture's power-of-two width,
// while the renderer's movie texture (like every texture of the device) reads the tiled 8x8
// layout. The player keeps both as they are: when a new picture becomes due it re-lays the
// linear rows into the tiled texture memory it owns (one pass over the picture on the main
// thread), so the decoder, the converter and the renderer stay unchanged.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/Screens.h"

using MovieHandle = uint32_t;

class GRTexture;
class GRTextureImp;
class MvMovieDecoder;
class MvMovieSound;


// The request record game code passes (its first word holds its size). Plain data.
struct MovieParams {
    uint32_t uiSize = 164;
    char szFileName[128] = {};
    uint32_t hOwner = 0xFFFFFFFFu;
    int32_t iSoundtrackStream = -1;
    uint32_t hTexture = 0xFFFFFFFFu;
    uint32_t hSubtitle = 0xFFFFFFFFu;
    uint32_t uiSubtitleArg = 0;
    uint32_t uiFlags = 0;
    uint8_t ucKept = 1;
    uint8_t ucScreen = 0;
    uint8_t aucPad[2] = {};
    float fKept = 1.5f;

    enum Flags_e : uint32_t {
        kFlag_Loop = 0x2,
        kFlag_ClearKept = 0x8,
        kFlag_RealTime = 0x10,
    };
    // The size of the first version of the record (name and owner only).
    static constexpr uint32_t kFirstVersionSize = 136;
};
static_assert(sizeof(MovieParams) == 164, "the request record is 164 bytes");

// Messages to the owner's logic (payload: the 4-byte movie handle).
enum MovieMessages_e : uint32_t {
    kMsg_MovieEnded = 14,
    kMsg_MovieStarted = 87,
    kMsg_MovieReady = 114,
    kMsg_MovieFailed = 115,
};

// Volumes of the movie's two sounds.
class MVMovieBC {
public:
    void SetBackgroundAPIVolume(float volume);
    void SetSoundtrackAPIVolume(float volume);
    // The engine volume does not reach the movie's sounds.
    void SetBackgroundVolume(float) {}

protected:
    MvMovieSound* mpBackgroundSound = nullptr;
    MvMovieSound* mpSoundtrackSound = nullptr;
    float mfBackgroundAPIVolume = 1.0f;
    float mfSoundtrackAPIVolume = 1.0f;
};

// The platform layer: decoder, sounds, texture and quad.
class MVMovieImp : public MVMovieBC {
public:
    static bool StaticInit();
    static void StaticTerminate();

protected:
    bool InitMovie(bool loop);
    void InitAudio();
    bool InitAudio(unsigned stream);
    void UpdateMovieTextureSrc(float frameTime);
    // The pictures have ended: the sounds too (played out), or they never started, or they
    // were waited for kSoundEndWaitFrames frames.
    bool SoundHasEnded();
    static constexpr uint32_t kSoundEndWaitFrames = 90;
    void FreeResources();
    bool CreateMovieTexture(unsigned width, unsigned height, unsigned textureWidth);
    void CopyPicture(const uint8_t* rgb);

    std::atomic<uint32_t> mFlags{0};
    MovieParams mParams;
    char mszPath[256] = {};
    char mszGamePath[256] = {};  // the path as the game names it ("D:\\NAME.moflex"), for messages
    uint32_t mhActiveOwner = 0xFFFFFFFFu;
    uint32_t mhBinaryData = 0xFFFFFFFFu;
    float mfMovieTime = 0.0f;
    uint32_t muiSoundEndWait = 0;
    float mfDuration = 0.0f;
    std::atomic<uint8_t> mucDecodingBusy{0};
    uint8_t mucScreen = kScreen_Upper;
    uint32_t muiHandle = 0;
    MvMovieDecoder* mpDecoder = nullptr;
    uint8_t* mpQuad = nullptr;
    GRTextureImp* mpMovieTexture = nullptr;
    uint8_t* mpTextureMemory = nullptr;
    uint32_t muiTextureBytes = 0;
    uint32_t muiTexW = 0, muiTexH = 0, muiPicW = 0, muiPicH = 0;
    const uint8_t* mpLastPicture = nullptr;
    uint32_t muiLastConverted = 0xFFFFFFFFu;
    void* mpRenderTarget = nullptr;
    BUCriticalSection mLock;
};

// Requests and state. Main thread, except ExecuteDecoding (decoding thread).
class MVMovie : public MVMovieImp {
public:
    enum Flags_e : uint32_t {
        kFlag_Looping = 0x1,
        kFlag_PlayRequest = 0x10,
        kFlag_StopRequest = 0x20,
        kFlag_PauseRequest = 0x40,
        kFlag_UnPauseRequest = 0x80,
        kFlag_Held = 0x100,
        kFlag_Active = 0x200,
        kFlag_Starting = 0x400,
        kFlag_Playing = 0x800,
        kFlag_Stopping = 0x1000,
        kFlag_Paused = 0x2000,
        kFlag_Paused2 = 0x4000,
        kFlag_Prepared = 0x8000,
        kFlag_StartedPending = 0x10000,
        kFlag_Ended = 0x100000,
        kFlag_UnPauseClears = 0x2000000,
        kFlag_Release = 0x80000000u,
    };
    // The names the renderer reads.
    enum StateFlags_e : uint32_t {
        kState_Playing = kFlag_Playing,
        kState_Ended = kFlag_Ended,
    };

    explicit MVMovie(uint32_t handle = 0);
    ~MVMovie();
    MVMovie(const MVMovie&) = delete;
    MVMovie& operator=(const MVMovie&) = delete;

    int Play(const MovieParams& params);
    int PlayFromResource(uint32_t resource, const MovieParams& params);
    int Prepare(const MovieParams& params);
    int PlayPrepared();
    void Cancel();
    void Stop() { mFlags.fetch_or(kFlag_StopRequest); }
    void GLPause() { mFlags.fetch_or(kFlag_PauseRequest); }
    void GLUnPause() { mFlags.fetch_or(kFlag_UnPauseRequest); }
    float GetMovieTime() const { return mfMovieTime; }
    float GetMovieDuration() const { return mfDuration; }
    float GetAudioMovieDuration() const { return 0.0f; }

    bool Init() { return true; }
    void Update(float frameTime);
    bool CheckForNewMovie();
    int ExecuteDecoding();
    // The file reader still waits for a stream operation (decoding thread, like ExecuteDecoding).
    bool IsReadPending();
    bool MoviePreVSync(float frameTime);
    void EnterHomeMenu();
    void LeaveHomeMenu();

    uint32_t GetHandle() const { return muiHandle; }
    uint32_t GetPlayCount() const { return muiPlayCount; }
    const char* GetPath() const { return mszPath; }
    const MovieParams& GetParams() const { return mParams; }
    MvMovieDecoder* GetDecoder() const { return mpDecoder; }
    MvMovieSound* GetBackgroundSound() const { return mpBackgroundSound; }
    bool IsDecodingBusy() const { return mucDecodingBusy.load() != 0; }
    // The picture shown last: linear RGB24 rows `stride` bytes apart (null before the first).
    const uint8_t* GetShownPicture(uint32_t& width, uint32_t& height, uint32_t& stride) const;

    // What the renderer reads (the render target is set by scene tests).
    uint32_t GetStateFlags() const { return mFlags.load(); }
    void SetStateFlags(uint32_t flags) { mFlags.store(flags); }
    void* GetRenderTarget() const { return mpRenderTarget; }
    void SetRenderTarget(void* target) { mpRenderTarget = target; }
    GRTexture* GetTexture() const;
    uint8_t GetScreen() const { return mucScreen; }
    uint8_t* GetQuad() const { return mpQuad; }

    // The graphics frame counter (the graphics manager's by default; tests set their own).
    static void SetFrameCounterFn(uint32_t (*fn)());
    // Where the owner's messages go (tests watch them; null: the owner object's logic).
    using MessageFn = void (*)(uint32_t owner, uint32_t message, uint32_t handle, bool posted);
    static void SetMessageFn(MessageFn fn);

private:
    void SendToOwner(uint32_t message, bool posted);
    // Sends kMsg_MovieFailed, with one "movie" line naming the file and the cause written even
    // without --log.
    void ReportFailure(const char* why);
    void Request(const MovieParams& params);

    uint32_t muiPlayCount = 0;
    uint32_t mhOwner = 0xFFFFFFFFu;
    uint32_t muiEndFrame = 0;
    uint8_t mucRealTime = 0;
};
