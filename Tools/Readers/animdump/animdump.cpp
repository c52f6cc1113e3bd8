// animdump: lists the animation resources of a package (skeletons, key-frame animations with
// their bones, morphs, duration, events and key bytes, cues, trees, graphs) and samples one
// animation against the package's skeleton at given times: per bone translation, rotation and
// scale, the events fired since the previous time, root-motion steps and camera channels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Resources/RZAnimGraph.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Fs/Rom.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/ToolSupport/RomTool.h"

namespace {

const char* const kDescription =
    "Lists the animation resources of a package (X:/path [package index], index 12 by default).\n"
    "  --sample CLIP   sample the key-frame animation CLIP against the package's skeleton\n"
    "  --times LIST    comma-separated times in seconds for --sample (default 0)\n"
    "  --csv FILE      also write the samples as CSV (time,kind,index,values...)\n";


// One entry found in the file. The type is the resource manager's type, not the number of the
// library chunk, so that it can be used for the lookup in Dump.
struct Listed {
    uint32_t type = 0, crc = 0;
    std::string name;
};

// Names by CRC for all the printing here. Dump fills in the known names first, then ListEntries
// adds those from the package's headers, which replace a known name of the same CRC.
std::map<uint32_t, std::string> gNames;

// A CRC without a name comes back as eight upper-case hex digits. Dump compares this result with
// the --sample argument, so a nameless clip can be chosen by its hex CRC.
std::string NameOf(uint32_t crc) {
    auto it = gNames.find(crc);
    if (it != gNames.end()) return it->second;
    char b[16];
    std::snprintf(b, sizeof b, "%08X", crc);
    return b;
}

// The resource entries of the library chunks of the types we list (CRC and name from each
// entry's header), walked over the file up to its streamed data area.
bool ListEntries(STIOStream& stream, std::vector<Listed>& out) {
    // The package has already been read through this stream, so the walk has to go back to the
    // start.
    stream.SetPos(0, BUStream::kOri_Begin);
    // The file is one chunk holding the top-level chunks.
    LDChunk file, top;
    if (!file.Read(stream)) return false;
    while (file.ReadSub(top, stream)) {
        const uint32_t t = top.GetType();
        if (t == kChunk_DiscardableData) break;
        // Translates the library's chunk type to a resource type; 0 marks a chunk that is not
        // listed and is passed over.
        const uint32_t resType = t == 5 ? kRes_Hierarchy : t == 6 ? kRes_HAnim : t == 52 ? kRes_AnimationCue
                               : t == 53 ? kRes_AnimTree : t == 55 ? kRes_AnimGraph : 0;
        if (!resType) continue;
        LDChunk entry;
        while (top.ReadSub(entry, stream)) {
            if (entry.GetType() != kSubChunk_LibraryEntry) continue;
            LDChunk header;
            // 68 bytes are the 4 of the CRC at the front and the 64 of the name at the end, the
            // least at which the two do not overlap.
            if (!entry.ReadSub(header, stream) || header.GetType() != kSubChunk_ResourceHeader || header.GetSize() < 68) continue;
            std::vector<uint8_t> b(header.GetSize());
            if (stream.Read(b.data(), unsigned(b.size())) != b.size()) return false;
            Listed l;
            l.type = resType;
            std::memcpy(&l.crc, b.data(), 4);
            // The name is taken from the end of the header, so fields between it and the CRC do
            // not matter. A name that fills all 64 bytes has no terminator, hence the bounded
            // length.
            const char* name = reinterpret_cast<const char*>(b.data() + b.size() - 64);
            l.name.assign(name, strnlen(name, 64));
            if (!l.name.empty()) gNames[l.crc] = l.name;
            out.push_back(l);
        }
        // The inner loop ends both at the last entry and at a damaged one; only this test tells
        // them apart.
        if (top.IsCorrupt()) return false;
    }
    return !file.IsCorrupt();
}

// A bone's name, when a known name maps to it.
std::string BoneName(const RZHierarchy& h, uint32_t bone) {
    // The skeleton is asked for an index by CRC, so the search runs backwards: each known name is
    // tried, in CRC order, until one lands on this bone.
    for (const auto& n : gNames) {
        if (h.FindBoneIndexFromCRC(n.first) == bone) return n.second;
    }
    return "?";
}

// Key data lies apart from the resource, at the file offset kept in the animation's first package
// reference. No reference or an offset of 0 means there is nothing to load, which Dump counts as a
// failed read.
bool LoadKeyData(RZHAnim& a, STIOStream& stream) {
    const RZRef* ref = a.GetFirstPackageRef();
    const uint32_t offset = ref ? ref->uiDiscardableOffset : 0;
    if (offset == 0) return false;
    stream.SetPos(offset, BUStream::kOri_Begin);
    LDChunk chunk, first;
    if (!chunk.Read(stream) || !chunk.ReadSub(first, stream)) return false;
    return a.LoadDiscardableData(chunk, stream, offset);
}

// The first line is printed in either case. Key bytes, move bone, events and the bone and morph
// names follow only when LoadKeyData succeeded.
void PrintAnim(const RZHAnim& a, bool loaded) {
    std::printf("animation %s (%08X): %.3f s, period %.4f s, %u bones, %u morphs, %u key buffers, flags %04X%s\n",
                NameOf(a.GetCRC()).c_str(), a.GetCRC(), double(a.GetDuration()), double(a.GetFramePeriod()),
                a.GetBoneTableCount(), a.GetMorphTableCount(), a.GetKeyBufferCount(), a.GetAnimFlags(),
                a.IsAdditive() ? ", additive" : "");
    if (!loaded) {
        std::printf("  key data: not loaded\n");
        return;
    }
    std::printf("  key bytes: %u; %u events\n", a.GetKeyBytes(), a.GetEventCount());
    // The call fills in position and rotation together; only the position is printed.
    if (a.GetMoveBone() != RZHAnim::kNoMoveBone) {
        BUVector3 p;
        BUVector4 r;
        a.GetMoveBoneFinalPosition(&p, &r);
        std::printf("  move bone %u, final position (%.3f, %.3f, %.3f)\n", a.GetMoveBone(), double(p.x), double(p.y),
                    double(p.z));
    }
    for (const RZAnimEvent& e : a.GetEvents()) std::printf("  event %s t=%g\n", NameOf(e.uiId).c_str(), double(e.fTime));
    std::printf("  bones:");
    for (const RZAnimTableEntry& b : a.GetBoneTable()) std::printf(" %s", NameOf(b.uiCRC).c_str());
    std::printf("\n");
    if (a.GetMorphTableCount()) {
        std::printf("  morphs:");
        for (const RZAnimTableEntry& m : a.GetMorphTable()) std::printf(" %s", NameOf(m.uiCRC).c_str());
        std::printf("\n");
    }
}

// Gathers what the handler reports while a step is sampled. The handler holds a plain pointer to
// this object, so it must not move while in use. Both lists grow until Sample clears them before
// the next step.
struct Sampler {
    ANAnimationHandler handler;
    std::vector<uint32_t> events;
    std::vector<std::vector<float>> cameras;
    static void OnMessage(void* user, uint32_t id, const void* data, uint32_t size) {
        Sampler& s = *static_cast<Sampler*>(user);
        // A message is taken only when its size matches the struct, and is copied out because the
        // untyped pointer promises no alignment.
        if (id == kAnimMsg_Event && size == sizeof(AnimEvent_MsgData)) {
            AnimEvent_MsgData m;
            std::memcpy(&m, data, sizeof m);
            s.events.push_back(m.uiEventId);
        } else if (id == kAnimMsg_CameraUpdate && size == sizeof(CameraAnimUpdate_MsgData)) {
            CameraAnimUpdate_MsgData m;
            std::memcpy(&m, data, sizeof m);
            // The field of view goes first and the channels after it. Sample reads entries 0 to 6
            // by index, so this order and at least six channels must be kept.
            std::vector<float> v = {m.fFov};
            for (float c : m.afChannels) v.push_back(c);
            s.cameras.push_back(v);
        }
    }
};

// Accepts finite times of 0 or more with single commas between them: "0,0.5,1" gives three values,
// while "", "1,", "0,,1", "-1" and "nan" are refused. After a refusal the list may hold the values
// read so far. The times need not rise; Sample copes with a step back.
bool ParseTimes(const char* text, std::vector<float>& out) {
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const float t = std::strtof(p, &end);
        if (end == p || !std::isfinite(t) || t < 0.0f) return false;
        out.push_back(t);
        p = end;
        if (*p == ',') {
            ++p;
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    return !out.empty();
}

// Plays the clip through one slot and prints each requested time as a step from the previous one.
// The clip's key data must be loaded already and stay loaded until the slot is stopped. Returns 1
// only when there is no pose buffer. A null skeleton or CSV file is accepted.
int Sample(RZHAnim& anim, RZHierarchy* skeleton, const std::vector<float>& times, FILE* csv) {
    Sampler s;
    s.handler.pSkeleton = skeleton;
    s.handler.pMessageUser = &s;
    s.handler.pfnMessage = &Sampler::OnMessage;
    ANBufferSizes sizes;
    // The sizes are asked of the handler, so its skeleton has to be set before this call.
    Buffer::GetBufferSizes(s.handler, sizes);
    ANAnimBuffer* buffer = Buffer::GetBufferFromMemory(sizes, false);
    if (!buffer) return 1;
    ANAnimationKF slot;
    slot.PlayHeldData(s.handler, &anim);
    std::printf("sampling %s against %s (%u bones)\n", NameOf(anim.GetCRC()).c_str(),
                skeleton ? NameOf(skeleton->GetCRC()).c_str() : "no skeleton", s.handler.GetBoneCount());
    // Each row has ten value columns, the unused ones left empty: a bone fills all ten, an event
    // one, the root six and a camera seven. A new kind of row must be padded to the same width.
    if (csv) std::fprintf(csv, "time,kind,index,v0,v1,v2,v3,v4,v5,v6,v7,v8,v9\n");
    // Sums the root motion of all steps, and a step back in time does not reset it. The length
    // printed later is that of the summed vector, not of the path walked.
    BUVector3 total(0, 0, 0);
    float prev = 0.0f;
    bool first = true;
    for (float t : times) {
        // Times past the end are held at the end: for a 2 s clip, 1 and 5 are sampled at 1 and 2.
        if (t > anim.GetDuration()) t = anim.GetDuration();
        // Going back would give a negative interval, so the slot is moved there first and the step
        // becomes empty: after 1, a time of 0.5 is sampled from 0.5 to 0.5.
        if (t < prev) {
            slot.SetTime(t);
            slot.SetTimeApply(s.handler, buffer);
            prev = t;
        }
        // One buffer serves all samples. Without the reset, the last step's pose would remain
        // wherever the clip writes nothing.
        Buffer::ResetToModel(s.handler, buffer);
        s.events.clear();
        s.cameras.clear();
        s.handler.MoveByAnimReset();
        // OnMessage fills the cleared lists for this interval alone: times 0.5 and 1 give the
        // steps 0 to 0.5 and 0.5 to 1.
        slot.CreateJobs(s.handler, first ? 0.0f : prev, t, *buffer);
        slot.mfTime = t;
        std::printf("t=%g (from %g)\n", double(t), double(first ? 0.0f : prev));
        for (uint32_t b = 0; b < buffer->uiBoneCount; ++b) {
            const CMTransforms& x = buffer->Transforms()[b];
            std::printf("bone %u t=(%.4f,%.4f,%.4f) q=(%.4f,%.4f,%.4f,%.4f) s=(%.4f,%.4f,%.4f)\n", b,
                        double(x.vTranslation.x), double(x.vTranslation.y), double(x.vTranslation.z),
                        double(x.qRotation.x), double(x.qRotation.y), double(x.qRotation.z), double(x.qRotation.w),
                        double(x.vScale.x), double(x.vScale.y), double(x.vScale.z));
            if (csv) {
                std::fprintf(csv, "%g,bone,%u,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g\n", double(t), b, double(x.vTranslation.x),
                             double(x.vTranslation.y), double(x.vTranslation.z), double(x.qRotation.x),
                             double(x.qRotation.y), double(x.qRotation.z), double(x.qRotation.w), double(x.vScale.x),
                             double(x.vScale.y), double(x.vScale.z));
            }
        }
        for (uint32_t id : s.events) {
            // OnMessage keeps only the event's id, so its time is looked up in the clip; an id not
            // found there prints 0.
            float et = 0.0f;
            for (const RZAnimEvent& e : anim.GetEvents()) {
                if (e.uiId == id) et = e.fTime;
            }
            std::printf("event %s t=%g\n", NameOf(id).c_str(), double(et));
            if (csv) std::fprintf(csv, "%g,event,%u,%g,,,,,,,,,\n", double(t), id, double(et));
        }
        if (slot.GetMoveState()) {
            const BUVector3& d = s.handler.vMoveDisplacement;
            total = BUVector3(total.x + d.x, total.y + d.y, total.z + d.z);
            const float len = std::sqrt(total.Dot(total));
            std::printf("root d=(%.4f,%.4f,%.4f) total=(%.4f,%.4f,%.4f) |total|=%.4f m\n", double(d.x), double(d.y),
                        double(d.z), double(total.x), double(total.y), double(total.z), double(len));
            if (csv) {
                std::fprintf(csv, "%g,root,0,%g,%g,%g,%g,%g,%g,,,,\n", double(t), double(d.x), double(d.y), double(d.z),
                             double(total.x), double(total.y), double(total.z));
            }
        }
        for (const std::vector<float>& c : s.cameras) {
            std::printf("camera fov=%.4f channels=(%.4f,%.4f,%.4f,%.4f,%.4f,%.4f)\n", double(c[0]), double(c[1]),
                        double(c[2]), double(c[3]), double(c[4]), double(c[5]), double(c[6]));
            if (csv) {
                std::fprintf(csv, "%g,camera,0,%g,%g,%g,%g,%g,%g,%g,,,\n", double(t), double(c[0]), double(c[1]),
                             double(c[2]), double(c[3]), double(c[4]), double(c[5]), double(c[6]));
            }
        }
        if (slot.IsDamaged()) std::printf("key stream damaged: the pose is held\n");
        prev = t;
        first = false;
    }
    slot.Stop(s.handler);
    Buffer::ReleaseBuffer(s.handler, buffer);
    return 0;
}

// Prints every listed resource, then samples the chosen clip. A part that cannot be read does not
// end the listing; it only makes the result 1. A clip that is absent or has no key data, or a CSV
// file that cannot be opened, gives 2.
int Dump(const char* path, uint32_t index, const char* clip, const std::vector<float>& times, const char* csvPath) {
    for (const std::string& n : tools::AnimKnownNames()) gNames[tools::PakCrc(n)] = n;
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "animdump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    bool ok = true;
    PKPackage* package = tools::ReadPackageObjects(stream, index);
    if (!package) {
        std::fprintf(stderr, "animdump: %s could not be read whole\n", path);
        return 1;
    }
    std::vector<Listed> entries;
    // The entries found before a failure are still listed.
    if (!ListEntries(stream, entries)) ok = false;
    RZHierarchy* skeleton = nullptr;
    RZHAnim* sampled = nullptr;
    std::vector<RZResource*> held;
    for (const Listed& l : entries) {
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(l.type, l.crc);
        if (!r) {
            std::printf("%s %08X: not loaded\n", l.type == kRes_HAnim ? "animation" : "resource", l.crc);
            ok = false;
            continue;
        }
        // The skeleton and the clip are used after this loop, so all resources are held to the end
        // and released there, once each.
        held.push_back(r);
        switch (l.type) {
            case kRes_Hierarchy: {
                RZHierarchy* h = static_cast<RZHierarchy*>(r);
                std::printf("skeleton %s (%08X): %u bones\n", NameOf(l.crc).c_str(), l.crc, h->GetBoneCount());
                for (uint32_t b = 0; b < h->GetBoneCount(); ++b) {
                    std::printf("  bone %u %s parent %d\n", b, BoneName(*h, b).c_str(), h->GetBones()[b].iParent);
                }
                // The first skeleton in file order is the one sampled against; later ones are only
                // listed.
                if (!skeleton) skeleton = h;
                break;
            }
            case kRes_HAnim: {
                RZHAnim* a = static_cast<RZHAnim*>(r);
                const bool loaded = LoadKeyData(*a, stream);
                if (!loaded) ok = false;
                PrintAnim(*a, loaded);
                // The key data stays loaded after printing because Sample plays from it. When two
                // loaded clips match, the later one is taken.
                if (clip && NameOf(l.crc) == clip && loaded) sampled = a;
                break;
            }
            case kRes_AnimationCue: {
                const RZAnimationCue* c = static_cast<const RZAnimationCue*>(r);
                std::printf("cue %s (%08X): %u entries\n", NameOf(l.crc).c_str(), l.crc, c->GetEntryCount());
                for (uint32_t i = 0; i < c->GetEntryCount(); ++i) {
                    const RZAnimationCue::Entry& e = c->GetEntry(i);
                    std::printf("  %s kind %u weight %.2f flags %u\n", NameOf(e.uiCRC).c_str(), e.uiKind,
                                double(e.fWeight), e.uiFlags);
                }
                break;
            }
            case kRes_AnimTree: {
                const RZAnimTree* t = static_cast<const RZAnimTree*>(r);
                std::printf("tree %s (%08X): %u cues, %u blenders, %u links\n", NameOf(l.crc).c_str(), l.crc,
                            t->GetCueCount(), t->GetBlenderCount(), t->GetLinkCount());
                for (const RZAnimTree::Leaf& leaf : t->GetLeaves()) {
                    std::printf("  cue %s flags %u under blender %u\n",
                                leaf.uiCueCRC == 0xFFFFFFFFu ? "none" : NameOf(leaf.uiCueCRC).c_str(), leaf.uiFlags,
                                leaf.uiParent);
                }
                break;
            }
            case kRes_AnimGraph:
                std::printf("graph %s (%08X)\n", NameOf(l.crc).c_str(), l.crc);
                break;
            default: break;
        }
    }
    int result = ok ? 0 : 1;
    if (clip) {
        if (!sampled) {
            std::fprintf(stderr, "animdump: no animation %s with key data in %s\n", clip, path);
            result = 2;
        } else {
            FILE* csv = nullptr;
            if (csvPath && !(csv = platform::HostFopenForWrite(csvPath, nullptr))) {
                std::fprintf(stderr, "animdump: cannot write %s\n", csvPath);
                result = 2;
            } else {
                // Sample stands on the left so that it runs even after a read error. The logical
                // or makes the result 0 or 1, and an earlier 1 is kept.
                result = Sample(*sampled, skeleton, times, csv) || result;
                // Buffered rows may reach the disk only on closing, so a full disk can first show
                // here.
                if (csv && std::fclose(csv) != 0) result = 1;
            }
        }
    }
    // Key data is unloaded while the reference still keeps the animation alive, and the package
    // goes last.
    for (RZResource* r : held) {
        if (r->GetType() == kRes_HAnim) static_cast<RZHAnim*>(r)->UnloadDiscardableData();
        r->Release();
    }
    tools::ReleasePackage(package);
    if (!ok) std::fprintf(stderr, "animdump: %s could not be read whole\n", path);
    return result;
}

// Removes "--name VALUE" from argv; true when present (value in *value, null when missing).
bool TakeOption(int& argc, char** argv, const char* name, const char** value) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        *value = i + 1 < argc ? argv[i + 1] : nullptr;
        const int n = i + 1 < argc ? 2 : 1;
        // Closes the gap by moving the later arguments down: "tool --csv f pkg" becomes "tool pkg"
        // with a count of 2. Only the first match is removed; a repeated option stays in the list.
        for (int k = i; k + n < argc; ++k) argv[k] = argv[k + n];
        argc -= n;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const char* clip = nullptr;
    const char* timesText = nullptr;
    const char* csv = nullptr;
    // Each call shortens the argument list, so that the index and path are looked for among what
    // is left.
    const bool hasSample = TakeOption(argc, argv, "--sample", &clip);
    const bool hasTimes = TakeOption(argc, argv, "--times", &timesText);
    const bool hasCsv = TakeOption(argc, argv, "--csv", &csv);
    std::vector<float> times;
    // A leading dash shows that an option has swallowed the next one: "--sample --times 1" would
    // make "--times" the clip name.
    if ((hasSample && (!clip || !*clip || clip[0] == '-')) || (hasCsv && (!csv || !*csv || csv[0] == '-')) ||
        (hasTimes && (!timesText || !ParseTimes(timesText, times))) || ((hasTimes || hasCsv) && !hasSample)) {
        std::fprintf(stderr, "animdump: --sample takes a clip name, --times a comma-separated list of times >= 0, "
                             "--csv a file; --times and --csv need --sample\n");
        return 2;
    }
    if (times.empty()) times.push_back(0.0f);
    const uint32_t index = tools::TakePackageIndexArgument(argc, argv, tools::kAnimDemoIndex);
    const char* path = nullptr;
    const int status = tools::StartRomTool("animdump", kDescription, argc, argv, &path);
    // A status of 0 or more ends the run with that code; a negative one means carry on with the
    // path.
    if (status >= 0) return status;
    // The engine manager is built in a static buffer, so it is shut down with Terminate below and
    // not deleted.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        result = Dump(path, index, hasSample ? clip : nullptr, times, hasCsv ? csv : nullptr);
    } else {
        std::fprintf(stderr, "animdump: the stream manager did not start\n");
    }
    // Reached whether or not the stream manager started. The engine stops first, while the ROM it
    // reads from is still mounted.
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return result;
}
