// The hero's button-mashing soak: script writing and log checks.
#include "Tools/Lib/ToolSupport/HeroSoak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace tools {
namespace {

// splitmix64: the same sequence for a seed on every machine.
struct MashRandom {
    // The whole generator: a copy of this value continues the sequence from the same point.
    uint64_t state;
    uint64_t Next() {
        // The state only steps by an odd constant, so it passes through all 2^64 values before it
        // repeats. The lines below scramble the copy in z and leave the state alone.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // True with probability `per1000` / 1000.
    bool Chance(uint32_t per1000) { return Next() % 1000 < per1000; }
    // Both ends are included: Range(4, 12) takes the remainder by 9, so 4 to 12. hi must not be
    // below lo, since hi = lo - 1 would make the divisor zero.
    int Range(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }
};

// The frame number a script line starts with; -1 for other lines.
long LineFrame(const std::string& line) {
    // Testing the first character keeps out comments, blank lines and signed numbers. "120 a up"
    // gives 120, as strtol stops at the space.
    if (line.empty() || line[0] < '0' || line[0] > '9') return -1;
    return std::strtol(line.c_str(), nullptr, 10);
}

// The number after "F" at the start of a log line's text (after the channel); -1 when none.
long LogFrame(const char* text) {
    // The tests run left to right, so an empty text ends at the first one and text[1] is not read
    // past the terminator.
    if (text[0] != 'F' || text[1] < '0' || text[1] > '9') return -1;
    return std::strtol(text + 1, nullptr, 10);
}

// States the hero holds without a way out of his own: inactive, in a cutscene, driven from
// outside, dead (the game's flow ends them).
bool HeldByTheGame(uint32_t state) { return state == 2 || state == 3 || state == 72 || state == 73 || state == 74; }

}  // namespace

// One pass splits the base into its head and its start-up lines. With "# offset 300" the lines of
// frames 0 to 299 are kept and reading stops at the first one from 300 on. 400 frames of mashing
// then cover frames 320 to 719, and the closing "none" normally stands at 720.
std::string WriteMashScript(const std::string& base, const MashOptions& options, std::string* error) {
    std::istringstream in(base);
    std::string line, head, startUp;
    long offset = -1;
    bool inFrames = false;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix, whose length is the 9 skipped here. The line
        // also stays in the head, and a later offset line in the head replaces an earlier one.
        if (!inFrames && line.rfind("# offset ", 0) == 0) offset = std::strtol(line.c_str() + 9, nullptr, 10);
        if (line.rfind("# start ", 0) == 0) continue;
        const long frame = LineFrame(line);
        if (frame >= 0) inFrames = true;
        // Comments and blank lines are kept only before the first frame line. After it their frame
        // of -1 fits neither branch below, so they are dropped.
        if (!inFrames) {
            head += line + "\n";
        } else if (frame >= 0 && frame < offset) {
            startUp += line + "\n";
        } else if (frame >= offset) {
            break;
        }
    }
    // Without an offset line the offset is still -1, so the first frame line already ended the
    // loop and startUp is empty.
    if (offset <= 0 || startUp.empty()) {
        if (error != nullptr) *error = "the base script has no \"# offset\" line or no start-up lines before it";
        return std::string();
    }
    std::string out = head;
    out += "# start " + options.area + "\n";
    out += startUp;
    char buf[160];
    std::snprintf(buf, sizeof(buf), "# Mashing in %s, seed %u, %u frames.\n", options.area.c_str(), options.seed,
                  options.frames);
    out += buf;
    // The odd multiplier gives each 32-bit seed its own state, and the added 1 keeps seed 0 from
    // starting at state 0.
    MashRandom random{uint64_t(options.seed) * 0x2545F4914F6CDD1Dull + 1};
    static const char* const kButtons[] = {"a", "b", "x", "y", "l", "r"};
    static const char* const kPad[] = {"up", "down", "left", "right"};
    // The area settles before the mashing starts.
    const long first = offset + 20;
    long end = first + long(options.frames);  // the closing line's frame: after every other
    for (long f = first; f < first + long(options.frames); ++f) {
        std::string items;
        // Each draw moves the generator on, so adding, removing or reordering one changes the rest
        // of the script for a given seed.
        if (random.Chance(3)) {
            // The pause menu: opened, left alone a few frames, closed.
            const long close = f + random.Range(4, 12);
            // With f = 100 and close = 106 this writes START at 100 and 106, each released a frame
            // later. f becomes 107, so mashing resumes at 108. A menu opened near the last frame
            // may close after it, which is why end is raised to at least close + 2.
            std::snprintf(buf, sizeof(buf), "%ld start\n%ld none\n%ld start\n%ld none\n", f, f + 1, close, close + 1);
            out += buf;
            f = close + 1;
            end = std::max(end, close + 2);
            continue;
        }
        // SELECT is pressed by itself: such a frame draws no buttons, directions or pad position.
        if (random.Chance(3)) {
            items = " select";
        } else {
            // Every button is drawn independently, so several can be down at once, on average 1.8
            // of the six. The directions come at 4% each, and opposite ones may fall in the same
            // frame.
            for (const char* b : kButtons) {
                if (random.Chance(300)) items += std::string(" ") + b;
            }
            for (const char* d : kPad) {
                if (random.Chance(40)) items += std::string(" ") + d;
            }
            if (random.Chance(800)) {
                std::snprintf(buf, sizeof(buf), " pad %d %d", random.Range(-150, 150), random.Range(-150, 150));
                items += buf;
            }
        }
        // Each mashing frame outside the pause menu writes its line, even when nothing was drawn.
        if (items.empty()) items = " none";
        std::snprintf(buf, sizeof(buf), "%ld", f);
        out += buf + items + "\n";
    }
    std::snprintf(buf, sizeof(buf), "%ld none\n", end);
    out += buf;
    return out;
}

// The log is read twice. The first pass gathers the excused frames and the kill height, so the
// second can judge every position with both known, whatever the order of the two channels' lines.
SoakReport CheckHeroLog(const std::string& log, const SoakLimits& limits) {
    SoakReport report;
    report.killHeightKnown = limits.hasKillHeight;
    report.killHeight = limits.killHeight;
    std::set<long> logged;  // frames with a placement or a refused jump
    // First pass: the hero channel's lines and the kill height.
    {
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            // A height given in the limits turns this search off; otherwise the first readable one
            // in the log counts. The 12 is the length of the searched text.
            if (!report.killHeightKnown) {
                const size_t at = line.find("kill height ");
                if (at != std::string::npos) {
                    char* end = nullptr;
                    const float y = std::strtof(line.c_str() + at + 12, &end);
                    // An unmoved end pointer means no number followed. Such a line, or one with
                    // nan or inf, leaves the search open for a later line.
                    if (end != line.c_str() + at + 12 && std::isfinite(y)) {
                        report.killHeightKnown = true;
                        report.killHeight = y;
                    }
                }
            }
            // The channel is tested only after the kill height, because that may stand in a line
            // of another channel.
            if (line.rfind("[hero] ", 0) != 0) continue;
            const long frame = LogFrame(line.c_str() + 7);
            if (line.find(" refused jump of ") != std::string::npos) {
                ++report.refused;
                logged.insert(frame);
            } else if (line.find(" placed ") != std::string::npos) {
                ++report.placed;
                logged.insert(frame);
            } else if (line.find(" timed out") != std::string::npos) {
                ++report.timedOut;
            }
        }
    }
    std::istringstream in(log);
    std::string line;
    bool have = false;
    long prevFrame = 0, heldFrom = 0;
    uint32_t prevState = 0;
    float prev[3] = {0.0f, 0.0f, 0.0f};
    bool heldReported = false, belowBefore = false, belowReported = false, outsideBefore = false;
    bool floorSeen = false;
    float lowestFloor = 0.0f;
    auto find = [&report](const std::string& what) {
        // The list stops at 50 entries so that a bad run stays readable; the counters in the
        // report go on.
        if (report.findings.size() < 50) report.findings.push_back(what);
    };
    while (std::getline(in, line)) {
        if (line.rfind("[heroframe] ", 0) != 0) continue;
        const char* text = line.c_str() + 12;
        const long frame = LogFrame(text);
        char name[64];
        unsigned state = 0;
        char px[32], py[32], pz[32], vx[32], vy[32], vz[32];
        // The suppressed %*ld is not counted, so 8 stands for the name, the state and six numbers.
        // The widths 63 and 31 leave room for each terminator. The numbers are taken as words and
        // converted below, where nan and inf reach the finiteness check.
        if (frame < 0 || std::sscanf(text, "F%*ld %63s %u pos %31s %31s %31s vel %31s %31s %31s", name, &state, px, py,
                                     pz, vx, vy, vz) != 8) {
            continue;
        }
        ++report.heroFrames;
        const float p[3] = {std::strtof(px, nullptr), std::strtof(py, nullptr), std::strtof(pz, nullptr)};
        const float v[3] = {std::strtof(vx, nullptr), std::strtof(vy, nullptr), std::strtof(vz, nullptr)};
        bool finite = true;
        for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(p[i]) && std::isfinite(v[i]);
        char buf[256];
        if (!finite) {
            std::snprintf(buf, sizeof(buf), "F%ld: position or velocity not finite: %s", frame, text);
            find(buf);
            // Skipping the rest keeps the previous values at the last finite frame, so the next
            // good position is compared with that one and no NaN enters the later checks.
            continue;
        }
        // Only these two states set the floor, so the heights passed in a fall cannot lower it and
        // hide the fall.
        if (state == 4 || state == 5) {
            lowestFloor = floorSeen ? std::fmin(lowestFloor, p[1]) : p[1];
            floorSeen = true;
        }
        // With a lowest floor of 2.0, heights below -8.0 count. This estimate is used only while
        // no kill height is known.
        const bool outOfLevel = !report.killHeightKnown && floorSeen && p[1] < lowestFloor - 10.0f;
        if (outOfLevel) {
            if (report.firstOutOfLevel < 0) report.firstOutOfLevel = frame;
            ++report.outOfLevelFrames;
        }
        if (have) {
            if (state != prevState) {
                ++report.states;
                heldFrom = frame;
                heldReported = false;
            }
            // Counted from the frame where the state was first seen. With the default limits, 299
            // frames are just under 10 s and 300 frames report. The flag allows one finding until
            // the state changes.
            const float held = float(frame - heldFrom) * limits.frameSeconds;
            if (!heldReported && !HeldByTheGame(state) && !outOfLevel && held > limits.maxHeldSeconds) {
                std::snprintf(buf, sizeof(buf), "F%ld: state %u held %.1f s since F%ld while the input changes", frame,
                              state, double(held), heldFrom);
                find(buf);
                heldReported = true;
            }
            const float dx = p[0] - prev[0], dy = p[1] - prev[1], dz = p[2] - prev[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d > limits.maxJump) {
                bool isLogged = false;
                // Frames may be missing between two lines, so a placement or refusal in any frame
                // after the previous line excuses the move: from 100 to 103, frames 101 to 103 are
                // looked up.
                for (long f = prevFrame + 1; f <= frame && !isLogged; ++f) isLogged = logged.count(f) != 0;
                if (!isLogged) {
                    std::snprintf(buf, sizeof(buf), "F%ld: unlogged jump of %.2f m from %.2f %.2f %.2f to %.2f %.2f %.2f",
                                  frame, double(d), double(prev[0]), double(prev[1]), double(prev[2]), double(p[0]),
                                  double(p[1]), double(p[2]));
                    find(buf);
                }
            }
        } else {
            // The first usable line has no predecessor: it only starts the state's clock.
            heldFrom = frame;
        }
        const bool below = report.killHeightKnown && p[1] < report.killHeight;
        // A single frame below passes; the second in a row reports, then nothing more until he has
        // been back at or above the height.
        if (below && belowBefore && !belowReported) {
            std::snprintf(buf, sizeof(buf), "F%ld: below the kill height %.2f for more than a frame (y %.2f)", frame,
                          double(report.killHeight), double(p[1]));
            find(buf);
            belowReported = true;
        }
        if (!below) belowReported = false;
        belowBefore = below;
        const float m = limits.fenceMargin;
        // With a fence edge at x = 20 and a margin of 0.5, 20.5 is still inside and 20.6 is out.
        // Every frame outside is counted, but only the step from inside to outside makes a
        // finding.
        const bool outside = limits.hasFence && (p[0] < limits.fenceMinX - m || p[0] > limits.fenceMaxX + m ||
                                                 p[2] < limits.fenceMinZ - m || p[2] > limits.fenceMaxZ + m);
        if (outside) {
            ++report.outsideFenceFrames;
            if (!outsideBefore) {
                std::snprintf(buf, sizeof(buf), "F%ld: out past the area's fence at %.2f %.2f %.2f (state %u)", frame,
                              double(p[0]), double(p[1]), double(p[2]), state);
                find(buf);
            }
        }
        outsideBefore = outside;
        have = true;
        prevFrame = frame;
        prevState = state;
        for (int i = 0; i < 3; ++i) prev[i] = p[i];
    }
    // Without this, a log with no hero lines would have no findings and count as passed.
    if (report.heroFrames == 0) report.findings.push_back("no heroframe lines: the hero never ran (--log hero,heroframe)");
    return report;
}

}  // namespace tools
