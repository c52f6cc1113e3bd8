// moviedemo: plays one movie of a ROM directory through the movie manager on the frame clock,
// writes the shown pictures as PNG and the movie's sound, played by a fed voice through the
// software mixer (rendered by frames), as WAV, and prints the movie's messages, dropped pictures
// and slot use. A movie NAME whose subtitle lines the ROM's string tables hold (row
// "NAMESubtitle") plays with them, and their announcement is printed with the lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Movie/MvMovieDecoder.h"
#include "Engine/Movie/MvMovieSound.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Tools/Demos/moviedemo/MovieSubtitles.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Movie/MovieBackend.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/Sound.h"
#include "Platform/Sound/SoundWav.h"

namespace {

// Drives one movie from the command line to an exit code. main reads the options, mounts the ROM,
// sets the frame clock and the print callbacks, then starts voices, streams, subtitle tables and
// the movie manager in that order. Each turn of the loop moves the clock, updates the movie, saves
// its picture if asked and renders one frame of sound. The callbacks share gFrame and gFailed with
// main, which uses them for its printed lines and the final error text. The exit code is 2 for bad
// arguments, 1 for a failure or a movie that did not end, and 0 otherwise.
const char* kUsage =
    "usage: moviedemo --rom DIR --movie NAME [--png DIR --png-every N] [--wav FILE] [--frames N]\n"
    "                 [--backend ffmpeg|fake|null] [--log CHANNELS]\n"
    "Plays D:/NAME(.moflex) of the ROM directory at 30 frames a second of frame clock.\n";

constexpr double kFrameTime = 1.0 / 30.0;

// The frame clock: time moves only with the frames; sleeps are the host's.
class FrameClock : public platform::Clock {
public:
    // Time is worked out from the frame number rather than summed, so rounding does not build up:
    // frame 90 gives about 3 seconds of ticks.
    int64_t Ticks() override { return int64_t(double(mFrame) * kFrameTime * double(platform::kTicksPerSecond)); }
    // A sleep takes real time but leaves Ticks() unchanged until the loop in main sets the next
    // mFrame.
    void SleepMicroseconds(int64_t us) override { platform::HostSleepMicroseconds(us); }
    bool FollowsFrames() const override { return true; }
    uint32_t mFrame = 0;
};

uint32_t gFrame = 0;
uint64_t gPlayed = 0;  // movie sound samples fed to the voice
uint32_t Frame() { return gFrame; }
bool gFailed = false;  // the movie answered "failed"

// The "failed" branch also sets gFailed through the comma operator. main reads that flag after the
// loop to choose its error text, so this function does more than print.
void PrintMessage(uint32_t owner, uint32_t message, uint32_t handle, bool posted) {
    const char* name = message == kMsg_MovieReady     ? "ready"
                       : message == kMsg_MovieStarted ? "started"
                       : message == kMsg_MovieFailed  ? (gFailed = true, "failed")
                       : message == kMsg_MovieEnded   ? "ended"
                                                      : "?";
    std::printf("movie frame %u: message %u (%s) for handle %u to %08x%s\n", gFrame, message, name, handle, owner,
                posted ? ", posted" : "");
}

// The announcement of the movie's subtitles (message 59) and its timed lines.
void PrintSubtitles(const AudioSubTitle_MsgData& m) {
    std::printf("movie frame %u: message 59 (subtitles) string %08X, %u line(s), flags %u, %.3f s\n", gFrame, m.hString,
                m.uiSubStringCount, m.uiFlags, double(m.fDuration));
    // The handle is split as package in the bits from 20 up, table in bits 16 to 19 and row in the
    // low 16 bits: 0x00510003 is package 5, table 1, row 3. Without the package the header line
    // above is still printed, but no timed lines.
    const PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(m.hString >> 20) : nullptr;
    for (uint32_t i = 0; p && i < m.uiSubStringCount; ++i) {
        uint32_t count = 0;
        float start = 0.0f, end = 0.0f;
        HUDTxtMgrBC::GetSubtitleTimes(m.hString, i, count, start, end);
        std::string text;
        // Code units from 0x80 up are printed as '?', so the output stays ASCII; a surrogate pair
        // gives two of them.
        for (const char16_t* c = p->GetLocalizedString((m.hString >> 16) & 0xF, m.hString & 0xFFFF, i); *c; ++c)
            text += *c < 0x80 ? char(*c) : '?';
        std::printf("movie subtitle line %u: %.3f to %.3f s \"%s\"\n", i, double(start), double(end), text.c_str());
    }
}

// Accepts 1 to 100000 and leaves out unchanged on refusal. "12x" fails because end stops at the x,
// and an empty string fails on its first character. Refusing 0 also keeps the gFrame % pngEvery in
// main from dividing by zero.
bool ParseCount(const char* s, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s, &end, 10);
    if (!*s || *end || v == 0 || v > 100000) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char *rom = nullptr, *movieName = nullptr, *pngDir = nullptr, *wavPath = nullptr, *logList = nullptr;
    uint32_t pngEvery = 1, maxFrames = 3000;
    platform::MovieBackendKind_e backend = platform::kMovieBackend_FFmpeg;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that stands last without its value matches none of the branches that need one,
        // and so ends in the "bad argument" branch.
        const bool more = i + 1 < argc;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--rom") && more) rom = argv[++i];
        else if (!std::strcmp(a, "--movie") && more) movieName = argv[++i];
        else if (!std::strcmp(a, "--png") && more) pngDir = argv[++i];
        else if (!std::strcmp(a, "--wav") && more) wavPath = argv[++i];
        else if (!std::strcmp(a, "--log") && more) logList = argv[++i];
        else if (!std::strcmp(a, "--png-every") && more) {
            if (!ParseCount(argv[++i], pngEvery)) {
                std::fprintf(stderr, "moviedemo: bad --png-every '%s'\n%s", argv[i], kUsage);
                return 2;
            }
        } else if (!std::strcmp(a, "--frames") && more) {
            if (!ParseCount(argv[++i], maxFrames)) {
                std::fprintf(stderr, "moviedemo: bad --frames '%s'\n%s", argv[i], kUsage);
                return 2;
            }
        } else if (!std::strcmp(a, "--backend") && more) {
            if (!platform::ParseMovieBackendKind(argv[++i], backend)) {
                std::fprintf(stderr, "moviedemo: bad --backend '%s'\n%s", argv[i], kUsage);
                return 2;
            }
        } else {
            std::fprintf(stderr, "moviedemo: bad argument '%s'\n%s", a, kUsage);
            return 2;
        }
    }
    if (!rom || !movieName || std::strlen(movieName) >= 120) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (logList) {
        const char* bad = nullptr;
        unsigned badLength = 0;
        if (!platform::LogCheckList(logList, &bad, &badLength)) {
            // The bad name is printed by its length, because it may be a piece in the middle of
            // the list with more text after it.
            std::fprintf(stderr, "moviedemo: unknown log channel '%.*s'\n", int(badLength), bad);
            return 2;
        }
        platform::LogEnableList(logList);
    }
    if (pngDir) {
        std::string error;
        if (!platform::GpuPreparePngDirectory(pngDir, &error)) {
            std::fprintf(stderr, "moviedemo: %s\n", error.c_str());
            return 1;
        }
    }
    if (!platform::RomMount(rom)) {
        std::fprintf(stderr, "moviedemo: cannot mount '%s'\n", rom);
        return 1;
    }
    FrameClock clock;
    platform::SetClock(&clock);
    platform::SetMovieBackendKind(backend);
    MvMovieDecoder::SetFrameCounterFn(&Frame);
    MVMovie::SetFrameCounterFn(&Frame);
    MVMovie::SetMessageFn(&PrintMessage);
    // The voices and the mixer: the movie's sound plays on a fed voice; the mixer renders the
    // frame's share of output after each frame (the frame clock), into the WAV when asked.
    platform::SoundMixer& mixer = platform::SoundGetMixer();
    mixer.SetOutputChannels(2);
    ADVoiceImp::SetOutputModeForTest(2);
    static uint32_t renderClock = 0;
    // Built in a static buffer with placement new, so the end of main calls the destructor by hand
    // instead of using delete.
    ADVoiceMgr* voices = new (guiVoiceMgrBuf) ADVoiceMgr();
    gpVoiceMgrPtr = voices;
    // The manager is given the address of renderClock, which renderSound raises by one per
    // rendered frame; deletion of voices then follows rendered frames, not real time.
    voices->SetDeletionClockForTest(&renderClock);
    if (!voices->Init()) {
        std::fprintf(stderr, "moviedemo: the voice manager cannot start\n");
        return 1;
    }
    platform::SoundWavWriter wav;
    if (wavPath) {
        std::string error;
        if (!wav.Open(wavPath, 2, &error)) {
            std::fprintf(stderr, "moviedemo: %s\n", error.c_str());
            return 1;
        }
        mixer.AddSink(&wav);
    }
    // Adding 0.5 rounds to the nearest whole number before the cast cuts the fraction: 48000 sound
    // frames a second give 1600 per movie frame.
    const uint32_t mixerFramesPerFrame = uint32_t(platform::kSoundFramesPerSecond * kFrameTime + 0.5);
    // One step mixes a frame's worth of output, then updates the voices, then moves the deletion
    // clock. The length of the WAV thus depends on the number of steps and not on how fast the
    // program runs.
    auto renderSound = [&](uint32_t frames) {
        for (uint32_t i = 0; i < frames; ++i) {
            mixer.RenderFrames(mixerFramesPerFrame);
            voices->Update(float(kFrameTime));
            ++renderClock;
        }
    };

    STStreamMgr* streams = new (guiStreamMgrBuf) STStreamMgr;
    gpStreamMgrPtr = streams;
    streams->Init();
    // The ROM's string tables, for the movie's subtitle lines; announced to this program.
    moviedemo::MovieSubtitles subtitles;
    // Must come before the Find below, and the tables must stay installed while the movie plays,
    // because PrintSubtitles reads its text from the package manager.
    subtitles.Start(rom);
    GetHUDTxtMgr().SetSubtitleFnForTools(&PrintSubtitles);
    MVMovieMgr* mgr = new MVMovieMgr();
    gpMovieMgr = mgr;
    int status = 0;
    if (!mgr || !mgr->Init()) {
        std::fprintf(stderr, "moviedemo: the movie manager cannot start\n");
        status = 1;
    }
    // A manager that did not start gives -1 here. Handles of 0 or less count as no movie, so the
    // loop and the release are skipped while the cleanup below still runs.
    const int handle = status ? -1 : mgr->AddNewMovie();
    std::printf("movie slot %d taken\n", handle);
    MVMovie* movie = handle > 0 ? mgr->GetMovie(unsigned(handle)) : nullptr;
    uint32_t pngs = 0, ended = 0, dropped = 0;
    if (movie) {
        MovieParams params;
        std::snprintf(params.szFileName, sizeof params.szFileName, "%s", movieName);
        params.hOwner = 0x00C0FFEE;
        const std::string row = std::string(movieName) + "Subtitle";
        // Without a matching row this is kInvalidStringHandle, and the movie is prepared all the
        // same. For the name "intro" the row is "introSubtitle".
        params.hSubtitle = subtitles.Find(row);
        params.uiSubtitleArg = 1;  // flag bit 0: the subtitles of a movie
        if (params.hSubtitle != kInvalidStringHandle)
            std::printf("movie %s: subtitle lines from row %s, string %08X\n", movieName, row.c_str(), params.hSubtitle);
        movie->Prepare(params);
        bool prepared = false;
        std::vector<uint8_t> rgb;
        // The global itself is the loop counter, so the callbacks print the right frame, and after
        // the loop it still holds the count for the summary.
        for (gFrame = 0; gFrame < maxFrames; ++gFrame) {
            // Set before the update, so that everything in this turn reads the same time.
            clock.mFrame = gFrame;
            mgr->Update(float(kFrameTime));
            const uint32_t flags = movie->GetStateFlags();
            // The local prepared flag makes PlayPrepared run once, on the first frame that shows
            // the movie ready.
            if (!prepared && (flags & MVMovie::kFlag_Prepared)) {
                prepared = true;
                movie->PlayPrepared();
            }
            // No decoder and no pending play request before the movie was ever prepared means that
            // nothing more will come, so the loop stops here instead of running on to maxFrames.
            if (!prepared && !movie->GetDecoder() && !(flags & MVMovie::kFlag_PlayRequest)) break;  // failed
            // Keeps the first frame on which the end was seen; 0 stands for "not ended", which the
            // exit status relies on.
            if (flags & MVMovie::kFlag_Ended) ended = ended ? ended : gFrame;
            // After the end the loop goes on until the decoder is gone, so the movie can finish
            // its own shutdown through the normal updates.
            if (ended && !movie->GetDecoder()) break;
            uint32_t w = 0, h = 0, stride = 0;
            const uint8_t* pic = movie->GetShownPicture(w, h, stride);
            if (pngDir && pic && (flags & MVMovie::kFlag_Playing) && gFrame % pngEvery == 0) {
                rgb.resize(size_t(w) * h * 3);
                // Rows are packed one by one because stride can be larger than the w * 3 bytes of
                // a row, while GpuWritePng is given no stride. With w = 400, row 2 goes to byte
                // 2400 of rgb but comes from 2 * stride in the picture.
                for (uint32_t y = 0; y < h; ++y) std::memcpy(&rgb[size_t(y) * w * 3], pic + size_t(y) * stride, size_t(w) * 3);
                char path[1024];
                std::snprintf(path, sizeof path, "%s/movie_%04u.png", pngDir, gFrame);
                if (!platform::GpuWritePng(path, rgb.data(), w, h)) {
                    std::fprintf(stderr, "moviedemo: cannot write %s\n", path);
                    status = 1;
                    break;
                }
                ++pngs;
            }
            if (const MvMovieSound* snd = movie->GetBackgroundSound()) {
                // Copied on each frame that has a sound, so the summary still has the last count
                // when the sound object is gone.
                gPlayed = snd->GetPlayedSamples();
                float audio = 0.0f;
                // Printed once per 30 frames, a second of frame clock, and only when the sound can
                // give a clock.
                if (gFrame % 30 == 0 && snd->GetAudioClock(audio))
                    std::printf("movie frame %u: clock %.3f s from the sound's voice (frame time %.3f s)\n", gFrame,
                                double(movie->GetMovieTime()), double(gFrame) * kFrameTime);
            }
            if (MvMovieDecoder* d = movie->GetDecoder()) {
                // Prints only when the count changes. The copy in dropped outlives the decoder and
                // feeds the line after the loop.
                if (d->GetDroppedCount() != dropped)
                    std::printf("movie frame %u: %u picture(s) dropped so far\n", gFrame, d->GetDroppedCount());
                dropped = d->GetDroppedCount();
            }
            // Runs after the picture was read, so a PNG shows the state before this frame's
            // pre-vsync step.
            movie->MoviePreVSync(float(kFrameTime));
            renderSound(1);
        }
        std::printf("movie dropped %u picture(s)\n", dropped);
    }
    std::printf("movie %s: %u frame(s), %u PNG(s), ended at frame %u, %llu sound sample(s) fed\n", movieName, gFrame,
                pngs, ended, (unsigned long long)gPlayed);
    if (handle > 0) {
        mgr->ReleaseMovieHandle(uint32_t(handle));
        std::printf("movie slot %d %s\n", handle, mgr->GetMovie(unsigned(handle)) ? "kept" : "released");
        // Takes a slot again after the release, so the printed number shows whether the freed one
        // is given out anew.
        const int again = mgr->AddNewMovie();
        std::printf("movie slot %d taken again\n", again);
    }
    gpMovieMgr = nullptr;
    delete mgr;
    GetHUDTxtMgr().SetSubtitleFnForTools(nullptr);
    // The movie manager is already deleted here, so no movie is left that could ask for text from
    // these tables.
    subtitles.Stop();
    // The sink is still attached, so these three steps also land in the WAV: 4800 sound frames, or
    // 0.1 s, at 48000 a second.
    renderSound(3);  // the released voice goes
    if (wavPath) {
        // The mixer holds a pointer to wav, so it must let go of it before the file is closed.
        mixer.RemoveSink(&wav);
        if (!wav.Close()) {
            std::fprintf(stderr, "moviedemo: cannot write %s\n", wavPath);
            status = 1;
        } else {
            std::printf("wrote %s: %.3f s, 48000 Hz, 2 channels\n", wavPath, double(wav.GetFramesWritten()) / 48000.0);
        }
    }
    voices->~ADVoiceMgr();
    gpVoiceMgrPtr = nullptr;
    streams->Quit();
    streams->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
    // The platform holds the address of the local clock, which ends with main.
    platform::SetClock(nullptr);
    if (gFailed) {
        // The ROM's D: drive is its root; a name without the extension gets ".moflex".
        std::string file = movieName;
        if (file.find(".moflex") == std::string::npos && file.find(".MOFLEX") == std::string::npos) file += ".moflex";
        std::error_code ec;
        // With ec, an error while looking up the path counts as "not a file" and gives the first
        // message instead of an exception.
        if (!std::filesystem::is_regular_file(std::filesystem::path(rom) / file, ec))
            std::fprintf(stderr, "moviedemo: no movie '%s': D:/%s is not in the ROM directory %s\n", movieName,
                         file.c_str(), rom);
        else
            std::fprintf(stderr, "moviedemo: the movie D:/%s could not be played (damaged or not a movie; --log movie "
                         "says why)\n", file.c_str());
    } else if (!status && !ended) {
        std::fprintf(stderr, "moviedemo: the movie did not end within %u frames\n", maxFrames);
    }
    // An earlier error keeps its status. Otherwise a movie that did not end makes the run fail,
    // which also covers one that failed before any end was seen.
    if (!status && !ended) status = 1;
    return status;
}
