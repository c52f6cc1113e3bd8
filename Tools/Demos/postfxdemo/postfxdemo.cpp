// postfxdemo [--out DIR] [--dump] [--rom DIR]: the post effects on the software GPU. Records a small
// scene of flat rectangles on the upper screen's render target, then the bloom at intensities 0,
// 1.5, 2 and 3 and the halo around a caster partly hidden by a hider, then (with --rom) the ROM's
// DemoMovie played by the movie manager, letterboxed over the scene, and the colours of an
// animated material over 60 frames, runs each recording on the software GPU and writes the screen
// as PNG (scene.png, bloom-0.png ... bloom-3.png, halo.png, movie.png, material-anim.png).

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Engine/Graphics/GRImp.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Graphics/GRPostFx.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Movie/MVMovie.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Movie/MvMovieDecoder.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Clock.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Platform/Gpu/GpuPng.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/PostFxScene/PostFxScene.h"

namespace {

constexpr double kFrameTime = 1.0 / 30.0;

// The frame clock the movie plays by: time moves only with the frames.
class PostFxFrameClock : public platform::Clock {
public:
    int64_t Ticks() override { return int64_t(double(mFrame) * kFrameTime * double(platform::kTicksPerSecond)); }
    void SleepMicroseconds(int64_t us) override { platform::HostSleepMicroseconds(us); }
    bool FollowsFrames() const override { return true; }
    uint32_t mFrame = 0;
};

uint32_t gMovieFrame = 0;
uint32_t MovieFrame() { return gMovieFrame; }

void PostFxMovieMessage(uint32_t, uint32_t message, uint32_t handle, bool posted) {
    std::printf("movie frame %u: message %u for handle %u%s\n", gMovieFrame, message, handle, posted ? ", posted" : "");
}

// Plays the ROM's DemoMovie through the movie manager on the frame clock until it has shown
// `pictures` frames, draws it letterboxed over the bloom scene on the upper screen and writes
// movie.png, then stops the movie and releases its slot.
bool PostFxMovie(tools::PostFxScene& s, const std::string& dir, const char* rom, uint32_t pictures);

bool PostFxWrite(tools::PostFxScene& s, const std::string& dir, const char* name) {
    if (!s.Execute()) {
        std::fprintf(stderr, "postfxdemo: %s: the software GPU refused a draw\n", name);
        return false;
    }
    const std::string path = dir + "/" + name;
    const std::vector<uint8_t> rgb = s.ScreenRgb();
    if (!platform::GpuWritePng(path.c_str(), rgb.data(), tools::PostFxScene::kScreenWidth,
                               tools::PostFxScene::kScreenHeight)) {
        std::fprintf(stderr, "postfxdemo: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s: %u draws\n", path.c_str(), s.GetDraws());
    return true;
}

// A material animation chunk: colour 0 from orange to blue over one second and back to green
// at two seconds.
std::vector<uint8_t> PostFxMaterialAnimChunk() {
    tools::ModelMatAnim anim;
    anim.autoPlayFlags = 1;
    tools::ModelMatAnimChannel colour{1, 0, {}};  // colour 0
    const float times[3] = {0.0f, 1.0f, 2.0f};
    const uint32_t colours[3] = {0xFFFF8020u, 0xFF2040FFu, 0xFF30C040u};
    for (int k = 0; k < 3; ++k) colour.keys.push_back({times[k], 0, {colours[k]}});
    anim.channels.push_back(colour);
    tools::PakWriter w;
    tools::WriteMaterialAnimation(w, anim);
    return w.Data();
}

// A work target in its own layout (width across, rows top down), alpha as grey beside it.
void PostFxDumpTarget(const std::string& dir, const char* name, uint32_t address, uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgb(size_t(2 * w) * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = tools::PostFxScene::TargetPixel(address, w, h, x, y);
            for (unsigned k = 0; k < 3; ++k) {
                rgb[(size_t(y) * 2 * w + x) * 3 + k] = uint8_t(p >> (24 - 8 * k));
                rgb[(size_t(y) * 2 * w + w + x) * 3 + k] = uint8_t(p);
            }
        }
    }
    platform::GpuWritePng((dir + "/" + name).c_str(), rgb.data(), 2 * w, h);
}

bool PostFxMovie(tools::PostFxScene& s, const std::string& dir, const char* rom, uint32_t pictures) {
    if (!platform::RomMount(rom)) {
        std::fprintf(stderr, "postfxdemo: cannot mount '%s'\n", rom);
        return false;
    }
    PostFxFrameClock clock;
    platform::SetClock(&clock);
    MvMovieDecoder::SetFrameCounterFn(&MovieFrame);
    MVMovie::SetFrameCounterFn(&MovieFrame);
    MVMovie::SetMessageFn(&PostFxMovieMessage);
    STStreamMgr* streams = new (guiStreamMgrBuf) STStreamMgr;
    gpStreamMgrPtr = streams;
    streams->Init();
    MVMovieMgr* mgr = new MVMovieMgr();
    gpMovieMgr = mgr;
    bool ok = mgr && mgr->Init();
    const int handle = ok ? mgr->AddNewMovie() : -1;
    MVMovie* movie = handle > 0 ? mgr->GetMovie(unsigned(handle)) : nullptr;
    bool shown = false;
    if (movie) {
        MovieParams params;
        std::snprintf(params.szFileName, sizeof params.szFileName, "DemoMovie");
        params.hOwner = 0x00C0FFEE;
        params.ucScreen = kScreen_Upper;
        movie->Play(params);
        uint32_t playing = 0;
        for (gMovieFrame = 0; gMovieFrame < 600 && !shown; ++gMovieFrame) {
            clock.mFrame = gMovieFrame;
            mgr->Update(float(kFrameTime));
            const uint32_t flags = movie->GetStateFlags();
            if (!movie->GetDecoder() && !(flags & MVMovie::kFlag_PlayRequest)) break;  // failed
            uint32_t w = 0, h = 0, stride = 0;
            if ((flags & MVMovie::kState_Playing) && movie->GetShownPicture(w, h, stride) && ++playing >= pictures) {
                s.Begin();
                s.DrawBloomScene();
                GRRenderMovie::RenderMovieFullScreen(movie, kScreen_Upper);
                shown = true;
                break;
            }
            movie->MoviePreVSync(float(kFrameTime));
        }
        if (shown) {
            std::printf("movie frame %u: DemoMovie at %.3f s\n", gMovieFrame, double(movie->GetMovieTime()));
            ok = PostFxWrite(s, dir, "movie.png") && ok;
        } else {
            std::fprintf(stderr, "postfxdemo: D:/DemoMovie.moflex of '%s' did not play\n", rom);
        }
        movie->Stop();
        for (uint32_t i = 0; i < 100 && movie->GetDecoder(); ++i) {
            clock.mFrame = ++gMovieFrame;
            mgr->Update(float(kFrameTime));
            movie->MoviePreVSync(float(kFrameTime));
        }
        mgr->ReleaseMovieHandle(uint32_t(handle));
    }
    gpMovieMgr = nullptr;
    delete mgr;
    streams->Quit();
    streams->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
    MVMovie::SetMessageFn(nullptr);
    MVMovie::SetFrameCounterFn(nullptr);
    MvMovieDecoder::SetFrameCounterFn(nullptr);
    platform::SetClock(nullptr);
    return ok && shown;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = "postfx-out";
    bool dump = false;
    const char* rom = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc) {
            rom = argv[++i];
        } else if (std::strcmp(argv[i], "--dump") == 0) {
            dump = true;
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fprintf(help ? stdout : stderr,
                         "usage: postfxdemo [--out DIR] [--dump] [--rom DIR]\n"
                         "  draws the post-effect scene with bloom at 0, 1.5, 2 and 3 and with a halo on the\n"
                         "  software GPU and writes the upper screen as PNG files to DIR (default postfx-out);\n"
                         "  --dump adds the halo's work targets (colour, then alpha as grey);\n"
                         "  --rom plays the ROM directory's D:/DemoMovie.moflex over the scene (movie.png)\n");
            return help ? 0 : 2;
        }
    }
    std::string error;
    if (!platform::GpuPreparePngDirectory(dir, &error)) {
        std::fprintf(stderr, "postfxdemo: %s\n", error.c_str());
        return 2;
    }
    platform::LogSetEnabled("gpu", true);
    tools::PostFxScene scene;
    if (!scene.Ok()) {
        std::fprintf(stderr, "postfxdemo: the renderer could not be set up\n");
        return 1;
    }
    bool ok = true;
    tools::PostFxCamera camera;
    scene.Begin();
    scene.DrawBloomScene();
    ok = PostFxWrite(scene, dir, "scene.png") && ok;
    struct Level {
        float intensity;
        const char* name;
    } const levels[] = {{0.0f, "bloom-0.png"}, {1.5f, "bloom-1.5.png"}, {2.0f, "bloom-2.png"}, {3.0f, "bloom-3.png"}};
    for (const Level& l : levels) {
        camera.SetGameCameraView(GRCamera::kPostFx_HDR, 0.2f, 20.0f);
        PostFx_HDR hdr;
        hdr.fIntensity = l.intensity;
        camera.SetGameCameraPostFx(hdr, PostFx_Halo());
        scene.Begin();
        scene.DrawBloomScene();
        GRRenderPostEffects::RenderPostFX(&camera);
        ok = PostFxWrite(scene, dir, l.name) && ok;
    }
    tools::PostFxScene::InstallHaloDrawing();
    PostFx_Halo halo;
    halo.fOpacity = 1.0f;
    halo.fBlurStrength = 1.6f;
    camera.SetGameCameraView(GRCamera::kPostFx_Halo, 0.2f, 20.0f);
    camera.SetGameCameraPostFx(PostFx_HDR(), halo);
    scene.Begin();
    scene.DrawHaloScene();
    GO3dObj* casters[1] = {tools::PostFxScene::HaloCaster()};
    GO3dObj* hiders[1] = {tools::PostFxScene::HaloHider()};
    GRRenderHaloPostFX::RenderObjects(&camera, halo, casters, 1, hiders, 1);
    ok = PostFxWrite(scene, dir, "halo.png") && ok;
    if (dump) {
        const uint32_t W = tools::PostFxScene::kTargetWidth, H = tools::PostFxScene::kTargetHeight;
        const uint32_t rt0 = GRRenderPostEffects::smuiRTAddr, rt1 = rt0 + 4 * W * H, rt2 = rt1 + W * H;
        PostFxDumpTarget(dir, "halo-rt0.png", rt0, W, H);
        PostFxDumpTarget(dir, "halo-rt1.png", rt1, W / 2, H / 2);
        PostFxDumpTarget(dir, "halo-rt2.png", rt2, W / 2, H / 2);
    }
    tools::PostFxScene::RemoveHaloDrawing();
    // The ROM's 256 x 144 demo movie over the scene, letterboxed on the upper screen, at its sixth picture.
    if (rom) ok = PostFxMovie(scene, dir, rom, 6) && ok;
    else std::printf("no --rom: movie.png left out\n");

    // An animated material's colour 0 as the material animation player animates it, one swatch per frame at 30
    // frames per second over 2 seconds (left to right, top to bottom).
    std::vector<uint8_t> chunk = PostFxMaterialAnimChunk();
    BUMemStream stream;
    stream.Open(chunk.data(), uint32_t(chunk.size()), BUStream::kAcc_Read);
    LDChunk top;
    GRMaterialAnimation* anim = new GRMaterialAnimation();
    ok = anim && top.Read(stream) && anim->Load(top, stream) && ok;
    scene.Begin();
    tools::PostFxScene::FillRect(BURect(0.0f, 0.0f, 400.0f, 240.0f), 0x202830FFu);
    ANMaterialAnim player;
    if (anim) player.Play(anim, ANMaterialAnim::kPlay_Loop, kInvalidGameObjHandle, nullptr, 0);
    for (unsigned f = 0; anim && f < 60; ++f) {
        (void)player.Update(f == 0 ? 0.0f : 1.0f / 30.0f, 0, kInvalidGameObjHandle);
        const ANMaterialAnimResult& r = player.GetResult();
        uint32_t c = 0xFF;
        for (unsigned k = 0; k < 3; ++k) c |= uint32_t(r.afColours[0][k] * 255.0f + 0.5f) << (24 - 8 * k);
        tools::PostFxScene::FillRect(BURect(float(10 + (f % 10) * 38), float(10 + (f / 10) * 37), 34.0f, 33.0f), c);
        if (f % 15 == 0) std::printf("material animation frame %2u: colour 0 %08x\n", f, c);
    }
    delete anim;
    ok = PostFxWrite(scene, dir, "material-anim.png") && ok;
    return ok ? 0 : 1;
}
