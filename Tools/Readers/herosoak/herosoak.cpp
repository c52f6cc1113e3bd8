// herosoak: writes seeded button-mashing input scripts for an area of the game, and checks the
// hero log of a run of one (no position that is not finite, no state held too long while the
// input changes, no unlogged jump above 5 m in a frame, no two frames below the kill height).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Tools/Lib/ToolSupport/HeroSoak.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

constexpr const char* kUsage =
    "usage: herosoak script BASE AREA SEED FRAMES\n"
    "       herosoak check [--kill-height Y] LOG\n"
    "script: prints an input script: the start-up of the game input script BASE, then FRAMES frames of\n"
    "  random buttons and circle pad in area AREA from the seed SEED (START opens and closes the pause\n"
    "  menu now and then).\n"
    "check: reads the log of a run with --log hero,heroframe; prints what it found and a summary line;\n"
    "  exit status 1 when it found anything. The kill height is read from a \"kill height Y\" line of the\n"
    "  log unless given; without either that check is skipped.\n"
    "  vk3380 --rom R --frame-clock --save S --input mash.txt --frames N --log hero,heroframe 2>log.txt\n";

// The file is opened in binary mode, so the bytes arrive unchanged, line endings included. The
// result is false only when the file cannot be opened; an empty file gives true and an empty
// string.
bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc >= 2 && std::strcmp(argv[1], "script") == 0) {
        if (argc != 6) return tools::RefuseUsage(kUsage);
        std::string base, error;
        if (!ReadFile(argv[2], &base)) {
            std::fprintf(stderr, "herosoak: cannot read %s\n", argv[2]);
            return 1;
        }
        tools::MashOptions options;
        options.area = argv[3];
        // The || stops at the first number that is refused, so frames is not read after a bad
        // seed. A refused number ends with status 2, while an unreadable BASE or a script that
        // cannot be made ends with 1.
        if (!tools::ReadNumberOption("herosoak", "seed", argv[4], 0, &options.seed) ||
            !tools::ReadNumberOption("herosoak", "frame count", argv[5], 1, &options.frames, 1000000)) {
            return 2;
        }
        const std::string script = tools::WriteMashScript(base, options, &error);
        // An empty script is the failure signal, and error then holds the reason. Testing it
        // before the fputs keeps standard output empty on failure.
        if (script.empty()) {
            std::fprintf(stderr, "herosoak: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        std::fputs(script.c_str(), stdout);
        return 0;
    }
    // argc >= 3 has to be tested here because argv[2] is compared below before the exact argument
    // count is known.
    if (argc >= 3 && std::strcmp(argv[1], "check") == 0) {
        tools::SoakLimits limits;
        int i = 2;
        // The option is recognised only directly after "check"; argv[3] is then the height and
        // argv[4] the log.
        if (std::strcmp(argv[i], "--kill-height") == 0) {
            if (argc != 5) return tools::RefuseUsage(kUsage);
            char* end = nullptr;
            limits.killHeight = std::strtof(argv[3], &end);
            // end == argv[3] catches text that does not start with a number, and *end != 0 catches
            // text left over after one: "12.5m" stops at the m and is refused, "-12.5" passes.
            if (end == argv[3] || *end != 0) {
                std::fprintf(stderr, "herosoak: bad kill height '%s' (a number)\n", argv[3]);
                return 2;
            }
            // A flag of its own says that a height was given, so 0 and negative heights remain
            // usable values.
            limits.hasKillHeight = true;
            i = 4;
        }
        // Without the option i is 2, so argc must be 3; with it i is 4 and argc must be 5. A
        // second log name is therefore refused.
        if (argc != i + 1) return tools::RefuseUsage(kUsage);
        std::string log;
        if (!ReadFile(argv[i], &log)) {
            std::fprintf(stderr, "herosoak: cannot read %s\n", argv[i]);
            return 1;
        }
        const tools::SoakReport r = tools::CheckHeroLog(log, limits);
        for (const std::string& f : r.findings) std::printf("%s\n", f.c_str());
        // This note is not one of the findings, so it leaves both the count in the summary and the
        // exit status as they are.
        if (r.outOfLevelFrames != 0) {
            std::printf("out of the level (10 m below the lowest floor) from F%ld for %u frames: the kill height "
                        "(unknown) was not checked\n",
                        r.firstOutOfLevel, r.outOfLevelFrames);
        }
        // The text stays unless a height is known. The longest float printed with two decimals
        // takes 43 characters and the terminator, which fits in 48.
        char kill[48] = "unknown: not checked";
        if (r.killHeightKnown) std::snprintf(kill, sizeof(kill), "%.2f", double(r.killHeight));
        std::printf("herosoak: %u hero frames, %u state changes, %u timed out, %u refused jumps, %u placements, "
                    "kill height %s: %zu findings\n",
                    r.heroFrames, r.states, r.timedOut, r.refused, r.placed, kill, r.findings.size());
        // An unreadable log also ends with 1; the summary line, printed only on this path, tells
        // the two cases apart.
        return r.findings.empty() ? 0 : 1;
    }
    return tools::RefuseUsage(kUsage);
}
