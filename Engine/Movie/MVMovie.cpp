// The movie player's requests, state machine, clock and picture hand-over.
#include "Engine/Movie/MVMovie.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Graphics/3ds/GRRenderMovie.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Movie/MvMovieDecoder.h"
#include "Engine/Movie/MvMovieFsReader.h"
#include "Engine/Movie/MvMovieSound.h"
#include "Engine/Streaming/STIOErrors.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint8_t kPlayerTextureFormat = 1;
constexpr float kPreVSyncLimit = 0.028571429f;
constexpr float kPreVSyncFrame = 0.030303031f;

// Without a graphics manager the counter reads 0, so the frame comparisons in Update and
// MoviePreVSync have a value to work with.
uint32_t PlayerGraphicsFrame() { return gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetRenderFrameCounter() : 0; }
uint32_t (*sFrameCounterFn)() = &PlayerGraphicsFrame;
MVMovie::MessageFn sMessageFn = nullptr;
// The engine frame MoviePreVSync last waited in (shared by the slots).
uint32_t suiLastPreVSyncFrame = kNone;

// Matches only the all-lower and all-upper spelling, anywhere in the name; with a mixed spelling
// such as "A.Moflex", Request still appends ".moflex".
bool ContainsExtension(const char* name) {
    return std::strstr(name, ".moflex") || std::strstr(name, ".MOFLEX");
}

}  // namespace

void MVMovie::SetFrameCounterFn(uint32_t (*fn)()) { sFrameCounterFn = fn ? fn : &PlayerGraphicsFrame; }
void MVMovie::SetMessageFn(MessageFn fn) { sMessageFn = fn; }

// --- volumes ---

void MVMovieBC::SetBackgroundAPIVolume(float volume) {
    // The value is kept even when no sound exists yet; InitAudio hands it to the sounds it
    // creates, so a volume may be set before the movie opens.
    mfBackgroundAPIVolume = volume;
    if (mpBackgroundSound) mpBackgroundSound->SetAPIVolume(volume);
}

void MVMovieBC::SetSoundtrackAPIVolume(float volume) {
    mfSoundtrackAPIVolume = volume;
    if (mpSoundtrackSound) mpSoundtrackSound->SetAPIVolume(volume);
}

// --- platform layer ---

bool MVMovieImp::StaticInit() { return MvMovieDecoder::StaticInit(); }
void MVMovieImp::StaticTerminate() { MvMovieDecoder::StaticTerminate(); }

// Creates the decoder for the current request. A false result makes CheckForNewMovie send the
// failed and ended messages, so nothing needs to be reported from here beyond the log line.
bool MVMovieImp::InitMovie(bool loop) {
    // Set before the first return that can fail, because the failure messages are addressed to the
    // active owner. It stays apart from mParams.hOwner, which a newer Request overwrites while
    // this movie still runs.
    mhActiveOwner = static_cast<MVMovie*>(this)->GetParams().hOwner;
    mucScreen = mParams.ucScreen;
    if (mhBinaryData != kNone) {
        // Movies play from files here: no binary-data resource resolves.
        platform::Log("movie", "movie %u: binary-data resource %08x does not resolve", muiHandle, mhBinaryData);
        return false;
    }
    if (mParams.hTexture != kNone) {
        platform::Log("movie", "movie %u: texture resource %08x cannot be bound", muiHandle, mParams.hTexture);
        return false;
    }
    mucDecodingBusy.store(0);
    // The decoding thread tests and uses mpDecoder under this lock, so the pointer is published
    // under it as well.
    mLock.Enter();
    mpDecoder = new (std::nothrow) MvMovieDecoder(mszPath, loop, nullptr);
    mLock.Leave();
    if (!mpDecoder) return false;
    if (loop) mFlags.fetch_or(MVMovie::kFlag_Looping);
    return true;
}

// Stream 0 becomes the background sound, and a second stream is added only for an index from 1 up
// to the stream count; the default of -1 therefore means no soundtrack. The results of the
// per-stream calls are not checked: a stream that cannot be set up leaves the movie playing
// without that sound.
void MVMovieImp::InitAudio() {
    if (!mpDecoder) return;
    const unsigned count = mpDecoder->GetAudioStreamCount();
    if (count) {
        InitAudio(0);
        if (mParams.iSoundtrackStream > 0 && unsigned(mParams.iSoundtrackStream) < count)
            InitAudio(unsigned(mParams.iSoundtrackStream));
        SetBackgroundAPIVolume(mfBackgroundAPIVolume);
        SetSoundtrackAPIVolume(mfSoundtrackAPIVolume);
    }
    // Comes after the sounds are installed and also runs for a movie without audio streams.
    mpDecoder->EnableAudio();
}

bool MVMovieImp::InitAudio(unsigned stream) {
    const platform::MovieStreamInfo* info = mpDecoder->GetAudioInfo(stream);
    if (!info || !mpDecoder->InitMovieAudio(stream)) return false;
    MvMovieSound* sound = new (std::nothrow) MvMovieSound();
    if (!sound) return false;
    // Length in samples per channel, worked out in 64 bits: 32000 Hz over 2500000 microseconds
    // gives 80000. A negative duration counts as 0.
    const uint64_t total = uint64_t(info->uiSampleRate) * uint64_t(mpDecoder->GetDurationUs() > 0 ? mpDecoder->GetDurationUs() : 0) / 1000000u;
    if (!sound->Init(stream, info->uiChannels, info->uiSampleRate, total, mFlags.load() & MVMovie::kFlag_Looping)) {
        delete sound;
        return false;
    }
    // The sound is built outside the lock and only swapped in under it, because ExecuteDecoding
    // passes both sound pointers to the decoder while holding the lock.
    mLock.Enter();
    if (stream == 0) {
        delete mpBackgroundSound;
        mpBackgroundSound = sound;
    } else {
        delete mpSoundtrackSound;
        mpSoundtrackSound = sound;
    }
    mLock.Leave();
    return true;
}

// Allocates the tiled texture at three bytes per texel, with each side at least 8 because the
// layout works in 8x8 tiles. Sides that come out as 512 and 256 take 393216 bytes. The picture
// size is kept separately, since the picture usually fills only part of the texture.
bool MVMovieImp::CreateMovieTexture(unsigned width, unsigned height, unsigned textureWidth) {
    muiPicW = width;
    muiPicH = height;
    muiTexW = GRRenderMovie::PowerOfTwo(textureWidth < 8 ? 8 : textureWidth);
    muiTexH = GRRenderMovie::PowerOfTwo(height < 8 ? 8 : height);
    muiTextureBytes = muiTexW * muiTexH * 3;
    mpTextureMemory = static_cast<uint8_t*>(
        GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, muiTextureBytes));
    if (!mpTextureMemory) return false;
    // Clears the texels outside the picture, which CopyPicture does not write.
    std::memset(mpTextureMemory, 0, muiTextureBytes);
    mpMovieTexture = new (std::nothrow) GRTextureImp();
    if (!mpMovieTexture) return false;
    CMTextureHeader3DS h;
    h.uiWidth = uint16_t(muiTexW);
    h.uiHeight = uint16_t(muiTexH);
    h.uiLevels = 1;
    h.uiFormat = kPlayerTextureFormat;
    mpMovieTexture->SetTextureHeader(h, muiTextureBytes);
    return true;
}

// Lays the decoder's linear rows (texture width * 3 bytes apart) into the tiled texture memory.
void MVMovieImp::CopyPicture(const uint8_t* rgb) {
    // Rows are spaced by the decoder's texture width and not by the picture width: a 400 pixel
    // picture in a 512 wide texture has rows 1536 bytes apart, of which the first 1200 are
    // picture.
    const uint32_t stride = mpDecoder->GetTextureWidth() * 3;
    for (uint32_t y = 0; y < muiPicH && y < muiTexH; ++y) {
        const uint8_t* row = rgb + size_t(y) * stride;
        for (uint32_t x = 0; x < muiPicW && x < muiTexW; ++x) {
            // The decoder's rows carry no alpha, so each pixel is made opaque for the encoder.
            const uint8_t rgba[4] = {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
            platform::GpuEncodePixel(kPlayerTextureFormat, rgba,
                                     mpTextureMemory + 3 * size_t(platform::GpuTiledPixelIndex(x, y, muiTexW)));
        }
    }
    platform::GpuUpdateBuffer(mpTextureMemory, size_t(muiTextureBytes));
}

// Update asks this once the decoder has finished its pictures. A sound that was never started does
// not hold the movie back, and neither does one that has played out.
bool MVMovieImp::SoundHasEnded() {
    // A stopped movie ends at once, its sound with it.
    if (mFlags.load() & (MVMovie::kFlag_Stopping | MVMovie::kFlag_StopRequest)) return true;
    if (mpDecoder && (mpDecoder->GetFlags() & MvMovieDecoder::kFlag_Failed)) return true;
    mLock.Enter();
    bool ended = true;
    for (MvMovieSound* s : {mpBackgroundSound, mpSoundtrackSound}) {
        if (s && s->IsStarted() && !s->IsEnded()) ended = false;
    }
    mLock.Leave();
    // The counter limits the wait for a sound that does not report its end: with a limit of 90,
    // the 91st call in a row gives up and returns true. It is reset here so that the next wait
    // counts from zero.
    if (ended || ++muiSoundEndWait > kSoundEndWaitFrames) {
        muiSoundEndWait = 0;
        return true;
    }
    return false;
}

void MVMovieImp::UpdateMovieTextureSrc(float frameTime) {
    // The sounds are fed to their voices (or, without a voice manager, played out at the
    // frame's pace; the clock is then the frame time that Update added).
    mLock.Enter();
    if (mpBackgroundSound) mpBackgroundSound->Advance(frameTime);
    if (mpSoundtrackSound) mpSoundtrackSound->Advance(frameTime);
    mLock.Leave();
    // Asks for the picture due two frames ahead of the clock: at 1.000 s with frames of 0.033 s,
    // the one for 1.066 s.
    const uint8_t* rgb = mpDecoder->GetVideoFrame(mfMovieTime + 2.0f * frameTime);
    // Marks decoding as busy again after the picture request; the decoding thread overwrites this
    // with its own result, and MoviePreVSync waits on it.
    mucDecodingBusy.store(1);
    if (!rgb) return;
    // The texture and quad are made with the first picture rather than in InitMovie, as their
    // sizes come from the decoder.
    if (!mpMovieTexture &&
        !CreateMovieTexture(mpDecoder->GetVideoWidth(), mpDecoder->GetVideoHeight(), mpDecoder->GetTextureWidth())) {
        platform::Log("movie", "movie %u: no memory for the movie texture", muiHandle);
        return;
    }
    if (!mpQuad) mpQuad = GRRenderMovie::AllocAndInitQuadBuf(muiPicW, muiPicH, Screens_e(mucScreen));
    const uint32_t converted = mpDecoder->GetConvertedCount();
    // The address alone is not enough to spot a new picture, since the decoder may convert into
    // the same buffer again; the conversion count tells the two apart. An unchanged picture skips
    // the costly re-tiling.
    if (rgb != mpLastPicture || converted != muiLastConverted) {
        CopyPicture(rgb);
        mpLastPicture = rgb;
        muiLastConverted = converted;
        VK_LOG("movie", "movie %u: picture at %.3f s", muiHandle, double(mfMovieTime));
    }
    mpMovieTexture->SetTextureData(mpTextureMemory);
}

// Releases all that belongs to the current movie and can be called on a slot that never played, as
// the destructor does. Requests survive it, so a movie queued while the old one ran is opened by a
// later Update.
void MVMovieImp::FreeResources() {
    // Waits for a decoding step in progress. After this block the decoding thread finds a null
    // decoder and does nothing; the texture and quad below are not touched by that thread and need
    // no lock.
    mLock.Enter();
    delete mpBackgroundSound;
    mpBackgroundSound = nullptr;
    delete mpSoundtrackSound;
    mpSoundtrackSound = nullptr;
    delete mpDecoder;
    mpDecoder = nullptr;
    mLock.Leave();
    GRRenderMovie::FreeQuadBuf(mpQuad);
    mpQuad = nullptr;
    if (mpMovieTexture) {
        // The pixel memory belongs to the player, so the texture is detached from it before either
        // is released.
        mpMovieTexture->SetTextureData(nullptr);
        delete mpMovieTexture;
        mpMovieTexture = nullptr;
    }
    if (mpTextureMemory)
        GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, mpTextureMemory);
    mpTextureMemory = nullptr;
    // Both marks must be forgotten: a new decoder could return the same address with the same
    // count, and its first picture would then not be copied.
    mpLastPicture = nullptr;
    muiLastConverted = kNone;
    mFlags.fetch_and(~uint32_t(MVMovie::kFlag_Playing | MVMovie::kFlag_Stopping | MVMovie::kFlag_Looping));
}

// --- requests and state ---

MVMovie::MVMovie(uint32_t handle) { muiHandle = handle; }

MVMovie::~MVMovie() { FreeResources(); }

// The returned rows lie in the decoder's memory, so the pointer may be used only while this
// movie's decoder exists.
const uint8_t* MVMovie::GetShownPicture(uint32_t& width, uint32_t& height, uint32_t& stride) const {
    width = muiPicW;
    height = muiPicH;
    stride = mpDecoder ? mpDecoder->GetTextureWidth() * 3 : 0;
    return mpDecoder ? mpLastPicture : nullptr;
}

GRTexture* MVMovie::GetTexture() const {
    return mpMovieTexture;
}

void MVMovie::SendToOwner(uint32_t message, bool posted) {
    VK_LOG("movie", "movie %u: message %u to %08x%s", muiHandle, message, mhActiveOwner, posted ? " (posted)" : "");
    // An installed function replaces the delivery completely and is called even when there is no
    // owner.
    if (sMessageFn) {
        sMessageFn(mhActiveOwner, message, muiHandle, posted);
        return;
    }
    if (mhActiveOwner == kNone) return;
    GOGameObj* owner = GOGameObjMgrBC::GetObj(mhActiveOwner, nullptr, nullptr, kGOType_Any);
    GLLogicInstance* logic = owner ? owner->GetLogicInstance() : nullptr;
    if (!logic) return;
    // The payload is passed by address, so a local copy of the handle is sent rather than the
    // member itself.
    uint32_t handle = muiHandle;
    if (posted)
        logic->PostDelayedMessage(nullptr, message, &handle, sizeof handle, 0, kMsgTimeDelay_None, 0.0f, 0);
    else
        logic->SendMessage(message, &handle);
}

// Names the game's path first, then the translated one. It sends only the failure; the callers
// follow it with kMsg_MovieEnded, so an owner that waits just for the end is released too.
void MVMovie::ReportFailure(const char* why) {
    const char* name = mszGamePath[0] ? mszGamePath : mszPath[0] ? mszPath : "(no file)";
    platform::LogAlways("movie", "movie %u: %s: %s", muiHandle, name, why && why[0] ? why : "cannot be played");
    SendToOwner(kMsg_MovieFailed, false);
}

// Records the request without opening anything. A running movie keeps its decoder and its active
// owner until it has wound down, and Update then picks up the new parameters.
void MVMovie::Request(const MovieParams& params) {
    mFlags.fetch_and(~uint32_t(kFlag_Held));
    ++muiPlayCount;
    GOGameObj* owner = params.hOwner != kNone ? GOGameObjMgrBC::GetObj(params.hOwner, nullptr, nullptr, kGOType_Any) : nullptr;
    mhOwner = owner ? owner->GetHandle() : (sMessageFn ? params.hOwner : kNone);
    const uint8_t kept = mParams.ucKept;
    // The name field may fill all 128 bytes without a terminator, so it is copied into a buffer
    // one byte longer and terminated there.
    char name[129];
    std::memcpy(name, params.szFileName, 128);
    name[128] = 0;
    mParams = params;
    mParams.uiSize = sizeof(MovieParams);
    mParams.hOwner = mhOwner;
    if (params.uiFlags & MovieParams::kFlag_ClearKept) mParams.ucKept = 0;
    (void)kept;
    char path[kSTMaxPath];
    // A name of "INTRO" becomes "D:\INTRO.moflex". If the stream manager is absent or cannot
    // translate the path, this same string is used for opening.
    std::snprintf(path, sizeof path, "D:\\%s%s", name, ContainsExtension(name) ? "" : ".moflex");
    std::snprintf(mszGamePath, sizeof mszGamePath, "%s", path);
    if (!gpStreamMgrPtr || !gpStreamMgrPtr->TranslatePath(mszPath, path)) std::snprintf(mszPath, sizeof mszPath, "%s", path);
    // A movie in progress is asked to stop so that its slot becomes free. One that is already
    // ending is left alone, unless an earlier play request is still waiting.
    const uint32_t flags = mFlags.load();
    if ((flags & (kFlag_Active | kFlag_Starting | kFlag_Playing)) &&
        ((flags & kFlag_PlayRequest) || !(flags & (kFlag_Stopping | kFlag_Ended | kFlag_StopRequest))))
        mFlags.fetch_or(kFlag_StopRequest);
    mFlags.fetch_or(kFlag_PlayRequest);
}

int MVMovie::Play(const MovieParams& params) {
    Request(params);
    mhBinaryData = kNone;
    return 1;
}

// The request goes through the usual states, but InitMovie turns the resource down, so the owner
// gets the failed and ended messages from a later Update.
int MVMovie::PlayFromResource(uint32_t resource, const MovieParams& params) {
    Request(params);
    mszPath[0] = 0;
    std::snprintf(mszGamePath, sizeof mszGamePath, "binary data %08x", resource);
    mhBinaryData = resource;
    return 1;
}

int MVMovie::Prepare(const MovieParams& params) {
    Play(params);
    // Must follow Play, because Request clears the held flag.
    mFlags.fetch_or(kFlag_Held);
    return 1;
}

int MVMovie::PlayPrepared() {
    mFlags.fetch_and(~uint32_t(kFlag_Held));
    return 1;
}

// Forgets the owner in all three places before asking for the stop, so the movie winds down
// without a message reaching the object.
void MVMovie::Cancel() {
    mhOwner = kNone;
    mhActiveOwner = kNone;
    mParams.hOwner = kNone;
    mFlags.fetch_or(kFlag_StopRequest);
}

bool MVMovie::CheckForNewMovie() {
    uint32_t flags = mFlags.load();
    if (!(flags & kFlag_PlayRequest)) return false;
    // Starts from a clean set of flags: a stop, pause or end mark left by the previous movie must
    // not act on this one. The held flag is kept because it belongs to the new request when that
    // came from Prepare.
    mFlags.store(kFlag_PlayRequest | (flags & kFlag_Held));
    mucRealTime = (mParams.uiFlags & MovieParams::kFlag_RealTime) ? 1 : 0;
    mfMovieTime = 0.0f;
    mfDuration = 0.0f;
    if (InitMovie(mParams.uiFlags & MovieParams::kFlag_Loop)) {
        mFlags.fetch_or(kFlag_Starting);
        mFlags.fetch_and(~uint32_t(kFlag_PlayRequest));
        VK_LOG("movie", "movie %u: opening %s", muiHandle, mszPath);
        return true;
    }
    mFlags.fetch_and(~uint32_t(kFlag_PlayRequest));
    ReportFailure("the decoder cannot be created");
    SendToOwner(kMsg_MovieEnded, false);
    return false;
}

void MVMovie::Update(float frameTime) {
    // A new request is looked at only when no decoder exists, which is how a replacement waits for
    // the old movie to be released.
    if (!mpDecoder) {
        if (mFlags.load() == kFlag_Release) return;
        if (!CheckForNewMovie() || !mpDecoder) return;
    }
    // Takes the game's time scale back out of the frame time: at half speed, 0.0167 s becomes
    // 0.0333 s again. A scale of zero is left alone to avoid the division.
    if (mucRealTime && gpEngineMgrPtr && gpEngineMgrPtr->GetTimeScale() > 0.0f)
        frameTime /= gpEngineMgrPtr->GetTimeScale();
    uint32_t f = mFlags.load();
    // A movie that can never show a picture (unreadable, not a movie, no video stream) ends
    // with the failure message rather than staying in its starting state.
    if ((f & kFlag_Starting) && (mpDecoder->GetFlags() & MvMovieDecoder::kFlag_Failed)) {
        ReportFailure(mpDecoder->GetFailure());
        SendToOwner(kMsg_MovieEnded, false);
        FreeResources();
        mFlags.fetch_and(~uint32_t(kFlag_Starting | kFlag_Held | kFlag_StopRequest | kFlag_Paused | kFlag_PauseRequest |
                                   kFlag_UnPauseRequest));
        return;
    }
    // The request turns into the stopping state. The decoder is not deleted here; the normal end
    // path below does that after its finished flag is set.
    if ((f & kFlag_Playing) && (f & kFlag_StopRequest)) {
        mFlags.fetch_and(~uint32_t(kFlag_StopRequest));
        mFlags.fetch_or(kFlag_Stopping);
        mpDecoder->Stop();
    }
    // Set when playing began in an earlier Update, so the started message goes out one call after
    // the change of state.
    if (mFlags.load() & kFlag_StartedPending) {
        mFlags.fetch_and(~uint32_t(kFlag_StartedPending));
        SendToOwner(kMsg_MovieStarted, true);
    }
    f = mFlags.load();
    // Opposite requests cancel out when nothing is paused. While the movie is starting the pause
    // request stays set beside the paused flag; once it plays, the request is used up.
    if (f & kFlag_PauseRequest) {
        if ((f & kFlag_UnPauseRequest) && !(f & (kFlag_Paused | kFlag_Paused2)))
            mFlags.fetch_and(~uint32_t(kFlag_PauseRequest | kFlag_UnPauseRequest));
        else if (f & kFlag_Starting)
            mFlags.fetch_or(kFlag_Paused);
        else if (f & kFlag_Playing) {
            mFlags.fetch_and(~uint32_t(kFlag_PauseRequest));
            mFlags.fetch_or(kFlag_Paused);
        }
    }
    f = mFlags.load();
    if (f & kFlag_UnPauseRequest) {
        // Only the paused flag goes here. Both requests are still set, and the next Update finds
        // nothing paused and cancels them together.
        if (f & kFlag_Starting)
            mFlags.fetch_and(~uint32_t(kFlag_Paused));
        else {
            mFlags.fetch_and(~uint32_t(kFlag_UnPauseClears));
            if (f & (kFlag_Paused | kFlag_Paused2))
                mFlags.fetch_and(~uint32_t(kFlag_Paused2 | kFlag_Paused | kFlag_UnPauseRequest));
        }
    }
    // The reader's ring is made by the decoding thread: asked under the movie's lock.
    mLock.Enter();
    MvMovieFsReader* reader = mpDecoder->GetReader();
    const bool ready = reader && reader->IsAllBuffersFilled() && mpDecoder->HasPicture();
    mLock.Leave();
    f = mFlags.load();
    // The prepared flag makes the ready message go out once per held movie. The duration is set
    // first, so the owner can read it while handling the message.
    if ((f & kFlag_Held) && !(f & kFlag_Prepared) && ready && !(f & (kFlag_Stopping | kFlag_StopRequest))) {
        mfDuration = float(double(mpDecoder->GetDurationUs()) * 1.0e-6);
        mFlags.fetch_or(kFlag_Prepared);
        SendToOwner(kMsg_MovieReady, false);
    }
    f = mFlags.load();
    if (f & kFlag_Starting) {
        // A stop request overrides pause and hold: a starting movie is let through to the playing
        // state and stopped at once, so that it ends by the same path as any other.
        if (!(f & (kFlag_Paused | kFlag_Held)) || (f & kFlag_StopRequest)) {
            if (ready) {
                InitAudio();
                mucDecodingBusy.store(1);
                mFlags.fetch_and(~uint32_t(kFlag_Prepared | kFlag_Starting | kFlag_Held));
                mFlags.fetch_or(kFlag_Playing);
                if (mFlags.load() & kFlag_StopRequest) {
                    mFlags.fetch_and(~uint32_t(kFlag_Paused | kFlag_StopRequest));
                    mFlags.fetch_or(kFlag_Stopping);
                    mpDecoder->Stop();
                }
                mFlags.fetch_or(kFlag_StartedPending);
                mfDuration = float(double(mpDecoder->GetDurationUs()) * 1.0e-6);
                VK_LOG("movie", "movie %u: playing, %.3f s", muiHandle, double(mfDuration));
                // A movie that names a subtitle string announces it as it starts; the receiver
                // follows the movie's time through its sub-strings.
                if (mParams.hSubtitle != 0xFFFFFFFFu) {
                    // The file name may lack a terminator, so the precision limits the copy to the
                    // field's 128 bytes.
                    char name[sizeof mParams.szFileName + 1];
                    std::snprintf(name, sizeof name, "%.*s", int(sizeof mParams.szFileName), mParams.szFileName);
                    GetHUDTxtMgr().CheckForSubtitleInMovie(mParams.hSubtitle, mParams.uiSubtitleArg, mfDuration, name);
                }
            }
        }
        return;
    }
    if (f & kFlag_Playing) {
        if (!(f & (kFlag_Paused | kFlag_Paused2))) {
            // The sound's voice is the clock while it plays (the mixer renders by frames on the
            // frame clock, so this stays deterministic there); otherwise the frame time.
            float audio = 0.0f;
            mLock.Enter();
            const bool byAudio = mpBackgroundSound && mpBackgroundSound->GetAudioClock(audio);
            mLock.Leave();
            mfMovieTime = byAudio ? audio : mfMovieTime + frameTime;
        }
        if (f & kFlag_StartedPending) return;
        if ((mpDecoder->GetFlags() & MvMovieDecoder::kFlag_Finished) && SoundHasEnded()) {
            mFlags.fetch_and(~uint32_t(kFlag_Paused | kFlag_PauseRequest));
            // The end takes two steps. The first pass notes the frame and sends the messages; the
            // texture and quad stay until more than three frames have gone by. A movie that ended
            // in frame 100 is kept in 103, since 103 - 3 is not above 100, and can be released
            // from 104 on.
            if (!(f & kFlag_Ended)) {
                muiEndFrame = sFrameCounterFn();
                mFlags.fetch_or(kFlag_Ended);
                VK_LOG("movie", "movie %u: end, %u picture(s) dropped", muiHandle, mpDecoder->GetDroppedCount());
                // A movie cut short by damaged data (or failing once it played) is not a normal
                // end: its owner hears of the failure first.
                if (mpDecoder->GetFlags() & (MvMovieDecoder::kFlag_Damaged | MvMovieDecoder::kFlag_Failed))
                    ReportFailure(mpDecoder->GetFailure());
                SendToOwner(kMsg_MovieEnded, false);
            } else if (sFrameCounterFn() - 3 > muiEndFrame) {
                mFlags.fetch_and(~uint32_t(kFlag_Ended));
                FreeResources();
                return;
            }
        }
    }
    f = mFlags.load();
    // Comparing both bits with the playing bit alone accepts a movie that is playing and not
    // stopping.
    if ((f & (kFlag_Playing | kFlag_Stopping)) == kFlag_Playing && !(f & (kFlag_Paused | kFlag_Paused2)))
        UpdateMovieTextureSrc(frameTime);
}

// The lock is held for the whole step, so FreeResources on the main thread cannot delete the
// decoder or the sounds under it. The result also becomes the busy mark that MoviePreVSync polls.
int MVMovie::ExecuteDecoding() {
    mLock.Enter();
    int r = 0;
    if (mpDecoder) {
        r = mpDecoder->ExecuteDecoding(mpBackgroundSound, mpSoundtrackSound);
        mucDecodingBusy.store(uint8_t(r));
    }
    mLock.Leave();
    return r;
}

bool MVMovie::IsReadPending() {
    mLock.Enter();
    MvMovieFsReader* reader = mpDecoder ? mpDecoder->GetReader() : nullptr;
    const bool pending = reader && !(mpDecoder->GetFlags() & MvMovieDecoder::kFlag_Finished) && reader->IsReadPending();
    mLock.Leave();
    return pending;
}

bool MVMovie::MoviePreVSync(float frameTime) {
    // Frame-clock runs: the decoding thread gets its frame in lock-step (the manager's settle
    // waits for its answer, not for host time).
    if (platform::ClockFollowsFrames()) {
        if (gpMovieMgr) gpMovieMgr->SettleDecoding();
        return mpDecoder && (mFlags.load() & kFlag_Playing);
    }
    if (!mpDecoder || !(mFlags.load() & kFlag_Playing)) return false;
    const uint32_t frame = sFrameCounterFn();
    // The frame mark is shared by all slots, so several playing movies cause one wait per frame
    // and not one each.
    if (frame == suiLastPreVSyncFrame) return true;
    suiLastPreVSyncFrame = frame;
    // Gives the decoding thread the rest of the frame in 1 ms sleeps and stops early once it is
    // idle. A frame time of 0.020 s leaves 10.3 ms, hence 10 steps; just under the limit about 1.7
    // ms remain, hence one.
    if (mucDecodingBusy.load() && frameTime < kPreVSyncLimit) {
        const int steps = int((kPreVSyncFrame - frameTime) * 1000.0f);
        for (int i = 0; i < steps && mucDecodingBusy.load(); ++i) platform::SleepMilliseconds(1);
    }
    return true;
}

void MVMovie::EnterHomeMenu() {
    for (MvMovieSound* snd : {mpBackgroundSound, mpSoundtrackSound})
        if (snd) snd->PauseVoice(true);
    // Holding the lock keeps the decoding thread out of ExecuteDecoding and IsReadPending for as
    // long as the menu is open.
    mLock.Enter();
    if (mpDecoder) {
        mpDecoder->EnterHomeMenu();
        return;  // kept until LeaveHomeMenu
    }
    mLock.Leave();
}

void MVMovie::LeaveHomeMenu() {
    // Pairs with EnterHomeMenu, which kept the lock only when there was a decoder; the slot must
    // therefore not gain or lose its decoder in between.
    if (mpDecoder) mLock.Leave();
    for (MvMovieSound* snd : {mpBackgroundSound, mpSoundtrackSound})
        if (snd) snd->PauseVoice(false);
}
