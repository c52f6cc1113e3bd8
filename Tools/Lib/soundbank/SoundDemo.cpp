// The demo's audio data.
#include "Tools/Lib/soundbank/SoundDemo.h"

#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace soundbank {
namespace {

constexpr uint32_t kRate = 32000;

// The radio exchange's lines: cue and sound name, stream, tone, length, subtitle word (bit 0
// clear) and words.
struct RadioLine {
    const char* name;
    const char* stream;
    float hz;
    float seconds;
    uint32_t subtitleId;
    const char16_t* en;
    const char16_t* fr;
};
constexpr RadioLine kRadioLines[] = {
    {"RadioHello", "RadioHelloVoice", 1000.0f, 1.2f, 4, u"Can you hear me?", u"Tu m'entends ?"},
    {"HeroReply", "HeroReplyVoice", 1600.0f, 1.0f, 6, u"Loud and clear.", u"Cinq sur cinq."},
    {"RadioBye", "RadioByeVoice", 700.0f, 0.8f, 8, u"Then get moving.", u"Alors en route."},
};

tools::PakStreamedEntry Entry(const std::string& name, const std::vector<uint8_t>& body, uint16_t version = 1) {
    tools::PakStreamedEntry e;
    e.name = name;
    e.bodyVersion = version;
    e.body = body;
    return e;
}

Sound OneSample(const std::string& category, const std::string& sample, uint32_t flags = 0, uint32_t loops = 0) {
    Sound s;
    s.category = category;
    Event e;
    e.flags = flags;
    e.loops = loops;
    e.samples = {sample};
    s.tracks = {Track{1, 0, 0, 0, {e}}};
    return s;
}

std::vector<uint8_t> Adpcm(const std::vector<int16_t>& pcm) {
    ADDspAdpcmHeader h;
    return EncodeAdpcm(pcm, kRate, h);
}

}  // namespace

tools::PakListEntry SoundDemoListEntry() { return {kSoundDemoIndex, "Sound", {}}; }

std::vector<std::string> SoundDemoNames() {
    return {"HelloLine", "DemoLineHello", "DemoDistance", "Master", "SFX", "Music", "Ambiance", "Voice", "Beep",
            "Step1", "Step2", "Step3", "Lantern", "DemoBeep", "DemoStep", "DemoStep1", "DemoStep2", "DemoStep3",
            "DemoLantern", "DemoMusicA", "DemoMusicB", "DemoAmbiance", "MusicA", "MusicB", "AmbianceLoop",
            "MusicGroup", "Distance", "Chime", "Hum", "DemoChime", "DemoHum", "DemoGruntHello", "DemoChimeDistance", "Punch", "Thud", "ThudHeavy", "DemoPunch", "DemoThud", "DemoThudHeavy", "MusicCombat", "DemoMusicCombat", "LiftHum", "DemoLiftHum", "RadioHello", "HeroReply", "RadioBye", "RadioHelloVoice", "HeroReplyVoice", "RadioByeVoice", "ChunkClick", "DemoChunkClick", "Shot", "DemoShot", "GemChime", "DemoGemChime", "DemoWindSpeed", "HeroSpeed", "Wind", "Wind1", "Wind2", "Wind3", "DemoWind1", "DemoWind2", "DemoWind3", "MineHum", "DemoMineHum", "DemoMineHumDistance", "DemoMineHumSpeed", "Speed"};
}

SoundLibraries WriteSoundLibraries(tools::PakWriter& w, bool gameLines) {
    Curve distance;
    distance.variable = "Distance";
    distance.max = 100;
    distance.flags = 0x10000000;
    distance.cutOff = 50;
    distance.x = {0, 5, 20, 40};
    distance.y = {0, 0, -12, -40};
    std::vector<tools::PakStreamedEntry> rpc = {Entry("DemoDistance", RPCBody({distance}))};
    if (gameLines) {
        // The level's chime carries over a courtyard, no further: silent from 24 m on.
        Curve chime = distance;
        chime.cutOff = 24;
        chime.x = {0, 4, 12, 24};
        chime.y = {0, 0, -12, -40};
        rpc.push_back(Entry("DemoChimeDistance", RPCBody({chime})));
        // The hero's speed (0..100) sets the wind's volume: near silent at a walk (1.5 m/s gives
        // some 5), full from 20 (a third of the running speed) on.
        Curve wind;
        wind.variable = "HeroSpeed";
        wind.x = {0, 10, 20, 100};
        wind.y = {-100, -40, 0, 0};
        rpc.push_back(Entry("DemoWindSpeed", RPCBody({wind})));
        // The homing mine's hum stays in its yard: full within 5 m, silent from 20 m on (the
        // next yard lies 30 m off).
        Curve mineHum = distance;
        mineHum.cutOff = 20;
        mineHum.x = {0, 5, 14, 20};
        mineHum.y = {0, 0, -12, -40};
        rpc.push_back(Entry("DemoMineHumDistance", RPCBody({mineHum})));
        // Its speed in percent of the top speed raises it: 9 dB under full while the mine idles.
        Curve mineSpeed;
        mineSpeed.variable = "Speed";
        mineSpeed.x = {0, 100};
        mineSpeed.y = {-9, 0};
        rpc.push_back(Entry("DemoMineHumSpeed", RPCBody({mineSpeed})));
    }
    Category master;
    Category sfx, music, ambiance, voice;
    sfx.parent = music.parent = ambiance.parent = voice.parent = "Master";
    sfx.volume = 0.9f;
    music.volume = 0.7f;
    music.duckedVolume = 0.3f;
    music.attack = 0.2f;
    music.release = 0.5f;
    music.duckers = {"Voice"};
    std::vector<tools::PakStreamedEntry> cats = {Entry("Master", CategoryBody(master), 5), Entry("SFX", CategoryBody(sfx), 5),
                                                 Entry("Music", CategoryBody(music), 5),
                                                 Entry("Ambiance", CategoryBody(ambiance), 5),
                                                 Entry("Voice", CategoryBody(voice), 5)};
    if (gameLines) {
        // The hero's wind, under the effects: its own category, so that the level can hush it.
        Category wind;
        wind.parent = "SFX";
        cats.push_back(Entry("Wind", CategoryBody(wind), 5));
    }
    std::vector<tools::PakStreamedEntry> samples = {
        Entry("Beep", {}), Entry("Step1", {}), Entry("Step2", {}), Entry("Step3", {}), Entry("Lantern", {})};
    samples[0].streamed = SampleStreamed({Sine(880, 0.3f, kRate)}, kRate);
    samples[1].streamed = SampleStreamed({NoiseBurst(0.08f, kRate, 1)}, kRate);
    samples[2].streamed = SampleStreamed({NoiseBurst(0.08f, kRate, 2)}, kRate);
    samples[3].streamed = SampleStreamed({Click(0.05f, kRate)}, kRate);
    // The four lanterns stand near the camera: at half the others' amplitude their sum stays clear of clipping.
    samples[4].streamed = SampleStreamed({Chirp(300, 600, 1.0f, kRate, 0.25f)}, kRate);
    if (gameLines) {
        // The effects' loop: 3,200 Hz, away from every other tone of the game, a whole number
        // of periods so that it loops without a click.
        samples.push_back(Entry("FxLoop", {}));
        samples.back().streamed = SampleStreamed({Sine(3200, 0.5f, kRate, 0.06f)}, kRate);
        // A blow landing: a short loud burst of noise; the dummy's thud: a low tone.
        samples.push_back(Entry("Punch", {}));
        samples.back().streamed = SampleStreamed({NoiseBurst(0.06f, kRate, 7, 0.6f)}, kRate);
        samples.push_back(Entry("Thud", {}));
        samples.back().streamed = SampleStreamed({Sine(110, 0.12f, kRate, 0.4f)}, kRate);
        samples.push_back(Entry("ThudHeavy", {}));
        samples.back().streamed = SampleStreamed({Sine(110, 0.2f, kRate, 0.8f)}, kRate);
        // A debris chunk's impact: a short 1.2 kHz click.
        samples.push_back(Entry("ChunkClick", {}));
        samples.back().streamed = SampleStreamed({Sine(1200, 0.06f, kRate, 0.7f)}, kRate);
        // An enemy gun's shot: a short crack of noise, over well before the next (0.25 s).
        samples.push_back(Entry("Shot", {}));
        samples.back().streamed = SampleStreamed({NoiseBurst(0.05f, kRate, 11, 0.7f)}, kRate);
        // The hero's wind: three low tones, looped (whole periods in 0.5 s), kept loaded; the
        // first carries it (at a run some twice the level's music), the others colour it.
        struct Wind {
            const char* name;
            float hz, amplitude;
        };
        for (const Wind& wind : {Wind{"Wind1", 120.0f, 0.7f}, Wind{"Wind2", 160.0f, 0.04f}, Wind{"Wind3", 200.0f, 0.03f}}) {
            samples.push_back(Entry(wind.name, {}));
            samples.back().streamed = SampleStreamed({Sine(wind.hz, 0.5f, kRate, wind.amplitude)}, kRate);
            samples.back().preload = 1;  // loaded with the bank: the hero starts its loops at once
        }
        // The homing mine's hum: 750 Hz, clear of the other tones, whole periods in 0.5 s.
        samples.push_back(Entry("MineHum", {}));
        samples.back().streamed = SampleStreamed({Sine(750, 0.5f, kRate, 0.4f)}, kRate);
    }
    std::vector<tools::PakStreamedEntry> sounds = {
        Entry("DemoBeep", SoundBody(OneSample("SFX", "Beep"))),
        Entry("DemoStep1", SoundBody(OneSample("SFX", "Step1"))),
        Entry("DemoStep2", SoundBody(OneSample("SFX", "Step2"))),
        Entry("DemoStep3", SoundBody(OneSample("SFX", "Step3"))),
        Entry("DemoLantern", SoundBody(OneSample("SFX", "Lantern", 1u << 2))),
        Entry("DemoMusicA", SoundBody(OneSample("Music", "MusicA", 0x80000000u | 1u << 2))),
        Entry("DemoMusicB", SoundBody(OneSample("Music", "MusicB", 0x80000000u | 1u << 2))),
        Entry("DemoAmbiance", SoundBody(OneSample("Ambiance", "AmbianceLoop", 0x80000000u | 1u << 2)))};
    // The game's spoken line plays the stream HelloLine (once); its sound is marked subtitled, so
    // the stream's subtitle is announced as it starts.
    if (gameLines) {
        Sound hello = OneSample("Voice", "HelloLine", 0x80000000u);
        hello.flags = RZAudioSound::kFlag_Subtitles;
        sounds.push_back(Entry("DemoLineHello", SoundBody(hello)));
        // The hero's grunts play the same stream unmarked: an effort sound shows no words.
        sounds.push_back(Entry("DemoGruntHello", SoundBody(OneSample("Voice", "HelloLine", 0x80000000u))));
        // The level's placed sounds play streams: the chime once, the hum looped.
        sounds.push_back(Entry("DemoChime", SoundBody(OneSample("SFX", "Chime", 0x80000000u))));
        sounds.push_back(Entry("DemoHum", SoundBody(OneSample("SFX", "Hum", 0x80000000u | 1u << 2))));
        sounds.push_back(Entry("DemoFxLoop", SoundBody(OneSample("SFX", "FxLoop", 1u << 2))));
        sounds.push_back(Entry("DemoPunch", SoundBody(OneSample("SFX", "Punch"))));
        sounds.push_back(Entry("DemoThud", SoundBody(OneSample("SFX", "Thud"))));
        sounds.push_back(Entry("DemoThudHeavy", SoundBody(OneSample("SFX", "ThudHeavy"))));
        sounds.push_back(Entry("DemoChunkClick", SoundBody(OneSample("SFX", "ChunkClick"))));
        sounds.push_back(Entry("DemoShot", SoundBody(OneSample("SFX", "Shot"))));
        for (const char* wind : {"Wind1", "Wind2", "Wind3"}) {
            Sound loop = OneSample("Wind", wind, 1u << 2);
            loop.curves = {"DemoWindSpeed"};
            sounds.push_back(Entry(std::string("Demo") + wind, SoundBody(loop)));
        }
        Sound mineHum = OneSample("SFX", "MineHum", 1u << 2);
        mineHum.curves = {"DemoMineHumSpeed"};
        sounds.push_back(Entry("DemoMineHum", SoundBody(mineHum)));
        // The enemies' combat music, looped.
        sounds.push_back(Entry("DemoMusicCombat", SoundBody(OneSample("Music", "MusicCombat", 0x80000000u | 1u << 2))));
        // The props' lift hum, looped.
        sounds.push_back(Entry("DemoLiftHum", SoundBody(OneSample("SFX", "LiftHum", 0x80000000u | 1u << 2))));
        // The treasure yard's gem chime, once.
        sounds.push_back(Entry("DemoGemChime", SoundBody(OneSample("SFX", "GemChime", 0x80000000u))));
        // The radio exchange's three lines, subtitled.
        for (const RadioLine& line : kRadioLines) {
            Sound spoken = OneSample("Voice", line.stream, 0x80000000u);
            spoken.flags = RZAudioSound::kFlag_Subtitles;
            sounds.push_back(Entry(line.name, SoundBody(spoken)));
        }
    }
    Cue beep;
    beep.sounds = {"DemoBeep"};
    Cue step;
    step.flags = 2u << 7;
    step.sounds = {"DemoStep1", "DemoStep2", "DemoStep3"};
    Cue lantern;
    lantern.flags = 1u << 9;
    lantern.sounds = {"DemoLantern"};
    lantern.curve = "DemoDistance";
    Cue musicA, musicB, amb;
    musicA.sounds = {"DemoMusicA"};
    musicB.sounds = {"DemoMusicB"};
    amb.sounds = {"DemoAmbiance"};
    std::vector<tools::PakStreamedEntry> cues = {
        Entry("DemoBeep", CueBody(beep), 6),       Entry("DemoStep", CueBody(step), 6),
        Entry("DemoLantern", CueBody(lantern), 6), Entry("DemoMusicA", CueBody(musicA), 6),
        Entry("DemoMusicB", CueBody(musicB), 6),   Entry("DemoAmbiance", CueBody(amb), 6)};
    if (gameLines) {
        Cue hello;
        hello.sounds = {"DemoLineHello"};
        cues.push_back(Entry("DemoLineHello", CueBody(hello), 6));
        Cue grunt;
        grunt.sounds = {"DemoGruntHello"};
        cues.push_back(Entry("DemoGruntHello", CueBody(grunt), 6));
        // The chime is heard in 3D with the distance curve; the hum's level is set by its
        // volumetric object.
        Cue chime;
        chime.flags = 1u << 9;
        chime.sounds = {"DemoChime"};
        chime.curve = "DemoChimeDistance";
        Cue hum;
        hum.sounds = {"DemoHum"};
        cues.push_back(Entry("DemoChime", CueBody(chime), 6));
        cues.push_back(Entry("DemoHum", CueBody(hum), 6));
        Cue fxLoop;
        fxLoop.sounds = {"DemoFxLoop"};
        cues.push_back(Entry("DemoFxLoop", CueBody(fxLoop), 6));
        for (const char* blow : {"DemoPunch", "DemoThud", "DemoThudHeavy", "DemoChunkClick", "DemoShot"}) {
            Cue cue;
            cue.sounds = {blow};
            cues.push_back(Entry(blow, CueBody(cue), 6));
        }
        Cue combat;
        combat.sounds = {"DemoMusicCombat"};
        cues.push_back(Entry("DemoMusicCombat", CueBody(combat), 6));
        Cue liftHum;
        liftHum.sounds = {"DemoLiftHum"};
        cues.push_back(Entry("DemoLiftHum", CueBody(liftHum), 6));
        for (const char* wind : {"DemoWind1", "DemoWind2", "DemoWind3"}) {
            Cue cue;
            cue.sounds = {wind};
            cues.push_back(Entry(wind, CueBody(cue), 6));
        }
        // The homing mine's hum, placed at the mine.
        Cue mineHum;
        mineHum.flags = 1u << 9;
        mineHum.sounds = {"DemoMineHum"};
        mineHum.curve = "DemoMineHumDistance";
        cues.push_back(Entry("DemoMineHum", CueBody(mineHum), 6));
        Cue gemChime;
        gemChime.sounds = {"DemoGemChime"};
        cues.push_back(Entry("DemoGemChime", CueBody(gemChime), 6));
        for (const RadioLine& line : kRadioLines) {
            Cue spoken;
            spoken.sounds = {line.name};
            cues.push_back(Entry(line.name, CueBody(spoken), 6));
        }
    }
    tools::WriteStreamedLibrary(w, kChunk_AudioRPCLib, rpc);
    tools::WriteStreamedLibrary(w, kChunk_AudioCategoryLib, cats);
    SoundLibraries libraries;
    libraries.patches = tools::WriteStreamedLibrary(w, kChunk_AudioSampleLib, samples);
    tools::WriteStreamedLibrary(w, kChunk_AudioSoundLib, sounds);
    tools::WriteStreamedLibrary(w, kChunk_AudioCueLib, cues);
    libraries.samples = std::move(samples);
    return libraries;
}

void WriteSoundStreamed(tools::PakWriter& w, const SoundLibraries& libraries) {
    tools::WriteStreamedData(w, libraries.samples, libraries.patches);
}

void WriteSoundDemoPackage(tools::PakWriter& w, uint32_t index) {
    w.FileHeader();
    tools::WritePackageHeader(w, index, "demo", "sound");
    const SoundLibraries libraries = WriteSoundLibraries(w, false);
    tools::WriteStreamedDataStart(w);
    WriteSoundStreamed(w, libraries);
}


JingleStreamed WriteJingleLibraries(tools::PakWriter& w, uint32_t cueCrc) {
    Category jingleCategory;
    JingleStreamed jingle;
    jingle.samples = {Entry("LogoJingleSample", {})};
    jingle.samples[0].streamed = SampleStreamed({Chirp(440, 880, 1.5f, kRate, 0.4f)}, kRate);
    jingle.samples[0].preload = 1;  // ready when the logos end
    Cue cue;
    cue.sounds = {"LogoJingleSound"};
    std::vector<tools::PakStreamedEntry> cues = {Entry("LogoJingle", CueBody(cue), 6)};
    cues[0].crc = cueCrc;
    tools::WriteStreamedLibrary(w, kChunk_AudioCategoryLib, {Entry("LogoJingleCategory", CategoryBody(jingleCategory), 5)});
    jingle.patches = tools::WriteStreamedLibrary(w, kChunk_AudioSampleLib, jingle.samples);
    tools::WriteStreamedLibrary(w, kChunk_AudioSoundLib,
                                {Entry("LogoJingleSound", SoundBody(OneSample("LogoJingleCategory", "LogoJingleSample")))});
    tools::WriteStreamedLibrary(w, kChunk_AudioCueLib, cues);
    return jingle;
}

void WriteTitleMusicLibraries(tools::PakWriter& w, uint32_t cueCrc) {
    Category category;
    Cue cue;
    cue.sounds = {"TitleMusicSound"};
    std::vector<tools::PakStreamedEntry> cues = {Entry("TitleMusic", CueBody(cue), 6)};
    cues[0].crc = cueCrc;
    tools::WriteStreamedLibrary(w, kChunk_AudioCategoryLib, {Entry("TitleMusicCategory", CategoryBody(category), 5)});
    tools::WriteStreamedLibrary(w, kChunk_AudioSoundLib,
                                {Entry("TitleMusicSound", SoundBody(OneSample("TitleMusicCategory", "MusicB", 0x80000000u | 1u << 2)))});
    tools::WriteStreamedLibrary(w, kChunk_AudioCueLib, cues);
}

void WriteJingleStreamed(tools::PakWriter& w, const JingleStreamed& jingle) {
    tools::WriteStreamedData(w, jingle.samples, jingle.patches);
}

std::vector<uint8_t> DemoStreamsDat(bool gameLines) {
    StreamsFile f;
    f.version = 11;
    f.languages = {1, 2};
    auto stream = [](const char* name, const std::vector<int16_t>& pcm) {
        Stream s;
        s.name = name;
        s.rate = kRate;
        s.frames = uint32_t(pcm.size());
        s.data = Adpcm(pcm);
        return s;
    };
    (void)stream;
    // Playable entries (ADPCM headers and switch markers in their extra headers, data in 4 KB
    // blocks per channel); the two music entries of the group switch at their markers.
    const std::vector<uint32_t> markers = {8000, 16000, 24000};
    const Stream a = PlayableStream("MusicA", {Sine(440, 1.0f, kRate, 0.3f)}, kRate, markers);
    const Stream b = PlayableStream("MusicB", {Sine(660, 1.0f, kRate, 0.3f)}, kRate, markers);
    const Stream amb = PlayableStream("AmbianceLoop", {NoiseBurst(1.0f, kRate, 9, 0.1f)}, kRate);
    f.perLanguage = {{a, b, amb}, {a, b, amb}};
    if (gameLines) {
        // The game's spoken line: 2.0 s of 1,500 Hz with a two-part subtitle per language.
        const std::vector<uint8_t> en =
            SubtitleLanguageBlock({{0.0f, 1.0f, u"Hello there."}, {1.0f, 2.0f, u"Listen to the bell."}});
        const std::vector<uint8_t> fr =
            SubtitleLanguageBlock({{0.0f, 1.0f, u"Bonjour."}, {1.0f, 2.0f, u"\u00C9coute la cloche."}});
        Stream hello = PlayableStream("HelloLine", {Sine(1500, 2.0f, kRate, 0.4f)}, kRate);
        AddStreamSubtitles(hello, SubtitleBlock({en, fr}), kHelloSubtitleId, 2.0f);
        for (std::vector<Stream>& language : f.perLanguage) language.push_back(hello);
        // The level's placed sounds: a 0.4 s chime of 1,000 Hz, quiet enough beside the lantern
        // to leave the music well on top (some 12 dB where the hero passes it), and a 250 Hz hum.
        const Stream chime = PlayableStream("Chime", {Sine(1000, 0.4f, kRate, 0.02f)}, kRate);
        const Stream hum = PlayableStream("Hum", {Sine(250, 1.0f, kRate, 0.4f)}, kRate);
        for (std::vector<Stream>& language : f.perLanguage) {
            language.push_back(chime);
            language.push_back(hum);
        }
        // The enemies' combat music: 220 Hz, louder than the level's music it replaces.
        const Stream combat = PlayableStream("MusicCombat", {Sine(220, 1.0f, kRate, 0.9f)}, kRate);
        for (std::vector<Stream>& language : f.perLanguage) language.push_back(combat);
        // The props' lift: a 220 Hz hum.
        const Stream liftHum = PlayableStream("LiftHum", {Sine(220, 1.0f, kRate, 0.4f)}, kRate);
        for (std::vector<Stream>& language : f.perLanguage) language.push_back(liftHum);
        // The treasure yard's gem: a short 1,500 Hz chime at full level from its first sample.
        const Stream gemChime = PlayableStream("GemChime", {Sine(1500, 0.3f, kRate, 0.5f)}, kRate);
        for (std::vector<Stream>& language : f.perLanguage) language.push_back(gemChime);
        // The radio exchange: each line a tone of its own with its words for its whole length.
        for (const RadioLine& line : kRadioLines) {
            Stream spoken = PlayableStream(line.stream, {Sine(line.hz, line.seconds, kRate, 0.4f)}, kRate);
            const std::vector<uint8_t> en = SubtitleLanguageBlock({{0.0f, line.seconds, line.en}});
            const std::vector<uint8_t> fr = SubtitleLanguageBlock({{0.0f, line.seconds, line.fr}});
            AddStreamSubtitles(spoken, SubtitleBlock({en, fr}), line.subtitleId, line.seconds);
            for (std::vector<Stream>& language : f.perLanguage) language.push_back(spoken);
        }
    }
    f.groups = {{"MusicGroup", {"MusicA", "MusicB"}}};
    const std::vector<uint8_t> en = SubtitleLanguageBlock({{0.0f, 0.5f, u"The lantern hums."}, {0.5f, 1.0f, u"Footsteps."}});
    const std::vector<uint8_t> fr = SubtitleLanguageBlock({{0.0f, 0.5f, u"La lanterne bourdonne."}, {0.5f, 1.0f, u"Des pas."}});
    f.trailing = {SubtitleBlock({en, fr})};
    return StreamsDat(f);
}

bool SaveSoundDemo(const std::string& root) {
    tools::PakWriter pak;
    WriteSoundDemoPackage(pak, kSoundDemoIndex);
    tools::PakWriter streams;
    const std::vector<uint8_t> dat = DemoStreamsDat();
    streams.Bytes(dat.data(), dat.size());
    return pak.SaveToRom(root, "Data/Sound.pak") && streams.SaveToRom(root, "Data/Streams.dat");
}

const char* SoundDemoScript() { return "40 load 31      # Sound: curves, categories, samples, sounds and cues\n"; }

}  // namespace soundbank
