// Movie decoding: the engine's reader over the streaming layer + the FFmpeg back end + our
// BT.601 converter beside a plain libavformat/libavcodec loop with sws_scale over the same file
// (all 300 pictures of DemoMovieLong, 400x240); and our converter beside sws_scale on one
// picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "Engine/Movie/MvMovieFsReader.h"
#include "Platform/Movie/MovieBackend.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/moviewriter/MovieWriter.h"

namespace {

// Times movie decoding for a whole file and colour conversion for one picture, each done by the
// engine and by FFmpeg. MovieFile writes the movie to a temporary folder once, on the first File
// call; EnginePipeline then opens it by its D: path and FFmpegPipeline by its host path. Both
// return the number of pictures converted, or -1 if opening fails, and the benchmarks report an
// error unless it is 300. Output rows are 512 pixels apart, so 400-pixel pictures leave the end of
// each row unused.
constexpr uint32_t kTexW = 512;

struct MovieFile {
    test::TempRomDir dir;
    test::StreamMgrScope mgr;
    std::string hostPath;
    MovieFile() {
        tools::MovieDesc desc;
        tools::DemoMovieDesc("DemoMovieLong", desc);
        std::vector<uint8_t> bytes;
        std::string error;
        // Without the file neither pipeline has anything to measure, so the program stops here.
        if (!tools::WriteMovie(desc, bytes, error) || !dir.Write("DemoMovieLong.moflex", bytes)) std::abort();
        hostPath = dir.Path() + "/DemoMovieLong.moflex";
    }
};

MovieFile& File() {
    static MovieFile file;
    return file;
}

int EnginePipeline(std::vector<uint8_t>& rgb) {
    MvMovieFsReader reader(false, nullptr);
    reader.Open("D:/DemoMovieLong.moflex");
    // Decoding starts only once the buffers are full. The loop keeps driving the reader and yields
    // so other threads can run; the failure test keeps a bad read from spinning for ever.
    while (!reader.IsAllBuffersFilled()) {
        reader.UpdateStreaming();
        if (reader.HasFailed()) return -1;
        std::this_thread::yield();
    }
    std::unique_ptr<platform::MovieBackend> b(platform::CreateMovieBackend(platform::kMovieBackend_FFmpeg));
    if (!b->Open(reader.GetCallbacks()) || !b->CreateVideoDecoder(0, 6)) return -1;
    int pictures = 0;
    bool end = false;
    while (!end) {
        // The end is noted but the body still runs to its finish, so whatever is queued at the
        // last read is decoded too.
        end = b->ReadPacket() == platform::kMovieRead_EndOfFile;
        platform::MovieFrame f;
        while (b->PeekFrame(0, f)) {
            b->UnpackFrame(&f);
            b->PopFrame(0);
        }
        // Sent once, after the last real frame, to bring out pictures the decoder is still holding
        // before the loop below collects them.
        if (end) b->UnpackFrame(nullptr);
        // Only stream 0 is decoded. Frames of the other streams are dropped at once so that their
        // queues do not build up.
        for (uint32_t s = 1; s < b->GetStreamCount(); ++s)
            while (b->GetQueuedFrameCount(s)) b->PopFrame(s);
        platform::MovieYuvImage img;
        while (b->GetPicture(img)) {
            platform::MovieYuvToRgb(img, rgb.data(), kTexW * 3);
            b->PopPicture();
            ++pictures;
        }
    }
    return pictures;
}

int FFmpegPipeline(const std::string& path, std::vector<uint8_t>& rgb) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(fmt, nullptr);
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[vs]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[vs]->codecpar);
    // One decoding thread, so the time does not depend on how many cores FFmpeg would otherwise
    // use.
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    // Source and target sizes are equal, so the scaler only converts the pixel format.
    SwsContext* sws = sws_getContext(ctx->width, ctx->height, AV_PIX_FMT_YUV420P, ctx->width, ctx->height,
                                     AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    // One packet may yield no picture or several, so this receives until the decoder wants more
    // input or has finished.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            uint8_t* dst[1] = {rgb.data()};
            const int stride[1] = {int(kTexW * 3)};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            ++pictures;
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs) {
            avcodec_send_packet(ctx, pkt);
            drain();
        }
        // av_read_frame hands over a reference each time, so packets of the other streams have to
        // be released as well.
        av_packet_unref(pkt);
    }
    // A null packet starts the flush; the drain after it collects the delayed pictures, without
    // which the count could fall short.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    sws_freeContext(sws);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return pictures;
}

void BM_MoviePipeline(benchmark::State& state) {
    // Creates the movie before the timing starts, so writing it is not measured.
    File();
    std::vector<uint8_t> rgb(size_t(kTexW) * 240 * 3);
    EnginePipeline(rgb);  // warm-up
    for (auto _ : state) {
        int n = EnginePipeline(rgb);
        if (n != 300) state.SkipWithError("not 300 pictures");
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_MoviePipeline)->Unit(benchmark::kMillisecond);

void BM_FFmpegDecodeSwscale(benchmark::State& state) {
    const std::string path = File().hostPath;
    std::vector<uint8_t> rgb(size_t(kTexW) * 240 * 3);
    FFmpegPipeline(path, rgb);  // warm-up
    for (auto _ : state) {
        int n = FFmpegPipeline(path, rgb);
        if (n != 300) state.SkipWithError("not 300 pictures");
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_FFmpegDecodeSwscale)->Unit(benchmark::kMillisecond);

struct Picture {
    std::vector<uint8_t> y, u, v;
    platform::MovieYuvImage img;
    Picture() {
        tools::MovieDesc desc;
        tools::DemoMovieDesc("DemoMovieLong", desc);
        // Fills the three planes before their addresses are taken below, since resizing a vector
        // can move its data. A copied Picture would still point into the planes of the one it came
        // from.
        tools::DrawMovieFrame(desc, 17, y, u, v);
        img.uiWidth = 400;
        img.uiHeight = 240;
        img.pY = y.data();
        img.pU = u.data();
        img.pV = v.data();
        img.uiYStride = 400;
        // The colour planes are half as wide as the brightness plane, 200 bytes a row against 400.
        img.uiUStride = img.uiVStride = 200;
    }
};

void BM_Yuv2RgbOwn(benchmark::State& state) {
    Picture p;
    std::vector<uint8_t> rgb(size_t(kTexW) * 240 * 3);
    // An untimed first conversion touches the output memory, so first-use page faults stay out of
    // the loop.
    platform::MovieYuvToRgb(p.img, rgb.data(), kTexW * 3);
    for (auto _ : state) {
        platform::MovieYuvToRgb(p.img, rgb.data(), kTexW * 3);
        benchmark::DoNotOptimize(rgb.data());
        // Makes the compiler treat the pixels as read, so the writes of each pass must really
        // happen.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Yuv2RgbOwn);

void BM_Swscale(benchmark::State& state) {
    Picture p;
    std::vector<uint8_t> rgb(size_t(kTexW) * 240 * 3);
    SwsContext* sws = sws_getContext(400, 240, AV_PIX_FMT_YUV420P, 400, 240, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    const uint8_t* src[3] = {p.img.pY, p.img.pU, p.img.pV};
    const int srcStride[3] = {400, 200, 200};
    uint8_t* dst[1] = {rgb.data()};
    const int dstStride[1] = {int(kTexW * 3)};
    // The same untimed first pass as in the engine's benchmark, which keeps the two comparable.
    sws_scale(sws, src, srcStride, 0, 240, dst, dstStride);
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, 240, dst, dstStride);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
}
BENCHMARK(BM_Swscale);

}  // namespace
