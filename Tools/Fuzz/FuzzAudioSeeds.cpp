// Seeds of the audio fuzz targets.
#include "Tools/Fuzz/FuzzAudioSeeds.h"

#include "Tools/Lib/soundbank/OcclusionWriter.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace tools {
namespace {

// Builds the starting inputs of the audio fuzz targets as named byte strings, with the bodies
// nearly all produced by the sound bank writer. Resource seeds go through this helper, which puts
// the type index and version byte in front of the body; the index must match the type table of the
// audio resource target. The other lists hold whole files, records or blocks with no such prefix.
// Several seeds start from the same description and change one thing, so the order in which a
// description is edited and pushed matters.
NamedSeed Seed(const std::string& name, uint8_t type, uint8_t version, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes{type, version};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return {name, bytes};
}

// The data is 16 fixed bytes whatever the frame count says, which is enough for table seeds where
// only the records matter. Streams meant to be decoded come from PlayableStream instead.
soundbank::Stream Stream(const char* name, uint32_t frames) {
    soundbank::Stream s;
    s.name = name;
    s.frames = frames;
    s.data.assign(16, 0x11);
    return s;
}

}  // namespace

std::vector<NamedSeed> AudioResourceSeeds() {
    std::vector<NamedSeed> out;
    soundbank::Curve distance;
    distance.flags = 0x10000000u;
    distance.cutOff = 50;
    distance.x = {0, 5, 20, 40};
    distance.y = {0, 0, -12, -40};
    soundbank::Curve one;
    one.variable = "Height";
    // A curve with a single point, so there is no segment to interpolate along.
    one.x = {3};
    one.y = {-6};
    out.push_back(Seed("curve-cutoff", 0, 1, soundbank::RPCBody({distance})));
    out.push_back(Seed("curve-two", 0, 1, soundbank::RPCBody({one, distance})));

    soundbank::Cue step;
    step.flags = 2u << 7;
    // "Missing" is not among the resources the target loads, so one of the three references stays
    // unresolved, and "DemoBeep" appears twice. The weights run parallel to the names and add up
    // to 1.
    step.sounds = {"DemoBeep", "Missing", "DemoBeep"};
    step.weights = {0.25f, 0.25f, 0.5f};
    step.curve = "DemoDistance";
    step.maxPerOwner = 2;
    out.push_back(Seed("cue-v6-shuffled", 1, 6, soundbank::CueBody(step, 6)));
    soundbank::Cue plain;
    plain.sounds = {"DemoBeep"};
    out.push_back(Seed("cue-v5", 1, 5, soundbank::CueBody(plain, 5)));

    soundbank::Sound weighted;
    weighted.category = "SFX";
    weighted.curves = {"DemoDistance"};
    soundbank::Event play;
    play.samples = {"S1", "Missing", "S2"};
    // Half of the total weight sits on the sample that cannot be found, so a choice by weight has
    // to cope with it.
    play.weights = {0.2f, 0.5f, 0.3f};
    soundbank::Event volume;
    volume.kind = 4;
    volume.times = {0, 1};
    volume.values = {1, 0.5f};
    weighted.tracks = {soundbank::Track{1, 0, 0, 0, {play, volume}}};
    out.push_back(Seed("sound-v3-weighted", 2, 3, soundbank::SoundBody(weighted, 3)));
    // The same description written in the older layout; the version byte and the writer's version
    // are given separately and both have to be changed.
    out.push_back(Seed("sound-v2", 2, 2, soundbank::SoundBody(weighted, 2)));
    soundbank::Sound chain;
    soundbank::Event intro;
    // The shift binds tighter than the or, so this is 0x803: 1 in the bits from 11 up and 3 in the
    // lowest two. The outro has 3 from bit 11, 0x1800, and names no samples.
    intro.flags = 1u << 11 | 0x3;
    intro.samples = {"Beep"};
    soundbank::Event outro;
    outro.flags = 3u << 11;
    chain.tracks = {soundbank::Track{1, 0, 0, 0, {intro, outro}}};
    out.push_back(Seed("sound-chain", 2, 3, soundbank::SoundBody(chain, 3)));

    // 0.01 seconds at 32000 Hz is about 320 samples, which keeps the seed small. The stereo seed
    // uses the same tone for both channels.
    const std::vector<int16_t> tone = soundbank::Sine(880, 0.01f, 32000);
    out.push_back(Seed("sample-mono", 3, 1, soundbank::SampleStreamed({tone}, 32000)));
    const std::vector<uint8_t> subtitle = soundbank::SubtitleLanguageBlock({{0, 0.5f, u"Hi"}});
    out.push_back(Seed("sample-stereo-subtitle", 3, 1, soundbank::SampleStreamed({tone, tone}, 32000, &subtitle, 7)));

    soundbank::Category music;
    music.parent = "Master";
    music.volume = 0.7f;
    music.duckedVolume = 0.3f;
    music.attack = 0.2f;
    music.release = 0.5f;
    music.duckers = {"Voice", "Missing"};
    out.push_back(Seed("category-v5-ducked", 4, 5, soundbank::CategoryBody(music, 5)));
    out.push_back(Seed("category-v4", 4, 4, soundbank::CategoryBody(music, 5)));
    out.push_back(Seed("category-v3", 4, 3, soundbank::CategoryBody(music, 3)));
    // No writer is used for the reverb: its body is simply 40 zero bytes.
    out.push_back(Seed("reverb", 5, 1, std::vector<uint8_t>(40, 0)));
    return out;
}

std::vector<NamedSeed> StreamHeaderSeeds() {
    std::vector<NamedSeed> out;
    auto seed = [&](const char* name, const soundbank::Stream& st) {
        soundbank::StreamsFile f;
        f.languages = {1};
        f.perLanguage = {{st}};
        const std::vector<uint8_t> file = soundbank::StreamsDat(f);
        // The record is the file's first (after the header words and the language list), its
        // offset kept: the file follows it whole.
        const size_t recordAt = 5 * 4 + 4 + 4;
        // The offset adds up to 28, so this copies bytes 28 to 107. It fits the single-language
        // file built above; a longer language list would push the record further on.
        std::vector<uint8_t> bytes(file.begin() + long(recordAt), file.begin() + long(recordAt + 80));
        // Word 1 as the table leaves it: the audio data only.
        uint32_t w1 = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
        // In the file the word also counts the extra header. With a word of 5000 and 1000 extra
        // bytes, 4000 is written back, lowest byte first as it was read.
        w1 -= uint32_t(st.extra.size());
        for (int k = 0; k < 4; ++k) bytes[4 + k] = uint8_t(w1 >> (8 * k));
        bytes.insert(bytes.end(), file.begin(), file.end());
        out.push_back({name, bytes});
    };
    // 0.4 seconds at 32000 Hz is about 12800 frames, so both markers, 3000 and 9000, fall inside
    // the stream.
    seed("mono-markers", soundbank::PlayableStream("A", {soundbank::Sine(440, 0.4f, 32000)}, 32000, {3000, 9000}));
    seed("stereo", soundbank::PlayableStream("B", {soundbank::Sine(440, 0.3f, 32000), soundbank::Sine(660, 0.3f, 32000)}, 32000));
    return out;
}

std::vector<NamedSeed> StreamsTableSeeds() {
    std::vector<NamedSeed> out;
    soundbank::StreamsFile f;
    f.version = 11;
    f.languages = {1, 2};
    const soundbank::Stream a = Stream("MusicA", 32000), b = Stream("MusicB", 32016), amb = Stream("Ambiance", 100);
    // The second language has no "Ambiance", so the "Uneven" group below names a stream found only
    // in the first. Its members also differ widely in length, 32000 frames against 100.
    f.perLanguage = {{a, b, amb}, {a, b}};
    f.groups = {{"MusicGroup", {"MusicA", "MusicB"}}, {"Uneven", {"MusicA", "Ambiance"}}};
    const std::vector<uint8_t> en = soundbank::SubtitleLanguageBlock({{0.0f, 0.5f, u"Hums."}, {0.5f, 1.0f, u"Steps."}});
    const std::vector<uint8_t> fr = soundbank::SubtitleLanguageBlock({{0.0f, 0.5f, u"Bourdonne."}});
    f.trailing = {soundbank::SubtitleBlock({en, fr})};
    out.push_back({"two-languages-group-subtitles", soundbank::StreamsDat(f)});
    soundbank::StreamsFile one;
    one.version = 11;
    one.languages = {3};
    one.perLanguage = {{Stream("Only", 48000)}};
    out.push_back({"one-language", soundbank::StreamsDat(one)});
    // Only the version differs from the seed before, so a refusal can come from nothing else.
    one.version = 10;
    out.push_back({"version-10", soundbank::StreamsDat(one)});
    out.push_back({"subtitle-block", soundbank::SubtitleBlock({en, fr})});
    // The second language keeps its place in the block but has no bytes at all.
    out.push_back({"subtitle-french-empty", soundbank::SubtitleBlock({en, {}})});
    return out;
}

std::vector<NamedSeed> OcclusionMapSeeds() {
    std::vector<NamedSeed> out;
    soundbank::OcclusionParts p = soundbank::DemoCourtyardOcclusion();
    out.push_back({"courtyard", soundbank::OcclusionChunkBody(p)});
    soundbank::OcclusionParts field = soundbank::RandomOcclusionField(300, 20.0f, 3);
    out.push_back({"field-no-graph", soundbank::OcclusionChunkBody(field)});
    // Done after the intact courtyard has been pushed; the other parts stay as they were, so they
    // now describe data that is not there.
    p.data.clear();
    out.push_back({"empty-data", soundbank::OcclusionChunkBody(p)});
    return out;
}

}  // namespace tools
