// Measuring sound: the amplitude of one frequency in a run of samples (Goertzel), as the peak
// of a sine of that frequency, and its level in dBFS. Shared by the audio tests and demos.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace soundbank {

// Samples x[0], x[stride], ... (count of them) at `rate` Hz; 0 for none.
template <class Sample>
double ToneAmplitude(const Sample* x, size_t count, size_t stride, double hz, double rate = 48000.0) {
    const double w = 2 * 3.14159265358979323846 * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = double(x[i * stride]) + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return count ? 2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(count) : 0.0;
}

// One channel of interleaved stereo between two sample indices (clamped to the capture).
template <class Sample>
double StereoToneAmplitude(const Sample* interleaved, size_t frames, size_t from, size_t to, unsigned channel,
                           double hz, double rate = 48000.0) {
    to = std::min(to, frames);
    return to > from ? ToneAmplitude(interleaved + 2 * from + channel, to - from, 2, hz, rate) : 0.0;
}

// An amplitude of 16-bit samples in dB below full scale; -999 for silence.
inline double Dbfs(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude / 32768.0) : -999.0; }

}  // namespace soundbank
