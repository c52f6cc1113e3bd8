// modeldump: reads a package of the ROM directory as a package loading thread would (resource
// libraries and the game object chunk), then lists every 3D object: its geometry and hierarchy
// blocks, LOD tables, bone frames, children on bones and instance counts; and loads each
// geometry's streamed data into device memory and unloads it again, showing the primitives'
// buffer words switch from file offsets to GPU addresses and back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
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
#include "Platform/Os/Memory.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"

namespace {

const char* const kDescription =
    "Lists the 3D objects of a package (X:/path [package index], index 3 by default) with their\n"
    "geometry and hierarchy data, then loads and unloads each geometry's streamed data.\n";

// Used for the listing and again on both sides of the load in StreamGeometry, so the same fields
// come out in the same layout and can be compared line by line.
void PrintPrimitives(const RZGeometry& g, const char* indent) {
    for (uint32_t lod = 0; lod < g.GetLODCount(); ++lod) {
        const RZGeomLOD& l = g.GetLOD(lod);
        std::printf("%sLOD %u from %.1f: flags 0x%08X, primitives %u/%u/%u, buffers %s\n", indent, lod,
                    double(g.GetLODDistance(lod)), l.uiFlags, l.auiCounts[0], l.auiCounts[1], l.auiCounts[2],
                    l.pVertexBuffer ? "loaded" : "not loaded");
        for (uint32_t i = 0; i < l.GetPrimitiveCount(); ++i) {
            const RZGeomPrimitive& p = *l.ppPrimitives[i];
            std::printf("%s  primitive %u: material %u, vertex data 0x%08X (%u x %u bytes), index data 0x%08X (%u), "
                        "flags 0x%X, palette [",
                        indent, i, p.uiMaterialIndex, p.uiVertexData, p.uiVertexCount, p.GetVertexStride(),
                        p.uiIndexData, p.uiIndexCount, p.uiFlags);
            // The separator goes before each entry but the first, so entries 3, 7 and 9 print as
            // [3 7 9] and an empty palette as [].
            for (uint32_t k = 0; k < p.uiPaletteCount; ++k) std::printf("%s%u", k ? " " : "", p.auiPalette[k]);
            std::printf("]\n");
        }
    }
}

// Goes from the least data to the most: an instance stops after naming its source, an object
// without data stops after saying so, and the rest list geometry and hierarchy, either of which
// may be absent.
void PrintObject(GO3dObj& o) {
    const BUVector3 pos = o.GetWorldPosition();
    std::printf("3D object %08X at (%.2f, %.2f, %.2f), 3D flags 0x%08X\n", o.GetNameCRC(), double(pos.x),
                double(pos.y), double(pos.z), o.Get3dFlags());
    // Returning here keeps blocks that belong to the source from being listed again under each of
    // its instances.
    if (GO3dObj* source = o.GetInstanceSource()) {
        std::printf("  instance of %08X (shares its data)\n", source->GetNameCRC());
        return;
    }
    // Everything below reads through info, so an object with none has to leave before that.
    const GO3dObjSourceInfo* info = o.GetOwnSourceInfo();
    if (!info) {
        std::printf("  no data\n");
        return;
    }
    // These figures are printed beside the sizes recorded in info, so the two layouts can be
    // compared. Either pointer may be null at this point; the branches below test them separately.
    const GO3dObjBlockSizes sizes = GO3dObj::BlockSizes(info->pGeometry, info->pHierarchy);
    std::printf("  instances: %u\n", info->uiInstanceCount);
    if (const RZGeometry* g = info->pGeometry) {
        std::printf("  geometry %08X: %u materials, %u LODs, %u morph targets, sphere radius %.3f\n", g->GetCRC(),
                    g->GetMaterialCount(), g->GetLODCount(), g->GetMorphTargetCount(),
                    double(g->GetBoundingSphere().radius));
        std::printf("  geometry block: %u bytes (%u in the 32-bit layout)\n", info->uiGeometryBlockSize,
                    sizes.uiGeometry32);
        PrintPrimitives(*g, "    ");
    } else {
        std::printf("  geometry: none\n");
    }
    if (const RZHierarchy* h = info->pHierarchy) {
        std::printf("  hierarchy %08X: %u bones%s; hierarchy block: %u bytes (%u in the 32-bit layout)\n", h->GetCRC(),
                    h->GetBoneCount(), h->IsStatic() ? ", static" : "", info->uiHierarchyBlockSize,
                    sizes.uiHierarchy32);
        for (uint32_t b = 0; b < h->GetBoneCount(); ++b) {
            BUMatrix world;
            o.GetBoneWorldMat(b, world);
            // The position is row 3 of the matrix, where the translation lies in this layout;
            // m[0][3] to m[2][3] would not give it.
            std::printf("    bone %u (parent %d): world position (%.2f, %.2f, %.2f)\n", b, h->GetBones()[b].iParent,
                        double(world.m[3][0]), double(world.m[3][1]), double(world.m[3][2]));
        }
        for (GOGameObj* c = o.GetFirstChild(); c; c = c->GetNextSibling()) {
            for (uint32_t b = 0; b < h->GetBoneCount(); ++b) {
                // A child counts as attached to bone b when its frame hangs from that bone's frame
                // or when its bone index is b. The || gives one line when both hold for the same
                // bone. A child that matches no bone is not listed.
                if (c->GetFrame().mpParent == &info->pFrames[b] || c->GetBoneIndex() == b) {
                    const BUVector3 cp = c->GetWorldPosition();
                    std::printf("    child %08X on bone %u at (%.2f, %.2f, %.2f)\n", c->GetNameCRC(), b, double(cp.x),
                                double(cp.y), double(cp.z));
                }
            }
        }
    } else {
        std::printf("  hierarchy: none\n");
    }
}

// Loads a geometry's streamed chunk from the package file and unloads it again.
bool StreamGeometry(RZGeometry& g, STIOStream& stream) {
    const RZRef* ref = g.GetFirstPackageRef();
    // A geometry without a package reference is treated like one whose offset is 0. Both count as
    // having no streamed data and make the function return false, which in the end gives exit
    // status 1.
    const uint32_t offset = ref ? ref->uiDiscardableOffset : 0;
    std::printf("geometry %08X: streamed data at offset %u\n", g.GetCRC(), offset);
    if (offset == 0) return false;
    // Each geometry has its own offset, and earlier reads have left the stream elsewhere, so the
    // position is set from the beginning of the file every time.
    stream.SetPos(offset, BUStream::kOri_Begin);
    LDChunk chunk;
    LDChunk first;
    // The outer chunk has to be read before its first sub-chunk. Nothing looks at first
    // afterwards; its read matters for its success and for the stream position that
    // LoadDiscardableData then starts from.
    if (!chunk.Read(stream) || !chunk.ReadSub(first, stream)) return false;
    if (!g.LoadDiscardableData(chunk, stream, offset)) {
        std::printf("  streamed data refused\n");
        return false;
    }
    std::printf("  loaded (device memory at physical 0x%08X; addresses are relative to it):\n",
                platform::kDeviceMemoryPhysicalBase);
    // The buffer words must be printed between load and unload; the second listing after the
    // unload then shows what has changed back.
    PrintPrimitives(g, "    ");
    g.UnloadDiscardableData();
    std::printf("  unloaded:\n");
    PrintPrimitives(g, "    ");
    return true;
}

// Works in two passes: the first lists the objects and collects their geometries, the second
// streams each geometry through the same open stream. The result is 0 only if the package was read
// and every collected geometry streamed.
int Dump(const char* path, uint32_t index) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "modeldump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return 1;
    }
    PKPackage* package = tools::ReadPackageObjects(stream, index);
    if (!package) {
        std::fprintf(stderr, "modeldump: %s could not be read whole\n", path);
        return 1;
    }
    bool ok = true;
    // Borrowed pointers reached through the package's objects, so they must be used up before
    // ReleasePackage below.
    std::vector<RZGeometry*> geometries;
    uint32_t objects = 0;
    for (GOGameObj* o = package->GetFirstGameObj(); o; o = o->mpNext) {
        // The type test is what makes the static_cast on the next line valid; objects of other
        // types are passed over and not counted.
        if (o->GetType() != kGOType_3dObj) continue;
        GO3dObj& obj = *static_cast<GO3dObj*>(o);
        // Comes before PrintObject because that prints world positions of the object and its
        // bones.
        obj.UpdateFrame();
        PrintObject(obj);
        ++objects;
        RZGeometry* g = obj.GetOwnSourceInfo() ? obj.GetOwnSourceInfo()->pGeometry : nullptr;
        bool seen = false;
        // Objects may share a geometry, and each is to be streamed once: objects using A, B and A
        // leave A and B in the list. Null never enters it, since g is tested before the push.
        for (RZGeometry* s : geometries) seen = seen || s == g;
        if (g && !seen) geometries.push_back(g);
    }
    std::printf("%u 3D objects\n", objects);
    // The call stands on the left of && so that it still runs after an earlier failure. With ok
    // first, one refused geometry would skip all the later ones.
    for (RZGeometry* g : geometries) ok = StreamGeometry(*g, stream) && ok;
    tools::ReleasePackage(package);
    if (!ok) std::fprintf(stderr, "modeldump: %s could not be read whole\n", path);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    const uint32_t index = tools::TakePackageIndexArgument(argc, argv, 3);
    const int status = tools::StartRomTool("modeldump", kDescription, argc, argv, &path);
    // A negative status means carry on; zero or above is the exit status of a run that is already
    // over.
    if (status >= 0) return status;
    // The manager is constructed in a static buffer, so it is ended through Terminate below and
    // must not be deleted.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    int result = 1;
    if (gpStreamMgrPtr->Init()) {
        // The scope covers the whole dump and closes with this block, so its destructor runs
        // before the engine manager is terminated.
        tools::DeviceMemoryScope device;
        result = Dump(path, index);
    } else {
        std::fprintf(stderr, "modeldump: the stream manager did not start\n");
    }
    // Reached whether or not the stream manager started, so both outcomes go through the same
    // shutdown, engine first and ROM directory after it.
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return result;
}
