// Audio manager platform part: sound library start-up and the streams file.
#include "Engine/Audio/3ds/ADAudioMgrImp.h"

#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Cfg/Config.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"

namespace {
// Starts the platform sound library and loads the streams file for the base class to parse. Init
// does the start-up alone, while ParseStreamsDat reads the file whole into memory, closes it, sets
// a pause flag on the stream manager and passes the bytes to ParseStreamsFrom. OnStreamsParsed
// sets the flag for the end of that work. A missing or refused file is no hard error: it is logged
// and the game goes on without streamed sounds.
constexpr const char* kStreamsPath = "L:/Streams.dat";
// 67,108,864 bytes. The limit bounds the buffer allocated for the file and keeps the later casts
// of its size to uint32_t lossless.
constexpr uint32_t kMaxStreamsFile = 64u << 20;
// Mode 2 and any unexpected value both read "stereo", so the number logged beside the name is what
// tells them apart.
const char* ModeName(uint32_t mode) { return mode == 1 ? "mono" : mode == 4 ? "surround" : "stereo"; }
}  // namespace

ADAudioMgrImp::ADAudioMgrImp() : mStream(STIOStream::kPriority_Highest, 2) {}

ADAudioMgrImp::~ADAudioMgrImp() {
    // The parsing thread may still read the stream: it ends first.
    if (muiParseStarted.load(std::memory_order_acquire)) mParseThread.JoinThread();
    mStream.Close();
}

int ADAudioMgrImp::Init() {
    if (!platform::SoundInitialize()) {
        VK_LOG("audio", "the sound library did not start");
        return 0;
    }
    platform::SoundSetMasterVolume(1.0f);
    muiOutputMode = OutputModeFromSetting(platform::GetSoundOutputMode());
    VK_LOG("audio", "audio manager started: output mode %u (%s)", muiOutputMode, ModeName(muiOutputMode));
    return 1;
}

// Answers 1 when no bytes reached the parser and 0 once they were handed over, whatever the parser
// made of them.
int ADAudioMgrImp::ParseStreamsDat() {
    if (gpEngineMgrPtr) meStreamsLanguage = gpEngineMgrPtr->GetActiveLanguage();
    if (!gpStreamMgrPtr) {
        VK_LOG("audio", "%s: no stream manager: no streamed sounds", kStreamsPath);
        return 1;
    }
    if (!mStream.OpenStream(kStreamsPath, kSTOpen_Read | kSTOpen_MayFail, true, ~0u)) {
        VK_LOG("audio", "%s cannot be opened: no streamed sounds", kStreamsPath);
        mStream.Close();
        // The parse counts as finished though no table was read; the refusals below do the same.
        SetStreamingFlags(kStreaming_Parsed);
        return 1;
    }
    const uint64_t size = mStream.GetSize();
    // Tested before the limit, since an all-ones size would otherwise be logged as a file that is
    // too large.
    if (size == 0 || size == ~uint64_t(0)) {
        VK_LOG("audio", "%s is empty or its size unreadable: no streamed sounds", kStreamsPath);
        mStream.Close();
        SetStreamingFlags(kStreaming_Parsed);
        return 1;
    }
    if (size > kMaxStreamsFile) {
        VK_LOG("audio", "%s refused at offset 0: %llu bytes, more than %u: no streamed sounds", kStreamsPath,
               static_cast<unsigned long long>(size), kMaxStreamsFile);
        mStream.Close();
        SetStreamingFlags(kStreaming_Parsed);
        return 1;
    }
    // The file is read whole before the stream manager holds the other streams for the table:
    // once the main package has loaded, that hold would stop this read too.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    mStream.SetPos(0);
    // A short read is refused like a failed one, so the parser does not see a zero-filled tail.
    const bool read = mStream.Read(bytes.data(), uint32_t(size)) == uint32_t(size) && !mStream.Fail();
    mStream.Close();
    if (!read) {
        VK_LOG("audio", "%s refused at offset 0: unreadable: no streamed sounds", kStreamsPath);
        SetStreamingFlags(kStreaming_Parsed);
        return 1;
    }
    if (gpStreamMgrPtr) gpStreamMgrPtr->SetPauseFlags(STStreamMgrBC::kPause_StreamTableRead);
    // The bytes belong to this call, so the parser may use this stream only until ParseStreamsFrom
    // returns.
    BUMemStream memory;
    memory.Open(bytes.data(), uint32_t(size), BUStream::kAcc_Read);
    ParseStreamsFrom(memory, size, kStreamsPath);
    return 0;
}

void ADAudioMgrImp::OnStreamsParsed() {
    if (gpStreamMgrPtr) gpStreamMgrPtr->SetPauseFlags(STStreamMgrBC::kPause_StreamTableParsed);
}
