// The movie back end: the container demultiplexer, the video and audio decoders and the colour
// converter the movie decoder drives. The engine hands it the file reader as a table of
// callbacks and pulls one packet per call; demultiplexed frames wait in per-stream queues with
// their time stamps in microseconds; decoded pictures wait in a queue of YUV 4:2:0 images.
// Three back ends stand behind it: FFmpeg (real files), Fake (synthetic pictures and sound for
// the state-machine tests) and Null (opens nothing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The file reader as the demultiplexer sees it, in this order. Every call gets `user`.
struct MovieReaderCallbacks {
    void* user = nullptr;
    void (*SetPacketSize)(void* user, uint32_t size) = nullptr;
    uint32_t (*GetPacketSize)(void* user) = nullptr;
    // The bytes at the position (packet size, or what is left of the file); false when the
    // data is not loaded yet or the position is at or past the end.
    bool (*GetPacketPtr)(void* user, const uint8_t** data) = nullptr;
    void (*PacketAddBytesRead)(void* user, uint32_t count) = nullptr;
    uint32_t (*GetSize)(void* user) = nullptr;  // 0xFFFFFFFF while unknown
    uint32_t (*GetPosition)(void* user) = nullptr;
    bool (*SetPosition)(void* user, uint32_t position) = nullptr;
    bool (*IsEndOfData)(void* user) = nullptr;
    // Lets the reader make progress while the demultiplexer waits for bytes (optional); false
    // gives up (the read fails).
    bool (*WaitForData)(void* user) = nullptr;
};

// Results of MovieBackend::ReadPacket.
enum MovieReadResult_e : int {
    kMovieRead_Ok = 0,          // one frame was queued
    kMovieRead_Skipped = 3,     // a packet of a stream nobody decodes
    kMovieRead_NotReady = 16,   // the reader has no data yet
    kMovieRead_EndOfFile = 17,  // end of the movie (also after any error)
};

enum MovieStreamType_e : uint32_t {
    kMovieStream_Video = 0,
    kMovieStream_Audio = 1,
    kMovieStream_Data = 2,
    kMovieStream_Other = 3,
};

struct MovieStreamInfo {
    uint32_t uiType = kMovieStream_Other;
    uint32_t uiWidth = 0, uiHeight = 0;           // video
    uint32_t uiCodec = 0;                         // audio: the back end's codec number
    uint32_t uiSampleRate = 0, uiChannels = 0;    // audio
};

// One demultiplexed frame (valid until it is popped).
struct MovieFrame {
    const uint8_t* pData = nullptr;
    uint32_t uiSize = 0;
    int64_t llTimeUs = -1;
};

// A decoded picture, YUV 4:2:0 planar 8-bit (valid until it is popped).
struct MovieYuvImage {
    uint32_t uiWidth = 0, uiHeight = 0;
    const uint8_t* pY = nullptr;
    const uint8_t* pU = nullptr;
    const uint8_t* pV = nullptr;
    uint32_t uiYStride = 0, uiUStride = 0, uiVStride = 0;
    int64_t llTimeUs = -1;
};

enum MovieBackendKind_e : uint32_t {
    kMovieBackend_FFmpeg = 0,
    kMovieBackend_Fake = 1,
    kMovieBackend_Null = 2,
};

// One movie's demultiplexer and decoders. Used by one thread at a time.
class MovieBackend {
public:
    virtual ~MovieBackend() = default;

    // Opens the container over the reader (found by probing its bytes); false when it is not
    // a movie this back end plays (one line in the `movie` channel).
    virtual bool Open(const MovieReaderCallbacks& reader) = 0;
    // Reads one packet into its stream's queue (MovieReadResult_e).
    virtual int ReadPacket() = 0;
    virtual uint32_t GetStreamCount() const = 0;
    virtual bool GetStreamInfo(uint32_t stream, MovieStreamInfo& info) const = 0;
    // Duration in microseconds (0 when unknown).
    virtual int64_t GetDurationUs() const = 0;

    // The demultiplexed frames of a stream, oldest first.
    virtual uint32_t GetQueuedFrameCount(uint32_t stream) const = 0;
    virtual bool PeekFrame(uint32_t stream, MovieFrame& frame) const = 0;
    virtual void PopFrame(uint32_t stream) = 0;

    // The video decoder of a stream with a queue of `capacity` pictures.
    virtual bool CreateVideoDecoder(uint32_t stream, uint32_t capacity) = 0;
    // Decodes one frame into the picture queue (the caller keeps the queue below capacity); a
    // null frame drains what the decoder still holds. False on a decode error.
    virtual bool UnpackFrame(const MovieFrame* frame) = 0;
    virtual uint32_t GetPictureCount() const = 0;
    virtual uint32_t GetPictureCapacity() const = 0;
    virtual bool GetPicture(MovieYuvImage& image) const = 0;
    virtual void PopPicture() = 0;

    // The audio decoder of a stream (slot 0 or 1) and its decoding to interleaved PCM16.
    virtual bool CreateAudioDecoder(uint32_t slot, uint32_t stream) = 0;
    virtual bool DecodeAudio(uint32_t slot, const MovieFrame& frame, std::vector<int16_t>& pcm) = 0;
};

// A new back end of a kind (null when allocation fails).
MovieBackend* CreateMovieBackend(MovieBackendKind_e kind);
// The kind the engine's movies use (FFmpeg unless a tool or test chose another). Main thread,
// before movies play.
void SetMovieBackendKind(MovieBackendKind_e kind);
MovieBackendKind_e GetMovieBackendKind();
// "ffmpeg", "fake", "null"; false for another name.
bool ParseMovieBackendKind(const char* name, MovieBackendKind_e& kind);

// The Fake back end's movie: pictures of a known colour per frame at chosen time stamps, and
// PCM of a known value per audio frame. Tests set it before opening.
struct FakeMovieConfig {
    bool bHasVideo = true;
    uint32_t uiWidth = 64, uiHeight = 32;
    uint32_t uiFrameCount = 30;
    std::vector<int64_t> timesUs;  // one per frame; empty: frame i at i * 1/30 s
    uint32_t uiAudioStreams = 1;
    uint32_t uiSampleRate = 32000, uiChannels = 1;
    uint32_t uiSamplesPerFrame = 1066;
    // Picture i is uniform: Y = FakeMovieLuma(i), U = V = 128.
};
void SetFakeMovieConfig(const FakeMovieConfig& config);
uint8_t FakeMovieLuma(uint32_t frame);

// Converts a YUV 4:2:0 image (ITU-R BT.601, limited range) to RGB24 rows `dstStride` bytes
// apart (the texture's power-of-two width times 3). Completes before it returns.
void MovieYuvToRgb(const MovieYuvImage& image, uint8_t* destination, uint32_t dstStride);

}  // namespace platform
