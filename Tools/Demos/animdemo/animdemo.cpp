// animdemo --script FILE [--rom DIR] [--pak FILE --model NAME] [--frames N] [--png DIR] [--png-every N]
// [--bones FILE]: the skinned walker of the ROM's Anim.pak (skeleton, mesh, clips), or the model
// NAME (NAMESkeleton, NAMEMesh and the clips the script plays) of another package, on a ground plane, animated by its
// animation handler through a blend tree (a weighted-row locomotion blender of idle and walk, an
// additive layer, a cue playing a nested tree) as a script drives it, and drawn by the renderer's
// object pass with its bone palette. The upper display is written as PNGs, the picture of frame N
// showing the pose of frame N; --bones writes every frame's bone matrices, bounding sphere and
// move-by-animation accumulators as CSV. Prints the "anim" channel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKFAdd.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/WalkerScene/WalkerScene.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

// The index the package is installed under. The demo's own two libraries, the walker, its lights
// and the ResolveCRC calls use the same one, and the removal at the end names it again.
constexpr unsigned kPackage = 12;
constexpr uint32_t kLibCue = 52, kLibTree = 53;
// The animation advances by this fixed step, not by measured time, so a slow machine gets the same
// poses. The default 120 frames cover 4 seconds.
constexpr float kFrameTime = 1.0f / 30.0f;
// Flips between a frame's drawing and the display showing it.
constexpr uint32_t kShowLatency = 2;

// Raised by Check and passed to FinishDemo at the end of main, so one failed step marks the whole
// run while the rest of it still goes on.
int gFailures = 0;
// The camera keeps this vector's address in its flats list, so it has to outlive the camera; file
// scope sees to that.
std::vector<tools::FlatBatch> gGround;

// Log receiver: the anim channel goes to stdout among the check results, the render channel is
// dropped, and the other channels go to stderr with their name in front.
void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "anim") == 0) std::printf("anim: %s\n", line);
    else if (std::strcmp(channel, "render") != 0) std::fprintf(stderr, "[%s] %s\n", channel, line);
}

// Reports a step and counts it if it failed, but does not stop the run. Code after a Check
// therefore has to cope with the null pointers a failed step leaves, as main does with its `ready`
// test.
void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++gFailures;
}

// ---- the script ----

struct Command {
    // Zero-based and compared for equality with the loop's frame, so in a run of 120 frames the
    // last one that can act is 119.
    uint32_t frame = 0;
    // `target` names a cue, or a blender when the verb is weight. `clip` and `then` are written
    // without the "Play" prefix that the cue resources carry.
    std::string verb, target, clip, then;
    // `value` is the blender weight for weight and the additive factor for additive; the two times
    // are in seconds.
    float value = 0.0f, fade = 0.0f, transTime = 0.0f;
    // 0 means the line had no transition option; a parsed one is 1 to 4.
    uint32_t kind = 0;
    bool loop = false, notify = false;
    int line = 0;
};

// Accepts a word only if all of it is a finite number: "1.5x" fails because parsing stops at the
// x. The empty test is needed because strtof on "" also ends on the terminator. `out` is written
// even on failure, so callers must look at the result first.
bool ParseNumber(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

// Reads the script; false with the reason in *error.
bool ReadScript(const char* path, std::vector<Command>& out, std::string* error) {
    // Parsing stops at the first bad line, leaving the commands before it in `out`. The commands
    // keep the order of the file and are not sorted by frame.
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read script '") + path + "'";
        return false;
    }
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // one an editor shows.
        ++n;
        const size_t hash = text.find('#');
        // The cut may fall anywhere, so a comment can follow a command on the same line.
        if (hash != std::string::npos) text.resize(hash);
        std::istringstream ls(text);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        Command c;
        c.line = n;
        float f = 0.0f;
        // Fills in the message and returns false, which lets each refusal below be a single return
        // statement.
        auto bad = [&](const std::string& why) {
            *error = std::string(path) + ":" + std::to_string(n) + ": " + why;
            return false;
        };
        // The frame is read as a float. The limit of 1e6 is below 2^24, up to which a float holds
        // every whole number exactly, so the conversion to an integer loses nothing; "12.5" fails
        // the floor comparison.
        if (!ParseNumber(w[0], f) || f < 0.0f || f > 1e6f || f != std::floor(f)) return bad("bad frame '" + w[0] + "'");
        c.frame = uint32_t(f);
        if (w.size() < 2) return bad("missing command");
        c.verb = w[1];
        if (c.verb == "play") {
            if (w.size() < 4) return bad("play needs a cue and a clip");
            c.target = w[2];
            c.clip = w[3];
            // Options come in any order, and each one steps `i` over its own operands. In "0 play
            // walk Clip fade 0.5 loop" the fade at index 4 moves `i` to 5, and the loop then goes
            // on to "loop" at 6.
            for (size_t i = 4; i < w.size(); ++i) {
                if (w[i] == "loop") {
                    c.loop = true;
                } else if (w[i] == "notify") {
                    c.notify = true;
                } else if (w[i] == "fade" && i + 1 < w.size() && ParseNumber(w[i + 1], c.fade) && c.fade >= 0.0f) {
                    ++i;
                } else if (w[i] == "then" && i + 1 < w.size()) {
                    c.then = w[++i];
                    // Chaining works by OnMessage answering the cue-end message with the next
                    // clip, so `then` has to ask for that message too.
                    c.notify = true;
                } else if (w[i] == "transition" && i + 3 < w.size() && ParseNumber(w[i + 1], c.transTime) &&
                           c.transTime >= 0.0f && w[i + 2] == "kind" && ParseNumber(w[i + 3], f) && f >= 1 && f <= 4 &&
                           f == std::floor(f)) {
                    // `f` holds the kind here, since the condition parsed it last. For "transition
                    // 0.3 kind 2" the three extra words are skipped. If a part is missing or out
                    // of range, the whole condition fails and the line is refused below.
                    c.kind = uint32_t(f);
                    i += 3;
                } else {
                    return bad("bad play option '" + w[i] + "'");
                }
            }
        } else if (c.verb == "weight") {
            if (w.size() < 4 || !ParseNumber(w[3], c.value) || c.value < 0.0f || c.value > 1.0f) {
                return bad("weight needs a blender and a value in 0..1");
            }
            c.target = w[2];
            // The body is empty because the condition has already stored the fade. A weight line
            // has either four words or, with a fade, six.
            if (w.size() == 6 && w[4] == "fade" && ParseNumber(w[5], c.fade) && c.fade >= 0.0f) {
            } else if (w.size() != 4) {
                return bad("bad weight options");
            }
        } else if (c.verb == "additive") {
            if (w.size() != 5 || !ParseNumber(w[4], c.value) || c.value < 0.0f || c.value > 1.0f) {
                return bad("additive needs a cue, a clip and a factor in 0..1");
            }
            c.target = w[2];
            c.clip = w[3];
        } else if (c.verb == "stop") {
            if (w.size() != 3) return bad("stop needs a cue");
            c.target = w[2];
        } else {
            return bad("unknown command '" + c.verb + "'");
        }
        out.push_back(c);
    }
    return true;
}

// ---- the tree ----

// Root (layered, id 101): locomotion blender (weighted row, id 100: idle, walk), the additive
// layer cue, the nested-tree cue. Identifiers ascend with the indices (the id tables are
// searched by halving).
tools::AnimTreeDef DemoTree() {
    // The two blenders share one link list: the first two links (leaves 0 and 1) belong to
    // locomotion, the last three (blender 0, then leaves 2 and 3) to the root. A link added or
    // removed must be matched by the counts and start positions in the blender rows.
    tools::AnimTreeDef d;
    d.leaves = {{1, 0, 0, "", 0}, {2, 0, 1, "", 0}, {3, 1, 1, "", 0}, {4, 1, 2, "", 0}};
    d.blenders = {{100, 2, 0, 2, 0.0f}, {101, 3, 2, 1, 1.0f}};
    d.links = {{0, 1}, {1, 1}, {0, 2}, {2, 1}, {3, 1}};
    return d;
}

// Maps script names to the leaf ids in DemoTree, and must change together with them. 0 is the id
// of no leaf and stands for an unknown name; Run refuses the line when the lookup finds no cue.
uint32_t CueId(const std::string& name) {
    if (name == "idle") return 1;
    if (name == "walk") return 2;
    if (name == "layer") return 3;
    if (name == "nested") return 4;
    return 0;
}

// The same mapping for the two blender ids of DemoTree, again with 0 for an unknown name.
uint32_t BlenderId(const std::string& name) {
    if (name == "locomotion") return 100;
    if (name == "root") return 101;
    return 0;
}

// Ties the handler to the chaining state. Its address is the handler's message user pointer, which
// is how OnMessage gets back to `pendingNext`, so the object must stay in place while the handler
// is in use.
struct Demo {
    ANAnimationHandler handler;
    std::string pendingNext;  // the clip the next cue-end message is answered with
};

// Called by the handler with its messages. A cue-end message is answered by writing the next cue's
// handle into the message itself. The pending name is shared by the four cues and is not cleared
// after use, so it answers each later cue-end message until another `then` replaces it.
void OnMessage(void* user, uint32_t id, const void* data, uint32_t size) {
    Demo* d = static_cast<Demo*>(user);
    if (id != kAnimMsg_CueEnd || size != sizeof(AnimCueEnd_MsgData)) return;
    // The const is cast away because the reply travels back in the sender's own structure; the id
    // and size tests above make sure that it is this structure.
    AnimCueEnd_MsgData* m = static_cast<AnimCueEnd_MsgData*>(const_cast<void*>(data));
    if (d->pendingNext.empty()) return;
    RZResource* cue = tools::FindLoadedResource<RZResource>(kRes_AnimationCue, "Play" + d->pendingNext);
    if (cue) m->hReply = cue->GetHandle();
    m->uiFlags |= ANAnimCue::kPlay_NotifyEnd;  // keeps chaining
}

// Carries out one script line and returns false if it is refused: an unknown cue or blender, a
// clip without a cue resource, or a Play that fails. The caller prints and counts the refusal.
bool Run(Demo& demo, const Command& c) {
    ANAnimationHandler& h = demo.handler;
    if (c.verb == "weight") {
        ANBlender* b = h.FindBlender(BlenderId(c.target));
        if (!b) return false;
        BlenderFadeParams f;
        f.fTarget = c.value;
        // Stays 0 when the line gave no fade.
        f.fTime = c.fade;
        b->SetFade(h, &f);
        VK_LOG("anim", "blender %s: weight %.2f over %.2f s", c.target.c_str(), double(c.value), double(c.fade));
        return true;
    }
    ANAnimCue* cue = h.FindCue(CueId(c.target));
    if (!cue) return false;
    if (c.verb == "stop") {
        cue->Stop(h, true);
        VK_LOG("anim", "cue %s stopped", c.target.c_str());
        return true;
    }
    // Clips are played through the cue resources main builds, named "Play" plus the clip. The
    // nested tree is reached the same way: the clip name DemoWalkerTree finds PlayDemoWalkerTree.
    RZResource* res = tools::FindLoadedResource<RZResource>(kRes_AnimationCue, "Play" + c.clip);
    if (!res) return false;
    AnimCuePlayParams p;
    p.hCueRes = res->GetHandle();
    p.uiFlags = (c.loop ? ANAnimCue::kPlay_Loop : 0u) | (c.notify ? ANAnimCue::kPlay_NotifyEnd : 0u);
    p.uiTransKind = uint8_t(c.kind);
    p.fTransTime = c.transTime;
    // Only an additive line sets the factor; a play line leaves the default of the parameters.
    if (c.verb == "additive") p.fFactor = c.value;
    if (!cue->Play(h, *cue->pTree, &p, 1, true)) return false;
    h.SetAnimating();
    // Set only after Play has succeeded, so a refused line leaves the current chain as it was.
    if (!c.then.empty()) demo.pendingNext = c.then;
    // The slot is looked at after Play, and its kind is tested before the cast below. With another
    // kind in the slot the fade option has no effect.
    if (c.fade > 0.0f && cue->pSlot && cue->pSlot->muiKind == kAnimType_KFAdd) {
        // Fade the layer in from nothing.
        ANAnimationKFAdd* add = static_cast<ANAnimationKFAdd*>(cue->pSlot);
        // The factor is zeroed before the fade towards 1 is set, so that the layer does not start
        // at the strength Play gave it.
        add->mfFactor = 0.0f;
        AnimFade f;
        f.fTarget = 1.0f;
        f.fTime = c.fade;
        add->SetAddFade(&f);
        VK_LOG("anim", "cue %s: additive fades in over %.2f s", c.target.c_str(), double(c.fade));
    }
    return true;
}

// The position row of a bone matrix.
BUVector3 Pos(const BUMatrix& m) { return BUVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// Created and deleted by main, which first detaches the animation handler and clears the camera's
// pointer to it.
GO3dObj* gWalker = nullptr;

}  // namespace

// Reads the arguments, script and package before the engine starts, so bad input ends with status
// 2 at little cost. Then it installs the package, builds cues and blend tree, attaches the handler
// to the walker and steps script, animation and engine frame by frame. An engine that does not
// start gives status 1; after that FinishDemo decides the result.
int main(int argc, char** argv) {
    uint32_t frames = 120;
    platform::Options options;
    options.pngEvery = 10;
    const char* script = nullptr;
    const char* bones = nullptr;
    const char* rom = VK_ANIMDEMO_ROM;
    const char* pakOption = nullptr;
    const char* modelOption = nullptr;
    const std::string usage =
        "usage: animdemo --script FILE [--rom DIR] [--pak FILE --model NAME] [--frames N] [--png DIR] [--png-every N]\n"
        "                [--bones FILE]\n"
        "  runs N frames (default 120) of the skinned walker of DIR/Data/Anim.pak (DIR defaults to\n"
        "  the build's demo ROM), or of the model NAME of the package FILE (its NAMESkeleton, NAMEMesh\n"
        "  and the clips the script plays), driven by the script's lines\n"
        "  '<frame> play <cue> <clip> [fade S] [loop] [notify] [then CLIP] [transition S kind K]',\n"
        "  '<frame> weight <blender> <w> [fade S]', '<frame> additive <cue> <clip> <factor>',\n"
        "  '<frame> stop <cue>'; writes the upper display to DIR every Nth frame (default 10) and,\n"
        "  with --bones, every frame's bone matrices, sphere and move accumulators as CSV\n";
    const int status = tools::ParseDemoCommandLine("animdemo", usage, argc, argv, 1, &frames, &options,
                                                   {{"--script", &script}, {"--bones", &bones}, {"--rom", &rom},
                                                    {"--pak", &pakOption}, {"--model", &modelOption}});
    // A negative status means go on; zero or more is the exit code of a run that is already over.
    if (status >= 0) return status;
    if (!script) {
        std::fprintf(stderr, "animdemo: --script FILE is required\n%s", usage.c_str());
        return 2;
    }
    std::vector<Command> commands;
    std::string error;
    if (!ReadScript(script, commands, &error)) {
        std::fprintf(stderr, "animdemo: %s\n", error.c_str());
        return 2;
    }
    // True when exactly one of the two options was given.
    if ((pakOption == nullptr) != (modelOption == nullptr)) {
        std::fprintf(stderr, "animdemo: --pak and --model go together\n%s", usage.c_str());
        return 2;
    }
    const bool walker = modelOption == nullptr;
    const std::string model = walker ? "DemoWalker" : modelOption;
    const std::string pakPath = walker ? std::string(rom) + "/Data/Anim.pak" : std::string(pakOption);
    // Has to stay alive and unchanged well past the install: the mesh and the clips' key data are
    // still loaded out of these bytes afterwards.
    std::vector<uint8_t> pak;
    if (!tools::ReadWholeFile(pakPath, pak) || pak.empty() || pak.size() > 0x7FFFFFFFu) {
        std::fprintf(stderr, "animdemo: cannot read '%s' (give the demo ROM with --rom DIR)\n", pakPath.c_str());
        return 2;
    }
    std::FILE* csv = nullptr;
    if (bones) {
        csv = platform::HostFopenForWrite(bones, nullptr);
        if (!csv) {
            std::fprintf(stderr, "animdemo: cannot write '%s'\n", bones);
            return 2;
        }
        std::fprintf(csv, "frame,kind,index,values...\n");
    }
    // The pictures are written by the demo itself: the display shows a frame's drawing some
    // flips later, and each picture is named after the frame whose pose it shows.
    const std::string pngDir = options.pngDir;
    const uint32_t pngEvery = options.pngEvery;
    // Cleared so that the shared run code gets no picture directory and the loop below is the one
    // place that writes pictures. The value is put back before FinishDemo.
    options.pngDir.clear();
    platform::LogSetSink(&Sink, nullptr);
    platform::LogSetEnabled("anim", true);
    tools::HeadlessDemoRun run("animdemo");
    if (!run.Start(options)) {
        if (csv) std::fclose(csv);
        return 1;
    }
    GRGraphicsMgr* gfx = gpGraphicsMgrPtr;
    gfx->SetClearColor(kScreen_Upper, 0x9CC4E4);
    gfx->SetClearColor(kScreen_Lower, 0x303030);
    PKPackage* package =
        gpPackageMgrPtr->InstallPackageFromMemory(kPackage, pak.data(), pak.size(), PKPackageMgrBC::kInstall_Active);
    Check(package != nullptr, (walker ? "Anim.pak installed from " : "package installed from ") + pakPath);

    // From Anim.pak: the walker's skeleton, skinned mesh and clips (their key data read from the
    // package's streamed part).
    RZHierarchy* skel = tools::FindLoadedResource<RZHierarchy>(kRes_Hierarchy, model + "Skeleton");
    RZGeometry* mesh = static_cast<RZGeometry*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Geometry, tools::PakCrc(model + "Mesh")));
    // The reference from the lookup is given back at once, yet the pointer is used until shortly
    // before the package is removed.
    if (mesh) mesh->Release();
    Check(skel != nullptr, "skeleton found");
    Check(mesh && tools::LoadPackageData(*mesh, pak), "skinned mesh loaded");
    // The walker's clips, or those the script plays of another model.
    std::vector<std::string> clipNames;
    if (walker) {
        for (const tools::AnimClip& c : tools::DemoAnimClips()) clipNames.push_back(c.name);
    } else {
        for (const Command& c : commands) {
            // A clip played by several lines is listed once; otherwise two cue resources with the
            // same name would be built below.
            if (!c.clip.empty() && std::find(clipNames.begin(), clipNames.end(), c.clip) == clipNames.end()) {
                clipNames.push_back(c.clip);
            }
        }
    }
    bool keys = true;
    for (const std::string& name : clipNames) {
        RZHAnim* a = tools::FindLoadedResource<RZHAnim>(kRes_HAnim, name);
        // Key data is read from the package only for a clip that reports no key bytes yet. After
        // the first failure the remaining clips are not loaded, since `keys` is tested first.
        keys = keys && a && (a->GetKeyBytes() != 0 || tools::LoadPackageData(*a, pak));
    }
    Check(keys, "clips loaded");

    // The demo's own: a cue per clip, the nested tree's cue and the script's blend tree.
    std::vector<tools::PakResource> cueRes;
    for (const std::string& name : clipNames) {
        tools::PakResource q;
        q.name = "Play" + name;
        q.body = tools::AnimCueBody({{name, 1, 1.0f, 0}});
        cueRes.push_back(q);
    }
    if (walker) {
        tools::PakResource ct;
        ct.name = "PlayDemoWalkerTree";
        // The entry's second number is 2 where the clip cues have 1, because this cue plays a tree
        // instead of a clip.
        ct.body = tools::AnimCueBody({{"DemoWalkerTree", 2, 1.0f, 0}});
        cueRes.push_back(ct);
    }
    tools::PakResource demoTree;
    demoTree.name = "AnimDemoTree";
    demoTree.body = tools::AnimTreeBody(DemoTree());
    Check(tools::LoadResourceLibrary(kLibTree, {demoTree}, kPackage), "tree loaded");
    Check(tools::LoadResourceLibrary(kLibCue, cueRes, kPackage), "cues loaded");
    // Done after the package and both libraries are loaded, since the cues refer by name to clips
    // and to the nested tree.
    for (const tools::PakResource& r : cueRes) {
        if (RZAnimationCue* c = tools::FindLoadedResource<RZAnimationCue>(kRes_AnimationCue, r.name)) c->ResolveCRC(kPackage);
    }
    if (RZAnimTree* t = tools::FindLoadedResource<RZAnimTree>(kRes_AnimTree, "AnimDemoTree")) t->ResolveCRC(kPackage);
    // The nested tree's own cues, from Anim.pak.
    for (const char* n : {"CueIdle", "CueWalk", "CueWave"}) {
        if (RZAnimationCue* c = tools::FindLoadedResource<RZAnimationCue>(kRes_AnimationCue, n)) c->ResolveCRC(kPackage);
    }
    if (walker) {
        RZAnimTree* nested = tools::FindLoadedResource<RZAnimTree>(kRes_AnimTree, "DemoWalkerTree");
        if (nested) nested->ResolveCRC(kPackage);
        Check(nested != nullptr, "nested tree found");
    }

    Demo demo;
    ANAnimationHandler& h = demo.handler;
    h.pMessageUser = &demo;
    h.pfnMessage = &OnMessage;
    h.SetSkeleton(skel);
    // Without a skeleton no tree is built, and the step counts as failed.
    Check(skel && h.InitializeFromTree(tools::FindLoadedResource<RZAnimTree>(kRes_AnimTree, "AnimDemoTree")), "blend tree built");

    // The walker: the mesh on the skeleton, posed by the handler.
    gWalker = new GO3dObj(0xA1D000);
    gWalker->SetPackageIndex(kPackage);
    gWalker->AddFlags(kGOFlag_Running);
    Check(mesh && skel && gWalker->AllocateGeometryHierarchy(mesh, skel), "walker object built");
    {
        BUMatrix m;
        m.SetIdentity();
        gWalker->SetPos(m, true, true, false);
    }
    // From here the handler is driven through the object: the loop calls UpdateAnims on the walker
    // and reads the resulting bones from `h`.
    gWalker->SetAnimHandler(&h);
    gWalker->SetAnimated(true);

    // Ground: a flat square; the light is the flat scene's sun.
    tools::AddWalkerGround(gGround);
    tools::AddWalkerLights(gWalker, kPackage);
    tools::WalkerCamera* cam = tools::AddWalkerCamera(gWalker, BUVector3(2.6f, 1.6f, -2.8f), BUVector3(0.0f, 0.9f, 0.6f));
    cam->flats = {&gGround};

    uint32_t bad = 0, pngFailures = 0;
    float travelled = 0.0f;
    // How far the bones moved from their first-frame places (the pose must change).
    std::vector<BUVector3> first;
    float moved = 0.0f;
    // Each bone's largest move relative to the root from its first-frame place.
    std::vector<float> movedFromRoot;
    // If any of these is missing the loop is skipped entirely, but the checks and the cleanup
    // below still run.
    const bool ready = gfx && skel && mesh && gWalker->GetGeometry();
    // The loop runs on past the last frame until the display has shown it.
    const uint32_t latency = kShowLatency;
    // With 120 frames there are 122 passes. The last two change no pose and only run the engine,
    // so that the drawing of frame 119 still reaches the display.
    for (uint32_t frame = 0; ready && frame < frames + latency; ++frame) {
        // The object frame: the skinning palette is computed once per frame stamp.
        GO3dObjFrameContext context;
        // Must differ on each pass: with a repeated stamp the palette of the earlier pose would be
        // kept.
        context.uiFrameCounter = frame + 1;
        context.uiRenderFrame = frame + 1;
        context.fLoadFactor = 1.0f;
        context.fRealFrameTime = kFrameTime;
        GO3dObjBeginFrame(context);
        if (frame < frames) {
            // The whole list is searched every frame, so the script need not be in frame order,
            // and lines for the same frame run in file order. They run before the update below, so
            // a command already affects the pose of its own frame.
            for (const Command& c : commands) {
                if (c.frame != frame) continue;
                if (!Run(demo, c)) {
                    std::fprintf(stderr, "animdemo: %s:%d: '%s %s' refused\n", script, c.line, c.verb.c_str(),
                                 c.target.c_str());
                    ++bad;
                }
            }
            // Comes before the CSV row and before RunFrame, so both the numbers and the picture of
            // a frame belong to the same pose.
            gWalker->UpdateAnims(kFrameTime);
            travelled += h.vMoveDisplacement.z;
            if (csv) tools::WriteBonesCsv(csv, frame, h);
            // Places are measured from bone 0, so walking forward does not by itself count as a
            // change of pose.
            const BUVector3 root = Pos(h.GetBoneWorld()[0]);
            for (uint32_t b = 0; b < skel->GetBoneCount(); ++b) {
                const BUVector3 p = Pos(h.GetBoneWorld()[b]) - root;
                // True throughout the first frame: with 3 bones the sizes seen are 0, 1 and 2, and
                // each bone is recorded. From the next frame on the size is 3 and the bones are
                // compared instead.
                if (first.size() < skel->GetBoneCount()) {
                    first.push_back(p);
                    movedFromRoot.push_back(0.0f);
                } else {
                    moved = std::fmax(moved, (p - first[b]).Length());
                    movedFromRoot[b] = std::fmax(movedFromRoot[b], (p - first[b]).Length());
                }
            }
        }
        gpEngineMgrPtr->RunFrame();
        // Pass 2 writes picture 0, pass 12 picture 10 and so on. The test against `latency` has to
        // come before the subtraction, which is unsigned and would wrap on the first two passes.
        if (!pngDir.empty() && frame >= latency && (frame - latency) % pngEvery == 0 && frame - latency < frames) {
            if (!tools::WriteShownPng("animdemo", pngDir, frame - latency)) ++pngFailures;
        }
    }
    if (csv) std::fclose(csv);
    std::printf("root motion: %.3f m forward over %u frames\n", double(travelled), frames);
    uint32_t farMovers = 0;
    // For information only; no check depends on this count.
    for (float m : movedFromRoot) farMovers += m >= 0.1f ? 1 : 0;
    std::printf("bones moving 0.1 m or more relative to the root: %u of %zu\n", farMovers, movedFromRoot.size());
    Check(bad == 0, "every script line ran");
    // Uses the largest move of any bone. The first frame only records places, so it takes at least
    // two frames for `moved` to leave 0.
    Check(moved > 0.05f, "the pose changes from frame to frame");
    Check(run.Gpu().FailedDraws() == 0, "every draw ran on the software GPU");
    Check(pngFailures == 0, "every picture written");
    run.PrintGpuStats();

    // The links between the objects are cut before anything is destroyed: the walker lets go of
    // the handler and the camera of the walker, then the walker is deleted and the handler
    // terminated. The package goes after the objects that use its mesh and skeleton.
    gWalker->SetAnimHandler(nullptr);
    cam->walker = nullptr;
    delete gWalker;
    gWalker = nullptr;
    h.Terminate();
    if (mesh) mesh->UnloadDiscardableData();
    if (package) gpGameObjMgrPtr->UnregisterAllPackageObjs(package);  // the lights go with the package
    gpPackageMgrPtr->RemoveInstalledPackage(kPackage);
    run.Stop();
    // Deleted only after the engine has stopped, so no frame can still be drawn through it.
    delete cam;
    platform::LogSetSink(nullptr, nullptr);
    options.pngDir = pngDir;
    return tools::FinishDemo("animdemo", options, gFailures);
}
