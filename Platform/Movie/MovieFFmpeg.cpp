// The FFmpeg back end: libavformat over the engine's reader (a custom I/O context), one packet
// queue per stream, libavcodec for the pictures and the sound. Only a few containers and codecs
// are allowed, probing and analysis are bounded, and every FFmpeg error ends the movie. The
// libraries are opened at the first movie, not linked.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "Platform/Movie/MovieBackendImp.h"
#include "Platform/Os/DynLib.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

// The FFmpeg functions the back end calls, loaded from the libraries of the headers' major
// versions at the first movie.
#define VK_AVUTIL_FUNCTIONS(X) \
    X(av_rescale_q) \
    X(av_malloc) \
    X(av_free) \
    X(av_freep) \
    X(av_strdup) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_frame_move_ref) \
    X(av_strerror) \
    X(av_log_set_level)
#define VK_AVCODEC_FUNCTIONS(X) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_packet_move_ref) \
    X(avcodec_find_decoder) \
    X(avcodec_alloc_context3) \
    X(avcodec_free_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_open2) \
    X(avcodec_send_packet) \
    X(avcodec_receive_frame)
#define VK_AVFORMAT_FUNCTIONS(X) \
    X(avformat_alloc_context) \
    X(avformat_open_input) \
    X(avformat_find_stream_info) \
    X(avformat_close_input) \
    X(av_read_frame) \
    X(avio_alloc_context) \
    X(avio_context_free)

// Each function list is expanded twice, here into members and below into a symbol table, so adding
// a function to a list is enough both to declare it and to have it looked up.
struct AvApi {
    VK_AVUTIL_FUNCTIONS(VK_DYNLIB_MEMBER)
    VK_AVCODEC_FUNCTIONS(VK_DYNLIB_MEMBER)
    VK_AVFORMAT_FUNCTIONS(VK_DYNLIB_MEMBER)
};
// These members are usable only once the libraries are loaded; CreateFFmpegMovieBackend hands out
// the class that calls them only after all three loads succeed.
AvApi sAv;

#define VK_AV_SYMBOL(name) VK_DYNLIB_SYMBOL(sAv, name)
const DynLibSymbol kAvutilSymbols[] = {VK_AVUTIL_FUNCTIONS(VK_AV_SYMBOL)};
const DynLibSymbol kAvcodecSymbols[] = {VK_AVCODEC_FUNCTIONS(VK_AV_SYMBOL)};
const DynLibSymbol kAvformatSymbols[] = {VK_AVFORMAT_FUNCTIONS(VK_AV_SYMBOL)};
#undef VK_AV_SYMBOL
// The file name carries the major version of the headers compiled against, e.g. major 59 gives
// "libavutil.so.59". The two have to match, because the code below reads and writes fields of
// FFmpeg structures directly, and their layout may change with the major version.
DynLib sAvutil("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), kAvutilSymbols, std::size(kAvutilSymbols));
DynLib sAvcodec("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), kAvcodecSymbols,
                std::size(kAvcodecSymbols));
DynLib sAvformat("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), kAvformatSymbols,
                 std::size(kAvformatSymbols));

// Applies to width and height separately: 1024 passes, 1025 makes Open fail.
constexpr uint32_t kMaxMovieSide = 1024;
constexpr uint32_t kMaxMovieChannels = 2;
// Serves both as the size of libavformat's I/O buffer and as the packet size CheckHeader asks of
// the reader, so the header check sees at most the first 4096 bytes.
constexpr int kIoBufferSize = 4096;
// Bounds the WaitForData calls of one read, so a reader that keeps waiting successfully without
// delivering data ends in an error and not in an endless loop.
constexpr int kMaxWaits = 2000;

// Turns a time in units of `base` into microseconds, e.g. 40 in a base of 1/1000 gives 40000. The
// marker for a missing time stamp is a plain integer, so it must be caught before the rescale; it
// gives -1.
int64_t ToMicroseconds(int64_t value, AVRational base) {
    if (value == AV_NOPTS_VALUE) return -1;
    return sAv.av_rescale_q(value, base, AVRational{1, 1000000});
}

// A Matroska header's audio sampling frequencies (elements 0xB5 and 0x78B5 of a track's audio
// settings, 4- or 8-byte floats) must be positive finite rates: the demultiplexer replaces any
// other value with 8,000 Hz, and the movie would play at that rate. Walks the elements of the
// first `size` bytes down to the tracks, stopping at the first cluster. Null when the rates are
// sound (or the file is not Matroska), else the reason.
const char* CheckMatroskaAudioRates(const uint8_t* p, size_t size) {
    // Reads one variable-length number and moves `at` past it; on failure `at` stays. The zero
    // bits leading the first byte give the length: 0x42 0x86 begins with 01, so it takes two bytes
    // and yields 0x4286 with the marker bit kept (as for IDs) or 0x286 without it (as for
    // lengths). A first byte of zero is refused, which also guarantees that the loop counting the
    // length ends.
    auto vint = [&](size_t& at, bool keepMarker, uint64_t& value) {
        if (at >= size || p[at] == 0) return false;
        int length = 1;
        while (!(p[at] & (0x80 >> (length - 1)))) ++length;
        if (at + size_t(length) > size) return false;
        value = keepMarker ? p[at] : p[at] & (0xFF >> length);
        for (int i = 1; i < length; ++i) value = value << 8 | p[at + size_t(i)];
        at += size_t(length);
        return true;
    };
    // Data without the four-byte EBML signature is some other container and has nothing to check
    // here.
    if (size < 4 || p[0] != 0x1A || p[1] != 0x45 || p[2] != 0xDF || p[3] != 0xA3) return nullptr;
    // Containers entered: the segment, the tracks, a track entry, its audio settings.
    constexpr uint64_t kSegment = 0x18538067, kTracks = 0x1654AE6B, kEntry = 0xAE, kAudio = 0xE1;
    constexpr uint64_t kCluster = 0x1F43B675, kRate = 0xB5, kOutputRate = 0x78B5;
    size_t at = 0;
    while (at < size) {
        uint64_t id = 0, length = 0;
        // A truncated or unreadable element is no refusal: the walk ends and the demultiplexer
        // judges the file.
        if (!vint(at, true, id) || !vint(at, false, length)) return nullptr;
        if (id == kCluster) return nullptr;
        // Entering a container means reading on at its first child. Its length is ignored, so the
        // walk needs no stack and also gets through a segment of unknown length.
        if (id == kSegment || id == kTracks || id == kEntry || id == kAudio) continue;  // walk inside
        if ((id == kRate || id == kOutputRate) && (length == 4 || length == 8)) {
            if (at + length > size) return nullptr;
            double rate = 0.0;
            if (length == 4) {
                // The file stores floats with the high byte first, so the bits are assembled by
                // shifts: 47 3B 80 00 becomes 0x473B8000, which is 48000.0. The memcpy
                // reinterprets them without breaking the aliasing rules.
                const uint32_t u = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
                float f;
                std::memcpy(&f, &u, 4);
                rate = f;
            } else {
                uint64_t u = 0;
                for (int i = 0; i < 8; ++i) u = u << 8 | p[at + size_t(i)];
                std::memcpy(&rate, &u, 8);
            }
            // NaN compares false with both bounds, so it needs the isfinite test. The upper bound
            // is the one Open applies to the sample rate.
            if (!std::isfinite(rate) || rate <= 0.0 || rate > 192000.0) return "audio sampling frequency refused";
        }
        // Compared with the bytes left, so that afterwards the cast to size_t loses nothing and
        // `at` cannot pass the end.
        if (length > size - at) return nullptr;  // the rest lies beyond the bytes looked at
        at += size_t(length);
    }
    return nullptr;
}

// One movie. Open comes first, then the decoders are created; ReadPacket fills the queues,
// PeekFrame shows the front packet, UnpackFrame or DecodeAudio decodes it, and PopFrame releases
// it. Decoded pictures wait in mPictures until PopPicture. The object owns packets and pictures,
// and PeekFrame and GetPicture give out pointers into them.
class FFmpegMovieBackend final : public MovieBackend {
public:
    // Also correct after an Open that failed halfway, because the FFmpeg free functions used here
    // accept null. The format context is closed before the I/O context it reads from; as the I/O
    // is custom, closing it leaves that context to be freed here.
    ~FFmpegMovieBackend() override {
        for (auto& q : mQueues)
            for (AVPacket* p : q) sAv.av_packet_free(&p);
        for (AVFrame* f : mPictures) sAv.av_frame_free(&f);
        sAv.av_frame_free(&mpScratch);
        sAv.av_packet_free(&mpPacket);
        sAv.avcodec_free_context(&mpVideo);
        for (AVCodecContext*& a : mpAudio) sAv.avcodec_free_context(&a);
        sAv.avformat_close_input(&mpFormat);
        if (mpIo) {
            // The buffer is taken from the context, not from a pointer kept since Open, because
            // libavformat may have replaced it. avio_context_free does not free it.
            sAv.av_freep(&mpIo->buffer);
            sAv.avio_context_free(&mpIo);
        }
    }

    bool Open(const MovieReaderCallbacks& reader) override {
        mReader = reader;
        if (!mReader.GetPacketPtr || !mReader.GetSize || !mReader.SetPosition || !mReader.GetPosition ||
            !mReader.PacketAddBytesRead || !mReader.IsEndOfData)
            return Fail("reader callbacks missing");
        if (const char* why = CheckHeader()) return Fail(why);
        uint8_t* buffer = static_cast<uint8_t*>(sAv.av_malloc(kIoBufferSize));
        if (!buffer) return Fail("out of memory");
        // Once this succeeds the buffer belongs to the context; on failure it must still be freed
        // by hand. The 0 makes the context read-only, so there is no write callback.
        mpIo = sAv.avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadCb, nullptr, &SeekCb);
        if (!mpIo) {
            sAv.av_free(buffer);
            return Fail("out of memory");
        }
        mpFormat = sAv.avformat_alloc_context();
        if (!mpFormat) return Fail("out of memory");
        // Must be set before avformat_open_input, which then reads through ReadCb and needs no
        // file name.
        mpFormat->pb = mpIo;
        mpFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Probing stops at 1 MiB and stream analysis at two seconds of media.
        mpFormat->probesize = 1 << 20;
        mpFormat->max_analyze_duration = 2 * AV_TIME_BASE;
        // Duplicated with av_strdup because the format context frees these strings itself.
        // OpenDecoder copies the codec list into each decoder.
        mpFormat->format_whitelist = sAv.av_strdup("matroska,webm,nut,moflex");
        mpFormat->codec_whitelist = sAv.av_strdup("mpeg4,adpcm_ima_wav,mobiclip,adpcm_ima_moflex,fastaudio");
        mpFormat->max_streams = 16;
        int r = sAv.avformat_open_input(&mpFormat, nullptr, nullptr, nullptr);
        if (r < 0) return FailAv("not a movie", r);  // (avformat_open_input freed the context)
        r = sAv.avformat_find_stream_info(mpFormat, nullptr);
        if (r < 0) return FailAv("no stream information", r);
        // Sized once: a stream that turns up later has no queue, and ReadPacket drops its packets.
        mQueues.resize(mpFormat->nb_streams);
        mInfos.resize(mpFormat->nb_streams);
        for (unsigned i = 0; i < mpFormat->nb_streams; ++i) {
            const AVCodecParameters* par = mpFormat->streams[i]->codecpar;
            MovieStreamInfo& info = mInfos[i];
            if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (par->width <= 0 || par->height <= 0 || uint32_t(par->width) > kMaxMovieSide ||
                    uint32_t(par->height) > kMaxMovieSide)
                    return Fail("video stream size refused");
                info.uiType = kMovieStream_Video;
                info.uiWidth = uint32_t(par->width);
                info.uiHeight = uint32_t(par->height);
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                const int channels = par->ch_layout.nb_channels;
                if (channels <= 0 || uint32_t(channels) > kMaxMovieChannels || par->sample_rate <= 0 ||
                    par->sample_rate > 192000)
                    return Fail("audio stream format refused");
                info.uiType = kMovieStream_Audio;
                info.uiCodec = uint32_t(par->codec_id);
                info.uiSampleRate = uint32_t(par->sample_rate);
                info.uiChannels = uint32_t(channels);
            } else if (par->codec_type == AVMEDIA_TYPE_DATA) {
                info.uiType = kMovieStream_Data;
            }
        }
        // The container's duration is in AV_TIME_BASE units, which are microseconds already. An
        // unknown duration becomes 0.
        mllDuration = mpFormat->duration == AV_NOPTS_VALUE ? 0 : mpFormat->duration;
        mpPacket = sAv.av_packet_alloc();
        mpScratch = sAv.av_frame_alloc();
        if (!mpPacket || !mpScratch) return Fail("out of memory");
        VK_LOG("movie", "opened %s: %u streams, %lld us", mpFormat->iformat->name, mpFormat->nb_streams,
               static_cast<long long>(mllDuration));
        return true;
    }

    // Moves one packet from the file into its stream's queue. The end is sticky: after an error or
    // the end of the file mbEnded answers later calls, while packets already queued can still be
    // decoded.
    int ReadPacket() override {
        if (!mpFormat || mbEnded) return kMovieRead_EndOfFile;
        const int r = sAv.av_read_frame(mpFormat, mpPacket);
        if (r == AVERROR(EAGAIN)) return kMovieRead_NotReady;
        if (r < 0) {
            if (r != AVERROR_EOF) LogAv("read failed, movie ends", r);
            mbEnded = true;
            return kMovieRead_EndOfFile;
        }
        const int s = mpPacket->stream_index;
        if (s < 0 || unsigned(s) >= mQueues.size() || mInfos[s].uiType == kMovieStream_Other) {
            sAv.av_packet_unref(mpPacket);
            return kMovieRead_Skipped;
        }
        AVPacket* copy = sAv.av_packet_alloc();
        if (!copy) {
            sAv.av_packet_unref(mpPacket);
            return kMovieRead_Skipped;
        }
        // Hands the data over without copying it and leaves mpPacket blank for the next read.
        sAv.av_packet_move_ref(copy, mpPacket);
        mQueues[s].push_back(copy);
        return kMovieRead_Ok;
    }

    uint32_t GetStreamCount() const override { return uint32_t(mInfos.size()); }
    bool GetStreamInfo(uint32_t stream, MovieStreamInfo& info) const override {
        if (stream >= mInfos.size()) return false;
        info = mInfos[stream];
        return true;
    }
    int64_t GetDurationUs() const override { return mllDuration; }

    uint32_t GetQueuedFrameCount(uint32_t stream) const override {
        return stream < mQueues.size() ? uint32_t(mQueues[stream].size()) : 0;
    }
    // The frame points into the packet at the front of the queue, so its data is valid until
    // PopFrame. Without a presentation time the decoding time is used; with neither, the time is
    // -1.
    bool PeekFrame(uint32_t stream, MovieFrame& frame) const override {
        if (stream >= mQueues.size() || mQueues[stream].empty()) return false;
        const AVPacket* p = mQueues[stream].front();
        const AVRational base = mpFormat->streams[stream]->time_base;
        frame.pData = p->data;
        frame.uiSize = uint32_t(p->size);
        frame.llTimeUs = ToMicroseconds(p->pts != AV_NOPTS_VALUE ? p->pts : p->dts, base);
        // Kept so that UnpackFrame can send the whole packet, time stamps included, where
        // MovieFrame has only the bytes and one converted time.
        mpPeeked = p;
        return true;
    }
    void PopFrame(uint32_t stream) override {
        if (stream >= mQueues.size() || mQueues[stream].empty()) return;
        AVPacket* p = mQueues[stream].front();
        mQueues[stream].pop_front();
        // Frees the bytes PeekFrame gave out, so a frame has to be decoded before it is popped.
        sAv.av_packet_free(&p);
    }

    bool CreateVideoDecoder(uint32_t stream, uint32_t capacity) override {
        if (stream >= mInfos.size() || mInfos[stream].uiType != kMovieStream_Video || capacity == 0) return false;
        mpVideo = OpenDecoder(stream);
        if (!mpVideo) return false;
        muiVideoStream = stream;
        // Only recorded for GetPictureCapacity. UnpackFrame queues whatever the decoder delivers,
        // so the caller compares GetPictureCount with it.
        muiCapacity = capacity;
        return true;
    }

    // Sends the packet last peeked, or for a null frame the end-of-stream signal that makes the
    // decoder release the pictures it still holds, then collects each finished picture. One packet
    // may yield none, one or several.
    bool UnpackFrame(const MovieFrame* frame) override {
        if (!mpVideo || mbVideoFailed) return false;
        const AVPacket* packet = nullptr;
        if (frame) {
            // The data pointer identifies the packet, so the frame must come from the latest
            // PeekFrame, on whichever stream that was.
            if (!mpPeeked || mpPeeked->data != frame->pData) return Fail("frame not from the queue", true);
            packet = mpPeeked;
        }
        int r = sAv.avcodec_send_packet(mpVideo, packet);
        // A decoder that has already been drained answers AVERROR_EOF, which counts as success.
        // The loop below empties the decoder after each packet, so that the next one is accepted.
        if (r < 0 && r != AVERROR_EOF) return FailAv("video decode failed", r, true);
        for (;;) {
            r = sAv.avcodec_receive_frame(mpVideo, mpScratch);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return FailAv("video decode failed", r, true);
            // GetPicture promises three 4:2:0 planes in the size GetStreamInfo announced. A change
            // in mid-stream, e.g. from 400x240 to 800x240, therefore ends the decoding. The two
            // formats accepted share one plane layout and differ in value range.
            if ((mpScratch->format != AV_PIX_FMT_YUV420P && mpScratch->format != AV_PIX_FMT_YUVJ420P) ||
                mpScratch->width != int(mInfos[muiVideoStream].uiWidth) ||
                mpScratch->height != int(mInfos[muiVideoStream].uiHeight)) {
                sAv.av_frame_unref(mpScratch);
                return Fail("picture format changed", true);
            }
            AVFrame* keep = sAv.av_frame_alloc();
            if (!keep) return Fail("out of memory", true);
            sAv.av_frame_move_ref(keep, mpScratch);
            mPictures.push_back(keep);
        }
    }
    uint32_t GetPictureCount() const override { return uint32_t(mPictures.size()); }
    uint32_t GetPictureCapacity() const override { return muiCapacity; }
    // Describes the oldest picture without copying; the planes stay valid until PopPicture. The
    // strides may exceed the plane width, because FFmpeg pads its rows.
    bool GetPicture(MovieYuvImage& image) const override {
        if (mPictures.empty()) return false;
        const AVFrame* f = mPictures.front();
        image.uiWidth = uint32_t(f->width);
        image.uiHeight = uint32_t(f->height);
        image.pY = f->data[0];
        image.pU = f->data[1];
        image.pV = f->data[2];
        image.uiYStride = uint32_t(f->linesize[0]);
        image.uiUStride = uint32_t(f->linesize[1]);
        image.uiVStride = uint32_t(f->linesize[2]);
        image.llTimeUs = ToMicroseconds(f->best_effort_timestamp, mpFormat->streams[muiVideoStream]->time_base);
        return true;
    }
    void PopPicture() override {
        if (mPictures.empty()) return;
        AVFrame* f = mPictures.front();
        mPictures.pop_front();
        sAv.av_frame_free(&f);
    }

    bool CreateAudioDecoder(uint32_t slot, uint32_t stream) override {
        if (slot > 1 || stream >= mInfos.size() || mInfos[stream].uiType != kMovieStream_Audio) return false;
        // Frees the slot's former decoder and nulls the pointer, so a slot can be switched to
        // another stream and is left empty if the new decoder fails.
        sAv.avcodec_free_context(&mpAudio[slot]);
        mpAudio[slot] = OpenDecoder(stream);
        return mpAudio[slot] != nullptr;
    }

    // Replaces the contents of pcm with the interleaved samples of one frame. A packet that
    // completes no output yet is a success with pcm empty.
    bool DecodeAudio(uint32_t slot, const MovieFrame& frame, std::vector<int16_t>& pcm) override {
        pcm.clear();
        if (slot > 1 || !mpAudio[slot]) return false;
        AVPacket* packet = sAv.av_packet_alloc();
        if (!packet) return false;
        // The packet only borrows the bytes: without a reference-counted buffer, freeing it leaves
        // them alone, and avcodec_send_packet copies what it has to keep.
        packet->data = const_cast<uint8_t*>(frame.pData);
        packet->size = int(frame.uiSize);
        int r = sAv.avcodec_send_packet(mpAudio[slot], packet);
        sAv.av_packet_free(&packet);
        if (r < 0) return FailAv("audio decode failed", r);
        for (;;) {
            r = sAv.avcodec_receive_frame(mpAudio[slot], mpScratch);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return FailAv("audio decode failed", r);
            const bool ok = AppendPcm(*mpScratch, pcm);
            // Released before the result is tested, because UnpackFrame uses the same scratch
            // frame.
            sAv.av_frame_unref(mpScratch);
            if (!ok) return Fail("audio sample format refused");
        }
    }

private:
    // Read callback of the I/O context: gives up to `size` bytes from the reader's current packet,
    // waiting while none is there. Fewer bytes than asked for are fine, since libavformat calls
    // again.
    static int ReadCb(void* opaque, uint8_t* buf, int size) {
        FFmpegMovieBackend* self = static_cast<FFmpegMovieBackend*>(opaque);
        const MovieReaderCallbacks& r = self->mReader;
        for (int wait = 0;; ++wait) {
            if (r.IsEndOfData(r.user)) return AVERROR_EOF;
            const uint8_t* data = nullptr;
            if (r.GetPacketPtr(r.user, &data)) {
                const uint32_t size32 = r.GetSize(r.user);
                const uint32_t pos = r.GetPosition(r.user);
                uint32_t avail = r.GetPacketSize ? r.GetPacketSize(r.user) : 4096u;
                // Cuts the packet at the end of the file; a size of 0xFFFFFFFF means unknown and
                // cuts nothing. With 10000 bytes in the file, position 9000 and a packet of 4096,
                // 1000 bytes are available.
                if (size32 != 0xFFFFFFFFu && pos < size32 && size32 - pos < avail) avail = size32 - pos;
                const uint32_t n = avail < uint32_t(size) ? avail : uint32_t(size);
                // libavformat expects an end-of-file code here, not a count of 0.
                if (n == 0) return AVERROR_EOF;
                std::memcpy(buf, data, n);
                r.PacketAddBytesRead(r.user, n);
                return int(n);
            }
            // No way to wait, too many waits or a failed wait is an I/O error, which ends the
            // movie in ReadPacket.
            if (!r.WaitForData || wait >= kMaxWaits || !r.WaitForData(r.user)) return AVERROR(EIO);
        }
    }

    // Seek callback of the I/O context. AVSEEK_SIZE asks for the file size and moves nothing;
    // AVSEEK_FORCE is only a hint and is masked off.
    static int64_t SeekCb(void* opaque, int64_t offset, int whence) {
        FFmpegMovieBackend* self = static_cast<FFmpegMovieBackend*>(opaque);
        const MovieReaderCallbacks& r = self->mReader;
        const uint32_t size = r.GetSize(r.user);
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return size == 0xFFFFFFFFu ? -1 : int64_t(size);
        int64_t target;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = int64_t(r.GetPosition(r.user)) + offset; break;
        case SEEK_END:
            if (size == 0xFFFFFFFFu) return -1;
            target = int64_t(size) + offset;
            break;
        default: return -1;
        }
        // Reader positions are 32 bits wide, so the target is tested before the cast could wrap
        // it.
        if (target < 0 || target > 0xFFFFFFFFll || !r.SetPosition(r.user, uint32_t(target))) return -1;
        return target;
    }

    // Makes an opened decoder for a stream, or returns null after freeing what it had; the caller
    // owns the result.
    AVCodecContext* OpenDecoder(uint32_t stream) {
        const AVCodecParameters* par = mpFormat->streams[stream]->codecpar;
        const AVCodec* codec = sAv.avcodec_find_decoder(par->codec_id);
        if (!codec) {
            Fail("no decoder for a stream");
            return nullptr;
        }
        AVCodecContext* ctx = sAv.avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        // Frame threading would hold pictures back by several packets; one thread avoids that
        // delay.
        ctx->thread_count = 1;
        ctx->codec_whitelist = sAv.av_strdup(mpFormat->codec_whitelist);
        int r = sAv.avcodec_parameters_to_context(ctx, par);
        if (r >= 0) {
            // Tells the decoder the unit of the packets' time stamps; it has to be set before
            // avcodec_open2.
            ctx->pkt_timebase = mpFormat->streams[stream]->time_base;
            r = sAv.avcodec_open2(ctx, codec, nullptr);
        }
        if (r < 0) {
            LogAv("decoder refused the stream", r);
            // Also nulls ctx, so the return below reports the failure.
            sAv.avcodec_free_context(&ctx);
        }
        return ctx;
    }

    // Scales and then clamps, since decoded floats may exceed 1: 0.5 gives 16383, 1.5 gives 32767,
    // -1.5 gives -32768.
    static int16_t ToPcm16(float v) {
        const float s = v * 32767.0f;
        return int16_t(s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : int(s));
    }

    // Appends one decoded frame as interleaved 16-bit samples. Planar formats keep one array per
    // channel: in stereo, sample 3 of channel 1 goes to index 3 * 2 + 1 = 7. Formats other than
    // the four listed are refused.
    static bool AppendPcm(const AVFrame& f, std::vector<int16_t>& pcm) {
        const int ch = f.ch_layout.nb_channels;
        if (ch <= 0 || ch > int(kMaxMovieChannels) || f.nb_samples < 0) return false;
        const size_t base = pcm.size();
        pcm.resize(base + size_t(f.nb_samples) * size_t(ch));
        int16_t* out = pcm.data() + base;
        for (int i = 0; i < f.nb_samples; ++i)
            for (int c = 0; c < ch; ++c) {
                int16_t v;
                switch (f.format) {
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t*>(f.data[0])[i * ch + c]; break;
                case AV_SAMPLE_FMT_S16P: v = reinterpret_cast<const int16_t*>(f.extended_data[c])[i]; break;
                case AV_SAMPLE_FMT_FLT: v = ToPcm16(reinterpret_cast<const float*>(f.data[0])[i * ch + c]); break;
                case AV_SAMPLE_FMT_FLTP: v = ToPcm16(reinterpret_cast<const float*>(f.extended_data[c])[i]); break;
                default: return false;
                }
                out[size_t(i) * size_t(ch) + size_t(c)] = v;
            }
        return true;
    }

    // The header's first bytes checked before the demultiplexer reads them (waiting for them as
    // its reads do); the reader's position and packet size are put back. Null when sound.
    const char* CheckHeader() {
        const uint32_t position = mReader.GetPosition(mReader.user);
        const uint32_t packet = mReader.GetPacketSize ? mReader.GetPacketSize(mReader.user) : 0;
        const uint32_t size = mReader.GetSize(mReader.user);
        const char* why = nullptr;
        // SetPosition comes last in the condition, so the reader is moved only when the check will
        // run and the position is restored. Without a known size or an adjustable packet size the
        // check is skipped.
        if (mReader.SetPacketSize && size != 0xFFFFFFFFu && mReader.SetPosition(mReader.user, 0)) {
            mReader.SetPacketSize(mReader.user, kIoBufferSize);
            const uint8_t* data = nullptr;
            for (int wait = 0; !mReader.GetPacketPtr(mReader.user, &data); ++wait) {
                // Reset so that a pointer left by a failed call is not taken for data after the
                // loop.
                data = nullptr;
                if (!mReader.WaitForData || wait >= kMaxWaits || !mReader.WaitForData(mReader.user)) break;
            }
            if (data) why = CheckMatroskaAudioRates(data, std::min<size_t>(size, size_t(kIoBufferSize)));
            mReader.SetPacketSize(mReader.user, packet);
            mReader.SetPosition(mReader.user, position);
        }
        return why;
    }

    // Logs and returns false, so callers can return it directly. With `video` set it also latches
    // mbVideoFailed, after which UnpackFrame refuses further work.
    bool Fail(const char* what, bool video = false) {
        if (video) mbVideoFailed = true;
        Log("movie", "movie back end: %s", what);
        return false;
    }
    bool FailAv(const char* what, int error, bool video = false) {
        if (video) mbVideoFailed = true;
        LogAv(what, error);
        return false;
    }
    static void LogAv(const char* what, int error) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        sAv.av_strerror(error, text, sizeof text);
        Log("movie", "movie back end: %s (%s)", what, text);
    }

    MovieReaderCallbacks mReader;
    AVIOContext* mpIo = nullptr;
    AVFormatContext* mpFormat = nullptr;
    AVPacket* mpPacket = nullptr;
    AVFrame* mpScratch = nullptr;
    std::vector<std::deque<AVPacket*>> mQueues;
    std::vector<MovieStreamInfo> mInfos;
    // Not owned: points to a packet in one of mQueues. Mutable because PeekFrame is const.
    mutable const AVPacket* mpPeeked = nullptr;
    int64_t mllDuration = 0;
    bool mbEnded = false;
    bool mbVideoFailed = false;
    AVCodecContext* mpVideo = nullptr;
    uint32_t muiVideoStream = 0;
    uint32_t muiCapacity = 0;
    std::deque<AVFrame*> mPictures;
    AVCodecContext* mpAudio[2] = {};
};

}  // namespace

MovieBackend* CreateFFmpegMovieBackend() {
    // Without the libraries every movie fails to open, as with the null back end.
    if (!sAvutil.Load() || !sAvcodec.Load() || !sAvformat.Load()) return CreateNullMovieBackend();
    // Silences FFmpeg's own messages; errors are reported through LogAv.
    sAv.av_log_set_level(AV_LOG_QUIET);
    return new (std::nothrow) FFmpegMovieBackend();
}

}  // namespace platform
