// Audio data writer: sources, DSP ADPCM encoder, resource bodies and the streams table.
#include "Tools/Lib/soundbank/SoundBank.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "BaseUtils/BUCrc.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Platform/Fs/HostWrite.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace soundbank {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Limits before rounding, so the cast cannot overflow.
int16_t Clamp16(double v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : std::lround(v)); }

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}

// Least-squares second-order predictor over [from, to) (11-bit fixed point).
void FitPair(const std::vector<int16_t>& x, size_t from, size_t to, double& c1, double& c2) {
    double r11 = 0, r12 = 0, r22 = 0, r01 = 0, r02 = 0;
    // Each term needs two earlier samples, so the sum starts at index 2 at the earliest; a later
    // range reads the two samples before it.
    for (size_t i = from < 2 ? 2 : from; i < to; ++i) {
        const double a = x[i - 1], b = x[i - 2], y = x[i];
        r11 += a * a;
        r12 += a * b;
        r22 += b * b;
        r01 += y * a;
        r02 += y * b;
    }
    const double det = r11 * r22 - r12 * r12;
    // The two delayed signals are proportional here, and the pair has no unique solution. One
    // coefficient is fitted instead: a constant signal gives c1 = 1, silence gives 0.
    if (std::fabs(det) < 1e-6) {
        c1 = r11 > 0 ? r01 / r11 : 0;
        c2 = 0;
        return;
    }
    // Cramer's rule on the two normal equations.
    c1 = (r01 * r22 - r02 * r12) / det;
    c2 = (r02 * r11 - r01 * r12) / det;
}

// 1.0 becomes 2048; values of about 16 and more are clamped to 32767.
int16_t Coef(double c) { return Clamp16(c * 2048.0); }

}  // namespace

uint32_t Crc(const std::string& name) { return BUCRCGenerate(name.c_str()); }

std::vector<int16_t> Sine(float hz, float seconds, uint32_t rate, float amplitude) {
    // The length is cut down to whole samples: 0.5 s at 32000 Hz is 16000.
    std::vector<int16_t> v(size_t(seconds * float(rate)));
    for (size_t i = 0; i < v.size(); ++i) v[i] = Clamp16(amplitude * 32767.0 * std::sin(2 * kPi * hz * double(i) / rate));
    return v;
}

std::vector<int16_t> Chirp(float hz0, float hz1, float seconds, uint32_t rate, float amplitude) {
    std::vector<int16_t> v(size_t(seconds * float(rate)));
    double phase = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double f = hz0 + (hz1 - hz0) * double(i) / double(v.size());
        // The phase is summed step by step, so the changing frequency bends the wave without
        // jumps. Computing it from the current frequency and time alone would sweep too fast.
        phase += 2 * kPi * f / rate;
        v[i] = Clamp16(amplitude * 32767.0 * std::sin(phase));
    }
    return v;
}

std::vector<int16_t> NoiseBurst(float seconds, uint32_t rate, uint32_t seed, float amplitude) {
    std::vector<int16_t> v(size_t(seconds * float(rate)));
    uint32_t s = seed ? seed : 1;
    for (size_t i = 0; i < v.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        const double env = 1.0 - double(i) / double(v.size());
        // Takes the upper 16 bits of the generator, centred on zero, under an envelope that falls
        // linearly from 1 towards 0.
        v[i] = Clamp16(amplitude * env * (double(int32_t(s >> 16) - 32768)));
    }
    return v;
}

std::vector<int16_t> Click(float seconds, uint32_t rate) {
    std::vector<int16_t> v(size_t(seconds * float(rate)));
    // Only the first 32 samples sound, decaying from 20000 to about 7358 at sample 6; the rest
    // stay zero.
    for (size_t i = 0; i < v.size() && i < 32; ++i) v[i] = Clamp16(20000.0 * std::exp(-double(i) / 6.0));
    return v;
}

size_t FullScaleSamples(const std::vector<int16_t>& pcm) {
    size_t n = 0;
    // -32767 counts too, since a sine at amplitude 1 peaks at 32767 on one side and -32767 on the
    // other.
    for (int16_t v : pcm) n += v >= 32767 || v <= -32767;
    return n;
}

// Walks the RIFF chunks and copies one channel out of the first usable data chunk. The format
// chunk has to come before it, because data is skipped until a channel count and 16 bits are
// known.
bool ReadWav(const std::string& path, std::vector<int16_t>& pcm, uint32_t& rate, std::string* why, uint32_t channel) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *why = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
        *why = "not a RIFF WAVE file";
        return false;
    }
    uint32_t channels = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the walk, which keeps the reads
        // below inside the buffer.
        if (size > b.size() - body) break;
        if (!std::memcmp(b.data() + at, "fmt ", 4) && size >= 16) {
            if ((b[body] | b[body + 1] << 8) != 1) {
                *why = "not PCM";
                return false;
            }
            channels = b[body + 2] | b[body + 3] << 8;
            rate = u32(body + 4);
            bits = b[body + 14] | b[body + 15] << 8;
        } else if (!std::memcmp(b.data() + at, "data", 4) && channels && bits == 16) {
            if (channel >= channels) {
                *why = "no channel " + std::to_string(channel);
                return false;
            }
            // A frame is one sample of each channel; a trailing partial one is dropped, so 10
            // bytes of stereo give 2 frames.
            const size_t frames = size / (2 * channels);
            pcm.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                // In stereo, channel 1 of frame 3 lies at body + (3 * 2 + 1) * 2 = body + 14.
                const size_t p = body + (i * channels + channel) * 2;
                pcm[i] = int16_t(b[p] | b[p + 1] << 8);
            }
            return rate > 0;
        }
        // Chunks are padded to an even length: a body of 5 bytes is followed by one more before
        // the next header.
        at = body + size + (size & 1);
    }
    *why = "no 16-bit PCM data";
    return false;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& pcm, uint32_t rate) {
    std::vector<uint8_t> b;
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk, 8 for the
    // data header, then the samples.
    Put32(b, uint32_t(36 + pcm.size() * 2));
    tag("WAVE");
    tag("fmt ");
    Put32(b, 16);
    // Two 16-bit fields in one word: format 1 (PCM) in the low half, one channel in the high half.
    // The word after the byte rate packs 2 bytes per frame and 16 bits the same way.
    Put32(b, 1 | (1u << 16));
    Put32(b, rate);
    Put32(b, rate * 2);
    Put32(b, 2 | (16u << 16));
    tag("data");
    Put32(b, uint32_t(pcm.size() * 2));
    for (int16_t s : pcm) {
        b.push_back(uint8_t(s));
        b.push_back(uint8_t(uint16_t(s) >> 8));
    }
    FILE* f = platform::HostFopenForWrite(path.c_str(), nullptr);
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The file is closed even after a short write, and a failed close counts as failure because
    // buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

// Fills eight predictor pairs: pair 0 stays zero (no prediction), pair 1 fits the whole signal,
// and pairs 2 to 7 are the centres of six clusters of per-frame fits.
void FitCoefficients(const std::vector<int16_t>& pcm, int16_t coefs[16]) {
    std::memset(coefs, 0, 32);
    double c1 = 0, c2 = 0;
    FitPair(pcm, 0, pcm.size(), c1, c2);
    coefs[2] = Coef(c1);
    coefs[3] = Coef(c2);
    // The frames' own predictors, clustered into six pairs (k-means from evenly spaced frames).
    std::vector<std::pair<double, double>> fits;
    for (size_t at = 0; at + 14 <= pcm.size(); at += 14) {
        FitPair(pcm, at, at + 14, c1, c2);
        // Wild fits are left out so that they do not drag a centre away.
        if (std::fabs(c1) < 4 && std::fabs(c2) < 4) fits.emplace_back(c1, c2);
    }
    std::vector<std::pair<double, double>> centres = {{1.0, 0.0}, {2.0, -1.0}, {1.5, -0.5}, {0.5, 0.0}, {1.8, -0.9}, {1.2, -0.3}};
    // The starting centres come from fits spread over the signal: 12 fits give numbers 0, 2, 4, 6,
    // 8 and 10, while 3 fits give 0, 0, 1, 1, 2, 2. With no fits, as for fewer than 14 samples,
    // the fixed pairs above remain.
    for (size_t k = 0; k < centres.size() && !fits.empty(); ++k) centres[k] = fits[k * fits.size() / centres.size()];
    for (int iter = 0; iter < 8 && !fits.empty(); ++iter) {
        std::vector<double> s1(6, 0), s2(6, 0), cnt(6, 0);
        for (const auto& f : fits) {
            size_t best = 0;
            double bd = 1e30;
            for (size_t k = 0; k < 6; ++k) {
                const double d = (f.first - centres[k].first) * (f.first - centres[k].first) +
                                 (f.second - centres[k].second) * (f.second - centres[k].second);
                if (d < bd) bd = d, best = k;
            }
            s1[best] += f.first;
            s2[best] += f.second;
            cnt[best] += 1;
        }
        for (size_t k = 0; k < 6; ++k) {
            // A centre that attracted no fit keeps its place, which also avoids dividing by zero.
            if (cnt[k] > 0) centres[k] = {s1[k] / cnt[k], s2[k] / cnt[k]};
        }
    }
    for (size_t k = 0; k < 6; ++k) {
        coefs[4 + 2 * k] = Coef(centres[k].first);
        coefs[5 + 2 * k] = Coef(centres[k].second);
    }
}

// Tries each of the 8 pairs with each of the 16 shifts on a frame, decoding as it goes, and keeps
// the one with the least squared error. The choice is made frame by frame, without looking ahead.
std::vector<uint8_t> EncodeAdpcmWith(const std::vector<int16_t>& pcm, const int16_t coefs[16]) {
    std::vector<uint8_t> out(ADDspAdpcmBytesFor(uint32_t(pcm.size())), 0);
    int32_t h1 = 0, h2 = 0;
    for (size_t frame = 0; frame * 14 < pcm.size(); ++frame) {
        const size_t at = frame * 14;
        // The last frame may be short: 30 samples make frames of 14, 14 and 2.
        const size_t n = pcm.size() - at < 14 ? pcm.size() - at : 14;
        double bestErr = 1e300;
        uint8_t best[8] = {};
        int32_t bestH1 = 0, bestH2 = 0;
        for (int idx = 0; idx < 8; ++idx) {
            const int32_t c1 = coefs[idx * 2], c2 = coefs[idx * 2 + 1];
            for (int shift = 0; shift < 16; ++shift) {
                // The frame's first byte holds the pair in its high nibble and the shift in its
                // low one: pair 2 with shift 5 is 0x25.
                uint8_t f[8] = {uint8_t(idx << 4 | shift)};
                int32_t a = h1, b = h2;
                double err = 0;
                for (size_t i = 0; i < n; ++i) {
                    // Predicts from decoded samples, not the originals, since those are all a
                    // decoder has; otherwise the errors would build up. The shift by 11 undoes the
                    // 2048 scale: c1 = 2048, c2 = 0 repeats the previous sample.
                    const int32_t pred = (a * c1 + b * c2) >> 11;
                    const double step = double(1 << shift);
                    long q = std::lround(double(pcm[at + i] - pred) / step);
                    // The range of a signed 4-bit value.
                    q = q < -8 ? -8 : q > 7 ? 7 : q;
                    int32_t s = pred + int32_t(q) * (1 << shift);
                    s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
                    const double e = double(pcm[at + i]) - s;
                    err += e * e;
                    // A candidate that can no longer win is dropped; its half-filled frame is not
                    // copied, as the test below needs a smaller error.
                    if (err >= bestErr) break;
                    // Even samples go to the high nibble, odd ones to the low; -1 is stored as
                    // 0xF.
                    f[1 + i / 2] |= uint8_t((q & 0xF) << ((i & 1) ? 0 : 4));
                    b = a;
                    a = s;
                }
                if (err < bestErr) {
                    bestErr = err;
                    std::memcpy(best, f, 8);
                    bestH1 = a;
                    bestH2 = b;
                }
            }
        }
        std::memcpy(&out[frame * 8], best, 8);
        // The next frame predicts from the winner's last two decoded samples, not from those of
        // the last candidate tried.
        h1 = bestH1;
        h2 = bestH2;
    }
    return out;
}

std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, uint32_t rate, ADDspAdpcmHeader& h) {
    h = ADDspAdpcmHeader();
    FitCoefficients(pcm, h.aiCoefs);
    std::vector<uint8_t> data = EncodeAdpcmWith(pcm, h.aiCoefs);
    h.uiSampleCount = uint32_t(pcm.size());
    // Counts all nibbles, including the two that head each frame.
    h.uiNibbleCount = uint32_t(data.size() * 2);
    h.uiSampleRate = rate;
    // Addresses count nibbles, so 2 is the first sample, just after the first frame's header byte.
    h.uiCurrentAddress = 2;
    h.uiPredScale = data.empty() ? 0 : data[0];
    return data;
}

// Ratio of the reference's energy to that of the difference, over the length both share: 1000 to 1
// is 30 dB. An exact match has no noise to divide by and reports 200.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test) {
    double s = 0, n = 0;
    for (size_t i = 0; i < ref.size() && i < test.size(); ++i) {
        s += double(ref[i]) * ref[i];
        const double d = double(ref[i]) - test[i];
        n += d * d;
    }
    return n == 0 ? 200.0 : 10.0 * std::log10(s / n);
}

std::vector<uint8_t> RPCBody(const std::vector<Curve>& curves, int64_t totalOverride) {
    tools::PakWriter w;
    uint32_t total = 0;
    for (const Curve& c : curves) total += uint32_t(c.x.size());
    w.Begin(kSubAudio_RPCHeader, 1);
    w.U32(uint32_t(curves.size()));
    // The header carries the number of points of all curves together; a totalOverride of 0 or more
    // replaces it, so a count that disagrees with the curves can be written.
    w.U32(totalOverride >= 0 ? uint32_t(totalOverride) : total);
    w.End();
    for (const Curve& c : curves) {
        w.Begin(kSubAudio_RPCCurve, 1);
        w.U32(c.flags);
        w.U32(uint32_t(c.x.size()));
        w.U32(Crc(c.variable));
        w.F32(c.def);
        w.F32(c.min);
        w.F32(c.max);
        w.F32(c.cutOff);
        // All x values come before all y values, and the count above is taken from x alone, so y
        // must have the same length.
        for (float x : c.x) w.F32(x);
        for (float y : c.y) w.F32(y);
        w.End();
    }
    return w.Data();
}

std::vector<uint8_t> CategoryBody(const Category& c, uint32_t version) {
    std::vector<uint8_t> b;
    Put32(b, c.flags);
    Put32(b, c.maxInstances);
    PutF(b, c.volume);
    PutF(b, c.fadeIn);
    PutF(b, c.fadeOut);
    // 0xFFFFFFFF stands for no parent, so that an empty name is not hashed.
    Put32(b, c.parent.empty() ? 0xFFFFFFFFu : Crc(c.parent));
    // Version 3 ends here, without the ducking fields.
    if (version == 3) return b;
    PutF(b, c.duckedVolume);
    PutF(b, c.release);
    PutF(b, c.attack);
    Put32(b, uint32_t(c.duckers.size()));
    for (const std::string& d : c.duckers) Put32(b, Crc(d));
    return b;
}

std::vector<uint8_t> CueBody(const Cue& c, uint32_t version) {
    std::vector<uint8_t> b;
    Put32(b, c.flags);
    Put32(b, c.maxInstances);
    PutF(b, c.doppler);
    PutF(b, 0);
    PutF(b, 0);
    Put32(b, uint32_t(c.sounds.size()));
    Put32(b, 0);
    if (version >= 6) {
        Put32(b, c.maxPerOwner);
        PutF(b, 1.0f);
    }
    // A cue without sounds ends with its fixed fields; the curve and the two floats of flag
    // 0x20000 are left out too.
    if (c.sounds.empty()) return b;
    for (const std::string& s : c.sounds) Put32(b, Crc(s));
    // A sound without a weight of its own gets an equal share, 0.25 among four. Given weights are
    // written as they are, without scaling the sum to 1.
    for (size_t i = 0; i < c.sounds.size(); ++i) PutF(b, i < c.weights.size() ? c.weights[i] : 1.0f / float(c.sounds.size()));
    Put32(b, c.curve.empty() ? 0 : Crc(c.curve));
    if (c.flags & 0x20000) {
        PutF(b, -1.0f);
        PutF(b, 1.0f);
    }
    return b;
}

// Counts events, sample slots and curve points over all tracks first, because the header that
// carries the totals comes before the tracks.
std::vector<uint8_t> SoundBody(const Sound& s, uint32_t chunkVersion) {
    uint32_t events = 0, slots = 0, points = 0;
    for (const Track& t : s.tracks) {
        events += uint32_t(t.events.size());
        for (const Event& e : t.events) {
            slots += uint32_t(e.samples.size());
            points += uint32_t(e.times.size());
        }
    }
    tools::PakWriter w;
    w.Begin(kSubAudio_SoundHeader, 1);
    const uint32_t cat = s.category.empty() ? 0xFFFFFFFFu : Crc(s.category);
    // Version 2 stores each field as a full word. Other versions pack the priority, counts and
    // flags into single bytes, so a value has to stay below 256 to survive: 300 events would be
    // written as 44.
    if (chunkVersion == 2) {
        w.U32(cat);
        w.U32(s.priority);
        w.F32(s.volume);
        w.F32(s.pitch);
        w.U32(uint32_t(s.tracks.size()));
        w.U32(uint32_t(s.curves.size()));
        w.U32(events);
        w.U32(slots);
        w.U32(points);
        w.U32(s.flags);
    } else {
        w.U32(cat);
        w.F32(s.volume);
        w.F32(s.pitch);
        w.U8(uint8_t(s.priority));
        w.U8(uint8_t(s.tracks.size()));
        w.U8(uint8_t(s.curves.size()));
        w.U8(uint8_t(events));
        w.U8(uint8_t(slots));
        w.U8(uint8_t(points));
        w.U8(uint8_t(s.flags));
        w.U8(0);
    }
    w.End();
    for (const Track& t : s.tracks) {
        // The track chunk stays open around its header and events and is closed after the last
        // event, so they nest inside it.
        w.Begin(kSubAudio_Track, 1);
        w.Begin(kSubAudio_TrackHeader, 1);
        w.F32(t.volume);
        w.U32(uint32_t(t.events.size()));
        w.F32(t.fadeIn);
        w.F32(t.fadeOut);
        w.U32(t.fadeCurve);
        w.End();
        for (const Event& e : t.events) {
            // Kinds 1, 2, 4 and 8 have chunk types of their own; any other kind is written as a
            // notify event, and only kind 16 adds a marker to the five common words.
            const uint32_t type = e.kind == 1 ? kSubAudio_PlayEvent : e.kind == 2 ? kSubAudio_StopEvent
                                : e.kind == 8 ? kSubAudio_PitchEvent : e.kind == 4 ? kSubAudio_VolumeEvent
                                : kSubAudio_NotifyEvent;
            w.Begin(type, 1);
            w.U32(e.flags);
            w.F32(e.start);
            w.F32(e.delay);
            w.U32(e.repeat);
            w.F32(e.interval);
            if (e.kind == 1) {
                w.F32(e.volMin);
                w.F32(e.volMax);
                w.F32(e.pitchMin);
                w.F32(e.pitchMax);
                w.U32(e.loops);
                w.U32(uint32_t(e.samples.size()));
                w.F32(e.silenceChance);
                w.F32(e.silenceDuration);
                for (const std::string& n : e.samples) w.U32(Crc(n));
                for (size_t i = 0; i < e.samples.size(); ++i)
                    w.F32(i < e.weights.size() ? e.weights[i] : 1.0f / float(e.samples.size()));
            } else if (e.kind == 4 || e.kind == 8) {
                // The count comes from times, so values must have as many entries.
                w.U32(uint32_t(e.times.size()));
                w.F32(e.duration);
                for (float t2 : e.times) w.F32(t2);
                for (float v : e.values) w.F32(v);
            } else if (e.kind == 16) {
                w.U32(e.marker);
            }
            w.End();
        }
        w.End();
    }
    // A sound without curves has no curve chunk at all, rather than an empty one.
    if (!s.curves.empty()) {
        w.Begin(kSubAudio_SoundCurves, 1);
        for (const std::string& c : s.curves) w.U32(Crc(c));
        w.End();
    }
    return w.Data();
}

// Writes up to two channels as one discardable chunk holding a header, the optional subtitle and
// the sample. Sizes and sample counts are taken from the first channel, so both must have the same
// length.
std::vector<uint8_t> SampleStreamed(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                                    const std::vector<uint8_t>* subtitle, uint32_t subtitleId) {
    std::vector<std::vector<uint8_t>> data;
    ADDspAdpcmHeader headers[2];
    for (size_t ch = 0; ch < channels.size() && ch < 2; ++ch) data.push_back(EncodeAdpcm(channels[ch], rate, headers[ch]));
    const uint32_t bytes = data.empty() ? 0 : uint32_t(data[0].size());
    tools::PakWriter w;
    w.Begin(kChunk_DiscardableData, 1);
    w.Begin(kSubAudio_SampleHeader, 1);
    w.U32(1);
    w.End();
    if (subtitle) {
        w.Begin(kSubAudio_Subtitle, 1);
        w.U32(subtitleId);
        w.Bytes(subtitle->data(), subtitle->size());
        w.End();
    }
    w.Begin(kSubAudio_Sample, 1);
    w.U32(0xFFFFFFFFu);
    w.Zeros(16);  // no extra header
    w.U32(uint32_t(data.size()));
    w.U32(bytes);
    w.U32(channels.empty() ? 0 : uint32_t(channels[0].size()));
    w.U32(0);
    w.U32(rate);
    // Two ADPCM headers are written even for mono, where the second keeps its default values; this
    // fixes where the channel data starts.
    for (int ch = 0; ch < 2; ++ch) {
        uint8_t h[ADDspAdpcmHeader::kBytes];
        headers[ch].Write(h);
        w.Bytes(h, sizeof(h));
    }
    for (const std::vector<uint8_t>& d : data) w.Bytes(d.data(), d.size());
    w.End();
    w.End();
    return w.Data();
}

std::vector<uint8_t> SubtitleLanguageBlock(const std::vector<SubtitleLine>& lines) {
    std::vector<uint8_t> b;
    Put32(b, uint32_t(lines.size()));
    uint32_t offset = 0;
    for (const SubtitleLine& l : lines) {
        Put32(b, offset);
        PutF(b, l.start);
        PutF(b, l.end);
        // Offsets count 16-bit characters, not bytes, with one more for the terminator: after a
        // line of 5 characters the next starts at 6.
        offset += uint32_t(l.text.size()) + 1;
    }
    for (const SubtitleLine& l : lines) {
        for (char16_t c : l.text) {
            b.push_back(uint8_t(c));
            b.push_back(uint8_t(c >> 8));
        }
        b.push_back(0);
        b.push_back(0);
    }
    return b;
}

// A table of offset and size per language, then the blocks. Offsets count bytes from the end of
// the table: blocks of 40 and 24 bytes start at 0 and 40.
std::vector<uint8_t> SubtitleBlock(const std::vector<std::vector<uint8_t>>& perLanguage) {
    std::vector<uint8_t> b;
    uint32_t offset = 0;
    for (const std::vector<uint8_t>& l : perLanguage) {
        Put32(b, offset);
        Put32(b, uint32_t(l.size()));
        offset += uint32_t(l.size());
    }
    for (const std::vector<uint8_t>& l : perLanguage) b.insert(b.end(), l.begin(), l.end());
    return b;
}

Stream PlayableStream(const std::string& name, const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                      const std::vector<uint32_t>& markers) {
    Stream s;
    s.name = name;
    s.rate = rate;
    s.channels = uint32_t(channels.size());
    s.frames = channels.empty() ? 0 : uint32_t(channels[0].size());
    std::vector<std::vector<uint8_t>> enc;
    std::vector<ADDspAdpcmHeader> headers(channels.size());
    for (size_t c = 0; c < channels.size(); ++c) enc.push_back(EncodeAdpcm(channels[c], rate, headers[c]));
    s.bytesPerChannel = enc.empty() ? 0 : uint32_t(enc[0].size());
    // Interleaves the channels in blocks of 4096 bytes, the last one shorter: 5000 bytes per
    // channel make rounds of 4096 and 904. Each channel must encode to the size of the first,
    // which sets the range copied from all of them.
    for (uint32_t at = 0; at < s.bytesPerChannel; at += 4096) {
        const uint32_t n = s.bytesPerChannel - at < 4096 ? s.bytesPerChannel - at : 4096;
        for (const auto& e : enc) s.data.insert(s.data.end(), e.begin() + at, e.begin() + at + n);
    }
    // Extra header: lengths (words) of four arrays, four pointer words, the arrays, ADPCM headers.
    Put32(s.extra, uint32_t(markers.size()));
    for (int i = 0; i < 3; ++i) Put32(s.extra, 0);
    for (int i = 0; i < 4; ++i) Put32(s.extra, 0);
    for (uint32_t m : markers) Put32(s.extra, m);
    s.usable = 1;
    // The ADPCM headers close the extra header, because DecodeStreamChannel finds them by counting
    // back from its end.
    s.adpcmArea = uint32_t(channels.size() * ADDspAdpcmHeader::kBytes);
    for (const auto& h : headers) {
        uint8_t b[ADDspAdpcmHeader::kBytes];
        h.Write(b);
        s.extra.insert(s.extra.end(), b, b + sizeof(b));
    }
    return s;
}

// Appends the block behind the ADPCM headers. A second call adds to the size but replaces the id
// and duration.
void AddStreamSubtitles(Stream& s, const std::vector<uint8_t>& block, uint32_t id, float duration) {
    s.extra.insert(s.extra.end(), block.begin(), block.end());
    s.subtitleSize += uint32_t(block.size());
    s.subtitleId = id;
    s.subtitleDuration = duration;
}

std::vector<int16_t> DecodeStreamChannel(const Stream& s, uint32_t channel) {
    std::vector<int16_t> out(s.frames);
    // A missing channel, or an extra header too short for its stated areas, gives an empty result
    // instead of silence.
    if (channel >= s.channels || s.extra.size() < size_t(s.adpcmArea) + s.subtitleSize) return {};
    ADDspAdpcmHeader h;
    // Counts back over the subtitles and the ADPCM area, then forward to this channel's header, so
    // the markers' length does not matter.
    h.Read(s.extra.data() + s.extra.size() - s.subtitleSize - s.adpcmArea + channel * ADDspAdpcmHeader::kBytes);
    std::vector<uint8_t> bytes;
    for (uint32_t at = 0; at < s.bytesPerChannel; at += 4096) {
        const uint32_t n = s.bytesPerChannel - at < 4096 ? s.bytesPerChannel - at : 4096;
        // Full rounds before this one take at * channels bytes, and the earlier channels of this
        // round n each. With two channels of 5000 bytes, channel 1 is read from 4096 and then from
        // 8192 + 904 = 9096.
        const size_t block = size_t(at) * s.channels + size_t(channel) * n;
        bytes.insert(bytes.end(), s.data.begin() + long(block), s.data.begin() + long(block + n));
    }
    int16_t h1 = h.iHist1, h2 = h.iHist2;
    ADDecodeDspAdpcm(bytes.data(), uint32_t(bytes.size()), s.frames, h.aiCoefs, h1, h2, out.data());
    return out;
}

// Writes the languages, the groups, a table of fixed-size records and then the streams' bytes, to
// which the records point by offset from the start of the file.
std::vector<uint8_t> StreamsDat(const StreamsFile& f) {
    std::vector<uint8_t> b;
    Put32(b, 0x53545244);  // not read
    Put32(b, f.version);
    size_t m = 0;
    // Each language gets as many records as the longest one has streams, so a record's place
    // follows from language and index alone.
    for (const auto& l : f.perLanguage) m = l.size() > m ? l.size() : m;
    Put32(b, uint32_t(m));
    Put32(b, uint32_t(f.languages.size()));
    for (uint8_t l : f.languages) Put32(b, l);
    uint32_t keys = 0;
    for (const auto& g : f.groups) keys += uint32_t(g.members.size());
    Put32(b, uint32_t(f.groups.size()));
    Put32(b, keys);
    for (const auto& g : f.groups) {
        Put32(b, Crc(g.name));
        Put32(b, uint32_t(g.members.size()));
        for (const std::string& k : g.members) Put32(b, Crc(k));
    }
    const size_t recordsAt = b.size();
    // Reserves the whole table, 20 words a record, before any stream is appended, so the offsets
    // stay right. With 3 streams per language, stream 2 of language 1 is record 5, at byte 400 of
    // the table.
    b.resize(recordsAt + m * f.languages.size() * 80, 0);
    for (size_t l = 0; l < f.languages.size(); ++l) {
        for (size_t i = 0; i < m; ++i) {
            uint8_t* r = &b[recordsAt + (l * m + i) * 80];
            auto set = [&](size_t word, uint32_t v) {
                for (int k = 0; k < 4; ++k) r[word * 4 + k] = uint8_t(v >> (8 * k));
            };
            // A language with fewer streams marks the gap with 0xFFFFFFFF in the first word; the
            // record's other words stay zero.
            if (l >= f.perLanguage.size() || i >= f.perLanguage[l].size()) {
                set(0, 0xFFFFFFFFu);
                continue;
            }
            const Stream& s = f.perLanguage[l][i];
            set(0, Crc(s.name));
            set(1, uint32_t(s.extra.size() + s.data.size()));
            set(2, uint32_t(b.size()));
            set(6, s.subtitleSize);
            set(7, s.subtitleSize ? uint32_t(s.stringSlot) : 0u);  // entries without subtitles as before
            set(8, s.subtitleId);
            uint32_t duration;
            std::memcpy(&duration, &s.subtitleDuration, 4);
            set(9, duration);
            set(10, uint32_t(s.extra.size()));
            set(11, s.usable);
            set(13, 0);
            set(12, s.adpcmArea);
            set(14, s.channels);
            set(15, s.bytesPerChannel);
            set(16, s.frames);
            set(18, s.rate);
            // The record took the end of the file as its offset before these inserts, so it points
            // at the extra header, with the audio data right behind it.
            b.insert(b.end(), s.extra.begin(), s.extra.end());
            b.insert(b.end(), s.data.begin(), s.data.end());
            r = &b[recordsAt + (l * m + i) * 80];  // the insert may have moved the bytes
        }
    }
    // Goes after all streams, so no record's offset shifts.
    for (const auto& t : f.trailing) b.insert(b.end(), t.begin(), t.end());
    return b;
}

}  // namespace soundbank
