// traildemo [--frames N] [--png DIR] [--png-every N]: a headless run of the engine's frame on
// the manual vertical-sync clock showing the effect passes on the upper screen in stereo (each
// eye's picture from its own place): a point on a
// bone of an arm moving along a circle leaves a one-point ribbon (sampled, interpolated and
// super-sampled frames, ageing and the length fade), a second trail of two points on the same
// arm, a copy of it on another arm and a game-made trail; a web with helical strings whose
// rings shrink with the distance; decals projected onto the courtyard floor, fading with the
// distance and reusing their slots; and a package's foliage loaded, registered, swayed and
// deleted after the package goes. Checks the trails' rings and the decal and foliage
// bookkeeping as it goes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Gpu/BufferUpdate.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

constexpr uint32_t kDemoPackage = 9;
constexpr uint32_t kFoliagePackage = 10;
constexpr float kStep = 1.0f / 30.0f;
constexpr uint32_t kPauseFrame = 100;     // the ribbons stop sampling and age away
constexpr uint32_t kFoliageGoes = 40;     // the foliage's package goes
constexpr uint32_t kMinFrames = 130;

int gFailures = 0;
BUVector3 gDemoEye(0, 0, 0);

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++gFailures;
}

void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "foliage") == 0) std::printf("[foliage] %s\n", line);
}

// Runs one chunk of bytes (no file header) through a reader of chunks.
template <class Fn>
bool WithChunk(const std::vector<uint8_t>& bytes, Fn fn) {
    std::vector<uint8_t> copy(bytes);
    BUMemStream stream;
    stream.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    return chunk.Read(stream) && fn(chunk, stream);
}

template <class T>
T* LoadResource(uint32_t lib, uint32_t type, const std::string& name, const std::vector<uint8_t>& body) {
    tools::PakResource entry;
    entry.name = name;
    entry.body = body;
    tools::PakWriter w;
    tools::WriteLibrary(w, lib, {entry});
    WithChunk(w.Data(), [](LDChunk& c, BUStream& s) { return gpResourceMgrPtr->LoadChunkFor(c, s, kDemoPackage); });
    RZResource* r = gpResourceMgrPtr->GetResourceByCRC(type, tools::PakCrc(name));
    if (r) r->Release();
    return static_cast<T*>(r);
}

// A camera above and behind the circle looking at its centre, drawing the effect passes with
// the eyes' views of the stereo display (its screen plane through the circle's centre).
class TrailDemoCamera : public GRMainCamera {
public:
    TrailDemoCamera(const BUVector3& eye, const BUVector3& target) {
        BUVector3 forward = target - eye;
        forward.Normalize();
        BUVector3 right = BUVector3(0, 1, 0) ^ forward;
        right.Normalize();
        const BUVector3 up = forward ^ right;
        mCameraMatrix.SetIdentity();
        mCameraMatrix.SetRow(0, right);
        mCameraMatrix.SetRow(1, up);
        mCameraMatrix.SetRow(2, forward);
        mCameraMatrix.SetRow(3, eye);
        mvPosition = eye;
        mfFov = 1.0f;
        mfAspect = 400.0f / 240.0f;
        mfNear = 0.5f;
        mfFar = 100.0f;
        SetupNormalMatrices();
    }
    void Render() override {
        SetupParallaxMatrices();
        if (gpDecalsMgrPtr) gpDecalsMgrPtr->RenderDecals(this);
        if (gpWebMgrPtr) {
            GRRenderWeb::Begin(this);
            for (int i = 0; i < int(GRWebMgrBC::kMaxWebs); ++i) {
                GRWeb* web = gpWebMgrPtr->GetWeb(i);
                if (!web) continue;
                GRRenderWeb::Render(web, this, 0.0f);
                for (uint32_t s = 0; web->mpStrings && s < web->muiStringCount; ++s)
                    GRRenderWeb::Render(&web->mpStrings[s], this, 0.0f);
            }
            GRRenderWeb::End();
        }
        GRRenderMotionTrail::Begin();
        for (GRMotionTrail* t : mTrails) {
            const float d = (t->GetClipBox().vCenter - mvPosition).Length() * std::tan(mfFov * 0.5f);
            if (GRRenderMotionTrail::PreRender(t, d)) GRRenderMotionTrail::Render(t, this, d);
        }
        GRRenderMotionTrail::End();
    }
    std::vector<GRMotionTrail*> mTrails;
};

GO3dObj* MakeArm(uint32_t id, RZGeometry* mesh, RZHierarchy* arm) {
    GO3dObj* o = new GO3dObj(id);
    o->SetPackageIndex(kDemoPackage);
    o->GetHandle();
    o->AddFlags(kGOFlag_Running | kGOFlag_Registered);
    if (!o->AllocateGeometryHierarchy(mesh, arm)) std::fprintf(stderr, "traildemo: arm %u without bones\n", id);
    return o;
}

void Place(GO3dObj* o, const BUVector3& at, float yaw) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(0, BUVector3(std::cos(yaw), 0, -std::sin(yaw)));
    m.SetRow(2, BUVector3(std::sin(yaw), 0, std::cos(yaw)));
    m.SetRow(3, at);
    o->SetPos(m, true, true, false);
    o->UpdateFrame();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 150;
    platform::Options options;
    options.pngEvery = 25;
    char usage[320];
    std::snprintf(usage, sizeof(usage),
                  "usage: traildemo [--frames N] [--png DIR] [--png-every N]\n"
                  "  runs N frames (default 150, at least %u) of motion trails, a web, decals and\n"
                  "  foliage, and writes the displays to DIR every Nth frame (default 25)\n",
                  kMinFrames);
    const int status = tools::ParseDemoCommandLine("traildemo", usage, argc, argv, kMinFrames, &frames, &options);
    if (status >= 0) return status;
    platform::LogSetSink(&Sink, nullptr);
    platform::LogSetEnabled("foliage", true);
    tools::HeadlessDemoRun run("traildemo");
    if (!run.Start(options)) return 1;
    GRGraphicsMgr* gfx = gpGraphicsMgrPtr;
    gfx->SetClearColor(kScreen_Upper, 0x101828);
    gfx->SetClearColor(kScreen_Lower, 0x202020);

    auto trails = std::make_unique<GRMotionTrailMgrBC>();
    auto webs = std::make_unique<GRWebMgrBC>();
    auto decals = std::make_unique<GRDecalsMgr>();
    auto foliage = std::make_unique<GRFoliageMgrImp>();
    gpMotionTrailMgrPtr = trails.get();
    gpWebMgrPtr = webs.get();
    gpDecalsMgrPtr = decals.get();
    gpFoliageMgrPtr = foliage.get();

    // The ribbon's look: yellow to red to transparent over its life, narrowing.
    tools::PakTrail look;
    look.duration = 0.7f;
    look.rate = 30;
    look.subdivisions = 3;
    look.keyTimes[0] = 0.2f, look.keyTimes[1] = 0.5f, look.keyTimes[2] = 1.0f;
    const float colours[4][4] = {{1, 1, 0.4f, 1}, {1, 0.6f, 0.1f, 0.9f}, {0.9f, 0.15f, 0.1f, 0.6f}, {0.4f, 0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        for (int e = 0; e < 4; ++e) look.keys[0][k][e] = colours[k][e];
        look.keys[1][k][0] = 1.0f - 0.25f * float(k);
    }
    look.values[0] = 0.0f;
    look.minLength = 0.1f;
    look.fullLength = 0.8f;
    RZMotionTrail* def = LoadResource<RZMotionTrail>(36, kRes_MotionTrail, "DemoTrail", tools::TrailBody(look));
    RZHierarchy* armBones = LoadResource<RZHierarchy>(5, kRes_Hierarchy, "DemoArm", tools::HierarchyBody(tools::SampleArm()));
    RZGeometry* armMesh = LoadResource<RZGeometry>(7, kRes_Geometry, "DemoArmMesh", tools::GeometryBody(tools::SampleArmGeometry()));
    if (!def || !armBones || !armMesh) {
        std::fprintf(stderr, "traildemo: the demo resources did not load\n");
        run.Stop();
        return 1;
    }

    // Two arms: the first carries the simulated trails, the second shows copies of them.
    GO3dObj* arm = MakeArm(0x7D01, armMesh, armBones);
    GO3dObj* twin = MakeArm(0x7D02, armMesh, armBones);
    Place(arm, BUVector3(2, 0.5f, 0), 0);
    Place(twin, BUVector3(-3, 0.5f, 3), 0);
    const int slot = trails->Add3dObjHandle(arm);
    const int twinSlot = trails->Add3dObjHandle(twin);
    GRMotionTrailLoadInfo recs[2];
    recs[0].uiFlags = GRMotionTrailBC::kFlag_Enabled;
    recs[0].hDefinition = def->GetHandle();
    recs[0].fWidth = 0.5f;
    recs[0].uiPointCount = 1;
    recs[0].auiBones[0] = armBones->GetBoneCount() - 1;
    recs[0].avOffsets[0] = BUVector3(0, 0.3f, 0);
    recs[1] = recs[0];
    recs[1].uiPointCount = 2;
    recs[1].auiBones[1] = 0;
    recs[1].avOffsets[0] = BUVector3(0, -0.4f, 0);
    recs[1].avOffsets[1] = BUVector3(0, -0.1f, 0);
    trails->AddMotionTrails(slot, 2, recs);
    trails->CopyMotionTrails(twinSlot, slot);
    const int gl = trails->CreateNewGLTrail(def->GetHandle(), 0.2f);

    // The web: a sagging strand across the scene with three strings around it.
    std::vector<BUVector3> strand;
    for (int i = 0; i <= 8; ++i) {
        const float x = -4.0f + float(i);
        strand.push_back(BUVector3(x, 2.2f - 0.05f * (16.0f - x * x), 2.0f + 0.3f * x));
    }
    const int web = webs->AddWeb(int(strand.size()), strand.data(), 0.04f, kInvalidResourceHandle);
    GRWeb* w = webs->GetWeb(web);
    w->SetLOD(kWebLOD_4);
    w->SetNbWebStrings(3);
    w->maucColour[0] = 200, w->maucColour[1] = 220, w->maucColour[2] = 255, w->maucColour[3] = 230;

    // Decals on the courtyard floor: four slots for six marks.
    tools::PakWriter ow;
    tools::WriteOctree(ow, tools::MakeCourtyardOctree());
    const std::vector<uint8_t>& od = ow.Data();
    GROctree courtyard(0);
    const bool parsed = courtyard.Parse(od.data() + 12, uint32_t(od.size() - 12));
    GROctree* octrees[1] = {&courtyard};
    decals->SetProjectionOctrees(octrees, 1);
    // The marks' texture: a soft orange spot, transparent towards its clamped edge.
    tools::TexImage spotImage;
    spotImage.width = spotImage.height = 32;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = r >= 1.0f ? 0.0f : (1.0f - r * r);
            const uint8_t px[4] = {255, uint8_t(120 + 100 * a), 40, uint8_t(a * 255.0f)};
            spotImage.rgba.insert(spotImage.rgba.end(), px, px + 4);
        }
    }
    const std::vector<uint8_t> spotTexels = tools::TileImage(spotImage, 0);
    void* spotData = GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0,
                                               uint32_t(spotTexels.size()));
    GRTexture spotTexture(32, 32, spotData);
    if (spotData) {
        std::memcpy(spotData, spotTexels.data(), spotTexels.size());
        platform::GpuUpdateBuffer(spotData, spotTexels.size());
    }
    RZTexture::StaticInit();
    RZTexture* spot = new RZTexture(tools::PakCrc("DemoSpot"));
    spot->SetOverride(&spotTexture);
    const uint32_t group = decals->CreateGroup(spot, 4, 8.0f, 14.0f, false);
    std::vector<uint32_t> handles;

    // Foliage of another package: loaded, registered, swayed, then deleted after it goes.
    tools::PakFoliage fol;
    fol.firstCount = 3;
    fol.secondCount = 2;
    for (int i = 0; i < 4; ++i) {
        tools::PakFoliageInstance in;
        in.foliageIndex = uint32_t(i % 2);
        in.center[0] = float(i) - 1.5f;
        fol.instances.push_back(in);
    }
    tools::PakWriter fw;
    tools::WriteFoliageChunk(fw, fol);
    const bool foliageLoaded = WithChunk(fw.Data(), [&](LDChunk& c, BUStream& s) {
        return foliage->Load(c, s, kFoliagePackage);
    });
    foliage->RegisterFoliage(kFoliagePackage);

    TrailDemoCamera camera(BUVector3(0, 6.0f, -3.5f), BUVector3(0, 0.0f, 1.8f));
    // The web's level of detail is measured from this camera.
    gDemoEye = camera.mCameraMatrix.GetRow(3);
    GRWebBC::spfnCameraPositions = [](BUVector3 out[2]) -> unsigned {
        out[0] = gDemoEye;
        return 1u;
    };
    camera.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, &camera);
    platform::GpuSetStereoVisionAllowed(true);
    gfx->GetDevice().SetStereoRequested(true);
    gfx->Set3DSParallax(5.0f, (BUVector3(0, 0.0f, 1.8f) - gDemoEye).Length());
    for (uint32_t i = 0; i < trails->GetMotionTrailCount(slot); ++i) camera.mTrails.push_back(trails->GetMotionTrail(slot, i));
    for (uint32_t i = 0; i < trails->GetMotionTrailCount(twinSlot); ++i)
        camera.mTrails.push_back(trails->GetMotionTrail(twinSlot, i));
    if (gl >= 0) camera.mTrails.push_back(static_cast<GRMotionTrail*>(trails->GetGLTrail(unsigned(gl))));

    GRMotionTrail* ribbon = trails->GetMotionTrail(slot, 0);
    bool ringsOk = true, copyFollows = true;
    uint32_t maxLive = 0, superSamples = 0, foliageGoneAt = 0, reused = 0, lastUse = 0, goneCounter = 0;
    float phaseAtGo = 0.0f;
    bool ok = true;
    for (uint32_t frame = 1; frame <= frames && ok; ++frame) {
        const float t = float(frame) * kStep;
        const float a = t * 2.4f;
        Place(arm, BUVector3(2.0f * std::cos(a), 0.5f, 2.0f * std::sin(a) + 1.0f), -a);
        Place(twin, BUVector3(-3.0f, 0.5f + 0.2f * std::sin(a), 3.5f), 0.5f);
        // Every fourth frame the arm's animation runs in two sub-steps: a super-sample after
        // the first (the ring is sized for the samples alone, so super-samples stay rare).
        if (frame % 4 == 0) trails->SuperSample(slot, kStep, 0, kStep / 2.0f);
        superSamples += ribbon->muiSuperSampleCount;
        if (gl >= 0 && frame < kPauseFrame) {
            trails->GetGLTrail(unsigned(gl))->AddGLPosition(
                BUVector3(3.0f * std::sin(a * 0.7f), 1.5f + 0.8f * std::sin(a * 1.4f), 3.0f));
        }
        if (frame == kPauseFrame) trails->SetMotionTrailPause(slot, true, GRMotionTrailMgrBC::kAllTrails);
        trails->Update(kStep);
        webs->Update(kStep);
        foliage->Update(kStep);
        if (frame % 12 == 0 && frame <= 72) {
            const float k = float(frame / 12);
            // Every mark lies whole on the 10 x 10 floor (a mark past its edge is cut there).
            const BUVector3 at(-3.0f + 1.0f * k, 0.0f, -1.0f + 2.5f * float(int(k) % 2));
            const uint32_t h = decals->CreateInstance(group, at + BUVector3(0, 3, 0), at - BUVector3(0, 1, 0), 0.6f + 0.1f * k);
            if (h != GRDecalsMgrBC::kNoInstance && (h >> 16) > 1) ++reused;
            handles.push_back(h);
        }
        if (frame == kFoliageGoes) {
            phaseAtGo = foliage->GetFirstArray(uint32_t(foliage->FindSlot(kFoliagePackage)))[0].mfPhase1;
            foliage->UnregisterFoliage(kFoliagePackage);
            foliage->DeleteFoliage(kFoliagePackage);
        }
        // Nothing here draws foliage: the demo marks the registered items used, as a foliage
        // renderer would, until their package goes.
        if (frame < kFoliageGoes) {
            const int fs = foliage->FindSlot(kFoliagePackage);
            for (uint32_t i = 0; fs >= 0 && i < foliage->GetInstanceCount(uint32_t(fs)); ++i)
                foliage->GetInstances(uint32_t(fs))[i].muiLastUsedFrame = lastUse = gfx->GetRenderFrameCounter();
        }
        ok = gpEngineMgrPtr->RunFrame();
        foliage->CheckFoliageToDelete(false);
        if (!foliageGoneAt && frame >= kFoliageGoes && foliage->FindSlot(kFoliagePackage) < 0) {
            foliageGoneAt = frame;
            goneCounter = gfx->GetRenderFrameCounter();
        }
        for (GRMotionTrail* tr : camera.mTrails) ringsOk = ringsOk && (tr->IsCopy() || tr->mFrames.Validate());
        const GRMotionTrailBC* copy = trails->GetMotionTrail(twinSlot, 0);
        copyFollows = copyFollows && copy->GetSource() == ribbon && copy->GetLength() == ribbon->GetLength();
        if (ribbon->mFrames.GetLiveCount() > maxLive) maxLive = ribbon->mFrames.GetLiveCount();
        if (frame % 25 == 0) {
            std::printf("frame %3u: ribbon %u live frames, %u vertices, length %.2f; web rings %u vertices max\n", frame,
                        ribbon->mFrames.GetLiveCount(), ribbon->muiVertexCount, double(ribbon->GetLength()),
                        unsigned(GRWebBC::suiWebLOD[w->mucCurrentLOD]));
        }
    }
    const uint32_t liveAtEnd = ribbon->mFrames.GetLiveCount();
    const uint32_t verticesAtEnd = ribbon->muiVertexCount;
    gpCameraMgrPtr->ClearDrawLists();
    run.PrintGpuStats();
    Check(ok, "the frame loop ran");
    Check(ringsOk, "every simulated trail's ring kept its chain and live count");
    Check(maxLive > 20 && maxLive <= ribbon->mFrames.GetCapacity(),
          "the ribbon held up to " + std::to_string(maxLive) + " frames (samples, interpolated frames, super-samples)");
    Check(superSamples > 0, "super-samples were taken between the animation's sub-steps");
    Check(copyFollows, "the copy on the second arm showed the first arm's trail and length");
    Check(verticesAtEnd == 0, "after the pause the ribbon aged away (" + std::to_string(liveAtEnd) + " frame(s) left, nothing drawn)");
    Check(parsed && handles.size() == 6 && handles[4] != GRDecalsMgrBC::kNoInstance && reused == 2,
          "six decals in four slots: two slots reused with a new generation");
    Check(foliageLoaded && phaseAtGo > 0.0f && foliageGoneAt >= kFoliageGoes && goneCounter == lastUse + 3,
          "foliage swayed; its package went at frame " + std::to_string(kFoliageGoes) + "; last used in rendered frame " +
              std::to_string(lastUse) + ", deleted at the end of rendered frame " + std::to_string(goneCounter));
    Check(run.Gpu().FailedDraws() == 0, "the software GPU ran every draw");

    decals.reset();
    if (spotData) GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, spotData);
    webs.reset();
    trails.reset();
    foliage.reset();
    gpMotionTrailMgrPtr = nullptr;
    gpWebMgrPtr = nullptr;
    gpDecalsMgrPtr = nullptr;
    gpFoliageMgrPtr = nullptr;
    GRWebBC::spfnCameraPositions = &GRWebBC::DefaultCameraPositions;
    delete arm;
    delete twin;
    gpResourceMgrPtr->RemovePackageRef(kDemoPackage);
    run.Stop();
    // The spot's release went to the discardable-data thread: it is deleted once that stopped.
    delete spot;
    platform::LogSetSink(nullptr, nullptr);
    return tools::FinishDemo("traildemo", options, gFailures);
}
