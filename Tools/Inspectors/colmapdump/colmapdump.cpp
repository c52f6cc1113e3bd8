// colmapdump --chunk FILE: reads one environment collision map chunk (3004) as the package
// loader does and prints its statistics (the collision channel's map line) and one line per
// material; exit 1 with the refusal line for a map that does not load, 2 for bad arguments.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Platform/Os/Log.h"

namespace {

int Usage(FILE* to, int code) {
    std::fprintf(to, "usage: colmapdump --chunk FILE\n");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout, 0);
    if (argc != 3 || std::strcmp(argv[1], "--chunk") != 0) return Usage(stderr, 2);
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "colmapdump: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 0xFFFFFFF0u) {
        std::fprintf(stderr, "colmapdump: %s is too large\n", argv[2]);
        return 2;
    }
    platform::LogSetEnabled("collision", true);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream) || chunk.GetType() != 3004) {
        std::fprintf(stderr, "colmapdump: %s does not start with a collision map chunk (3004)\n", argv[2]);
        return 1;
    }
    PSCollisionMap map(0);
    if (!map.Load(chunk, stream)) {
        std::fprintf(stderr, "colmapdump: %s: the map was refused\n", argv[2]);
        return 1;
    }
    std::printf("map: version %u triangles %u blocks %u materials %u nodes %u shapes %u primitives %u instances %u\n",
                map.GetVersion(), map.GetTriangleCount(), map.GetBlockCount(), map.GetMaterialCount(), map.GetNodeCount(),
                map.GetShapeCount(), map.GetPrimCount(), map.GetInstanceCount());
    if (const PSOctreeNode* root = map.GetOctree())
        std::printf("root: centre %.2f %.2f %.2f half %.2f %.2f %.2f\n", root->vCentre.x, root->vCentre.y, root->vCentre.z,
                    root->vHalfExtents.x, root->vHalfExtents.y, root->vHalfExtents.z);
    for (uint32_t i = 0; i < map.GetMaterialCount(); ++i) {
        const PSEnvColMaterial* m = map.GetMaterial(i);
        std::printf("material %u crc %08X surface %u friction %.3f restitution %.3f mask %08X flags %08X\n", i,
                    map.GetMaterialCRC(i), unsigned(m->uiSurfaceId), double(m->fFriction), double(m->fRestitution), m->mAttrib.uiCollisionMask,
                    m->mAttrib.uiFlags);
    }
    return 0;
}
