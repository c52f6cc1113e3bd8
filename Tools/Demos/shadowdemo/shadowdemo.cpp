// shadowdemo [--frames N] [--png DIR] [--png-every N]: a headless run of the engine's frame
// with 3D objects casting projected shadows on a rolling terrain: a blob shadow, a shadow
// oriented by a point light, two close casters sharing one shadow, a caster whose shadow
// fades between blob and rendered as the camera distance crosses its LOD distance, a rendered
// shadow, and a caster circling over the terrain (its caches are rebuilt only as it leaves
// their spheres). The terrain and the casters' boxes are drawn flat-shaded by the tool itself;
// the shadows by the engine's shadow pass. Prints the "shadow" channel's frame lines and
// checks the counters.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GROctree.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Graphics/GRShadowsMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/FlatScene/FlatScene.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakFixtures/ShadowFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/ShadowBlob/ShadowBlob.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

using tools::AddBox;
using tools::AddShaded;
using tools::DrawFlat;
using tools::FlatBatch;

constexpr unsigned kPackage = 9;
constexpr float kAmplitude = 0.4f;

std::vector<std::string> gShadowLines;
int gFailures = 0;

void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "shadow") == 0) gShadowLines.push_back(line);
    else if (std::strcmp(channel, "render") != 0) std::fprintf(stderr, "[%s] %s\n", channel, line);
}

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", what.c_str(), ok ? "ok" : "FAILED");
    if (!ok) ++gFailures;
}

// A chunk written by PakWriter, opened from memory.
struct MemChunk {
    explicit MemChunk(const std::vector<uint8_t>& b) : bytes(b) {
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        open = chunk.Read(stream);
    }
    std::vector<uint8_t> bytes;
    BUMemStream stream;
    LDChunk chunk;
    bool open = false;
};

std::vector<FlatBatch> gGround;
std::vector<GO3dObj*> gCasters;

// The casters' boxes (unit cubes) as flat batches.
std::vector<FlatBatch> CasterBatches() {
    std::vector<FlatBatch> out;
    const float base[3] = {210, 90, 60};
    static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (GO3dObj* o : gCasters) {
        const BUMatrix& m = o->GetWorldMatrix();
        BUVector3 corner[8];
        for (int i = 0; i < 8; ++i) {
            const BUVector3 local((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
            m.TransformPoint(corner[i], local);
        }
        for (const auto& f : faces) {
            const BUVector3 a[3] = {corner[f[0]], corner[f[1]], corner[f[2]]};
            const BUVector3 b[3] = {corner[f[0]], corner[f[2]], corner[f[3]]};
            AddShaded(out, a, base);
            AddShaded(out, b, base);
        }
    }
    return out;
}

class DemoCamera : public GRMainCamera {
public:
    void Render() override {
        DrawFlat(this, gGround);
        DrawFlat(this, CasterBatches());
        gpGraphicsMgrPtr->RenderCam(this, GRGraphicsMgrImp::kPass_Main);
    }
};

DemoCamera* gCamera = nullptr;
std::vector<GRObjClipResult> gVisible;

const GRObjClipResult* Visible(GRCamera* camera, uint32_t* count) {
    gVisible.clear();
    if (camera == gCamera) {
        for (GO3dObj* o : gCasters) gVisible.push_back({&o->GetShadowClippable(), o->GetClipCamDistance()});
    }
    gVisible.push_back({nullptr, -1.0f});
    *count = uint32_t(gVisible.size() - 1);
    return gVisible.data();
}

void Place(GOGameObj* o, const BUVector3& pos) {
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, pos);
    o->SetPos(m, false, true, false);
}

GOShadowSourceParams Params(uint32_t flags, RZTexture* blob) {
    GOShadowSourceParams p;
    p.uiFlags = flags;
    p.uiWord = 1;
    p.afValues[0] = 0.75f;   // radius
    p.afValues[1] = 11.0f;   // LOD fade distance
    p.afValues[2] = 0.6f;    // intensity: blob and rendered shadows darken alike
    p.afValues[4] = 30.0f;   // fade start
    p.afValues[5] = 60.0f;   // maximum distance
    p.afValues[6] = 2.0f;    // near depth
    p.afValues[7] = 3.5f;    // projection depth
    const float lods[4] = {6, 9, 12, 16};
    std::memcpy(p.auiWords, lods, sizeof(lods));
    if (blob) {
        blob->Get();
        p.pTexture = blob;
        p.hTexture = blob->GetHandle();
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 90;
    platform::Options options;
    options.pngEvery = 30;
    const int status = tools::ParseDemoCommandLine(
        "shadowdemo",
        "usage: shadowdemo [--frames N] [--png DIR] [--png-every N]\n"
        "  runs N frames (default 90, at least 40) of casters over a terrain and writes the\n"
        "  displays to DIR every Nth frame (default 30)\n",
        argc, argv, 40, &frames, &options);
    if (status >= 0) return status;
    platform::LogSetSink(&Sink, nullptr);
    platform::LogSetEnabled("shadow", true);
    tools::HeadlessDemoRun run("shadowdemo");
    if (!run.Start(options)) return 1;
    GRGraphicsMgr* gfx = gpGraphicsMgrPtr;
    gfx->SetClearColor(kScreen_Upper, 0x8CB4DC);
    gfx->SetClearColor(kScreen_Lower, 0x303030);

    // A package holding the casters' geometry and the blob texture.
    PKPackage* package = gpPackageMgrPtr->InstallPackageFromMemory(kPackage, nullptr, 0, PKPackageMgrBC::kInstall_Active);
    const tools::ModelGeometry boxModel = tools::SampleBox();
    RZGeometry* box = nullptr;
    {
        tools::PakResource entry;
        entry.name = "ShadowCasterBox";
        entry.body = tools::GeometryBody(boxModel);
        tools::PakWriter w;
        tools::WriteLibrary(w, 7, {entry});
        MemChunk lib(w.Data());
        gpResourceMgrPtr->LoadChunkFor(lib.chunk, lib.stream, kPackage);
        box = static_cast<RZGeometry*>(gpResourceMgrPtr->GetResourceByCRC(kRes_Geometry, tools::PakCrc(entry.name)));
        if (box) {
            MemChunk data(tools::GeometryStreamedChunk(boxModel));
            LDChunk first;
            data.chunk.ReadSub(first, data.stream);
            box->LoadDiscardableData(data.chunk, data.stream, 0);
            box->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        }
    }
    // The blob: an 8-bit alpha disc, dark in the middle, soft at the rim.
    RZTexture* blob = tools::LoadShadowBlobTexture(package, "ShadowBlob", tools::kTex_A8);
    Check(box && box->IsResLoadedQuick(), "caster geometry loaded");
    Check(blob && blob->IsResLoaded(false) && blob->GetTexture(false), "blob texture loaded");

    // The terrain: registered as an environment octree that receives projected shadows.
    GROctree terrain(kPackage);
    {
        tools::PakWriter w;
        tools::WriteOctree(w, tools::MakeShadowTerrainOctree(48, 18.0f, kAmplitude));
        const std::vector<uint8_t> payload(w.Data().begin() + 12, w.Data().end());
        Check(terrain.Parse(payload.data(), uint32_t(payload.size())), "terrain octree read");
        gfx->RegisterOctree(&terrain);
        const float grass[3] = {110, 170, 90};
        for (const GROctreePrim& p : terrain.GetPrims()) {
            const uint8_t* v = terrain.GetVtxBuffers()[p.uiVtxBuffer].data() + p.uiVtxOffset;
            std::vector<BUVector3> pos;
            for (uint32_t i = 0; i < p.uiVtxCount; ++i, v += p.uiVtxStride) {
                float f[3];
                std::memcpy(f, v, 12);
                pos.push_back(BUVector3(f[0] + p.afCentre[0], f[1] + p.afCentre[1], f[2] + p.afCentre[2]));
            }
            for (uint32_t j = 0; j + 2 < p.uiVtxCount; ++j) {
                const BUVector3 t[3] = {pos[j], pos[j + 1], pos[j + 2]};
                AddShaded(gGround, t, grass);
            }
        }
    }

    // Casters.
    GR3dObjShadowsMgrImp* shadows = gfx->GetShadowsMgr();
    auto makeCaster = [&](const BUVector3& pos, const GOShadowSourceParams& p) {
        GO3dObj* o = new GO3dObj(0x5D000 + uint32_t(gCasters.size()));
        o->SetPackageIndex(kPackage);
        o->AddFlags(kGOFlag_Running);
        o->AllocateGeometryHierarchy(box, nullptr);
        Place(o, pos);
        o->SetShadowSourceParams(p);
        gCasters.push_back(o);
        return o;
    };
    auto lift = [](float x, float z, float h) { return BUVector3(x, tools::ShadowTerrainHeight(x, z, kAmplitude) + h, z); };
    makeCaster(lift(-5.0f, 1.0f, 1.3f), Params(0x101, blob));                   // blob, alpha-blended
    makeCaster(lift(-2.0f, 4.0f, 1.6f), Params(0x111, blob));                  // oriented by the light
    GOShadowSourceParams grouped = Params(0x101, blob);
    grouped.afValues[3] = 1.6f;                                                  // group radius
    grouped.afValues[0] = 1.3f;
    makeCaster(lift(3.0f, 3.5f, 1.2f), grouped);                                 // two casters, one shadow
    makeCaster(lift(4.1f, 4.0f, 1.5f), grouped);
    // Rendered shadows drawn at an eighth of their texture's size (shift 3): magnified, their
    // edges soften as the blob's rim does.
    const uint32_t kSoft = 3u << 29;
    GO3dObj* fading = makeCaster(lift(1.0f, -2.0f, 1.3f), Params(0x61 | kSoft, blob));  // blob / rendered blend
    GO3dObj* rendered = makeCaster(lift(5.5f, -1.0f, 1.4f), Params(0x41 | kSoft, blob));  // rendered
    GO3dObj* mover = makeCaster(lift(-3.0f, -3.0f, 1.2f), Params(0x101, blob)); // circles
    GOLight* light = new GOLight(0x5D100);
    {
        CMChunkGOLight r;
        r.uiLightFlags = GOLightBC::kLightFlag_Point | GOLightBC::kLightFlag_3dObjShadows;
        r.fRangeEnd = 30.0f;
        r.uiLightGroupMask = 1;
        r.f3dObjShadowValue = 1.0f;
        light->Load(r, "sun");
        light->SetPackageIndex(kPackage);
        light->AddFlags(kGOFlag_Running);
        Place(light, BUVector3(-8.0f, 9.0f, 6.0f));
        shadows->AddLight(light);
    }

    DemoCamera* cam = new DemoCamera();
    gCamera = cam;
    cam->SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    cam->muiRenderIdx = 0;
    cam->mfFov = 1.0f;
    cam->mfAspect = 400.0f / 240.0f;
    cam->mfNear = 0.5f;
    cam->mfFar = 60.0f;
    const BUVector3 eye(0.0f, 8.5f, -12.0f), target(0.0f, 0.0f, 1.0f);
    tools::AimCamera(*cam, eye, target);
    gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, cam);
    GRShadowsSetVisibleSource(Visible);

    uint32_t l2Rebuilds = 0, l1Rebuilds = 0, framesWithBlend = 0, maxGrouped = 0;
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        // The circling caster; the blending one approaches and recedes across its LOD distance.
        const float a = float(frame) * 0.05f;
        Place(mover, lift(-3.0f + 1.5f * std::cos(a), -3.0f + 1.5f * std::sin(a), 1.2f));
        for (GO3dObj* o : gCasters) {
            BUSphere s;
            o->ComputeBSphere(s);
            float d = (s.center - eye).Length();
            if (o == fading) d = 11.0f + 4.0f * std::sin(float(frame) * 0.08f);
            o->SetClipState(1, d, true);
        }
        gpEngineMgrPtr->RunFrame();
        const float t = fading->ShadowCasterInfos() ? fading->ShadowCasterInfos()->mfBlend : 0.0f;
        if (t > 0.0f && t < 1.0f) ++framesWithBlend;
        const GRProjShadowCacheStats& st = shadows->GetCacheStats();
        l2Rebuilds = st.uiL2Rebuilds;
        l1Rebuilds = st.uiL1Rebuilds;
        if (shadows->GetFrameStats().uiGrouped > maxGrouped) maxGrouped = shadows->GetFrameStats().uiGrouped;
    }
    // The rendered casters' squares were drawn and copied into their textures by the GPU.
    const uint32_t copies = platform::GpuGetListStats().copies;
    Check(rendered->ShadowCasterInfos() && rendered->ShadowCasterInfos()->mpRenderedTexture && copies >= frames - 1,
          "rendered shadow textures drawn and copied (" + std::to_string(copies) + " copies)");
    // The frame lines of the shadow channel: the first frames and every frame with a rebuild.
    for (size_t i = 0; i < gShadowLines.size(); ++i) {
        const std::string& l = gShadowLines[i];
        const bool rebuilt = l.find(" 0 L2 and 0 L1 rebuilt") == std::string::npos;
        if (i < 3 || (rebuilt && i % 5 == 0)) std::printf("shadow: %s\n", l.c_str());
    }
    std::printf("caches: %u level-2 and %u level-1 rebuilds over %u frames\n", l2Rebuilds, l1Rebuilds, frames);
    std::printf("texture pool (even / odd parity) LOD 0-4:");
    for (unsigned l = 0; l < 5; ++l) std::printf(" %u/%u", shadows->GetPoolCount(0, l), shadows->GetPoolCount(1, l));
    std::printf("\n");
    run.PrintGpuStats();
    Check(maxGrouped == 1, "two close casters share one shadow");
    Check(framesWithBlend > 0, "the fading caster blends blob and rendered shadows in " +
                                   std::to_string(framesWithBlend) + " frames");
    Check(l2Rebuilds < frames && l1Rebuilds < frames * 3, "caches rebuilt only as casters leave their spheres");
    Check(shadows->GetFrameStats().uiReceiverDraws > 0, "shadows drawn on the terrain");
    Check(run.Gpu().FailedDraws() == 0, "every draw ran on the software GPU");

    GRShadowsSetVisibleSource(nullptr);
    shadows->RemoveLight(light);
    for (GO3dObj* o : gCasters) delete o;
    gCasters.clear();
    delete light;
    gfx->UnregisterOctree(&terrain);
    if (blob) blob->Release();
    if (box) box->Release();
    gpPackageMgrPtr->RemoveInstalledPackage(kPackage);
    run.Stop();
    delete cam;
    platform::LogSetSink(nullptr, nullptr);
    return tools::FinishDemo("shadowdemo", options, gFailures);
}
