/*
 * Turns the packets of a movie file into RGB pictures and sound. Each ExecuteDecoding pass feeds
 * the reader, reads at most one packet, fills the audio sinks, decodes at most one video packet
 * and converts at most one picture into a ring of slots. GetVideoFrame walks the same ring from
 * the display side, and the two sides meet in the slot states and mFlags. The streams are known
 * only after the first packet has been read, so InitMovieAudio fails before that. A result of 1
 * from a pass asks for another soon, 0 means there was nothing to do.
 */
#include "Engine/Movie/MvMovieDecoder.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Movie/MvMovieFsReader.h"
#include "Platform/Os/Log.h"

namespace {

uint32_t GraphicsFrameCounter() { return gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetRenderFrameCounter() : 0; }
std::atomic<uint32_t (*)()> gFrameCounterFn{&GraphicsFrameCounter};

// Smallest power of two not below v: 400 gives 512, and 0 or 1 gives 1. The caller's limit of 1024
// keeps the shift from overflowing.
uint32_t PowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

bool MvMovieDecoder::StaticInit() { return true; }
void MvMovieDecoder::StaticTerminate() {}
void MvMovieDecoder::SetFrameCounterFn(uint32_t (*fn)()) { gFrameCounterFn.store(fn ? fn : &GraphicsFrameCounter); }

// A stamp of -1 marks an empty entry. With data given the path is ignored. Failed allocations are
// not reported here: ExecuteDecoding does nothing while the reader or backend is null.
MvMovieDecoder::MvMovieDecoder(const char* path, bool loop, RZBinaryData* data) {
    mbLoop = loop;
    for (int64_t& s : mStamps) s = -1;
    mpReader = new (std::nothrow) MvMovieFsReader(loop, data);
    if (mpReader && !data && path) mpReader->Open(path);
    mpBackend = platform::CreateMovieBackend(platform::GetMovieBackendKind());
}

MvMovieDecoder::~MvMovieDecoder() {
    EnterHomeMenu();
    delete mpReader;
    delete mpBackend;
    for (Slot& s : mSlots) delete[] s.rgb;
}

// The text is written before the flags are raised, and only when neither flag is set, so the first
// reason survives later ones. Finished also ends reading and picture decoding from the next pass
// on.
void MvMovieDecoder::Fail(const char* what) {
    // The player reports the reason with the failure message.
    if (!(mFlags.load() & (kFlag_Failed | kFlag_Damaged))) std::snprintf(mszFailure, sizeof mszFailure, "%s", what);
    mFlags.fetch_or(kFlag_Failed | kFlag_Finished);
}

// Unlike Fail, this leaves Finished alone, so pictures already decoded are still converted and
// shown.
void MvMovieDecoder::MarkDamaged(const char* what) {
    if (!(mFlags.load() & (kFlag_Failed | kFlag_Damaged))) std::snprintf(mszFailure, sizeof mszFailure, "%s", what);
    mFlags.fetch_or(kFlag_Damaged);
}

// Conversions complete within the pass that starts them: nothing is left to wait for.
void MvMovieDecoder::EnterHomeMenu() { mFlags.fetch_and(~int32_t(kFlag_Converting)); }

int MvMovieDecoder::ExecuteDecoding(MvMovieAudioSink* background, MvMovieAudioSink* soundtrack) {
    if (!mpBackend || !mpReader) return 0;
    if (mFlags.load() & kFlag_Finished) {
        // The pictures are done; the sound queued behind them is still handed over whole, so
        // where the sound ends never depends on how far this thread ran ahead of the frames.
        const int32_t f = mFlags.load();
        if ((f & kFlag_AudioEnabled) && !(f & (kFlag_Failed | kFlag_Stop))) {
            PushAudio(background, 0);
            PushAudio(soundtrack, 1);
        }
        return 0;
    }
    if (mFlags.load() & kFlag_Stop) {
        mpReader->Close();
        mFlags.fetch_and(~int32_t(kFlag_Stop));
        mFlags.fetch_or(kFlag_Finished);
        return 0;
    }
    mpReader->UpdateStreaming();
    if (mpReader->HasFailed()) {
        Fail("the file cannot be read");
        return 0;
    }
    const bool filled = mpReader->IsAllBuffersFilled();
    int32_t flags = mFlags.load();
    if (!mbOpened) {
        if (!filled) return 1;
        // Set before the attempt, so the backend is opened only once. Until the buffers are filled
        // the passes just keep collecting reads.
        mbOpened = true;
        if (!mpBackend->Open(mpReader->GetCallbacks())) {
            Fail("not a movie, or its header is damaged");
            return 0;
        }
    }
    bool reading = false;  // a packet came: the next pass reads on
    if ((flags & kFlag_StreamsReady) || filled) {
        // Reading pauses only when the video queue and, if there is sound, the first audio
        // stream's queue both hold kReadAhead packets. One short queue lets the other grow beyond
        // that.
        const bool full = (flags & kFlag_StreamsReady) &&
                          mpBackend->GetQueuedFrameCount(unsigned(miVideoStream)) >= kReadAhead &&
                          (mAudioStreams.empty() || mpBackend->GetQueuedFrameCount(mAudioStreams[0]) >= kReadAhead);
        if (!full && !(flags & kFlag_EndOfFile)) {
            const int r = mpBackend->ReadPacket();
            // A skipped packet counts as progress too, so that the next pass follows without a
            // nap.
            reading = r == platform::kMovieRead_Ok || r == platform::kMovieRead_Skipped;
            if (r == platform::kMovieRead_Ok && !(flags & kFlag_StreamsReady)) {
                if (!InitMovieStreams()) {
                    // Without a video stream no picture ever comes: the player reports the failure.
                    Fail("no video stream");
                    return 0;
                }
            } else if (r == platform::kMovieRead_EndOfFile) {
                mFlags.fetch_or(kFlag_EndOfFile);
                if (!(flags & kFlag_StreamsReady)) {
                    Fail("no picture before the end of the file");
                    return 0;
                }
            }
        }
    }
    // Loaded again because this pass may have set up the streams or reached the end of the file.
    flags = mFlags.load();
    if (!(flags & kFlag_StreamsReady)) return 1;
    if (miDataStream >= 0) {
        platform::MovieFrame f;
        while (mpBackend->PeekFrame(unsigned(miDataStream), f)) {
            // Only the first data frame of at least 16 bytes is kept, and its flag is raised after
            // the copy. All data frames are popped, as nothing else empties that queue.
            if (f.uiSize >= 16 && !(mFlags.load() & kFlag_DataRecord)) {
                std::memcpy(mDataRecord, f.pData, 16);
                mFlags.fetch_or(kFlag_DataRecord);
            }
            mpBackend->PopFrame(unsigned(miDataStream));
        }
    }
    // With no video packets the queues would not count as full and reading would go on, so this
    // many sound packets without a picture end the movie.
    if (!mbVideoPacket && !mAudioStreams.empty() &&
        mpBackend->GetQueuedFrameCount(mAudioStreams[0]) >= kNoVideoAudioPackets) {
        Fail("no picture: the blocks name no video track of the file");
        return 0;
    }
    if (flags & kFlag_AudioEnabled) {
        PushAudio(background, 0);
        PushAudio(soundtrack, 1);
        for (unsigned i = 0; i < mAudioStreams.size(); ++i) {
            // Streams that neither sink plays are emptied here, since PushAudio takes packets only
            // for the sinks.
            if ((background && background->GetStream() == i) || (soundtrack && soundtrack->GetStream() == i)) continue;
            while (mpBackend->GetQueuedFrameCount(mAudioStreams[i])) mpBackend->PopFrame(mAudioStreams[i]);
        }
    }
    const int more = UpdateVideoDecoding();
    return (more || reading || (mFlags.load() & kFlag_Converting)) ? 1 : 0;
}

// The sink's stream is an index into mAudioStreams, not a backend stream number: with video as
// stream 0 and sound as 1 and 2, index 1 means stream 2. The slot picks the audio decoder. An
// empty queue marks the last sample only at the end of the file; before that the sink waits for a
// later pass.
void MvMovieDecoder::PushAudio(MvMovieAudioSink* sink, unsigned slot) {
    if (!sink || sink->GetStream() >= mAudioStreams.size()) return;
    const unsigned stream = mAudioStreams[sink->GetStream()];
    while (sink->IsDataNeeded()) {
        platform::MovieFrame f;
        if (!mpBackend->PeekFrame(stream, f)) {
            if (mFlags.load() & kFlag_EndOfFile) sink->SetLastSample();
            return;
        }
        if (mpBackend->DecodeAudio(slot, f, mPcm) && !mPcm.empty())
            sink->PushAudioData(mPcm.data(), int(mPcm.size() * sizeof(int16_t)));
        mpBackend->PopFrame(stream);
    }
}

// The first video and data streams win, while audio streams are all kept in file order. The
// members are filled only after the slots and the video decoder exist, and StreamsReady is raised
// last, so whoever sees the flag finds them complete.
bool MvMovieDecoder::InitMovieStreams() {
    int video = -1, data = -1;
    std::vector<unsigned> audio;
    std::vector<platform::MovieStreamInfo> infos;
    platform::MovieStreamInfo videoInfo;
    for (unsigned s = 0; s < mpBackend->GetStreamCount(); ++s) {
        platform::MovieStreamInfo info;
        if (!mpBackend->GetStreamInfo(s, info)) continue;
        if (info.uiType == platform::kMovieStream_Video && video < 0) {
            video = int(s);
            videoInfo = info;
        } else if (info.uiType == platform::kMovieStream_Audio) {
            audio.push_back(s);
            infos.push_back(info);
        } else if (info.uiType == platform::kMovieStream_Data && data < 0) {
            data = int(s);
        }
    }
    if (video < 0) return false;
    if (!InitMovieTexture(videoInfo) || !mpBackend->CreateVideoDecoder(unsigned(video), kVideoQueue)) return false;
    miVideoStream = video;
    miDataStream = data;
    mAudioStreams = audio;
    mAudioInfos = infos;
    mllDuration = mpBackend->GetDurationUs();
    mbVideoDecoder = true;
    mFlags.fetch_or(kFlag_StreamsReady);
    VK_LOG("movie", "streams: video %ux%u, %zu audio, duration %lld us", muiVideoWidth, muiVideoHeight,
           mAudioStreams.size(), static_cast<long long>(mllDuration));
    return true;
}

bool MvMovieDecoder::InitMovieTexture(const platform::MovieStreamInfo& info) {
    if (info.uiWidth == 0 || info.uiHeight == 0 || info.uiWidth > 1024 || info.uiHeight > 1024) return false;
    muiVideoWidth = info.uiWidth;
    muiVideoHeight = info.uiHeight;
    muiTextureWidth = PowerOfTwo(info.uiWidth);
    // Rows are padded to a power of two, the height is not: 400 x 240 takes 512 * 240 * 3 = 368640
    // bytes a slot. When a later slot fails, the destructor frees the earlier ones.
    const size_t size = size_t(muiTextureWidth) * muiVideoHeight * 3;
    for (Slot& s : mSlots) {
        s.rgb = new (std::nothrow) uint8_t[size]();
        if (!s.rgb) return false;
    }
    return true;
}

bool MvMovieDecoder::InitMovieAudio(unsigned stream) {
    if (stream >= mAudioStreams.size()) return false;
    // Stream 0 gets decoder slot 0 and every other stream slot 1, so of two such streams the later
    // call takes the slot.
    const unsigned slot = stream == 0 ? 0 : 1;
    miAudioSlotStream[slot] = int(stream);
    return mpBackend->CreateAudioDecoder(slot, mAudioStreams[stream]);
}

int MvMovieDecoder::UpdateVideoDecoding() {
    bool available = true;
    // A packet is taken only while the backend has room for another picture.
    const bool asked = mpBackend->GetPictureCount() < mpBackend->GetPictureCapacity();
    if (asked) {
        platform::MovieFrame f;
        available = mpBackend->PeekFrame(unsigned(miVideoStream), f);
        if (available) {
            mbVideoPacket = true;
            if (!mpBackend->UnpackFrame(&f)) {
                // A damaged picture ends the movie; what was converted stays.
                char what[96];
                std::snprintf(what, sizeof what, "the picture at %.3f s cannot be decoded", double(f.llTimeUs) * 1.0e-6);
                MarkDamaged(what);
                // Ends the reading of packets; with mbVideoDecoder cleared as well,
                // UpdateVideoFrame can finish once the queue and the pictures run out.
                mFlags.fetch_or(kFlag_EndOfFile);
                mbVideoDecoder = false;
            }
            // Stamps go in by packet and come out by picture, so each picture popped below must
            // use up one, even a dropped one.
            mStamps[muiStampWrite] = f.llTimeUs;
            muiStampWrite = (muiStampWrite + 1) % kStampCount;
            mpBackend->PopFrame(unsigned(miVideoStream));
        } else if ((mFlags.load() & kFlag_EndOfFile) && mbVideoDecoder) {
            mpBackend->UnpackFrame(nullptr);  // the pictures the decoder still holds
            mbVideoDecoder = false;
        }
    }
    UpdateVideoFrame();
    // Asks for another pass when there is room for a picture and either a packet was found or the
    // backend had been full, in which case the conversion above has just made that room.
    return (available || !asked) && mpBackend->GetPictureCount() < mpBackend->GetPictureCapacity() ? 1 : 0;
}

void MvMovieDecoder::UpdateVideoFrame() {
    // A drop waits until a second picture is queued, so that one is left to show.
    if ((mFlags.load() & kFlag_Drop) && mpBackend->GetPictureCount() > 1) {
        mpBackend->PopPicture();
        mStamps[muiStampRead] = -1;
        muiStampRead = (muiStampRead + 1) % kStampCount;
        mFlags.fetch_and(~int32_t(kFlag_Drop));
        ++muiDropped;
        VK_LOG("movie", "picture dropped (%u so far)", muiDropped.load());
    }
    Slot& slot = mSlots[muiWrite];
    // A Ready slot here means the ring is full until GetVideoFrame moves on. A slot that was on
    // show also rests for two frames: released at frame 100, it is refused at 101 and reused at
    // 102.
    if (slot.state.load() & kSlot_Ready) return;
    if (slot.released && gFrameCounterFn.load()() - slot.releaseFrame < 2) return;
    platform::MovieYuvImage image;
    if (mpBackend->GetPicture(image)) {
        mFlags.fetch_or(kFlag_Converting);
        int64_t stamp = mStamps[muiStampRead];
        mStamps[muiStampRead] = -1;
        muiStampRead = (muiStampRead + 1) % kStampCount;
        // The picture's own time, when it has one, takes precedence over the packet's stamp.
        if (image.llTimeUs >= 0) stamp = image.llTimeUs;
        YUVtoRGB(image, slot.rgb);
        // The conversion has completed: the slot is ready at once.
        mFlags.fetch_and(~int32_t(kFlag_Converting));
        slot.llTimeUs = stamp;
        if (stamp > mllLastPictureUs) mllLastPictureUs = stamp;
        slot.released = false;
        // Stored after the pixels and the time, because from here on GetVideoFrame may show the
        // slot. It also clears Shown.
        slot.state.store(kSlot_Ready);
        ++muiConverted;
        muiWrite = (muiWrite + 1) % kSlotCount;
        mpBackend->PopPicture();
        return;
    }
    if ((mFlags.load() & kFlag_EndOfFile) && !mbVideoDecoder &&
        mpBackend->GetQueuedFrameCount(unsigned(miVideoStream)) == 0) {
        if (muiConverted.load() == 0) {
            Fail("no picture in the file can be decoded");
            return;
        }
        // Pictures that stop well before the declared duration: the data was cut or broken.
        const double last = double(mllLastPictureUs) * 1.0e-6, duration = double(mllDuration) * 1.0e-6;
        // A looping movie or one without a declared duration is exempt. The movie is marked
        // damaged rather than failed, since its pictures up to here are good to show.
        if (!mbLoop && mllDuration > 0 && last + kEarlyEndSeconds < duration) {
            char what[96];
            std::snprintf(what, sizeof what, "the pictures stop at %.3f s of %.3f s", last, duration);
            MarkDamaged(what);
        }
        mFlags.fetch_or(kFlag_Finished);
    }
}

void MvMovieDecoder::YUVtoRGB(const platform::MovieYuvImage& image, void* destination) {
    if (image.uiWidth > muiTextureWidth || image.uiHeight > muiVideoHeight) return;  // never past the slot
    platform::MovieYuvToRgb(image, static_cast<uint8_t*>(destination), muiTextureWidth * 3);
}

// Returns the picture due at time, or null while none is ready. The first step forward may take a
// picture up to kShowWindow early; further steps take only those before time itself, so late
// pictures are skipped without running ahead.
const uint8_t* MvMovieDecoder::GetVideoFrame(float time) {
    Slot* display = &mSlots[muiDisplay];
    if (!(display->state.load() & kSlot_Ready)) return nullptr;
    float limit = time + kShowWindow;
    for (;;) {
        Slot& next = mSlots[(muiDisplay + 1) % kSlotCount];
        if (!(next.state.load() & kSlot_Ready) || double(next.llTimeUs) * 1.0e-6 >= limit) break;
        // Only a picture that was shown needs the two-frame rest; a skipped one can be overwritten
        // at once.
        if (display->state.load() & kSlot_Shown) {
            display->releaseFrame = gFrameCounterFn.load()();
            display->released = true;
        } else {
            display->released = false;
        }
        // Cleared after the release fields are written, because the decoding side reads them as
        // soon as Ready is gone.
        display->state.store(0);
        muiDisplay = (muiDisplay + 1) % kSlotCount;
        display = &next;
        limit = time;
    }
    // The best picture is already more than kShowWindow late, so the decoding side is asked to
    // discard one before converting it.
    if (double(display->llTimeUs) * 1.0e-6 < double(time) - kShowWindow) mFlags.fetch_or(kFlag_Drop);
    // Ready stays set beside Shown, which keeps the slot from being overwritten while it is on
    // display; later calls return it again until the next picture is due.
    display->state.fetch_or(kSlot_Shown);
    return display->rgb;
}
