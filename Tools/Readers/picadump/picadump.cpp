// picadump [--frame K] [--frames N] [--draws N] [--quiet] [--texture-png FILE] [--material]: runs the engine's frame headless on
// the manual vertical-sync clock with one camera per screen. Each camera records a small scene
// (the default state, a fog table, a light, then draws that change the colour mask, the
// vertex count and a float constant), frame K with --draws draws so that the camera's recording grows over
// several command lists. Prints frame K's main recording as the GPU meets it: requests,
// saved-list calls followed into the lists they call, and every register write with its
// name, byte mask and value. Then runs on to frame N (default K + 1, at least) and prints
// the command lists each buffer holds whenever that changes, so that the shrink every 1,024
// frames shows. With --texture-png a texture camera renders a quarter of the upper screen
// into a texture before the main camera, and the texture is written as a PNG at the end (as
// the texture holds it: turned like the render target). With --material each camera records one
// material draw instead: a lit, specular, alpha-blended material with a point and a spot light.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Graphics/GRImp.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Graphics/GRTexture.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Platform/Gpu/GpuCmdDecoder.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Gpu/GpuTransfer.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

uint32_t gFrame = 0;
// Frame numbers and counts the command line accepts.
constexpr uint32_t kMaxFrames = 1000000;
uint32_t gBusyFrame = 2;
uint32_t gDraws = 3000;
bool gMaterial = false;

// --material: one lit, specular, alpha-blended material draw with a point and a spot light.
struct DemoMaterial : GRMaterial {
    DemoMaterial() {
        CMMaterial3DS r{};
        for (uint32_t& crc : r.auiTextureCRC) crc = CMMaterial3DS::kNoTexture;
        r.uiFlags = kMatFlag_DepthWrite;
        r.ucBlendMode = kBlend_Alpha;
        r.ucAlphaRef = 0x10;
        r.aucSpecular[0] = r.aucSpecular[1] = r.aucSpecular[2] = 0xC0;
        r.fSpecularPower = 16.0f;
        r.fSpecularIntensity = 0.8f;
        for (CMMaterialContext3DS& c : r.aContexts) {
            c.ucStageCount = 2;
            c.uiBufferColour = 0xFF000000u;
            // Stage 0: vertex colour x lighting primary colour; stage 1: + lighting secondary.
            c.aCombiners[0].aucData[4] = 0x10;
            c.aCombiners[0].aucData[6] = 0x10;
            c.aCombiners[0].aucData[12] = 0x11;
            c.aCombiners[1].aucData[4] = 0x2F;
            c.aCombiners[1].aucData[6] = 0xFF;
            c.aCombiners[1].aucData[12] = 0x02;
            c.ucLightingStage = 0;
        }
        Apply(r);
    }
};

void RecordMaterialDraw() {
    static bool made = false;
    static GOLight* point = nullptr;
    static GOLight* spot = nullptr;
    static GRLight records[2];
    if (!made) {
        GOLight::StaticInit();
        point = new GOLight(0);
        point->SetLightFlags(GOLightBC::kLightFlag_Point | GOLightBC::kLightFlag_Lit);
        point->SetIntensity(1.5f);
        point->SetColour(BUVector3(1.0f, 0.8f, 0.6f));
        point->SetRange(1.0f, 9.0f);
        point->GetFrame().mMatrix.SetRow(3, BUVector3(2.0f, 3.0f, -1.0f));
        spot = new GOLight(0);
        spot->SetLightFlags(GOLightBC::kLightFlag_Spot | GOLightBC::kLightFlag_Lit);
        spot->SetIntensity(1.0f);
        spot->SetColour(BUVector3(0.4f, 0.6f, 1.0f));
        spot->SetRange(0.0f, 12.0f);
        spot->SetAngles(0.3f, 0.6f);
        spot->GetFrame().mMatrix.SetRow(2, BUVector3(0.0f, -1.0f, 0.0f));
        spot->GetFrame().mMatrix.SetRow(3, BUVector3(0.0f, 5.0f, 0.0f));
        GOLight* lights[2] = {point, spot};
        for (int i = 0; i < 2; ++i) {
            records[i].pLight = lights[i];
            records[i].uiGroupMask = 1;
            records[i].vPosition = lights[i]->GetWorldMatrix().GetPosition();
            records[i].fRange = lights[i]->GetRangeEnd();
            records[i].fFade = 1.0f;
        }
        made = true;
    }
    // As the lights manager does before each camera renders: the slots are loaded afresh.
    for (GRLight*& l : GRRenderLighting::smppUploadedLights) l = nullptr;
    GRCameraLights lists;
    lists.point.push_back(records[0]);
    lists.spot.push_back(records[1]);
    const BUSphere sphere(BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
    GRLightSelection selection;
    GRLightsMgrImp::SelectLights(lists, 1, GRLightsMgrImp::PointLightIntensitySphere,
                                 GRLightsMgrImp::SpotLightIntensitySphere, &sphere, &selection);
    static DemoMaterial material;
    GRRenderMaterialParams params{nullptr, &material, &selection, nullptr, kMatContext_Standard, 0, 0};
    GRRenderMaterial::Begin(&params);
    GRCmdBufferMgr::DrawElements(true);
    GRRenderMaterial::End(&params);
}

// Records the scene into the active buffer. Each view starts from the default state, so the
// first flush of every camera recording is the whole default register table.
class SceneCamera : public GRMainCamera {
public:
    void Render() override {
        GRCmdBuffer* b = GRCmdBufferMgr::mspActiveCmdBuffer;
        if (!b) return;
        b->WriteDirtyStates(false);
        if (gMaterial) {
            RecordMaterialDraw();
            return;
        }
        float values[128], deltas[128];
        for (unsigned k = 0; k < 128; ++k) {
            values[k] = float(k) / 127.0f;
            deltas[k] = 1.0f / 127.0f;
        }
        b->SetFogLUT(values, deltas);
        const BUVector3 position(1.0f, 2.0f, -0.5f), direction(0.0f, -1.5f, 1.5f);
        b->SetFragLightPos(0, &position);
        b->SetFragLightDir(0, &direction);
        GRCmdCache& c = b->GetCache();
        const uint32_t draws = gFrame == gBusyFrame ? gDraws : 2;
        for (uint32_t i = 0; i < draws; ++i) {
            c.SetColorMask(i & 1 ? 15 : 7);
            c.Set(c.muiVertexCount, 3 + i % 5, GRCmdCache::kDirty_Common, 0x20);
            const float constant[4] = {float(i), 0.0f, 0.0f, 1.0f};
            b->SetVShaderConstantF(4, constant, 1);
            GRCmdBufferMgr::DrawElements(true);
        }
    }
};

// A 16-bit float (5 exponent bits, bias 15) as a float.
float FromFloat16(uint32_t h) {
    const uint32_t e = (h >> 10) & 0x1F, m = h & 0x3FF;
    const float v = e == 0 && m == 0 ? 0.0f : std::ldexp(1.0f + float(m) / 1024.0f, int(e) - 15);
    return (h & 0x8000) ? -v : v;
}

// A 13-bit two's complement with 11 fraction bits as a float.
float FromFixed13(uint32_t f) {
    const int32_t v = (f & 0x1000) ? int32_t(f & 0x1FFF) - 0x2000 : int32_t(f & 0x1FFF);
    return float(v) / 2048.0f;
}

float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// What the immediate writes' values mean, beside the raw words.
std::string Annotation(const platform::GpuRegWrite& w) {
    char text[96] = "";
    const uint16_t r = w.reg;
    if (r >= 0x02C1 && r <= 0x02C8) {
        std::snprintf(text, sizeof(text), "  (%g)", double(FromBits(w.value)));
    } else if (r >= 0x0140 && r < 0x01C0 && (r & 0xF) == 4) {
        std::snprintf(text, sizeof(text), "  (position x %g y %g)", double(FromFloat16(w.value & 0xFFFF)),
                      double(FromFloat16(w.value >> 16)));
    } else if (r >= 0x0140 && r < 0x01C0 && (r & 0xF) == 5) {
        std::snprintf(text, sizeof(text), "  (position z %g)", double(FromFloat16(w.value & 0xFFFF)));
    } else if (r >= 0x0140 && r < 0x01C0 && (r & 0xF) == 6) {
        std::snprintf(text, sizeof(text), "  (spot direction x %g y %g)", double(FromFixed13(w.value & 0x1FFF)),
                      double(FromFixed13(w.value >> 16)));
    } else if (r >= 0x0140 && r < 0x01C0 && (r & 0xF) == 7) {
        std::snprintf(text, sizeof(text), "  (spot direction z %g)", double(FromFixed13(w.value & 0x1FFF)));
    } else if (r == 0x00E8) {
        std::snprintf(text, sizeof(text), "  (value %g delta %g)", double(float(w.value >> 13) / 2048.0f),
                      double(FromFixed13(w.value & 0x1FFF)));
    }
    return text;
}

class Dumper : public platform::GpuCmdSink {
public:
    void OnRegWrite(const platform::GpuRegWrite& w) override {
        ++muiWrites;
        if (!mbQuiet) {
            std::printf("%*s  %04X %-32s mask %X = %08X%s\n", int(2 * muiDepth), "", unsigned(w.reg),
                        platform::GpuRegisterName(w.reg), unsigned(w.mask), unsigned(w.value),
                        Annotation(w).c_str());
        }
    }
    void OnRequest(uint32_t list, uint32_t index, const platform::GpuRequestInfo& r, unsigned depth) override {
        muiDepth = depth;
        const char* kinds[] = {"3D commands", "memory fill", "B2L transfer", "block copy", "saved list call",
                               "3D block"};
        std::printf("%*slist %u request %u: %s", int(2 * depth), "", list, index,
                    r.kind < sizeof(kinds) / sizeof(kinds[0]) ? kinds[r.kind] : "?");
        if (r.kind == platform::kGpuRequest_3DCommands || r.kind == platform::kGpuRequest_3DBlock) {
            std::printf(", %u words", r.wordCount);
        }
        if (r.kind == platform::kGpuRequest_SavedList) {
            std::printf(" -> list %u requests %u..%u (by reference)", r.savedList, r.savedFirst,
                        r.savedFirst + r.savedCount - 1);
        }
        std::printf("\n");
    }
    void OnCallEnd(unsigned depth) override { muiDepth = depth; }
    void OnError(const char* what, uint32_t offset) override {
        std::printf("ERROR: %s (word %u)\n", what, offset);
        ++muiErrors;
    }
    bool mbQuiet = false;
    unsigned muiDepth = 0;
    uint32_t muiWrites = 0;
    uint32_t muiErrors = 0;
};

std::string ListCounts() {
    std::string s;
    for (uint32_t i = 0; i < gpCmdBufferMgrPtr->GetCount(); ++i) {
        const GRCmdBuffer* b = gpCmdBufferMgrPtr->Get(i);
        char part[48];
        std::snprintf(part, sizeof(part), "%sbuffer %u: %u/%u", i ? ", " : "", i,
                      unsigned(b->GetCmdList(0).GetListCount()), unsigned(b->GetCmdList(1).GetListCount()));
        s += part;
    }
    return s;
}

}  // namespace

namespace {

const char* gTexturePng = nullptr;
GRTexture gTexture;

// The texture's texels (tiled RGBA8, bytes A, B, G, R) as an RGB PNG.
bool WriteTexturePng(const char* path) {
    const uint32_t w = gTexture.GetWidth(), h = gTexture.GetHeight();
    const uint8_t* texels = static_cast<const uint8_t*>(gTexture.GetData());
    if (!texels || w % 8 || h % 8) return false;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = texels + size_t(platform::GpuTiledPixelIndex(x, y, w)) * 4;
            uint8_t* o = &rgb[(size_t(y) * w + x) * 3];
            o[0] = p[3];
            o[1] = p[2];
            o[2] = p[1];
        }
    }
    return platform::GpuWritePng(path, rgb.data(), w, h);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--frame") == 0 && more) {
            if (!tools::ReadNumberOption("picadump", "frame", argv[++i], 1, &gBusyFrame, kMaxFrames)) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
            if (!tools::ReadNumberOption("picadump", "frame count", argv[++i], 1, &frames, kMaxFrames)) return 2;
        } else if (std::strcmp(argv[i], "--draws") == 0 && more) {
            if (!tools::ReadNumberOption("picadump", "draw count", argv[++i], 0, &gDraws, 20000)) return 2;
        } else if (std::strcmp(argv[i], "--material") == 0) {
            gMaterial = true;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            quiet = true;
        } else if (std::strcmp(argv[i], "--texture-png") == 0 && more) {
            gTexturePng = argv[++i];
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fprintf(help ? stdout : stderr,
                         "usage: picadump [--frame K] [--frames N] [--draws N] [--quiet] [--texture-png FILE]\n"
                         "                [--material]\n"
                         "  records frame K (default 2, at least 1) with N draws per camera (default 3000),\n"
                         "  prints its main recording as requests and named register writes (--quiet: the\n"
                         "  requests and a count of writes only), then runs to frame N (default K + 1) and\n"
                         "  prints the command lists per buffer and parity whenever they change; --texture-png:\n"
                         "  a texture camera renders into a 256 x 256 texture, written to FILE at the end;\n"
                         "  --material: each camera records one lit material draw with a point and a spot light\n");
            return help ? 0 : 2;
        }
    }
    if (gBusyFrame < 1 || gDraws > 20000) {
        std::fprintf(stderr, "picadump: the frame must be 1 or more and the draws at most 20000\n");
        return 2;
    }
    if (frames < gBusyFrame + 1) frames = gBusyFrame + 1;
    platform::Options options;
    platform::ManualClock clock;
    std::string dir;
    if (!tools::StartHeadlessEngine("picadump", options, &clock, &dir)) return 1;
    bool ok = true;
    GRDeviceMgr& device = gpGraphicsMgrPtr->GetDevice();
    SceneCamera upper, lower;
    upper.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    lower.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    // The upper camera looks down +z from (0, 1, -5) in stereo: its recording is called in
    // both eye passes, each with its own projection constants.
    BUMatrix view;
    view.SetIdentity();
    view.SetRow(3, BUVector3(0.0f, 1.0f, -5.0f));
    upper.SetViewMatrix(view, true);
    upper.SetPerspectiveProjection(1.0f, 400.0f / 240.0f, 0.5f, 100.0f);
    lower.SetPerspectiveProjection(1.0f, 320.0f / 240.0f, 0.5f, 100.0f);
    device.SetStereoRequested(true);
    device.SetDepthSliderSensitivity(1.0f);
    GRTextureCamera* texCam = nullptr;
    if (gTexturePng) {
        gTexture = GRTexture(256, 256, GRDeviceMgr::nngxAllocate(platform::kGpuArea_VramB, platform::kGpuPurpose_Texture,
                                                                0, 256 * 256 * 4));
        gTexture.SetRenderTarget(true);
        // A texture of its own in place of a texture resource: nothing to reference.
        GRCameraFactory::spfnResolveTexture = [](unsigned) -> void* { return &gTexture; };
        GRCameraFactory::spfnGetTexture = [](void* t) { return static_cast<GRTexture*>(t); };
        const BURect quarter(0.0f, 0.0f, 0.5f, 0.5f);
        texCam = static_cast<GRTextureCamera*>(GRCameraFactory::CreateCamera(kCameraType_Texture, 1, &quarter));
        texCam->SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
        texCam->SetViewMatrix(view, true);
        texCam->SetPerspectiveProjection(1.0f, 400.0f / 240.0f, 0.5f, 100.0f);
        gpGraphicsMgrPtr->SetClearColor(kScreen_Upper, 0x3070C0);
        gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, texCam);
    }
    gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, &upper);
    gpCameraMgrPtr->AddDrawCamera(kScreen_Lower, &lower);
    std::printf("buffers: 0 main frame, 1 upper HUD, 2 upper camera, 3 lower camera; lists per parity 0/1\n");

    Dumper dumper;
    dumper.mbQuiet = quiet;
    std::string counts;
    for (gFrame = 1; gFrame <= frames && ok; ++gFrame) {
        const uint32_t counter = gpEngineMgrPtr->GetFrameCounter();
        upper.SetupParallaxMatrices();
        ok = gpEngineMgrPtr->RunFrame();
        const std::string now = ListCounts();
        if (now != counts) {
            std::printf("frame %u (flip at engine frame counter %u): %s\n", gFrame, counter, now.c_str());
            counts = now;
        }
        if (gFrame == gBusyFrame) {
            const GRCmdList& cam = upper.GetCmdBuffer()->GetCmdList(upper.GetCmdBuffer()->GetParity());
            std::printf("frame %u: the upper camera recorded %u draws over %u list(s), folded into its list %u\n",
                        gFrame, gDraws, unsigned(cam.GetCurrentIndex()) + 1, cam.GetCmdList(0));
        }
        // The recording of the frame before was folded and run by this frame's flip.
        if (gFrame == gBusyFrame + 1) {
            GRCmdBuffer* f = device.GetFrameCmdBuffer();
            const uint32_t list = f->GetCmdList(f->GetParity() ^ 1).GetCmdList(0);
            std::printf("== frame %u: main recording, list %u\n", gBusyFrame, list);
            ok = platform::GpuDecodeCmdlist(list, dumper) && ok;
            std::printf("== %u register writes, %u errors\n", dumper.muiWrites, dumper.muiErrors);
        }
    }
    if (texCam) {
        const bool written = WriteTexturePng(gTexturePng);
        std::printf("texture camera: %ux%u viewport copied, texture %ux%u %s %s\n", unsigned(texCam->mViewport.width),
                    unsigned(texCam->mViewport.height), unsigned(gTexture.GetWidth()), unsigned(gTexture.GetHeight()),
                    written ? "written to" : "NOT written to", gTexturePng);
        ok = ok && written;
        delete texCam;
    }
    tools::StopHeadlessEngine("picadump", dir);
    return ok && dumper.muiErrors == 0 ? 0 : 1;
}
