// libFuzzer target: arbitrary bytes as a movie file through the FFmpeg back end (probe and
// analysis bounded), demultiplexed and decoded for at most 30 pictures; pictures are converted
// to RGB so their planes are read whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Movie/MovieBackend.h"

namespace {

// Keeps the fuzz input as a read cursor behind the callbacks the movie back end pulls its data
// through. The target opens the back end on them, picks the streams, creates the decoders and then
// alternates one packet read with draining the video frames, pictures and audio frames it
// produced. The callbacks hold a plain pointer to this cursor, so it must outlive the back end.
struct Bytes {
    const uint8_t* data;
    uint32_t size, pos, packet;
};

platform::MovieReaderCallbacks Reader(Bytes& b) {
    platform::MovieReaderCallbacks c;
    c.user = &b;
    c.SetPacketSize = [](void* u, uint32_t s) { static_cast<Bytes*>(u)->packet = s; };
    c.GetPacketSize = [](void* u) { return static_cast<Bytes*>(u)->packet; };
    c.GetPacketPtr = [](void* u, const uint8_t** d) {
        Bytes* b = static_cast<Bytes*>(u);
        if (b->pos >= b->size) return false;
        *d = b->data + b->pos;
        return true;
    };
    c.PacketAddBytesRead = [](void* u, uint32_t n) { static_cast<Bytes*>(u)->pos += n; };
    c.GetSize = [](void* u) { return static_cast<Bytes*>(u)->size; };
    c.GetPosition = [](void* u) { return static_cast<Bytes*>(u)->pos; };
    c.SetPosition = [](void* u, uint32_t p) {
        Bytes* b = static_cast<Bytes*>(u);
        // Seeking to exactly size is accepted and makes IsEndOfData true; a refused seek leaves
        // pos where it was.
        if (p > b->size) return false;
        b->pos = p;
        return true;
    };
    c.IsEndOfData = [](void* u) { return static_cast<Bytes*>(u)->pos == static_cast<Bytes*>(u)->size; };
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    Bytes bytes{data, uint32_t(size), 0, 4096};
    std::unique_ptr<platform::MovieBackend> b(platform::CreateMovieBackend(platform::kMovieBackend_FFmpeg));
    if (!b || !b->Open(Reader(bytes))) return 0;
    int video = -1, audio = -1;
    for (uint32_t s = 0; s < b->GetStreamCount(); ++s) {
        platform::MovieStreamInfo info;
        if (!b->GetStreamInfo(s, info)) __builtin_trap();
        if (info.uiType == platform::kMovieStream_Video && video < 0) {
            // Checked only for the first video stream, the one decoded: 1024x1024 passes, 1025 on
            // either side traps.
            if (info.uiWidth > 1024 || info.uiHeight > 1024) __builtin_trap();
            video = int(s);
        }
        if (info.uiType == platform::kMovieStream_Audio && audio < 0) audio = int(s);
    }
    if (video < 0 || !b->CreateVideoDecoder(uint32_t(video), 6)) return 0;
    if (audio >= 0) b->CreateAudioDecoder(0, uint32_t(audio));
    std::vector<uint8_t> rgb;
    std::vector<int16_t> pcm;
    uint32_t pictures = 0;
    // Packets may yield no picture, so reads have their own cap. The picture cap is tested only
    // between reads, so the inner loops can go past 30.
    for (int reads = 0; reads < 400 && pictures < 30; ++reads) {
        if (b->ReadPacket() == platform::kMovieRead_EndOfFile) break;
        platform::MovieFrame f;
        while (b->PeekFrame(uint32_t(video), f)) {
            // With the picture queue full the frame is not unpacked but is still popped below, so
            // the loop moves on to the next frame.
            if (b->GetPictureCount() < b->GetPictureCapacity() && !b->UnpackFrame(&f)) return 0;
            b->PopFrame(uint32_t(video));
            platform::MovieYuvImage img;
            while (b->GetPicture(img)) {
                // Three bytes a pixel in rows without padding: a 64x32 picture takes 6144 bytes
                // with a stride of 192.
                rgb.resize(size_t(img.uiWidth) * img.uiHeight * 3);
                platform::MovieYuvToRgb(img, rgb.data(), img.uiWidth * 3);
                b->PopPicture();
                ++pictures;
            }
        }
        while (audio >= 0 && b->PeekFrame(uint32_t(audio), f)) {
            b->DecodeAudio(0, f, pcm);
            b->PopFrame(uint32_t(audio));
        }
    }
    return 0;
}
