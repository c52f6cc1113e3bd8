// obj3ddemo: a headless frame loop over the 3D objects of a demo package. Each frame the camera
// moves away from the objects; every object updates (its animation thinned by distance and
// visibility), picks its LOD for the camera distance, fades its shadow and draws its opaque,
// transparent and shadow passes into the recorded sub-mesh draws. Half-way the first bone of
// each articulated object is lifted (its children follow) and morph weights change. Channel
// "obj3d" carries the log.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjDrawRecorder.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZRef.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"

namespace {

// Loads one package and steps its 3D objects through a fixed number of frames without a display.
// main takes its own options out of the command line, starts the ROM tool and the stream manager,
// and hands over to Run. Run reads the package, sets up each 3D object, streams in the geometry
// and calls Frame once per frame, then prints totals and releases what it loaded. The stream stays
// open after the package is read, because LoadStreamed reads the geometry data from it.
const char* const kDescription =
    "Runs a frame loop over the 3D objects of a package (X:/path [package index], index 3 by\n"
    "default): animation updates, LOD per camera distance, shadow fades and the recorded sub-mesh\n"
    "draws per pass. --frames N sets the number of frames (90 by default).\n";

// Seeks to the offset in the geometry's first package reference and reads the data chunk and its
// first sub-chunk before handing over to the geometry. An offset of 0, or no reference at all,
// means there is nothing to stream. The loaded flags are set only after all three steps succeed,
// so a failed read does not mark the geometry as present.
bool LoadStreamed(RZGeometry& g, STIOStream& stream) {
    const RZRef* ref = g.GetFirstPackageRef();
    const uint32_t offset = ref ? ref->uiDiscardableOffset : 0;
    if (offset == 0) return false;
    stream.SetPos(offset, BUStream::kOri_Begin);
    LDChunk chunk;
    LDChunk first;
    if (!chunk.Read(stream) || !chunk.ReadSub(first, stream) || !g.LoadDiscardableData(chunk, stream, offset))
        return false;
    g.SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    return true;
}

void Frame(std::vector<GO3dObj*>& objs, uint32_t frame, uint32_t frames) {
    GO3dObjFrameContext ctx;
    ctx.uiFrameCounter = frame;
    ctx.uiRenderFrame = frame;
    ctx.fLoadFactor = 1.0f;
    ctx.fRealFrameTime = 1.0f / 30.0f;
    // The frame context is handed over before any object updates, since the objects' work below
    // belongs to this frame number.
    GO3dObjBeginFrame(ctx);
    // The camera goes back from near z = -2 to z = -50: frame 45 of 90 is at -26. The inner test
    // keeps a count of 0 from dividing by zero.
    const float cameraZ = -2.0f - 48.0f * float(frame) / float(frames ? frames : 1);
    for (GO3dObj* o : objs) {
        const BUVector3 p = o->GetWorldPosition();
        // The camera sits at x = 0, y = 0. In a run of 90 frames an object at the origin is 26
        // units away at frame 45 and passes the 40-unit limit at frame 72, with 40.4.
        const float distance = std::sqrt(p.x * p.x + p.y * p.y + (p.z - cameraZ) * (p.z - cameraZ));
        // The camera sees the objects in front of it up to 40 units.
        o->SetClipState(distance < 40.0f ? 0x1u : 0x0u, distance, true);
        // The objects log their own animation updates, LOD changes, shadow fades and draws.
        o->Update(1.0f / 30.0f);
        // A negative answer means no LOD fits this distance; the current LOD is then kept and the
        // object is not drawn below.
        const int32_t lod = o->GetLOD(distance);
        if (lod >= 0) o->SetCurrentLOD(uint16_t(lod));
        // Shadow fade: shown inside 25 units, faded out beyond.
        ShadowLODInfo& s = o->GetShadowLODInfo(0);
        const bool want = distance < 25.0f;
        // Starts a fade only on a change of state. The assignment replaces all flags, so an old
        // FadingOut does not survive beside FadingIn.
        if (want && !(s.usFlags & ShadowLODInfo::kFlag_Shown)) s.usFlags = ShadowLODInfo::kFlag_Shown | ShadowLODInfo::kFlag_FadingIn;
        // The FadingOut test keeps the fade from starting over on each frame beyond 25 units. For
        // an object at the origin in a 90-frame run it starts at frame 44, at about 25.5 units.
        if (!want && (s.usFlags & ShadowLODInfo::kFlag_Shown) && !(s.usFlags & ShadowLODInfo::kFlag_FadingOut))
            s.usFlags = ShadowLODInfo::kFlag_Shown | ShadowLODInfo::kFlag_FadingOut;
        o->UpdateShadowLOD(0);
        s.usLastFrame = uint16_t(frame);
        // Frames count from 1, so 90 frames lift the bone at frame 45, while a run of one frame
        // has 1 / 2 = 0 and does not lift it.
        if (frame == frames / 2) {
            const BUVector3 lifted(0.0f, 2.5f, 0.0f);
            o->BoneSetLocalPos(0, nullptr, nullptr, &lifted);
            // Read after the bone has moved, so the log shows the children's positions that follow
            // from the lift.
            for (GOGameObj* c = o->GetFirstChild(); c; c = c->GetNextSibling()) {
                const BUVector3 cp = c->GetWorldPosition();
                VK_LOG("obj3d", "frame %u: %08X bone 0 lifted; child %08X now at (%.2f, %.2f, %.2f)", frame,
                       o->GetNameCRC(), c->GetNameCRC(), double(cp.x), double(cp.y), double(cp.z));
            }
        }
        // The sine is scaled to stay between 0 and 1: frame 8 gives sin(1.6), a weight of almost
        // 1. This runs even for objects that are not drawn.
        o->SetMorphWeight(0, 0.5f + 0.5f * std::sin(float(frame) * 0.2f));
        // Render takes the LOD as unsigned, so a negative one must not reach it.
        if (lod < 0) continue;
        for (unsigned pass : {0x8u, 0x20u, 0x4u}) o->Render(unsigned(lod), nullptr, 1.0f, pass, kRenderPath_Normal);
    }
}

int Run(const char* path, uint32_t index, uint32_t frames) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "obj3ddemo: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    PKPackage* package = tools::ReadPackageObjects(stream, index);
    if (!package) {
        std::fprintf(stderr, "obj3ddemo: %s could not be read whole\n", path);
        return 1;
    }
    bool ok = true;
    std::vector<GO3dObj*> objs;
    std::vector<RZGeometry*> loaded;
    for (GOGameObj* o = package->GetFirstGameObj(); o; o = o->mpNext) {
        // The cast below relies on this type check.
        if (o->GetType() != kGOType_3dObj) continue;
        GO3dObj* obj = static_cast<GO3dObj*>(o);
        obj->UpdateFrame();
        obj->AddFlags(kGOFlag_Running);
        obj->SetAnimated(true);
        // Animation every frame up close, every 0.2 s at 20 units, 0.5 s at 40; hidden objects
        // wait twice as long and stop beyond 30 units.
        UpdateFrequencyParams f;
        f.mVisible.fNearDistance = 5.0f;
        f.mVisible.fMiddleDistance = 20.0f;
        f.mVisible.fMiddleDelay = 0.2f;
        f.mVisible.fFarDistance = 40.0f;
        f.mVisible.fFarDelay = 0.5f;
        // Copied first, then changed: the hidden set keeps the distances 5, 20 and 40 and gets its
        // own delays. Changes to mVisible after this line would not reach it.
        f.mHidden = f.mVisible;
        f.mHidden.fMiddleDelay = 0.4f;
        f.mHidden.fFarDelay = 1.0f;
        f.mHidden.fMaxDistance = 30.0f;
        obj->AnimSetUpdateFrequencyParams(f);
        RZGeometry* g = obj->GetGeometry();
        bool seen = false;
        // Objects can share a geometry, so it is streamed in once. One that failed to load is not
        // in the list and is tried again for the next object that uses it.
        for (RZGeometry* s : loaded) seen = seen || s == g;
        if (g && !seen && LoadStreamed(*g, stream)) loaded.push_back(g);
        objs.push_back(obj);
    }
    std::printf("%zu 3D objects, %zu geometries streamed in\n", objs.size(), loaded.size());
    // Counting from 1 to frames lets the last frame reach the camera's full distance.
    for (uint32_t f = 1; f <= frames; ++f) Frame(objs, f, frames);
    unsigned draws = 0;
    for (GO3dObj* o : objs) {
        std::printf("%08X: %u animation updates, LOD %u\n", o->GetNameCRC(), o->GetAnimUpdateCount(),
                    o->GetCurrentLOD());
        o->SetClipState(0, 0.0f, false);
        draws += o->GetSkinStampCount();
    }
    (void)draws;
    // Done before the package is released, because the geometries in the list were reached through
    // its objects. Each is in the list once and so is unloaded once.
    for (RZGeometry* g : loaded) g->UnloadDiscardableData();
    tools::ReleasePackage(package);
    GO3dObjDrawLog::Clear();
    return ok ? 0 : 1;
}

// Takes "--frames N" (1 to 100,000) out of the command line; 0 when absent, -1 when bad.
int TakeFramesOption(int& argc, char** argv) {
    // Only the first --frames is taken; a second one stays in the command line for the later
    // parsing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") != 0) continue;
        if (i + 1 >= argc) return -1;
        char* end = nullptr;
        const unsigned long n = std::strtoul(argv[i + 1], &end, 10);
        // An empty value parses as 0 and is refused with it. The upper limit also makes the cast
        // to int below lossless.
        if (!end || *end != '\0' || n == 0 || n > 100000) return -1;
        // Closes the gap of two: with "tool X:/a --frames 30 5" the 5 moves from place 4 to place
        // 2 and argc drops from 5 to 3.
        for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
        argc -= 2;
        return int(n);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    // Taken out first, so that the two parsers below do not meet an option they were not given to
    // handle.
    const int framesOption = TakeFramesOption(argc, argv);
    if (framesOption < 0) {
        std::fprintf(stderr, "obj3ddemo: --frames takes a count from 1 to 100000\n");
        return 2;
    }
    const uint32_t index = tools::TakePackageIndexArgument(argc, argv, 3);
    const int status = tools::StartRomTool("obj3ddemo", kDescription, argc, argv, &path);
    // A status of 0 or more ends the program with that code; a negative one means go on.
    if (status >= 0) return status;
    const uint32_t frames = framesOption ? uint32_t(framesOption) : 90;
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    // Starts as failure, so a stream manager that does not start gives exit code 1.
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        // Lives for the whole of Run and ends before the engine manager is terminated.
        tools::DeviceMemoryScope device;
        result = Run(path, index, frames);
    } else {
        std::fprintf(stderr, "obj3ddemo: the stream manager did not start\n");
    }
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return result;
}
