// Runs of the game program for the demo-run suites: vk3380 on a ROM with arguments, its stderr
// kept in a file, file reading, and the frame clock's audio samples per game frame.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Gpu/GpuVSync.h"

namespace demorun {

// Output samples per game frame on the frame clock: a game frame is two display periods, and the
// mixer writes 48,000 samples a second (2 × 48,000 / 59.83 = 1,604.55).
constexpr double kSamplesPerGameFrame = 2.0 * 48000.0 / platform::kGpuVSyncHz;
// The start of a game frame in the mix, in seconds.
constexpr double GameFrameSeconds(int frame) { return frame * kSamplesPerGameFrame / 48000.0; }

// Whether the game runs draw their pictures (--png) and the tests check them. The sanitizer
// builds check the game's scenarios, their logs and sound under the sanitizer; without --png the
// game runs the same frame for frame but executes no GPU command list. The pictures are drawn and
// checked in the normal build: drawing took four fifths of the sanitizer builds' game runs.
#if defined(VK_ASAN) || defined(VK_TSAN)
constexpr bool kChecksPictures = false;
#else
constexpr bool kChecksPictures = true;
#endif

// args followed by the picture arguments of a game run: --png dir, and --png-every every when
// above 1; args alone when the build does not check pictures.
inline std::vector<std::string> WithPictures(std::vector<std::string> args, const std::string& dir, int every = 1) {
    if (!kChecksPictures) return args;
    args.push_back("--png");
    args.push_back(dir);
    if (every > 1) {
        args.push_back("--png-every");
        args.push_back(std::to_string(every));
    }
    return args;
}

// Runs vk3380 on rom with the given arguments; stderr goes to errPath. True on exit status 0.
inline bool RunGame(const std::string& rom, const std::vector<std::string>& args, const std::string& errPath) {
    const std::string game = std::string(VK_TEST_BIN_DIR) + "/vk3380";
    std::vector<std::string> all = {"vk3380", "--rom", rom};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t child = fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0) _exit(126);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(game.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames a game input script's steps wait for the start-up (its "# offset" line); 0 when it
// has none (a script that runs the start-up itself).
inline int ScriptOffset(const std::string& inputPath) {
    const std::string head = FileText(inputPath);
    const size_t at = head.find("# offset ");
    return at == std::string::npos ? 0 : std::atoi(head.c_str() + at + 9);
}

// One game run of the game ROM on the input script `scriptName` for `frames` frames after the
// script's start-up, logging `channels`, its pictures every `pictureEvery` frames in <dir>/png
// (when the build checks pictures) and its save in <dir>/save. Fills log and pictures; false
// when the game did not exit cleanly.
inline bool RunScript(const std::string& dir, const std::string& scriptName, int frames, const std::string& channels,
                      int pictureEvery, std::string& log, std::string& pictures) {
    const std::string script = std::string(VK_TEST_GAME_DIR) + "/Input/" + scriptName;
    const int offset = ScriptOffset(script);
    pictures = dir + "/png";
    const std::string err = dir + "/log.txt";
    const bool ok = RunGame(VK_TEST_GAME_DIR,
                            WithPictures({"--frame-clock", "--save", dir + "/save", "--input", script, "--frames",
                                          std::to_string(offset + frames), "--log", channels},
                                         pictures, pictureEvery),
                            err);
    log = FileText(err);
    return ok;
}

// The frame of the n-th (from 0) line of a log holding `what`, from its "F<frame>" word; -1
// when absent.
inline int FrameOf(const std::string& log, const std::string& what, int n = 0) {
    size_t at = 0;
    for (int k = 0;; ++k) {
        at = log.find(what, at);
        if (at == std::string::npos) return -1;
        if (k == n) break;
        at += what.size();
    }
    const size_t line = log.rfind('\n', at) + 1;
    const size_t f = log.find(" F", line);
    return f != std::string::npos && f < at ? std::atoi(log.c_str() + f + 2) : -1;
}

// A log line "[channel] F<frame> <text>": its frame and the text after the frame word.
struct FrameLine {
    int frame = -1;
    std::string text;
    std::string channel;  // between the brackets; empty when the line does not start with one
};

// The log's lines that carry a frame word, in order.
inline std::vector<FrameLine> FrameLines(const std::string& log) {
    std::vector<FrameLine> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("] F");
        if (at == std::string::npos) continue;
        const size_t space = line.find(' ', at + 3);
        if (space == std::string::npos) continue;
        const std::string channel = line[0] == '[' ? line.substr(1, at - 1) : std::string();
        out.push_back({std::atoi(line.c_str() + at + 3), line.substr(space + 1), channel});
    }
    return out;
}

// The frames of the lines whose text is `text`.
inline std::vector<int> FramesOf(const std::vector<FrameLine>& lines, const std::string& text) {
    std::vector<int> out;
    for (const FrameLine& l : lines) {
        if (l.text == text) out.push_back(l.frame);
    }
    return out;
}

// The lines whose text starts with `prefix`, of one channel unless `channel` is empty.
inline std::vector<const FrameLine*> LinesStarting(const std::vector<FrameLine>& lines, const std::string& prefix,
                                                   const std::string& channel = std::string()) {
    std::vector<const FrameLine*> out;
    for (const FrameLine& l : lines) {
        if ((channel.empty() || l.channel == channel) && l.text.rfind(prefix, 0) == 0) out.push_back(&l);
    }
    return out;
}

// The enemy lines of an enemy (its name, any copy number) holding `part`.
inline std::vector<const FrameLine*> EnemyLines(const std::vector<FrameLine>& lines, const std::string& who, const std::string& part) {
    std::vector<const FrameLine*> out;
    for (const FrameLine* l : LinesStarting(lines, who + "#", "enemy")) {
        if (l->text.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// The frames of those lines.
inline std::vector<int> FramesStarting(const std::vector<FrameLine>& lines, const std::string& prefix,
                                       const std::string& channel = std::string()) {
    std::vector<int> out;
    for (const FrameLine* l : LinesStarting(lines, prefix, channel)) out.push_back(l->frame);
    return out;
}

// The first frame whose heroframe line puts the hero beyond `z` ("pos x y z"); -1 when none does.
inline int FirstFrameHeroPast(const std::vector<FrameLine>& lines, float z) {
    for (const FrameLine& l : lines) {
        const size_t at = l.channel == "heroframe" ? l.text.find(" pos ") : std::string::npos;
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        if (at != std::string::npos && std::sscanf(l.text.c_str() + at, " pos %f %f %f", &px, &py, &pz) == 3 && pz > z) {
            return l.frame;
        }
    }
    return -1;
}

}  // namespace demorun
