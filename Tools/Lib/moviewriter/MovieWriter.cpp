/*
 * Draws and encodes small synthetic movies in memory with FFmpeg: moving colour bars or a logo
 * card, a four-digit frame counter and a generated tone. A caller gets a description by name from
 * DemoMovieDesc and passes it to WriteMovie, which takes pictures from DrawMovieFrame and sound
 * from MovieSoundSample, encodes them as MPEG-4 and IMA ADPCM, and muxes both in time order into
 * the caller's vector. Pictures and samples depend only on the description and their index, so a
 * decoded movie can be compared with freshly computed ones. MovieCounterCell serves both the
 * drawing and a reader of the counter, which keeps their geometry the same.
 */
#include "Tools/Lib/moviewriter/MovieWriter.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace tools {
namespace {

// Cell size in pixels. It is even, as is the counter's left edge, so cell borders fall on the 2 x
// 2 blocks that DrawMovieFrame fills.
constexpr uint32_t kCell = 6;
constexpr uint32_t kFps = 30;

// 3x5 digits, rows top to bottom, 3 bits each (bit 2 = left column).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

struct Rgb {
    int r, g, b;
};
constexpr Rgb kBars[8] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                          {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {40, 40, 40}};

// Converts full-range RGB to limited-range YUV, where black has Y = 16. Greys get U = V = 128
// because the chroma weights sum to zero; {235, 235, 235} gives Y = 218.
void ToYuv(Rgb c, uint8_t& y, uint8_t& u, uint8_t& v) {
    y = uint8_t(std::lround(16.0 + 0.2568 * c.r + 0.5041 * c.g + 0.0979 * c.b));
    u = uint8_t(std::lround(128.0 - 0.1482 * c.r - 0.2910 * c.g + 0.4392 * c.b));
    v = uint8_t(std::lround(128.0 + 0.4392 * c.r - 0.3678 * c.g - 0.0714 * c.b));
}

uint32_t CounterLeft() { return 8; }
// The counter is five cells high and ends 8 pixels above the bottom: a height of 240 puts its top
// at 202. The subtraction is unsigned, so the height must be at least 38; WriteMovie asks for 48.
uint32_t CounterTop(const MovieDesc& s) { return s.uiHeight - 8 - 5 * kCell; }

// The in-memory file behind the I/O callbacks. The vector belongs to WriteMovie's caller, and pos
// may lie before its end after a seek.
struct MemOut {
    std::vector<uint8_t>* data;
    int64_t pos;
};

int WriteCb(void* opaque, uint8_t* buf, int size) {
    MemOut* m = static_cast<MemOut*>(opaque);
    if (size <= 0) return 0;
    const size_t end = size_t(m->pos) + size_t(size);
    // Grows the vector only when the write passes its end, so bytes rewritten after a seek back
    // replace the old ones and what follows them stays.
    if (m->data->size() < end) m->data->resize(end);
    std::memcpy(m->data->data() + m->pos, buf, size_t(size));
    m->pos = int64_t(end);
    return size;
}

int64_t SeekCb(void* opaque, int64_t offset, int whence) {
    MemOut* m = static_cast<MemOut*>(opaque);
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off first. AVSEEK_SIZE
    // asks for the file size and must leave the position alone.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return int64_t(m->data->size());
    case SEEK_SET: m->pos = offset; break;
    case SEEK_CUR: m->pos += offset; break;
    case SEEK_END: m->pos = int64_t(m->data->size()) + offset; break;
    default: return -1;
    }
    if (m->pos < 0) return -1;
    return m->pos;
}

std::string AvText(int e) {
    char t[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, t, sizeof t);
    return t;
}

// Owns the FFmpeg objects of one WriteMovie call, so that its early returns need no cleanup of
// their own. Members still null are fine for the free functions in the destructor.
struct Writer {
    AVFormatContext* oc = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* pkt = nullptr;
    MemOut mem{nullptr, 0};
    ~Writer() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (io) {
            // avio_context_free does not release the buffer. It is freed through io because FFmpeg
            // may have replaced the one first passed in.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(oc);
    }
    // Sends a frame (null: flush) and writes what comes out.
    int Encode(AVCodecContext* enc, AVStream* st, AVFrame* f) {
        int r = avcodec_send_frame(enc, f);
        if (r < 0) return r;
        for (;;) {
            r = avcodec_receive_packet(enc, pkt);
            // One frame may yield no packet or several. EAGAIN means that the encoder wants more
            // input and EOF that a flush is complete; both end the call with success.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
            if (r < 0) return r;
            // The muxer may have changed the stream's time base when the header was written. With
            // a millisecond base, picture 3 at 1/30 s becomes time 100.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            // Takes over the packet's data and leaves pkt blank, ready for the next receive.
            r = av_interleaved_write_frame(oc, pkt);
            if (r < 0) return r;
        }
    }
};

}  // namespace

bool DemoMovieDesc(const std::string& name, MovieDesc& desc) {
    // Resets the description first, so leftovers of an earlier use do not survive; an unknown name
    // returns false with the defaults in place.
    desc = MovieDesc();
    if (name == "DemoMovie") return true;
    if (name == "Logo0" || name == "Logo1" || name == "Logo2") {
        desc.uiWidth = 400;
        desc.uiHeight = 240;
        desc.uiFrameCount = 30;
        desc.bAudio = false;
        desc.iLogo = name.back() - '0';
        return true;
    }
    if (name == "DemoCinema") {
        desc.uiFrameCount = 180;
        desc.fToneHz = 550.0f;
        return true;
    }
    if (name == "DemoMovieLong") {
        desc.uiWidth = 400;
        desc.uiHeight = 240;
        desc.uiFrameCount = 300;
        return true;
    }
    return false;
}

// Has to be kept in step with the names DemoMovieDesc compares against.
std::vector<std::string> DemoMovieNames() { return {"DemoMovie", "DemoMovieLong", "DemoCinema", "Logo0", "Logo1", "Logo2"}; }

namespace {

// The logo cards: "LOGO n" in 3x5 cells of kLogoCell pixels, centred, on the logo's colour.
constexpr uint32_t kLogoCell = 12;
constexpr uint8_t kLetterL[5] = {4, 4, 4, 4, 7};
constexpr uint8_t kLetterO[5] = {7, 5, 5, 5, 7};
constexpr uint8_t kLetterG[5] = {7, 4, 5, 5, 7};
constexpr Rgb kLogoColours[3] = {{30, 60, 170}, {170, 40, 40}, {30, 130, 60}};

bool LogoCell(const MovieDesc& s, uint32_t x, uint32_t y) {
    // Six slots of four cells, three for the glyph and one for the gap, make 288 x 60 pixels. The
    // null slot is the space before the number. On a 400 x 240 picture the card starts at (56,
    // 90).
    const uint8_t* glyphs[6] = {kLetterL, kLetterO, kLetterG, kLetterO, nullptr, kDigits[s.iLogo % 10]};
    const uint32_t width = 6 * 4 * kLogoCell, height = 5 * kLogoCell;
    const uint32_t left = (s.uiWidth - width) / 2, top = (s.uiHeight - height) / 2;
    if (x < left || y < top || x >= left + width || y >= top + height) return false;
    const uint32_t cx = (x - left) / kLogoCell, cy = (y - top) / kLogoCell;
    const uint8_t* glyph = glyphs[cx / 4];
    // Column 3 of a slot is the gap; in the others bit 2 is the left column, as in kDigits.
    return glyph != nullptr && cx % 4 != 3 && ((glyph[cy] >> (2 - cx % 4)) & 1) != 0;
}

}  // namespace

// Returns whether a cell of the counter is lit and sets x, y to its centre pixel, lit or not.
// Digit 0 is the thousands, so digit must be 0 to 3, column 0 to 2 and row 0 to 4.
bool MovieCounterCell(const MovieDesc& desc, uint32_t frame, uint32_t digit, uint32_t column, uint32_t row,
                      uint32_t& x, uint32_t& y) {
    uint32_t value = frame;
    // Divides by ten once for each place to the right: for frame 123, digit 1 divides twice and
    // leaves 1. From frame 10000 on, the last four digits are shown.
    for (uint32_t d = digit; d < 3; ++d) value /= 10;
    value %= 10;
    x = CounterLeft() + (digit * 4 + column) * kCell + kCell / 2;
    y = CounterTop(desc) + row * kCell + kCell / 2;
    return (kDigits[value][row] >> (2 - column)) & 1;
}

void DrawMovieFrame(const MovieDesc& s, uint32_t frame, std::vector<uint8_t>& py, std::vector<uint8_t>& pu,
                    std::vector<uint8_t>& pv) {
    // Chroma has half the resolution both ways, rounded up so that an odd last row or column still
    // has a sample.
    const uint32_t w = s.uiWidth, h = s.uiHeight, cw = (w + 1) / 2, ch = (h + 1) / 2;
    py.assign(size_t(w) * h, 0);
    pu.assign(size_t(cw) * ch, 128);
    pv.assign(size_t(cw) * ch, 128);
    // Bars move one pixel pair a frame so that consecutive pictures differ everywhere.
    const uint32_t shift = (frame * 2) % w;
    const uint32_t counterRight = CounterLeft() + 16 * kCell, counterBottom = CounterTop(s) + 5 * kCell;
    for (uint32_t y = 0; y < h; y += 2)
        for (uint32_t x = 0; x < w; x += 2) {
            // Eight bars share the width. At 400 pixels each is 50 wide, so by frame 25 the shift
            // of 50 has brought the second bar to the left edge.
            Rgb c = kBars[((x + shift) % w) * 8 / w];
            if (s.iLogo >= 0) c = LogoCell(s, x, y) ? Rgb{235, 235, 235} : kLogoColours[s.iLogo % 3];
            // A dark border of 4 pixels surrounds the counter so that it stays readable on the
            // bars. The 4 is added to x and y rather than taken from the counter's edge, which
            // keeps the unsigned values from going below zero.
            if (x + 4 >= CounterLeft() && x < counterRight + 4 && y + 4 >= CounterTop(s) && y < counterBottom + 4) {
                c = {16, 16, 16};
                if (x >= CounterLeft() && y >= CounterTop(s) && x < counterRight && y < counterBottom) {
                    const uint32_t cx = (x - CounterLeft()) / kCell, cy = (y - CounterTop(s)) / kCell;
                    uint32_t px, pyc;
                    if (cx % 4 != 3 && MovieCounterCell(s, frame, cx / 4, cx % 4, cy, px, pyc)) c = {235, 235, 235};
                }
            }
            uint8_t Y, U, V;
            ToYuv(c, Y, U, V);
            // The block shares one colour, so its single chroma sample is exact; the bounds cut it
            // off at an odd edge.
            for (uint32_t dy = 0; dy < 2 && y + dy < h; ++dy)
                for (uint32_t dx = 0; dx < 2 && x + dx < w; ++dx) py[size_t(y + dy) * w + x + dx] = Y;
            pu[size_t(y / 2) * cw + x / 2] = U;
            pv[size_t(y / 2) * cw + x / 2] = V;
        }
}

int16_t MovieSoundSample(const MovieDesc& desc, uint32_t i) {
    const double t = double(i) / desc.uiSampleRate;
    // A positive fToneHz gives one steady tone at a quarter of full scale, without the beeps.
    if (desc.fToneHz > 0.0f) return int16_t(std::lround(0.25 * std::sin(2.0 * M_PI * desc.fToneHz * t) * 32767.0));
    const uint32_t inSecond = i % desc.uiSampleRate;
    // The first tenth of each second is a louder 880 Hz beep. At 30 pictures a second it starts
    // with pictures 0, 30, 60 and so on, which makes sound and picture easy to line up.
    const bool beep = inSecond < desc.uiSampleRate / 10;
    const double v = beep ? 0.6 * std::sin(2.0 * M_PI * 880.0 * t) : 0.25 * std::sin(2.0 * M_PI * 440.0 * t);
    return int16_t(std::lround(v * 32767.0));
}

bool WriteMovie(const MovieDesc& desc, std::vector<uint8_t>& out, std::string& error) {
    // This setting is global to the process, so it also silences other users of FFmpeg in the same
    // program.
    av_log_set_level(AV_LOG_QUIET);
    out.clear();
    // Both sizes must be even because the plane copies below use exact halves, and the minimum
    // height leaves room for the counter.
    if (desc.uiWidth < 64 || desc.uiHeight < 48 || desc.uiWidth % 2 || desc.uiHeight % 2 || desc.uiFrameCount == 0) {
        error = "movie size refused";
        return false;
    }
    Writer w;
    w.mem.data = &out;
    int r = avformat_alloc_output_context2(&w.oc, nullptr, desc.bNut ? "nut" : "matroska", nullptr);
    if (r < 0 || !w.oc) {
        error = "no muxer: " + AvText(r);
        return false;
    }
    // Keeps the library's version text and random identifiers out of the file, so that repeated
    // runs can give the same bytes.
    w.oc->flags |= AVFMT_FLAG_BITEXACT;
    uint8_t* iobuf = static_cast<uint8_t*>(av_malloc(65536));
    w.io = avio_alloc_context(iobuf, 65536, 1, &w.mem, nullptr, &WriteCb, &SeekCb);
    if (!w.io) {
        // Until the I/O context exists nothing else owns the buffer; from then on Writer releases
        // it.
        av_free(iobuf);
        error = "out of memory";
        return false;
    }
    w.oc->pb = w.io;
    w.oc->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    if (!vcodec || (desc.bAudio && !acodec)) {
        error = "no MPEG-4 or IMA ADPCM encoder";
        return false;
    }
    w.venc = avcodec_alloc_context3(vcodec);
    w.venc->width = int(desc.uiWidth);
    w.venc->height = int(desc.uiHeight);
    w.venc->time_base = AVRational{1, int(kFps)};
    w.venc->framerate = AVRational{int(kFps), 1};
    w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
    w.venc->gop_size = 15;
    // Without B-frames packets come out in display order. One thread and a fixed quantiser instead
    // of rate control keep the output repeatable.
    w.venc->max_b_frames = 0;
    w.venc->thread_count = 1;
    w.venc->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
    w.venc->global_quality = FF_QP2LAMBDA * 3;
    // Must be set before the encoder is opened: it then puts its headers in the extradata, which
    // avcodec_parameters_from_context copies to the stream.
    if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(w.venc, vcodec, nullptr)) < 0) {
        error = "video encoder: " + AvText(r);
        return false;
    }
    w.vs = avformat_new_stream(w.oc, nullptr);
    w.vs->time_base = w.venc->time_base;
    avcodec_parameters_from_context(w.vs->codecpar, w.venc);
    if (desc.bAudio) {
        w.aenc = avcodec_alloc_context3(acodec);
        w.aenc->sample_rate = int(desc.uiSampleRate);
        w.aenc->sample_fmt = AV_SAMPLE_FMT_S16P;
        av_channel_layout_default(&w.aenc->ch_layout, 1);
        w.aenc->time_base = AVRational{1, int(desc.uiSampleRate)};
        w.aenc->flags |= AV_CODEC_FLAG_BITEXACT;
        if (w.oc->oformat->flags & AVFMT_GLOBALHEADER) w.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((r = avcodec_open2(w.aenc, acodec, nullptr)) < 0) {
            error = "audio encoder: " + AvText(r);
            return false;
        }
        w.as = avformat_new_stream(w.oc, nullptr);
        w.as->time_base = w.aenc->time_base;
        avcodec_parameters_from_context(w.as->codecpar, w.aenc);
    }
    if ((r = avformat_write_header(w.oc, nullptr)) < 0) {
        error = "header: " + AvText(r);
        return false;
    }
    w.frame = av_frame_alloc();
    w.pkt = av_packet_alloc();
    // As many samples as the pictures last, rounded down: 180 pictures are 6 seconds. The product
    // is taken in 64 bits because it can exceed 32.
    const uint32_t totalSamples = uint32_t(uint64_t(desc.uiFrameCount) * desc.uiSampleRate / kFps);
    uint32_t nextFrame = 0, nextSample = 0;
    std::vector<uint8_t> y, u, v;
    for (;;) {
        const bool videoLeft = nextFrame < desc.uiFrameCount;
        const bool audioLeft = w.aenc && nextSample < totalSamples;
        if (!videoLeft && !audioLeft) break;
        // Picks the stream that is behind by comparing nextFrame / 30 with nextSample / rate,
        // cross-multiplied to stay in integers. A tie goes to the picture, so video comes first at
        // time 0.
        const bool doVideo =
            videoLeft && (!audioLeft || uint64_t(nextFrame) * desc.uiSampleRate <= uint64_t(nextSample) * kFps);
        // The encoder may still hold the last buffer, so the frame lets go of its reference and
        // gets a new buffer below.
        av_frame_unref(w.frame);
        if (doVideo) {
            DrawMovieFrame(desc, nextFrame, y, u, v);
            w.frame->format = AV_PIX_FMT_YUV420P;
            w.frame->width = int(desc.uiWidth);
            w.frame->height = int(desc.uiHeight);
            if (av_frame_get_buffer(w.frame, 0) < 0) return error = "out of memory", false;
            // Copied row by row because FFmpeg may pad its rows, making linesize larger than the
            // width.
            for (uint32_t row = 0; row < desc.uiHeight; ++row)
                std::memcpy(w.frame->data[0] + size_t(row) * w.frame->linesize[0], &y[size_t(row) * desc.uiWidth],
                            desc.uiWidth);
            for (uint32_t row = 0; row < desc.uiHeight / 2; ++row) {
                std::memcpy(w.frame->data[1] + size_t(row) * w.frame->linesize[1], &u[size_t(row) * desc.uiWidth / 2],
                            desc.uiWidth / 2);
                std::memcpy(w.frame->data[2] + size_t(row) * w.frame->linesize[2], &v[size_t(row) * desc.uiWidth / 2],
                            desc.uiWidth / 2);
            }
            w.frame->pts = nextFrame++;
            // With the QSCALE flag the encoder takes the quantiser from the frame, so it has to be
            // set on each one.
            w.frame->quality = w.venc->global_quality;
            if ((r = w.Encode(w.venc, w.vs, w.frame)) < 0) return error = "video: " + AvText(r), false;
        } else {
            w.frame->format = AV_SAMPLE_FMT_S16P;
            w.frame->sample_rate = int(desc.uiSampleRate);
            av_channel_layout_default(&w.frame->ch_layout, 1);
            // The block length is fixed by the encoder once it is open. The last block is filled
            // up with silence, so the sound may end slightly after the pictures.
            w.frame->nb_samples = w.aenc->frame_size;
            if (av_frame_get_buffer(w.frame, 0) < 0) return error = "out of memory", false;
            int16_t* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
            for (int i = 0; i < w.aenc->frame_size; ++i) {
                const uint32_t n = nextSample + uint32_t(i);
                s[i] = n < totalSamples ? MovieSoundSample(desc, n) : 0;
            }
            w.frame->pts = nextSample;
            nextSample += uint32_t(w.aenc->frame_size);
            if ((r = w.Encode(w.aenc, w.as, w.frame)) < 0) return error = "audio: " + AvText(r), false;
        }
    }
    // A null frame drains what the encoders still hold. This has to come before the trailer, after
    // which no packet can be written.
    if ((r = w.Encode(w.venc, w.vs, nullptr)) < 0) return error = "video: " + AvText(r), false;
    if (w.aenc && (r = w.Encode(w.aenc, w.as, nullptr)) < 0) return error = "audio: " + AvText(r), false;
    if ((r = av_write_trailer(w.oc)) < 0) return error = "trailer: " + AvText(r), false;
    // Bytes still in the I/O buffer go through WriteCb into out here, before Writer's destructor
    // frees that buffer.
    avio_flush(w.io);
    return true;
}

}  // namespace tools
