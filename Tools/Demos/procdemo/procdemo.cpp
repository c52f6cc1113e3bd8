// procdemo --scene track|aim|autoadd|ik|bank|inertia|user|transition [--rom DIR] [--frames N]
// [--png DIR] [--png-every N] [--bones FILE]: the skinned walker of the ROM's Anim.pak idling in
// animdemo's scene while one procedural controller bends it after the animation pass: its head
// tracking a moving target (track), its chest, neck and head sharing the turn toward it (aim),
// its spine and chest leaning toward it through the four additive aim poses (autoadd), its hands
// reaching two targets through chest, upper arm and hand chains (ik; the walker's legs are
// single bones), its spine leaning as it walks a circle (bank), a five-bone tail (drawn as
// markers) trailing as it walks half a circle and settling once it stands (inertia), its neck placed each
// frame by a logic answering the user-bones message with the head following (user), or the
// idle blending into the wave from a snapshot of the pose with the head left out, then back
// from a bone snapshot while the walker jumps aside (transition). The target is drawn as a small
// red marker. Writes the upper display as PNGs and, with --bones, every frame's bone
// matrices as CSV. Prints the "anim" channel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"
#include "Engine/Animation/Procedural/ANProceduralInertia.h"
#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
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

constexpr unsigned kPackage = 12;
constexpr uint32_t kLibHier = 5, kLibCue = 52, kLibTree = 53;
constexpr float kFrameTime = 1.0f / 30.0f;
constexpr uint32_t kShowLatency = 2;
// Walker bones.
enum : uint32_t { kHips = 1, kSpine = 2, kChest = 3, kNeck = 4, kHead = 5, kHandL = 7, kHandR = 9 };
// The tail procdemo's skeleton adds after the walker's twelve bones (no skin: drawn as markers).
constexpr uint32_t kTail0 = tools::kDemoWalkerTail0, kTailBones = tools::kDemoWalkerTailBones;

int gFailures = 0;
std::vector<tools::FlatBatch> gGround, gMarker;

void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "anim") == 0) std::printf("anim: %s\n", line);
    else if (std::strcmp(channel, "render") != 0) std::fprintf(stderr, "[%s] %s\n", channel, line);
}

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++gFailures;
}

// The walker's skeleton with cone limits (chest, neck and head turn at most 0.35 rad each way, full
// angles 0.7, with a twist limit of 0.6 rad) and the demo walker's tail.
tools::ModelHierarchy ProcWalkerSkeleton() {
    tools::ModelHierarchy h = tools::DemoWalkerSkeleton();
    h.groups.push_back(tools::ConeConstraintGroup(tools::PakCrc("Look"), {kChest, kNeck, kHead}, 0.7f, 0.6f));
    tools::AddDemoWalkerTail(h);
    return h;
}

// One cue playing the idle clip, beside the cue the procedural plays on (layered root).
tools::AnimTreeDef ProcTree() {
    tools::AnimTreeDef d;
    d.leaves = {{1, 0, 0, "", 0}, {2, 0, 1, "", 0}};
    d.blenders = {{100, 2, 0, 1, 1.0f}};
    d.links = {{0, 1}, {1, 1}};
    return d;
}

// An octahedron of the given radius at p.
void Marker(std::vector<tools::FlatBatch>& out, const BUVector3& p, float r, const float colour[3]) {
    const BUVector3 x(r, 0, 0), y(0, r, 0), z(0, 0, r);
    const BUVector3 ring[4] = {p + x, p + z, p - x, p - z};
    for (int i = 0; i < 4; ++i) {
        const BUVector3 a = ring[i], b = ring[(i + 1) % 4];
        const BUVector3 top[3] = {p + y, b, a};
        const BUVector3 bottom[3] = {p - y, a, b};
        tools::AddShaded(out, top, colour);
        tools::AddShaded(out, bottom, colour);
    }
}

struct Scene {
    std::string name;
    BUVector3 target{0, 0, 0}, target2{0, 0, 0};
    bool two = false;
    float neckLift = 0.0f;
};

// The inertia scene's walker: half a circle of radius 0.8 in its first 2 s, then standing.
constexpr uint32_t kInertiaWalkFrames = 60;
void InertiaPlace(uint32_t frame, BUMatrix& place) {
    const float a = 3.14159265f * float(std::min(frame, kInertiaWalkFrames)) / float(kInertiaWalkFrames);
    place.SetIdentity();
    place.SetRow(0, BUVector3(std::cos(a), 0, -std::sin(a)));
    place.SetRow(2, BUVector3(std::sin(a), 0, std::cos(a)));
    place.SetRow(3, BUVector3(0.8f * std::cos(a), 0, 0.8f * std::sin(a) - 0.4f));
}

// One physics step of the spring systems the object owns, as the world's step would run it.
void StepSpringSystems(const GO3dObj* owner, float dt) {
    if (!gpSoftBodyMgrPtr) return;
    for (uint32_t i = 0; i < gpSoftBodyMgrPtr->GetHandleCount(); ++i) {
        PSSoftBody* sb = gpSoftBodyMgrPtr->ResolveHandleAt(i);
        if (!sb || sb->GetOwner() != owner) continue;
        sb->PredictMotion(dt, 1.0f);
        sb->SolveConstraints();
    }
}

// The targets of frame f of n.
void Animate(Scene& s, uint32_t f, uint32_t n) {
    const float t = n > 1 ? float(f) / float(n - 1) : 0.0f;
    if (s.name == "track" || s.name == "aim" || s.name == "autoadd") {
        // Sweeps from the walker's left to its right and back up, passing beyond the cone.
        const float a = -1.6f + 3.2f * t;
        s.target = BUVector3(2.0f * std::sin(a), 1.75f + 0.6f * std::sin(6.2831853f * t), 2.0f * std::cos(a) + 0.3f);
    } else if (s.name == "ik") {
        const float a = 6.2831853f * t;
        s.target = BUVector3(0.55f + 0.15f * std::cos(a), 1.25f + 0.25f * std::sin(a), 0.35f);
        s.target2 = BUVector3(-0.55f - 0.15f * std::cos(a), 1.25f - 0.25f * std::sin(a), 0.35f + 0.1f * std::sin(a));
        s.two = true;
    } else if (s.name == "user") {
        s.neckLift = 0.12f * std::sin(6.2831853f * 2.0f * t);
        s.target = BUVector3(0.0f, 1.55f + s.neckLift, 0.0f);
    }
}

struct Demo {
    ANAnimationHandler handler;
    Scene scene;
    RZHAnim* aims[4] = {};
};

// The user scene's logic: places the neck (its world position lifted and pushed forward), the
// head following as its child.
void OnMessage(void* user, uint32_t id, const void* data, uint32_t) {
    Demo* d = static_cast<Demo*>(user);
    if (id != ANProceduralUser::kMsg_AnimProcUser) return;
    ANProceduralUser* s = static_cast<const AnimCueProcUser_MsgData*>(data)->pSlot;
    if (!s) return;
    const uint32_t bones[] = {kHead};
    if (!s->UserInit(bones, 1)) return;
    BUMatrix neck = *s->UserGetWorldMat(kNeck);
    neck.SetRow(3, neck.GetPosition() + BUVector3(0, d->scene.neckLift, 2.0f * d->scene.neckLift));
    s->UserSetWorldMat(kNeck, neck);
    s->UserTerminate(true);
}

bool PlayScene(Demo& demo, ANAnimCue& cue) {
    ANAnimationHandler& h = demo.handler;
    const Scene& s = demo.scene;
    if (s.name == "transition") return true;  // the base cue changes animation during the run
    if (s.name == "autoadd") {
        AnimCueProcAutoAdd r;
        for (int i = 0; i < 4; ++i) r.aAnims[i].hAnim = demo.aims[i] ? demo.aims[i]->GetHandle() : 0xFFFFFFFFu;
        // The poses turn 0.35 rad: full weight at 0.7 rad to a side, 0.6 up or down.
        r.aAnims[0].fMaxAngle = r.aAnims[1].fMaxAngle = 0.7f;
        r.aAnims[2].fMaxAngle = r.aAnims[3].fMaxAngle = 0.6f;
        r.uiOriginBone = kChest;
        r.mTarget.uiMode = ProceduralTarget::kMode_World;
        r.mTarget.vOffset = s.target;
        r.mTarget.fReactionSpeed = 3.0f;
        return cue.Play(h, *cue.pTree, &r, 1, true) != 0;
    }
    if (s.name == "inertia") {
        static uint32_t tail[kTailBones];
        static const uint32_t* chains[1] = {tail};
        static const uint32_t counts[1] = {kTailBones};
        static const float leash[kTailBones] = {0, 0, 0, 0, 0};
        static const float* leashes[1] = {leash};
        static const float damping[1] = {0.1f}, stiffness[1] = {1.0f}, radius[1] = {0.04f};
        static const BUVector3 gravity[1] = {BUVector3(0, 0, 0)};
        for (uint32_t i = 0; i < kTailBones; ++i) tail[i] = kTail0 + i;
        AnimCueProcInertia r;
        r.uiChainCount = 1;
        r.pBoneCounts = counts;
        r.ppBones = chains;
        r.ppLeashes = leashes;
        r.pSettingA = damping;
        r.pSettingB = stiffness;
        r.pGravity = gravity;
        r.pRadius = radius;
        return cue.Play(h, *cue.pTree, &r, 1, true) != 0;
    }
    if (s.name == "track" || s.name == "aim") {
        AnimCueProcBoneTrack r;
        r.uiFlags = ANProcedural::kFlag_PostPhysic;
        r.iConstraintSet = 0;
        r.uiBone = kHead;
        r.mTarget.uiMode = ProceduralTarget::kMode_World;
        r.mTarget.vOffset = s.target;
        r.mTarget.fReactionSpeed = 3.0f;
        if (s.name == "aim") {
            r.uiTag = kTag_ProcMultiBoneTrack;
            r.uiPointerBone = 3;
        }
        return cue.Play(h, *cue.pTree, &r, 1, true) != 0;
    }
    if (s.name == "ik") {
        AnimCueProcIK r[2];
        r[0].uiEndBone = kHandL;
        r[1].uiEndBone = kHandR;
        for (AnimCueProcIK& c : r) c.mTarget.uiMode = ProceduralTarget::kMode_World;
        r[0].mTarget.vOffset = s.target;
        r[1].mTarget.vOffset = s.target2;
        return cue.Play(h, *cue.pTree, r, 2, true) != 0;
    }
    if (s.name == "bank") {
        AnimCueProcBanking r;
        r.uiBone = kSpine;
        r.fTurnRate = 1.5f;
        r.fMaxBank = 0.5f;
        r.fMaxPitch = 0.3f;
        return cue.Play(h, *cue.pTree, &r, 1, true) != 0;
    }
    AnimCueProcUser r;
    r.uiFlags = ANProcedural::kFlag_PostPhysic;
    return cue.Play(h, *cue.pTree, &r, 1, true) != 0;
}

// New targets for the playing slot.
void UpdateScene(Demo& demo, ANAnimCue& cue) {
    const Scene& s = demo.scene;
    if (s.name == "track" || s.name == "aim") {
        AnimCueProcBoneTrack r;
        if (s.name == "aim") r.uiTag = kTag_ProcMultiBoneTrack;
        r.mTarget.uiMode = ProceduralTarget::kMode_World;
        r.mTarget.vOffset = s.target;
        r.mTarget.fReactionSpeed = 3.0f;
        (void)cue.AnimProcUpdateTarget(demo.handler, *cue.pTree, &r, 1);
    } else if (s.name == "ik") {
        AnimCueProcIK r[2];
        for (AnimCueProcIK& c : r) c.mTarget.uiMode = ProceduralTarget::kMode_World;
        r[0].uiEndBone = kHandL;
        r[1].uiEndBone = kHandR;
        r[0].mTarget.vOffset = s.target;
        r[1].mTarget.vOffset = s.target2;
        (void)cue.AnimProcUpdateTarget(demo.handler, *cue.pTree, r, 2);
    } else if (s.name == "autoadd") {
        AnimCueProcAutoAdd r;
        r.mTarget.uiMode = ProceduralTarget::kMode_World;
        r.mTarget.vOffset = s.target;
        r.mTarget.fReactionSpeed = 3.0f;
        (void)cue.AnimProcUpdateTarget(demo.handler, *cue.pTree, &r, 1);
    }
}

// The position row of a bone matrix.
BUVector3 Pos(const BUMatrix& m) { return BUVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

GO3dObj* gWalker = nullptr;

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 120;
    platform::Options options;
    options.pngEvery = 10;
    const char* sceneName = nullptr;
    const char* bones = nullptr;
    const char* rom = VK_PROCDEMO_ROM;
    const std::string usage =
        "usage: procdemo --scene track|aim|autoadd|ik|bank|inertia|user|transition [--rom DIR] [--frames N]\n"
        "                [--png DIR] [--png-every N] [--bones FILE]\n"
        "  runs N frames (default 120) of the walker of DIR/Data/Anim.pak (DIR defaults to the\n"
        "  build's demo ROM) idling while one procedural controller bends it toward a moving\n"
        "  target drawn as a red marker; writes the upper display to DIR every Nth frame (default\n"
        "  10) and, with --bones, every frame's bone matrices as CSV\n";
    const int status = tools::ParseDemoCommandLine("procdemo", usage, argc, argv, 1, &frames, &options,
                                                   {{"--scene", &sceneName}, {"--bones", &bones}, {"--rom", &rom}});
    if (status >= 0) return status;
    const std::string scene = sceneName ? sceneName : "";
    const char* const kScenes[] = {"track", "aim", "autoadd", "ik", "bank", "inertia", "user", "transition"};
    bool known = false;
    for (const char* k : kScenes) known = known || scene == k;
    if (!known) {
        std::fprintf(stderr,
                     "procdemo: --scene must be one of track, aim, autoadd, ik, bank, inertia, user, transition%s%s%s\n%s",
                     sceneName ? " (not '" : "", sceneName ? sceneName : "", sceneName ? "')" : "", usage.c_str());
        return 2;
    }
    const std::string pakPath = std::string(rom) + "/Data/Anim.pak";
    std::vector<uint8_t> pak;
    if (!tools::ReadWholeFile(pakPath, pak) || pak.empty() || pak.size() > 0x7FFFFFFFu) {
        std::fprintf(stderr, "procdemo: cannot read '%s' (give the demo ROM with --rom DIR)\n", pakPath.c_str());
        return 2;
    }
    std::FILE* csv = nullptr;
    if (bones) {
        csv = platform::HostFopenForWrite(bones, nullptr);
        if (!csv) {
            std::fprintf(stderr, "procdemo: cannot write '%s'\n", bones);
            return 2;
        }
        std::fprintf(csv, "frame,kind,index,values...\n");
    }
    const std::string pngDir = options.pngDir;
    const uint32_t pngEvery = options.pngEvery;
    options.pngDir.clear();
    platform::LogSetSink(&Sink, nullptr);
    platform::LogSetEnabled("anim", true);
    tools::HeadlessDemoRun run("procdemo");
    if (!run.Start(options)) {
        if (csv) std::fclose(csv);
        return 1;
    }
    GRGraphicsMgr* gfx = gpGraphicsMgrPtr;
    gfx->SetClearColor(kScreen_Upper, 0x9CC4E4);
    gfx->SetClearColor(kScreen_Lower, 0x303030);
    PKPackage* package =
        gpPackageMgrPtr->InstallPackageFromMemory(kPackage, pak.data(), pak.size(), PKPackageMgrBC::kInstall_Active);
    Check(package != nullptr, "Anim.pak installed from " + pakPath);

    // The walker's mesh and clips from Anim.pak; its skeleton with cone limits made here.
    tools::PakResource skelRes;
    skelRes.name = "ProcWalkerSkeleton";
    skelRes.body = tools::HierarchyBody(ProcWalkerSkeleton());
    Check(tools::LoadResourceLibrary(kLibHier, {skelRes}, kPackage), "skeleton with cone limits loaded");
    RZHierarchy* skel = tools::FindLoadedResource<RZHierarchy>(kRes_Hierarchy, "ProcWalkerSkeleton");
    RZGeometry* mesh = static_cast<RZGeometry*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Geometry, tools::PakCrc("DemoWalkerMesh")));
    if (mesh) mesh->Release();
    Check(skel != nullptr, "skeleton found");
    Check(mesh && tools::LoadPackageData(*mesh, pak), "skinned mesh loaded");
    RZHAnim* idle = tools::FindLoadedResource<RZHAnim>(kRes_HAnim, "DemoIdle");
    Check(idle && (idle->GetKeyBytes() != 0 || tools::LoadPackageData(*idle, pak)), "idle clip loaded");
    tools::PakResource cueRes;
    cueRes.name = "PlayDemoIdle";
    cueRes.body = tools::AnimCueBody({{"DemoIdle", 1, 1.0f, 0}});
    tools::PakResource treeRes;
    treeRes.name = "ProcDemoTree";
    treeRes.body = tools::AnimTreeBody(ProcTree());
    Check(tools::LoadResourceLibrary(kLibTree, {treeRes}, kPackage) && tools::LoadResourceLibrary(kLibCue, {cueRes}, kPackage), "tree and cue loaded");
    RZAnimationCue* playIdle = tools::FindLoadedResource<RZAnimationCue>(kRes_AnimationCue, "PlayDemoIdle");
    if (playIdle) playIdle->ResolveCRC(kPackage);
    RZAnimTree* tree = tools::FindLoadedResource<RZAnimTree>(kRes_AnimTree, "ProcDemoTree");
    if (tree) tree->ResolveCRC(kPackage);
    RZAnimationCue* playWave = nullptr;
    if (scene == "transition") {
        RZHAnim* wave = tools::FindLoadedResource<RZHAnim>(kRes_HAnim, "DemoWave");
        Check(wave && (wave->GetKeyBytes() != 0 || tools::LoadPackageData(*wave, pak)), "wave clip loaded");
        playWave = tools::FindLoadedResource<RZAnimationCue>(kRes_AnimationCue, "CueWave");
        if (playWave) playWave->ResolveCRC(kPackage);
        Check(playWave != nullptr, "wave cue found");
        // Both cues stay loaded while the cue switches between them (the last play's release
        // would unload the one left).
        if (playWave) playWave->Get();
        if (playIdle) playIdle->Get();
    }

    Demo demo;
    demo.scene.name = scene;
    if (scene == "autoadd") {
        const char* names[4] = {"DemoAimLeft", "DemoAimRight", "DemoAimUp", "DemoAimDown"};
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            demo.aims[i] = tools::FindLoadedResource<RZHAnim>(kRes_HAnim, names[i]);
            ok = ok && demo.aims[i] && (demo.aims[i]->GetKeyBytes() != 0 || tools::LoadPackageData(*demo.aims[i], pak));
        }
        Check(ok, "the four additive aim poses loaded");
    }
    Animate(demo.scene, 0, frames);
    ANAnimationHandler& h = demo.handler;
    h.pMessageUser = &demo;
    h.pfnMessage = &OnMessage;
    h.SetSkeleton(skel);
    Check(skel && h.InitializeFromTree(tree), "blend tree built");

    gWalker = new GO3dObj(0xA1D001);
    gWalker->SetPackageIndex(kPackage);
    gWalker->AddFlags(kGOFlag_Running);
    // The physics world leaves the spring systems alone: the demo steps the tail's itself, once
    // per demo frame (the engine's frames beside the loop follow the engine's clock, not the
    // demo's).
    if (scene == "inertia" && gpPhysicMgrPtr) gpPhysicMgrPtr->AddManagerFlags(PSCollisionWorldBC::kFlag_SoftBodiesPaused);
    Check(mesh && skel && gWalker->AllocateGeometryHierarchy(mesh, skel), "walker object built");
    BUMatrix place;
    place.SetIdentity();
    if (scene == "inertia") InertiaPlace(0, place);
    gWalker->SetPos(place, true, true, false);
    gWalker->SetAnimHandler(&h);
    gWalker->SetAnimated(true);
    h.pOwnerLocal = &place;
    h.pfnPosed = &ANAnimationMgr::ApplyPosedToObject;
    h.pPosedUser = gWalker;

    ANAnimCue* base = h.FindCue(1);
    ANAnimCue* proc = h.FindCue(2);
    bool played = false;
    if (base && proc && playIdle) {
        AnimCuePlayParams p;
        p.hCueRes = playIdle->GetHandle();
        p.uiFlags = ANAnimCue::kPlay_Loop;
        played = base->Play(h, *base->pTree, &p, 1, true) != 0;
        h.SetAnimating();
        played = played && PlayScene(demo, *proc);
    }
    Check(played, "idle and the " + scene + " controller play");

    tools::AddWalkerGround(gGround);
    tools::AddWalkerLights(gWalker, kPackage);
    const bool far = scene == "bank";
    // Looking down from in front (the head's turn shows from above), the whole circle for bank.
    const BUVector3 eye = far ? BUVector3(4.5f, 3.2f, -5.0f) : BUVector3(-0.9f, 3.6f, 3.4f);
    const BUVector3 look = far ? BUVector3(0.0f, 0.8f, 0.0f) : BUVector3(0.0f, 1.3f, 0.6f);
    tools::WalkerCamera* cam = tools::AddWalkerCamera(gWalker, eye, look);
    cam->flats = {&gGround, &gMarker};

    uint32_t pngFailures = 0;
    float headTurn = 0.0f, reach = 1e9f;
    float tailLag = 0.0f, tailLateMotion = 0.0f, tailRestOffset = 0.0f, chestTurn = 0.0f;
    BUVector3 tailEndBefore(0, 0, 0);
    bool transitionsPlayed = true;
    const bool ready = gfx && skel && mesh && gWalker->GetGeometry() && played;
    for (uint32_t frame = 0; ready && frame < frames + kShowLatency; ++frame) {
        GO3dObjFrameContext context;
        context.uiFrameCounter = frame + 1;
        context.uiRenderFrame = frame + 1;
        context.fLoadFactor = 1.0f;
        context.fRealFrameTime = kFrameTime;
        GO3dObjBeginFrame(context);
        if (frame < frames) {
            Animate(demo.scene, frame, frames);
            if (scene == "bank") {
                // A circle of radius 2 in 4 s, facing along it.
                const float a = 6.2831853f * float(frame) * kFrameTime / 4.0f;
                place.SetIdentity();
                place.SetRow(0, BUVector3(std::sin(a), 0, -std::cos(a)));
                place.SetRow(2, BUVector3(std::cos(a), 0, std::sin(a)));
                place.SetRow(3, BUVector3(2.0f * std::sin(a) - 0.0f, 0, -2.0f * std::cos(a) + 0.0f));
                gWalker->SetPos(place, true, true, false);
                demo.scene.target = place.GetPosition() + BUVector3(0, 2.1f, 0);
            }
            if (scene == "inertia" && frame <= kInertiaWalkFrames) {
                InertiaPlace(frame, place);
                gWalker->SetPos(place, true, true, false);
            }
            if (scene == "transition" && frame == frames / 4 && playWave) {
                // Into the wave from a snapshot of the pose; the head follows the wave at once.
                static const uint32_t excluded[] = {kNeck, kHead};
                AnimPoseTransitionParams t;
                t.uiTag = kTag_AnimPoseTransition;
                t.uiSize = 72;
                t.uiFlags = ANAnimCue::kPlay_Loop;
                t.hCueRes2 = playWave->GetHandle();
                t.fTime = 1.0f;
                t.ucMode = 4;
                t.puiExcluded = excluded;
                t.uiExcludedCount = 2;
                transitionsPlayed = base->Play(h, *base->pTree, &t, 1, true) != 0 && transitionsPlayed;
            }
            if (scene == "transition" && frame == (frames * 5) / 8 && playIdle) {
                // Back to the idle from a bone snapshot while the walker jumps 0.8 m aside: the
                // bones keep their place in the world and blend back over the time.
                // The cue resource made here is marked loaded again (its last play's stop
                // cleared the mark the package loader would have kept).
                playIdle->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
                AnimBoneTransitionParams t;
                t.uiTag = kTag_AnimBoneTransition;
                t.uiSize = 108;
                t.hCueRes = playIdle->GetHandle();
                t.uiFlags = ANAnimCue::kPlay_Loop;
                t.uiTransKind = 4;
                t.fTransTime = 1.0f;
                const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.8f, 0, 0};
                for (int i = 0; i < 12; ++i) t.afWorld[i] = moved[i];
                transitionsPlayed = base->Play(h, *base->pTree, &t, 1, true) != 0 && transitionsPlayed;
                place.SetRow(3, BUVector3(0.8f, 0, 0));
            }
            UpdateScene(demo, *proc);
            // The controllers stamp this frame in the animation pass and run after it, as the
            // engine's post-physics pass does.
            ANProcedural::SetFrameOverride(frame);
            gWalker->UpdateAnims(kFrameTime);
            h.PostPhysicUpdate(kFrameTime);
            ANProcedural::SetFrameOverride(0xFFFFFFFFu);
            if (scene == "inertia") StepSpringSystems(gWalker, kFrameTime);
            if (csv) tools::WriteBonesCsv(csv, frame, h);
            const BUMatrix* w = h.GetBoneWorld();
            if (w && (scene == "track" || scene == "aim")) {
                headTurn = std::fmax(headTurn, std::fabs(w[kHead].m[2][0]));
            }
            if (w && scene == "autoadd") chestTurn = std::fmax(chestTurn, std::fabs(w[kChest].m[2][0]));
            if (w && scene == "inertia") {
                // How far the tail's end hangs from where the rest pose puts it, while walking;
                // how far it still moves over the last tenth of the run.
                // The handler's bone matrices are in the object's space.
                BUMatrix rest;
                ANUtils::ComputeModelWorldMatrix(h, kTail0 + kTailBones - 2, true, &rest);
                BUVector3 end;
                place.TransformPoint(end, Pos(w[kTail0 + kTailBones - 2]));
                if (frame < kInertiaWalkFrames) tailLag = std::fmax(tailLag, (end - rest.GetPosition()).Length());
                if (frame >= frames - frames / 10) tailLateMotion += (end - tailEndBefore).Length();
                tailEndBefore = end;
                tailRestOffset = (end - rest.GetPosition()).Length();
                if (std::getenv("PROCDEMO_DEBUG"))
                    std::printf("f%u tail end %.3f %.3f %.3f rest %.3f %.3f %.3f\n", frame, double(end.x), double(end.y),
                                double(end.z), double(rest.GetPosition().x), double(rest.GetPosition().y),
                                double(rest.GetPosition().z));
            }
            if (w && scene == "ik") {
                // The right arm's chain is solved last (both chains turn the chest).
                reach = std::fmax(reach < 1e8f ? reach : 0.0f, (Pos(w[kHandR]) - demo.scene.target2).Length());
                if (std::getenv("PROCDEMO_DEBUG")) std::printf("f%u hand %.3f %.3f %.3f target %.3f %.3f %.3f\n", frame, double(Pos(w[kHandR]).x), double(Pos(w[kHandR]).y), double(Pos(w[kHandR]).z), double(demo.scene.target2.x), double(demo.scene.target2.y), double(demo.scene.target2.z));
            }
            gMarker.clear();
            const float red[3] = {220, 40, 40}, orange[3] = {240, 150, 30};
            Marker(gMarker, demo.scene.target, 0.09f, red);
            if (demo.scene.two) Marker(gMarker, demo.scene.target2, 0.09f, orange);
            if (scene == "inertia" || scene == "transition") gMarker.clear();
            if (w && scene == "inertia") {
                const float brown[3] = {150, 90, 40};
                for (uint32_t i = 0; i < kTailBones; ++i) {
                    BUVector3 p;
                    place.TransformPoint(p, Pos(w[kTail0 + i]));
                    Marker(gMarker, p, 0.06f, brown);
                }
            }
            if (w) {
                // A yellow nose in front of the head shows where it faces.
                const float yellow[3] = {250, 230, 60};
                BUVector3 nose = Pos(w[kHead]) + w[kHead].GetRow(1) * 0.12f + w[kHead].GetRow(2) * 0.16f;
                if (scene == "transition" || scene == "inertia" || scene == "autoadd") place.TransformPoint(nose, BUVector3(nose));
                Marker(gMarker, nose, 0.05f, yellow);
            }
        }
        gpEngineMgrPtr->RunFrame();
        if (!pngDir.empty() && frame >= kShowLatency && (frame - kShowLatency) % pngEvery == 0 &&
            frame - kShowLatency < frames) {
            if (!tools::WriteShownPng("procdemo", pngDir, frame - kShowLatency)) ++pngFailures;
        }
    }
    ANProcedural::SetFrameOverride(-1);
    if (csv) std::fclose(csv);
    if (scene == "track" || scene == "aim") Check(headTurn > 0.2f, "the head turns toward the target");
    if (scene == "ik") std::printf("right hand: at most %.4f m from its target\n", double(reach));
    if (scene == "autoadd") Check(chestTurn > 0.1f, "the chest leans toward the target");
    if (scene == "inertia") {
        std::printf("tail: trails up to %.3f m while walking, ends %.3f m from its rest place, moves %.4f m over the "
                    "last %u frames (%s)\n",
                    double(tailLag), double(tailRestOffset), double(tailLateMotion), frames / 10,
                    gpSoftBodyMgrPtr ? "spring system" : "chain integrator");
        Check(tailLag > 0.05f, "the tail trails while the walker walks");
        // Two seconds after the walker stops the tail is back at rest.
        if (frames >= 2 * kInertiaWalkFrames) Check(tailRestOffset < 0.03f, "the tail settles once the walker stands");
    }
    if (scene == "transition") Check(transitionsPlayed, "both snapshot transitions play");
    if (scene == "ik") Check(reach < 0.01f, "the right hand reaches its target every frame");
    Check(run.Gpu().FailedDraws() == 0, "every draw ran on the software GPU");
    Check(pngFailures == 0, "every picture written");
    run.PrintGpuStats();

    if (proc) proc->Stop(h, true);
    if (playWave) {
        playWave->Release();
        if (playIdle) playIdle->Release();
    }
    gWalker->SetAnimHandler(nullptr);
    cam->walker = nullptr;
    delete gWalker;
    gWalker = nullptr;
    h.Terminate();
    if (mesh) mesh->UnloadDiscardableData();
    if (package) gpGameObjMgrPtr->UnregisterAllPackageObjs(package);  // the lights go with the package
    gpPackageMgrPtr->RemoveInstalledPackage(kPackage);
    run.Stop();
    delete cam;
    platform::LogSetSink(nullptr, nullptr);
    options.pngDir = pngDir;
    return tools::FinishDemo("procdemo", options, gFailures);
}
