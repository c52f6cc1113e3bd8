// libFuzzer target: one audio resource read from arbitrary bytes. The first byte picks the type
// (distance curves 9, cues 12, sounds 13, samples 14, categories 15, reverbs 22), the second the
// chunk version; the rest is the body chunk's payload, or for a sample its streamed data chunk
// as a whole (header, optional subtitle, sample sub-chunk). What loads is then used: curves
// evaluated, categories post-loaded (parent and duckers resolved) and asked their volumes, sounds
// resolved against named samples, categories and curves (the language pass included), cues
// asked for sounds, samples decoded.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/RZAudioCategory.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Audio/RZAudioSound.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/LogicTestEnv.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Fuzz/FuzzSupport.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/soundbank/SoundBank.h"

namespace {

// Each input runs through the same steps: the audio environment is built once, the named resources
// are loaded, the first byte picks one handler, and the package is dropped again. A handler opens
// its bytes through OpenChunk, loads a single resource on the stack under this one id, exercises
// it if the load is accepted, and lets it go out of scope. Curves and Sound also trap if a refused
// load leaves curves or tracks behind. The state that lives across inputs is the engine's globals,
// so LoadNamedResources and the final package release must stay paired.
constexpr uint32_t kCrc = 0x5EEDF00Du;

tools::PakStreamedEntry Entry(const char* name, const std::vector<uint8_t>& body, uint16_t version) {
    tools::PakStreamedEntry e;
    e.name = name;
    e.bodyVersion = version;
    e.body = body;
    return e;
}

// Runs once per process, before anything is loaded. The manager is constructed in place in a
// static buffer, and its global pointer doubles as the "already set up" flag that the entry point
// tests.
void MakeEnvironment() {
    fuzz::Env();
    gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
    RZAudioRPC::StaticInit();
    RZAudioReverb::StaticInit();
    RZAudioCue::StaticInit();
    RZAudioSound::StaticInit();
    RZAudioSample::StaticInit();
    RZAudioCategory::StaticInit();
}

// Named resources the input can refer to, loaded for package 3 for one input: samples "S1",
// "S2", "Beep", categories "Master" and "SFX" under it, "Voice", a curve "DemoDistance", a sound
// "DemoBeep".
void LoadNamedResources() {
    soundbank::Curve curve;
    curve.x = {0, 10, 40};
    curve.y = {0, -6, -40};
    soundbank::Category master, sfx, voice;
    sfx.parent = "Master";
    sfx.duckers = {"Voice"};
    soundbank::Sound beep;
    beep.category = "SFX";
    beep.tracks = {soundbank::Track{}};
    beep.tracks[0].events = {soundbank::Event{}};
    // The sample, the category and the curve a sound may name are all in libraries loaded ahead of
    // the sound library, so keep the sound library last in the list.
    beep.tracks[0].events[0].samples = {"Beep"};
    const struct {
        uint32_t chunk;
        std::vector<tools::PakStreamedEntry> entries;
    } libs[] = {
        {kChunk_AudioSampleLib, {Entry("S1", {}, 1), Entry("S2", {}, 1), Entry("Beep", {}, 1)}},
        {kChunk_AudioCategoryLib,
         {Entry("Master", soundbank::CategoryBody(master), 5), Entry("SFX", soundbank::CategoryBody(sfx), 5),
          Entry("Voice", soundbank::CategoryBody(voice), 5)}},
        {kChunk_AudioRPCLib, {Entry("DemoDistance", soundbank::RPCBody({curve}), 1)}},
        {kChunk_AudioSoundLib, {Entry("DemoBeep", soundbank::SoundBody(beep), 3)}},
    };
    for (const auto& lib : libs) {
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, lib.chunk, lib.entries);
        // These libraries are built here and are well formed, so a failure to load them is a break
        // in the writer or loader and stops the run at once, whatever the input was.
        if (!fuzz::Env().Packages().LoadChunkBytes(w.Data(), 3)) __builtin_trap();
    }
}

// Leaves the stream and chunk ready for the caller's Load. The vector stays with the caller and
// has to outlive the stream; false means no chunk could be read and the handler returns without
// creating a resource.
bool OpenChunk(BUMemStream& stream, std::vector<uint8_t>& bytes, LDChunk& chunk) {
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    return chunk.Read(stream);
}

void Curves(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk;
    if (!OpenChunk(stream, bytes, chunk)) return;
    RZAudioRPC rpc(kCrc);
    if (!rpc.Load(chunk, stream)) {
        if (rpc.GetCurveCount() != 0) __builtin_trap();
        return;
    }
    for (uint32_t c = 0; c < rpc.GetCurveCount(); ++c) {
        // One segment variable serves all the points of a curve, starting at 0. The points rise
        // from -1e9 to 1e9 and then drop back to 2, so evaluation is also tried out of ascending
        // order.
        uint32_t segment = 0;
        for (float x : {-1e9f, -1.0f, 0.0f, 0.5f, 5.0f, 50.0f, 1e9f, 2.0f}) {
            // The volatile result keeps the compiler from discarding an evaluation nobody uses.
            volatile float y = RZAudioRPC::Evaluate(x, *rpc.GetCurve(c), segment);
            (void)y;
        }
    }
    volatile float d = rpc.GetSilentDistance();
    (void)d;
    rpc.Unload();
}

void Reverb(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk;
    if (!OpenChunk(stream, bytes, chunk)) return;
    RZAudioReverb reverb(kCrc);
    reverb.Load(chunk, stream);
}

void Category(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk;
    if (!OpenChunk(stream, bytes, chunk)) return;
    RZAudioCategory category(kCrc);
    if (category.Load(chunk, stream)) {
        // Comes before the volumes are asked for, since a total volume can depend on the parent
        // this step resolves.
        category.PostLoadPackage();
        volatile float v = category.GetVolumes().fTotalAPIVolume;
        (void)v;
        category.SetDuckingVoicePlaying(true);
        // Ducking is updated with a short step and then a step a hundred times longer, both while
        // the ducking voice counts as playing.
        category.UpdateDuckedState(0.1f);
        category.UpdateDuckedState(10.0f);
    }
    category.Unload();
}

void Sound(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk;
    if (!OpenChunk(stream, bytes, chunk)) return;
    RZAudioSound sound(kCrc);
    if (sound.Load(chunk, stream)) {
        sound.UpdateActiveLanguage();
        sound.AreAllSamplesLoaded();
        sound.HasStreaming();
        uint32_t events = 0;
        for (uint32_t t = 0; t < sound.GetTrackCount(); ++t) {
            const AudioTrackData& track = sound.GetTrack(t);
            for (uint32_t e = 0; e < track.uiEventCount; ++e) {
                const AudioEventData& ev = track.pEvents[e];
                // Events without weights are skipped. Otherwise a weight is read for each sample
                // the event reports, so an array shorter than the sample count shows up as a read
                // out of bounds.
                for (uint32_t s = 0; ev.pfWeights && s < ev.GetSampleCount(); ++s) {
                    volatile float w = ev.pfWeights[s];
                    (void)w;
                }
                ++events;
            }
        }
        // The tracks may together hold fewer events than the sound's total, but more would mean a
        // track points past what was loaded.
        if (events > sound.GetEventCount()) __builtin_trap();
    } else if (sound.GetTrackCount() != 0) {
        __builtin_trap();
    }
    sound.Unload();
}

void Cue(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk;
    if (!OpenChunk(stream, bytes, chunk)) return;
    RZAudioCue cue(kCrc);
    if (cue.Load(chunk, stream)) {
        cue.IsSpecificSubResourcesLoaded(true);
        cue.HasStreaming();
        // Four draws are one more than the three entries of the largest cue seed. A draw may give
        // no sound; one that is returned carries a reference, which is released here.
        for (int i = 0; i < 4; ++i) {
            RZAudioSound* s = cue.GetNextSound();
            if (s) s->Release();
        }
    }
    cue.Unload();
}

void Sample(std::vector<uint8_t>& bytes) {
    BUMemStream stream;
    LDChunk chunk, header;
    // Both the outer chunk and its first sub-chunk must be readable before a load is tried. The
    // outer chunk, not the header, is what the sample loads from.
    if (!OpenChunk(stream, bytes, chunk) || !chunk.ReadSub(header, stream)) return;
    RZAudioSample sample(kCrc);
    if (sample.LoadDiscardableData(chunk, stream, 0)) {
        // Sized to exactly one channel and reused for each, so a decoder writing more than
        // GetSampleCount() values overruns the heap block and is caught by the sanitizer.
        std::vector<int16_t> pcm(sample.GetSampleCount());
        for (uint32_t ch = 0; ch < sample.GetChannelCount(); ++ch) sample.DecodeChannel(ch, pcm.data());
    }
    sample.UnloadDiscardableData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two bytes are needed for type and version, so an input of exactly two has an empty payload.
    // Inputs above 1 MiB are ignored.
    if (size < 2 || size > (1u << 20)) return 0;
    if (!gpAudioMgrPtr) MakeEnvironment();
    LoadNamedResources();
    // The order is part of the input format: the seeds store an index into this table, so
    // reordering it would change what existing inputs mean. A first byte of 8 gives 8 % 6 = 2, a
    // sound.
    static const uint32_t kTypes[] = {kRes_AudioRPC,    kRes_AudioCue,      kRes_AudioSound,
                                      kRes_AudioSample, kRes_AudioCategory, kRes_AudioReverb};
    const uint32_t type = kTypes[data[0] % 6];
    if (type == kRes_AudioSample) {
        // A sample's bytes already are a whole chunk, so they are not wrapped, and the version
        // byte is skipped unread.
        std::vector<uint8_t> bytes(data + 2, data + size);
        Sample(bytes);
    } else {
        std::vector<uint8_t> bytes = fuzz::WrapChunk(5001, data[1], data + 2, size - 2);
        switch (type) {
            case kRes_AudioRPC: Curves(bytes); break;
            case kRes_AudioCue: Cue(bytes); break;
            case kRes_AudioSound: Sound(bytes); break;
            case kRes_AudioCategory: Category(bytes); break;
            default: Reverb(bytes); break;
        }
    }
    // The handler's resource has been destroyed by now, so nothing under test still refers to the
    // named resources. The next input loads them afresh.
    gpResourceMgrPtr->RemovePackageRef(3);
    fuzz::Settle();
    return 0;
}
