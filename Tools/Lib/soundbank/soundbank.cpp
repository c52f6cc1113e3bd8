// soundbank: the command line of the audio data writer.
//   soundbank demo ROM_DIR          writes the demo's Data/Sound.pak and Data/Streams.dat
//   soundbank encode SOURCE OUT     encodes one sample to DSP ADPCM and writes its streamed data
//                                   chunk; --decoded FILE.wav writes the decoded PCM back
// SOURCE: --sine HZ, --chirp HZ0,HZ1, --noise SEED, --click or --wav FILE (16-bit PCM), with
// --seconds S (1) and --rate R (32000) for the generated ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/SoundDemo.h"

namespace {

// Handles two commands: demo hands a directory to SaveSoundDemo, and encode turns one generated or
// loaded PCM signal into a streamed chunk on disk. Encode first reads the whole argument list,
// then makes the samples, then compresses and decodes them to measure the loss, and only then
// writes files. A value that fails its check ends the run with exit code 2, while input that
// cannot be read or output that cannot be written gives 1.
constexpr char kUsage[] =
    "usage: soundbank demo ROM_DIR\n"
    "       soundbank encode (--sine HZ | --chirp HZ0,HZ1 | --noise SEED | --click | --wav FILE)\n"
    "                        [--seconds S] [--rate R] [--decoded FILE.wav] OUT\n"
    "  demo: writes the demo's Data/Sound.pak and Data/Streams.dat under ROM_DIR\n"
    "  encode: one sample encoded to DSP ADPCM (its streamed data chunk written to OUT), with the\n"
    "  signal-to-noise ratio of the decoded samples\n";

// strtod stops at the first character it can't use, so `end != s` turns down empty or non-numeric
// text and `*end == 0` turns down trailing text such as "32k". NaN fails the range comparisons.
// `out` is overwritten even when the result is false.
bool Number(const char* s, double lo, double hi, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end != s && *end == 0 && out >= lo && out <= hi;
}

// Returns the exit code so that a caller can report and leave in one statement.
int Bad(const char* what, const char* value) {
    std::fprintf(stderr, "soundbank: bad %s '%s'\n", what, value);
    return 2;
}

// Parsing starts at index 2, after the program name and the command word. The source's own value
// is only stored in the loop and checked afterwards, since --seconds and --rate may come later.
int Encode(int argc, char** argv) {
    std::string source, arg, decoded, out;
    double seconds = 1.0, rate = 32000.0;
    for (int i = 2; i < argc; ++i) {
        const std::string o = argv[i];
        const bool takesValue = o == "--sine" || o == "--chirp" || o == "--noise" || o == "--wav" ||
                                o == "--seconds" || o == "--rate" || o == "--decoded";
        // This one check covers every `argv[++i]` below, none of which tests the bound again.
        if (takesValue && i + 1 >= argc) return Bad("option without a value", argv[i]);
        if (o == "--sine" || o == "--chirp" || o == "--noise" || o == "--wav" || o == "--click") {
            if (!source.empty()) return Bad("second source", argv[i]);
            source = o;
            if (o != "--click") arg = argv[++i];
        } else if (o == "--seconds") {
            if (!Number(argv[++i], 0.001, 60.0, seconds)) return Bad("duration", argv[i]);
        } else if (o == "--rate") {
            if (!Number(argv[++i], 4000.0, 48000.0, rate)) return Bad("rate", argv[i]);
        } else if (o == "--decoded") {
            decoded = argv[++i];
        } else if (o[0] == '-' || !out.empty()) {
            // An empty argument gets past this test but leaves `out` empty, so the usage check
            // after the loop still refuses it.
            return Bad("argument", argv[i]);
        } else {
            out = o;
        }
    }
    if (source.empty() || out.empty()) return tools::RefuseUsage(kUsage);
    std::vector<int16_t> pcm;
    // The fraction is dropped: 44100.5 becomes 44100.
    uint32_t r = uint32_t(rate);
    const float s = float(seconds);
    double a = 0, b = 0;
    if (source == "--sine") {
        if (!Number(arg.c_str(), 1.0, 20000.0, a)) return Bad("frequency", arg.c_str());
        pcm = soundbank::Sine(float(a), s, r);
    } else if (source == "--chirp") {
        // "200,2000" splits into 200 and 2000. Everything after the first comma must be one
        // number, so "1,2,3" is refused. The two may come in either order of size.
        const size_t comma = arg.find(',');
        if (comma == std::string::npos || !Number(arg.substr(0, comma).c_str(), 1.0, 20000.0, a) ||
            !Number(arg.substr(comma + 1).c_str(), 1.0, 20000.0, b)) {
            return Bad("frequencies", arg.c_str());
        }
        pcm = soundbank::Chirp(float(a), float(b), s, r);
    } else if (source == "--noise") {
        // The upper limit is the largest 32-bit value, which keeps the cast below in range.
        if (!Number(arg.c_str(), 0.0, 4294967295.0, a)) return Bad("seed", arg.c_str());
        pcm = soundbank::NoiseBurst(s, r, uint32_t(a));
    } else if (source == "--click") {
        pcm = soundbank::Click(s, r);
    } else {
        std::string why;
        if (!soundbank::ReadWav(arg, pcm, r, &why)) {
            std::fprintf(stderr, "soundbank: %s: %s\n", arg.c_str(), why.c_str());
            return 1;
        }
    }
    if (pcm.empty()) {
        std::fprintf(stderr, "soundbank: no samples to encode\n");
        return 1;
    }
    ADDspAdpcmHeader h;
    const std::vector<uint8_t> data = soundbank::EncodeAdpcm(pcm, r, h);
    // The decoder writes through a bare pointer, so the buffer must already hold one slot per
    // input sample.
    std::vector<int16_t> back(pcm.size());
    int16_t h1 = 0, h2 = 0;
    ADDecodeDspAdpcm(data.data(), uint32_t(data.size()), uint32_t(pcm.size()), h.aiCoefs, h1, h2, back.data());
    tools::PakWriter w;
    // The chunk is made from the PCM again, not from `data`, which serves only the decoded copy
    // and the printed figures.
    const std::vector<uint8_t> chunk = soundbank::SampleStreamed({pcm}, r);
    w.Bytes(chunk.data(), chunk.size());
    if (!w.Save(out)) {
        std::fprintf(stderr, "soundbank: cannot write %s\n", out.c_str());
        return 1;
    }
    // OUT has already been saved here, so a failure still leaves it on disk.
    if (!decoded.empty() && !soundbank::WriteWav(decoded, back, r)) {
        std::fprintf(stderr, "soundbank: cannot write %s\n", decoded.c_str());
        return 1;
    }
    std::printf("%s: %zu samples at %u Hz, %zu ADPCM bytes, SNR %.1f dB\n", out.c_str(), pcm.size(), r, data.size(),
                soundbank::SnrDb(pcm, back));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) {
        // The count is tested first, so argv[2] exists when its first character is read. A leading
        // dash is refused instead of being taken for a directory.
        if (argc != 3 || argv[2][0] == '-') return tools::RefuseUsage(kUsage);
        if (!soundbank::SaveSoundDemo(argv[2])) {
            std::fprintf(stderr, "soundbank: cannot write the demo's audio data under %s\n", argv[2]);
            return 1;
        }
        std::printf("wrote %s/Data/Sound.pak and %s/Data/Streams.dat\n", argv[2], argv[2]);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "encode") == 0) return Encode(argc, argv);
    return tools::RefuseUsage(kUsage);
}
