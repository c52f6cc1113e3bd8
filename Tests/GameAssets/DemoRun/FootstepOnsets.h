// The hero's footsteps as a game run logs and plays them: the frames of its touch-down lines
// ("[hero] F<frame> <name> footstep foot <i> surface <s>"), and the check that each step's
// DemoStep is heard from its frame on: in the WAV's left channel, with the steady hum taken out
// (the signal less itself one hum period earlier), the first 1-ms window above 1000 after a
// window below 250 (it or the one before it: an onset that falls inside a window leaves that
// window part-loud) lies within the line's frame: the logic update of frame F starts the sound
// and the mixer plays it from that frame's own samples on. A game frame is two display periods
// of audio (2 × 48,000 / 59.83 samples). A step within 3 frames after another is skipped (the
// earlier step hides its onset); every other step must be heard.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/GameAssets/DemoRun/DemoRunProcess.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace demorun {

// The frames of the touch-down lines (with foot `foot` only when 0 or 1), from `from` on.
inline std::set<int> FootstepFrames(const std::string& log, int from = 0, int foot = -1) {
    std::set<int> steps;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("[hero] F") != 0) continue;
        const size_t at = line.find(" footstep foot ");
        if (at == std::string::npos) continue;
        if (foot >= 0 && std::atoi(line.c_str() + at + 15) != foot) continue;
        const int f = std::atoi(line.c_str() + 8);
        if (f >= from) steps.insert(f);
    }
    return steps;
}

// The mix's left channel with its steady hum taken out: the signal less itself one hum period
// earlier, the period being the shift that best repeats the 0.1 s after a quiet frame.
struct HumFreeMix {
    std::vector<int16_t> pcm;
    size_t period = 0;
    static constexpr size_t kWindow = 48;  // 1 ms at 48 kHz

    // False (with a test failure) when the mix cannot be read or has no quiet stretch there.
    bool Read(const std::string& wav, int quietFrame) {
        uint32_t rate = 0;
        std::string why;
        EXPECT_TRUE(soundbank::ReadWav(wav, pcm, rate, &why, 0)) << why;
        EXPECT_EQ(rate, 48000u);
        if (pcm.empty() || rate != 48000u) return false;
        const size_t quiet = size_t(double(quietFrame) * kSamplesPerGameFrame);
        if (quiet <= 4800u || quiet + 4800 >= pcm.size()) {
            ADD_FAILURE() << "no quiet stretch at F" << quietFrame;
            return false;
        }
        double best = 0.0;
        for (size_t p = 100; p < 2400; ++p) {
            double d = 0.0;
            for (size_t i = 0; i < 4800; i += 7) d += std::fabs(double(pcm[quiet + i]) - double(pcm[quiet + i - p]));
            if (period == 0 || d < best) best = d, period = p;
        }
        return true;
    }
    double Level(size_t at) const {
        double sum = 0.0;
        for (size_t i = at; i < at + kWindow && i < pcm.size(); ++i) {
            const double v = double(pcm[i]) - double(pcm[i - period]);
            sum += v * v;
        }
        return std::sqrt(sum / double(kWindow));
    }
    // The first 1-ms window above 1000 after one below 250 (it or the one before it: an onset
    // that falls inside a window leaves that window part-loud), searched from 2 frames before
    // `frame` to 3 after: its first sample, 0 when there is none.
    size_t OnsetNear(int frame) const {
        const double expected = double(frame) * kSamplesPerGameFrame;
        for (size_t at = size_t(expected - 2.0 * kSamplesPerGameFrame); at + kWindow < pcm.size(); at += kWindow) {
            if (Level(at) > 1000.0 && (Level(at - kWindow) < 250.0 || Level(at - 2 * kWindow) < 250.0)) return at;
            if (double(at) > expected + 3.0 * kSamplesPerGameFrame) break;
        }
        return 0;
    }
    // The same for a sound that starts over another one: the first 1-ms window above 1000 and at
    // least three times as loud as each of the four windows 2 to 5 ms before it.
    size_t RiseNear(int frame) const {
        const double expected = double(frame) * kSamplesPerGameFrame;
        for (size_t at = size_t(expected - 2.0 * kSamplesPerGameFrame); at + kWindow < pcm.size(); at += kWindow) {
            const double level = Level(at);
            bool rise = level > 1000.0;
            for (size_t k = 2; k <= 5 && rise; ++k) rise = level >= 3.0 * Level(at - k * kWindow);
            if (rise) return at;
            if (double(at) > expected + 3.0 * kSamplesPerGameFrame) break;
        }
        return 0;
    }
};

// Checks each step's onset: the steps heard in time; *missed gets those without an onset.
// `quietFrame`: a frame before the steps whose following 0.1 s carries only the hum.
inline size_t CheckFootstepOnsets(const std::string& wav, const std::set<int>& steps, int quietFrame, size_t* missed) {
    *missed = 0;
    HumFreeMix mix;
    if (steps.empty() || !mix.Read(wav, quietFrame)) return 0;
    int previous = -100;
    size_t checked = 0;
    for (const int f : steps) {
        const bool afterAnother = f - previous < 4;
        previous = f;
        if (afterAnother) continue;
        const size_t onset = mix.OnsetNear(f);
        SCOPED_TRACE("step F" + std::to_string(f));
        if (onset == 0) {
            ++*missed;
            continue;
        }
        const double frames = (double(onset) - double(f) * kSamplesPerGameFrame) / kSamplesPerGameFrame;
        EXPECT_GE(frames, -0.1);
        EXPECT_LT(frames, 1.0);
        ++checked;
    }
    return checked;
}

}  // namespace demorun
