/*
 * Sets up a small lit scene around one 3D object: a camera on the upper screen, a directional and
 * an ambient light, and a flat ground. Each time the camera renders, it updates the lights, draws
 * the object and then the flat batches. The engine's managers are reached through global pointers
 * and must exist before the scene is built. The remaining functions load files and resource
 * libraries and write the pictures and animation values of a frame.
 */
#include "Tools/Lib/WalkerScene/WalkerScene.h"

#include <fstream>
#include <iterator>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRLightsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Platform/Gpu/GpuDisplay.h"

namespace tools {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The old content of out is replaced. An empty file gives an empty vector and true.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

bool LoadResourceLibrary(uint32_t type, const std::vector<PakResource>& entries, unsigned package) {
    // The library is written to memory and read back as a chunk, so the entries pass through the
    // resource manager's chunk loading. The bytes are declared before the stream opened over them
    // and so outlive it.
    PakWriter w;
    WriteLibrary(w, type, entries);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    return chunk.Read(stream) && gpResourceMgrPtr->LoadChunkFor(chunk, stream, package);
}

void WalkerCamera::Render() {
    // Without a walker nothing is drawn, the flat batches included.
    if (!walker) return;
    // The lights the camera shows, before the walker draws (its material is shaded by them).
    if (gpLightsMgr) gpLightsMgr->UpdateCamera(this);
    const BUVector3 eye = mCameraMatrix.GetRow(3);
    // The second entry, with a null object, closes the list; the count of 1 passed below does not
    // include it.
    const GRObjClipResult visible[2] = {{walker, (walker->GetWorldPosition() - eye).Length()}, {nullptr, -1.0f}};
    GRGraphicsMgrImp::RenderVisibleObjects(this, visible, 1, nullptr, nullptr);
    for (const std::vector<FlatBatch>* f : flats) DrawFlat(this, *f);
}

WalkerCamera* AddWalkerCamera(GO3dObj* walker, const BUVector3& eye, const BUVector3& target) {
    WalkerCamera* cam = new WalkerCamera();
    cam->walker = walker;
    cam->SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    cam->muiRenderIdx = 0;
    cam->mfFov = 0.9f;
    cam->mfAspect = 400.0f / 240.0f;
    cam->mfNear = 0.3f;
    cam->mfFar = 40.0f;
    tools::AimCamera(*cam, eye, target);
    gpCameraMgrPtr->AddDrawCamera(kScreen_Upper, cam);
    // This distance is measured once, from the starting eye point; Render measures it anew for
    // each draw.
    if (walker) walker->SetClipState(1, (walker->GetWorldPosition() - eye).Length(), true);
    return cam;
}

void AddWalkerLights(GO3dObj* walker, unsigned package) {
    GOLight::StaticInit();
    auto add = [package](const char* name, uint32_t kind, const uint8_t colour[3], float intensity) {
        auto* light = new GOLight(PakCrc(name));
        CMChunkGOLight r;
        r.uiLightFlags = kind;
        // An ambient light takes its colour and intensity from the A fields, the directional one
        // from the B fields.
        uint8_t* c = kind == GOLightBC::kLightFlag_Ambient ? r.aucColourA : r.aucColourB;
        for (int k = 0; k < 3; ++k) c[k] = colour[k];
        (kind == GOLightBC::kLightFlag_Ambient ? r.fIntensityA : r.fIntensityB) = intensity;
        // Has to share a bit with the light mask given to the walker at the end of this function.
        r.uiLightGroupMask = 1;
        light->Load(r, name);
        // A directional light shines along its matrix's third row.
        const BUVector3 along = -FlatSunDirection();
        // The cross product with the up axis gives a horizontal side vector. The sun's direction
        // must not be vertical, or this vector would have no length to normalise.
        BUVector3 side = BUVector3(0.0f, 1.0f, 0.0f) ^ along;
        side.Normalize();
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(0, side);
        m.SetRow(1, along ^ side);
        m.SetRow(2, along);
        light->SetPos(m, false, true, false);
        light->SetPackageIndex(uint16_t(package));
        light->GetHandle();
        gpGameObjMgrPtr->Register(light);
        light->SetActiveFlags(true, true);
    };
    const uint8_t sun[3] = {255, 246, 225}, sky[3] = {110, 125, 150};
    add("WalkerSun", GOLightBC::kLightFlag_Directional, sun, 0.85f);
    add("WalkerSky", GOLightBC::kLightFlag_Ambient, sky, 0.4f);
    if (walker) walker->SetLightMask(1);
}

void AddWalkerGround(std::vector<FlatBatch>& out) {
    const float grass[3] = {120, 170, 100};
    // Two triangles share the diagonal from (-6, -6) to (6, 6) and form a 12 by 12 square at
    // height 0. Both list their corners so that the cross product of their edges points up;
    // swapping two corners of one would turn its normal down.
    const BUVector3 a[3] = {{-6, 0, -6}, {-6, 0, 6}, {6, 0, 6}};
    const BUVector3 b[3] = {{-6, 0, -6}, {6, 0, 6}, {6, 0, -6}};
    AddShaded(out, a, grass);
    AddShaded(out, b, grass);
}

bool WriteShownPng(const char* tool, const std::string& dir, uint32_t frame) {
    char name[64];
    // Frame 42 becomes "/frame000042-upper-left.png". The name brings its own slash, so dir is
    // given without one.
    std::snprintf(name, sizeof(name), "/frame%06u-upper-left.png", frame);
    const bool ok = platform::GpuWriteShownDisplayPng(0, dir + name);
    if (!ok) std::fprintf(stderr, "%s: cannot write %s%s\n", tool, dir.c_str(), name);
    return ok;
}

void WriteBonesCsv(std::FILE* f, uint32_t frame, const ANAnimationHandler& h) {
    const BUMatrix* w = h.GetBoneWorld();
    // With no bone matrices the bone rows are left out, but the sphere and move rows are still
    // written. The row kinds differ in length: 19 columns for a bone (its matrix row by row), 7
    // for the sphere and 10 for the move, so a reader must go by the second column.
    for (uint32_t b = 0; w && b < h.GetBoneCount(); ++b) {
        std::fprintf(f, "%u,bone,%u", frame, b);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) std::fprintf(f, ",%.5f", double(w[b].m[i][j]));
        std::fprintf(f, "\n");
    }
    const BUSphere& s = h.mSphere;
    std::fprintf(f, "%u,sphere,0,%.5f,%.5f,%.5f,%.5f\n", frame, double(s.center.x), double(s.center.y),
                 double(s.center.z), double(s.radius));
    const BUVector3& d = h.vMoveDisplacement;
    const BUQuaternion& q = h.qMoveRotation;
    std::fprintf(f, "%u,move,0,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f\n", frame, double(d.x), double(d.y), double(d.z),
                 double(q.x), double(q.y), double(q.z), double(q.w));
}

}  // namespace tools
