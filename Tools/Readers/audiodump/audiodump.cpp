// audiodump: reads an audio package of the ROM directory as a package load would, then prints
// the cue -> sound -> track -> event -> sample/stream graph, the category tree with its volumes,
// curve values at given inputs, the streams table ("L:/Streams.dat") with durations and the
// language picked, and the subtitles by slot and line; or decodes one sample to a WAV file.
// Names are shown for the names the sound bank's demo data uses; other resources by CRC.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/soundbank/SoundBank.h"
#include "Tools/Lib/soundbank/SoundDemo.h"

namespace {

const char* const kDescription =
    "Prints an audio package (X:/path, L:/Sound.pak by default; package index 31): the cue graph,\n"
    "the category tree, the streams table of L:/Streams.dat and the subtitle slots.\n"
    "  --curve NAME --x X,...   values of a distance curve at the inputs\n"
    "  --decode NAME --wav FILE decodes a sample (or the first sample of a cue or sound) to a WAV\n"
    "  --language en|fr|it|de|es  the language whose streams and subtitles are picked (en)\n";

// An empty string means the option was not given, which is how main checks the pairs and how Dump
// chooses its mode. xs keeps the raw comma-separated list until PrintCurve parses it.
struct Args {
    std::string curve, xs, decode, wav;
    Languages_e language = kLanguage_English;
};

// CRC to readable name, filled by main once the ROM tool has started and before Dump prints
// anything. A CRC that is absent here is still printed, as hex digits.
std::map<uint32_t, std::string> gNames;

// Looks up with find rather than the index operator, so an unknown CRC adds no empty entry to the
// map. The fallback is eight hex digits, for example 0x1A2B becomes "00001A2B".
std::string Name(uint32_t crc) {
    auto it = gNames.find(crc);
    if (it != gNames.end()) return it->second;
    char b[16];
    std::snprintf(b, sizeof(b), "%08X", crc);
    return b;
}

// Gives a borrowed pointer: the reference from the lookup is released at once, so the result stays
// usable only while the package keeps the resource, that is until Dump calls ReleasePackage. The
// cast is unchecked, so the type number passed must be the one that belongs to T.
template <class T>
T* Find(uint32_t type, uint32_t crc) {
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, crc);
    if (r) r->Release();
    return static_cast<T*>(r);
}

const char* LanguageCode(uint32_t l) {
    switch (l) {
        case kLanguage_English: return "en";
        case kLanguage_French: return "fr";
        case kLanguage_Italian: return "it";
        case kLanguage_German: return "de";
        case kLanguage_Spanish: return "es";
        default: return "other";
    }
}

// Compares the argument with what LanguageCode returns for the values 1 to 5, so a code changed
// there is accepted here too. The output is left as it was when nothing matches.
bool ParseLanguage(const char* s, Languages_e& out) {
    for (uint32_t l : {1u, 2u, 3u, 4u, 5u}) {
        if (std::strcmp(s, LanguageCode(l)) == 0) {
            out = Languages_e(l);
            return true;
        }
    }
    return false;
}

// Loads a sample's streamed data from the package file.
bool LoadSampleData(RZAudioSample& s, STIOStream& stream) {
    // Several events can play the same sample, and data that is already there must not be read
    // from the package again.
    if (s.GetChannelData(0)) return true;
    const RZRef* ref = s.GetFirstPackageRef();
    // A sample without a package reference and one whose offset is 0 are handled alike: there is
    // nothing to seek to, so the load fails.
    const uint32_t offset = ref ? ref->uiDiscardableOffset : 0;
    if (offset == 0) return false;
    stream.SetPos(offset, BUStream::kOri_Begin);
    // The outer chunk header and its first sub-chunk are read in this order because
    // LoadDiscardableData continues from the chunk and stream position they leave behind. The
    // contents of the sub-chunk header are not used here.
    LDChunk chunk, first;
    if (!chunk.Read(stream) || !chunk.ReadSub(first, stream)) return false;
    return s.LoadDiscardableData(chunk, stream, offset);
}

// The mask keeps the index inside the four names whatever the mode holds; a mode of 5, for
// instance, prints as "sequential".
const char* SelectionName(uint32_t mode) {
    static const char* const kModes[] = {"weighted", "sequential", "shuffled", "no-repeat"};
    return kModes[mode & 3];
}

// Prints one event and, for a play event, each of its sample choices. Samples have their data
// loaded for this and are appended to the vector, which leaves the caller to unload them after
// printing.
void PrintEvent(const AudioEventData& e, uint32_t index, STIOStream& stream, std::vector<RZAudioSample*>& samples) {
    static const char* const kKinds[] = {"?", "play", "stop", "?", "volume", "?", "?", "?", "pitch"};
    // The table is indexed by kind and ends at 8 (pitch), so 16 is tested first and the values
    // between or beyond print as "?".
    const char* kind = e.uiKind == 16 ? "notify" : e.uiKind < 9 ? kKinds[e.uiKind] : "?";
    std::printf("      event %u: %s, flags 0x%08X, start %.2f s%s\n", index, kind, e.GetFlags(), double(e.GetFloat(1)),
                e.IsStreamed() ? ", streamed" : "");
    if (e.uiKind != AudioEventData::kPlay) return;
    for (uint32_t i = 0; i < e.GetSampleCount(); ++i) {
        const SamplePtr& p = e.pSamples[i];
        // An event without a weight array is shown as if each choice had weight 1.
        const double weight = e.pfWeights ? double(e.pfWeights[i]) : 1.0;
        // The pointer in a SamplePtr is untyped and uiKind alone says what it points to, so each
        // cast below must stay under its own kind test.
        if (p.uiKind == SamplePtr::kStream) {
            const auto* r = static_cast<const ADStreamRecord*>(p.p);
            std::printf("        stream %s (weight %.2f): %u channel(s), %u Hz, %.3f s\n", Name(r->GetKey()).c_str(),
                        weight, r->GetChannelCount(), r->GetSampleRate(), r->GetDuration());
        } else if (p.uiKind == SamplePtr::kMultiStream) {
            const auto* g = static_cast<const ADMultiStreamsData*>(p.p);
            std::printf("        multi-stream %s (weight %.2f): %u stream(s)\n", Name(g->uiKey).c_str(), weight, g->uiCount);
        } else if (p.uiKind == SamplePtr::kSample) {
            // Loading the streamed data changes the sample, hence the constness is removed.
            auto* s = const_cast<RZAudioSample*>(static_cast<const RZAudioSample*>(p.p));
            if (LoadSampleData(*s, stream)) {
                std::printf("        sample %s (weight %.2f): %u channel(s), %u samples at %u Hz, %.3f s\n",
                            Name(s->GetCRC()).c_str(), weight, s->GetChannelCount(), s->GetSampleCount(),
                            s->GetSampleRate(), double(s->GetDuration()));
                samples.push_back(s);
            } else {
                std::printf("        sample %s (weight %.2f): data not loaded\n", Name(s->GetCRC()).c_str(), weight);
            }
        } else {
            std::printf("        (missing, weight %.2f)\n", weight);
        }
    }
}

// Walks the tracks and events of one sound, handing the stream and the sample list on to
// PrintEvent. A sound may have no category, in which case "none" is printed.
void PrintSound(const RZAudioSound& s, STIOStream& stream, std::vector<RZAudioSample*>& samples) {
    std::printf("  sound %s: category %s, volume %.2f, pitch %.2f, priority %u, %u track(s)\n", Name(s.GetCRC()).c_str(),
                s.GetCategory() ? Name(s.GetCategory()->GetCRC()).c_str() : "none", double(s.GetVolume()),
                double(s.GetPitch()), s.GetPriority(), s.GetTrackCount());
    for (uint32_t t = 0; t < s.GetTrackCount(); ++t) {
        const AudioTrackData& track = s.GetTrack(t);
        std::printf("    track %u: volume %.2f, %u event(s)\n", t, double(track.fVolume), track.uiEventCount);
        for (uint32_t e = 0; e < track.uiEventCount; ++e) PrintEvent(track.pEvents[e], e, stream, samples);
    }
}

// The tree follows the parent names (the links the package's post-load makes are not needed).
void PrintCategory(RZAudioCategory& c, const std::vector<RZAudioCategory*>& all, int depth, float parentTotal) {
    // Volumes multiply down the tree: a category of 0.5 under a parent whose total is 0.8 has a
    // total of 0.40. The ducked volume is printed separately and does not enter the total.
    const float total = parentTotal * c.GetDataVolume();
    std::printf("%*scategory %s: volume %.2f (total %.2f)", 2 + depth * 2, "", Name(c.GetCRC()).c_str(),
                double(c.GetDataVolume()), double(total));
    if (!c.GetDuckerCRCs().empty()) {
        std::printf(", ducked to %.2f by", double(c.GetDuckedVolume()));
        for (uint32_t d : c.GetDuckerCRCs()) std::printf(" %s", Name(d).c_str());
        std::printf(" (attack %.2f s, release %.2f s)", double(c.GetAttackTime()), double(c.GetReleaseTime()));
    }
    std::printf("\n");
    // Bounds the recursion whatever the parent names say: a category at depth 17 still gets its
    // own line, but its children are not visited.
    if (depth > 16) return;
    for (RZAudioCategory* k : all) {
        // A category that names itself as its parent would otherwise be printed again as its own
        // child.
        if (k->GetParentCRC() == c.GetCRC() && k != &c) PrintCategory(*k, all, depth + 1, total);
    }
}

// Parses the whole input list before printing any value, so a bad list gives an error and no
// partial table. Each curve of the resource is then evaluated at all the inputs.
bool PrintCurve(const std::string& name, const std::string& xs) {
    const uint32_t crc = soundbank::Crc(name);
    auto* rpc = Find<RZAudioRPC>(kRes_AudioRPC, crc);
    if (!rpc) {
        std::fprintf(stderr, "audiodump: no curve '%s'\n", name.c_str());
        return false;
    }
    std::vector<float> inputs;
    const char* p = xs.c_str();
    while (*p) {
        char* end = nullptr;
        const float x = std::strtof(p, &end);
        // A number has to be followed by a comma or the end of the text. "1,2.5" gives two inputs,
        // while "1;2" and "1,,2" are refused.
        if (end == p || (*end != ',' && *end != 0)) {
            std::fprintf(stderr, "audiodump: bad input list '%s'\n", xs.c_str());
            return false;
        }
        inputs.push_back(x);
        // Steps over a comma but stays on the terminator, which ends the loop. A trailing comma,
        // as in "1,", is therefore accepted.
        p = *end ? end + 1 : end;
    }
    for (uint32_t c = 0; c < rpc->GetCurveCount(); ++c) {
        const AudioRPCCurveData& d = *rpc->GetCurve(c);
        std::printf("curve %s[%u]: variable %s, %u points%s\n", name.c_str(), c, Name(d.uiVariable).c_str(),
                    d.uiPointCount, (d.uiFlags & AudioRPCCurveData::kFlag_CutOff) ? ", cut off" : "");
        uint32_t segment = 0;
        for (float x : inputs) {
            std::printf("  x %g: %g\n", double(x), double(RZAudioRPC::Evaluate(x, d, segment)));
        }
    }
    return true;
}

// Fills the audio manager's streams table and prints it. A table that is missing or refused is
// only reported on the output; it does not stop Dump or change the exit status.
void PrintStreams(Languages_e language) {
    STIOStream s(STIOStream::kPriority_Highest, 2);
    if (!s.OpenStream("L:/Streams.dat", kSTOpen_Read | kSTOpen_MayFail, true, ~0u)) {
        std::printf("streams: L:/Streams.dat cannot be opened\n");
        return;
    }
    // The language has to be in place before the table is parsed, since the index of the language
    // picked is read back from the table afterwards.
    gpAudioMgrPtr->SetStreamsLanguage(language);
    // The result is kept so that the stream is closed on both outcomes before the table is looked
    // at.
    const bool ok = gpAudioMgrPtr->ParseStreamsFrom(s, s.GetSize(), "L:/Streams.dat");
    s.Close();
    const ADStreamsTable& t = gpAudioMgrPtr->GetStreamsTable();
    if (!ok) {
        std::printf("streams: L:/Streams.dat refused\n");
        return;
    }
    // Shows the language the table settled on, not the one asked for. A table without languages
    // gives 0 here instead of an index into an empty list.
    const uint32_t picked = t.GetLanguages().empty() ? 0 : t.GetLanguages()[t.GetLanguageIndex()];
    std::printf("streams: %u records, %u group%s, language %s\n", t.GetUsedRecordCount(), t.GetGroupCount(),
                t.GetGroupCount() == 1 ? "" : "s", LanguageCode(picked));
    for (uint32_t i = 0; i < t.GetRecordCount(); ++i) {
        const ADStreamRecord& r = t.GetRecord(i);
        // Unused slots are part of GetRecordCount and are skipped, so the lines printed can be
        // fewer than the slots walked.
        if (r.GetKey() == ADStreamRecord::kNoStream) continue;
        std::printf("  stream %s: %u channel(s), %u Hz, %u frames, %.3f s, %u bytes\n", Name(r.GetKey()).c_str(),
                    r.GetChannelCount(), r.GetSampleRate(), r.GetFrameCount(), r.GetDuration(), r.GetSize());
    }
    for (uint32_t i = 0; i < t.GetGroupCount(); ++i) {
        const ADMultiStreamsData& g = t.GetGroup(i);
        std::printf("  group %s: %u streams,", Name(g.uiKey).c_str(), g.uiCount);
        for (uint32_t k = 0; k < g.uiCount; ++k) std::printf(" %s", Name(g.puiKeys[k]).c_str());
        std::printf(" (%s)\n", (g.uiFlags & ADMultiStreamsData::kFlag_Valid) ? "valid" : "refused");
    }
}

// Reads the subtitle slots from the audio manager, so it has to run after the package has been
// read and before it is released.
void PrintSubtitles() {
    uint32_t shown = 0;
    for (uint32_t slot = 0; slot < 32; ++slot) {
        const uint32_t lines = gpAudioMgrPtr->GetStreamingSubStringCount(slot);
        for (uint32_t l = 0; l < lines; ++l) {
            float a = 0, b = 0;
            gpAudioMgrPtr->GetStreamingSubStringTimes(slot, l, a, b);
            std::string text;
            for (const char16_t* c = gpAudioMgrPtr->GetStreamingLocalizedString(slot, l); *c; ++c) {
                // Text is UTF-16 and only ASCII is copied. Each other code unit becomes one "?",
                // so a character outside the basic plane shows as two.
                text += *c < 0x80 ? char(*c) : '?';
            }
            std::printf("  subtitle slot %u line %u: %.2f-%.2f s \"%s\"\n", slot, l, double(a), double(b), text.c_str());
            ++shown;
        }
    }
    std::printf("subtitles: %u line(s)\n", shown);
}

// The sample a name gives: a sample, the first sample of a sound, or of a cue's first sound.
RZAudioSample* SampleFor(const std::string& name) {
    // One CRC is tried as a sample, then as a sound, then as a cue, so a name shared between types
    // resolves to the sample.
    const uint32_t crc = soundbank::Crc(name);
    if (auto* s = Find<RZAudioSample>(kRes_AudioSample, crc)) return s;
    RZAudioSound* sound = Find<RZAudioSound>(kRes_AudioSound, crc);
    if (!sound) {
        // A cue without sounds gives null and ends up like an unknown name.
        if (auto* cue = Find<RZAudioCue>(kRes_AudioCue, crc)) sound = cue->GetSoundCount() ? cue->GetSound(0) : nullptr;
    }
    if (!sound) return nullptr;
    for (uint32_t t = 0; t < sound->GetTrackCount(); ++t) {
        const AudioTrackData& track = sound->GetTrack(t);
        for (uint32_t e = 0; e < track.uiEventCount; ++e) {
            const AudioEventData& ev = track.pEvents[e];
            if (ev.uiKind != AudioEventData::kPlay) continue;
            for (uint32_t i = 0; i < ev.GetSampleCount(); ++i) {
                // Streams and multi-streams are passed over and the search goes on through later
                // events and tracks. A sound that plays nothing but streams thus yields no sample.
                if (ev.pSamples[i].uiKind == SamplePtr::kSample) {
                    return const_cast<RZAudioSample*>(static_cast<const RZAudioSample*>(ev.pSamples[i].p));
                }
            }
        }
    }
    return nullptr;
}

// Returns the exit status. The sample's data must be loaded before DecodeChannel can work on it,
// so a failed load ends the run with its own message.
int Decode(const Args& a, STIOStream& stream) {
    RZAudioSample* s = SampleFor(a.decode);
    if (!s) {
        std::fprintf(stderr, "audiodump: no sample for '%s'\n", a.decode.c_str());
        return 1;
    }
    if (!LoadSampleData(*s, stream)) {
        std::fprintf(stderr, "audiodump: the data of sample %s could not be read\n", Name(s->GetCRC()).c_str());
        return 1;
    }
    // Only channel 0 is decoded, into a buffer of one value per sample, so the WAV holds the first
    // channel alone even for a sample with more.
    std::vector<int16_t> pcm(s->GetSampleCount());
    if (!s->DecodeChannel(0, pcm.data()) || !soundbank::WriteWav(a.wav, pcm, s->GetSampleRate())) {
        std::fprintf(stderr, "audiodump: cannot decode sample %s to %s\n", Name(s->GetCRC()).c_str(), a.wav.c_str());
        return 1;
    }
    std::printf("sample %s: %u samples at %u Hz decoded to %s\n", Name(s->GetCRC()).c_str(), s->GetSampleCount(),
                s->GetSampleRate(), a.wav.c_str());
    s->UnloadDiscardableData();
    return 0;
}

// Opens the package, reads it through the engine, then does one of three jobs: decode, curve or
// full dump. Decoding wins when both --decode and --curve are given. The streams table is printed
// in each mode, and the return value is the exit status.
int Dump(const char* path, const Args& a) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "audiodump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    // The streams table first: sounds on streams resolve against it.
    PrintStreams(a.language);
    PKPackage* package = tools::ReadPackageObjects(stream, soundbank::kSoundDemoIndex);
    if (!package) {
        std::fprintf(stderr, "audiodump: %s could not be read whole\n", path);
        return 1;
    }
    int result = 0;
    if (!a.decode.empty()) {
        result = Decode(a, stream);
    } else if (!a.curve.empty()) {
        result = PrintCurve(a.curve, a.xs) ? 0 : 1;
    } else {
        std::vector<RZAudioSample*> loaded;
        uint32_t cues = 0;
        // The demo names cover several resource types, so each is tried as a cue and the others
        // are skipped. A cue whose name is not in this list does not appear in the dump.
        for (const std::string& n : soundbank::SoundDemoNames()) {
            auto* cue = Find<RZAudioCue>(kRes_AudioCue, soundbank::Crc(n));
            if (!cue) continue;
            ++cues;
            std::printf("cue %s: %s, %u sound(s), curve %s\n", n.c_str(), SelectionName(cue->GetSelection()),
                        cue->GetSoundCount(), cue->GetDistanceCurve() ? Name(cue->GetDistanceCurveCRC()).c_str() : "none");
            for (uint32_t i = 0; i < cue->GetSoundCount(); ++i) {
                // A cue can hold an empty sound slot, so fewer sounds may be printed than its line
                // announces.
                if (cue->GetSound(i)) PrintSound(*cue->GetSound(i), stream, loaded);
            }
        }
        std::printf("%u cues\n", cues);
        std::printf("categories:\n");
        std::vector<RZAudioCategory*> all;
        for (const std::string& n : soundbank::SoundDemoNames()) {
            if (auto* c = Find<RZAudioCategory>(kRes_AudioCategory, soundbank::Crc(n))) all.push_back(c);
        }
        for (RZAudioCategory* c : all) {
            // True when the parent is itself in the list; such a category is printed by
            // PrintCategory under that parent. The remaining ones start a tree of their own at a
            // total of 1.0.
            bool rooted = false;
            for (RZAudioCategory* p : all) rooted = rooted || (p != c && p->GetCRC() == c->GetParentCRC());
            if (!rooted) PrintCategory(*c, all, 0, 1.0f);
        }
        PrintSubtitles();
        // The data PrintEvent loaded is given up while the samples still exist, so this has to
        // precede ReleasePackage.
        for (RZAudioSample* s : loaded) s->UnloadDiscardableData();
    }
    // Comes last because the cues, sounds and samples found above are borrowed from the package.
    tools::ReleasePackage(package);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    // Arguments not handled here are passed on to StartRomTool in argv form, which is why the
    // program name stays first.
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Points at the string an option fills, or is null for --language, which needs parsing,
        // and for arguments that belong to StartRomTool.
        std::string* target = opt == "--curve" ? &a.curve : opt == "--x" ? &a.xs : opt == "--decode" ? &a.decode
                              : opt == "--wav" ? &a.wav : nullptr;
        if (target || opt == "--language") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "audiodump: %s needs a value\n", opt.c_str());
                return 2;
            }
            if (target) {
                *target = argv[++i];
            } else if (!ParseLanguage(argv[++i], a.language)) {
                std::fprintf(stderr, "audiodump: unknown language '%s' (en, fr, it, de, es)\n", argv[i]);
                return 2;
            }
            continue;
        }
        rest.push_back(argv[i]);
    }
    // Differing emptiness means only one of the pair was given. An option with an empty value
    // counts as not given.
    if (a.decode.empty() != a.wav.empty()) {
        std::fprintf(stderr, "audiodump: --decode and --wav go together\n");
        return 2;
    }
    if (a.curve.empty() != a.xs.empty()) {
        std::fprintf(stderr, "audiodump: --curve and --x go together\n");
        return 2;
    }
    // The package defaults to the sound package.
    static char kDefault[] = "L:/Sound.pak";
    bool help = false;
    for (char* r : rest) help = help || std::strcmp(r, "--help") == 0 || std::strcmp(r, "-h") == 0;
    // With no arguments, or a last one that is an option or does not start with "L:/", the default
    // package is added: "audiodump romdir" reads L:/Sound.pak, while "audiodump romdir
    // L:/Other.pak" is left alone. A help request is passed on unchanged.
    if (!help && (rest.size() < 2 || rest.back()[0] == '-' || std::strncmp(rest.back(), "L:/", 3) != 0)) {
        rest.push_back(kDefault);
    }
    const char* path = nullptr;
    int n = int(rest.size());
    // The closing null that an argv array has; n was taken before it, so it is not counted.
    rest.push_back(nullptr);
    const int status = tools::StartRomTool("audiodump", kDescription, n, rest.data(), &path);
    // A status of zero or more ends the program with that exit code; a negative one means the tool
    // is set up and path can be used.
    if (status >= 0) return status;
    for (const std::string& name : soundbank::SoundDemoNames()) gNames[soundbank::Crc(name)] = name;
    // Built in a static buffer by placement new, so it must not be deleted; Terminate below shuts
    // it down.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        // Lives only in this block, so it ends before the engine is terminated.
        tools::DeviceMemoryScope device;
        result = Dump(path, a);
    } else {
        std::fprintf(stderr, "audiodump: the stream manager did not start\n");
    }
    // Reached after failures too, so the engine is shut down first and the ROM unmounted after it
    // on each path that got this far.
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return result;
}
