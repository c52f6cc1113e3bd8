// colmapdump (--chunk FILE | --rom DIR PACKAGE [--env N]) [--png FILE]: reads one environment
// collision map chunk (3004) as the package loader does, or a ROM package's environment map (the
// first environment with one unless --env says), and prints its statistics (the collision
// channel's map line) and one line per material; with --png draws the triangles seen from above,
// coloured by material and shaded by slope, upright walls as thick lines. Exit 1 with the refusal line for a map that does not load, 2 for bad arguments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"

namespace {

// Hands the code back so that main can print the usage and return in one statement: 0 for --help,
// 2 for bad arguments.
int Usage(FILE* to, int code) {
    std::fprintf(to, "usage: colmapdump (--chunk FILE | --rom DIR PACKAGE [--env N]) [--png FILE]\n");
    return code;
}

// A top view (x right, z up the picture) on a CPU canvas.
struct Canvas {
    tools::TexImage img;
    // World position of the picture's lower left corner inside the margin, and the pixels per
    // world unit.
    float x0 = 0.0f, z0 = 0.0f, scale = 1.0f;
    // Drops pixels outside the image, so thick lines may run over the border without being clipped
    // first.
    void Px(int x, int y, const uint8_t c[3]) {
        if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) return;
        uint8_t* p = &img.rgba[(size_t(y) * img.width + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    // Leaves a margin of 8 pixels: the smallest x lands on column 8.
    float X(float x) const { return (x - x0) * scale + 8.0f; }
    // Picture rows count downwards, so z is flipped: with a height of 512 the smallest z lands on
    // row 504 and larger values move up.
    float Y(float z) const { return float(img.height) - 8.0f - (z - z0) * scale; }
    // A line of pixels `r` pixels thick on each side.
    void Line(float ax, float az, float bx, float bz, const uint8_t c[3], int r = 0) {
        const float x1 = X(ax), y1 = Y(az), x2 = X(bx), y2 = Y(bz);
        const int steps = int(std::fmax(std::fabs(x2 - x1), std::fabs(y2 - y1))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float f = float(i) / float(steps);
            const int x = int(x1 + (x2 - x1) * f), y = int(y1 + (y2 - y1) * f);
            // Stamps a square around each point: r = 2 gives 5 by 5 pixels, r = 0 a single one.
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) Px(x + dx, y + dy, c);
        }
    }
    // Tests the centre of each pixel in the triangle's bounding box, cut to the picture, by its
    // three corner weights.
    void Fill(const PSEnvColTriangle& t, const uint8_t c[3]) {
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            px[i] = X(t.av[i].x);
            py[i] = Y(t.av[i].z);
        }
        // Twice the signed area. The sign depends on the winding, and dividing by it makes the
        // weights positive inside for either winding.
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        // Written as a negated comparison so that NaN is rejected along with zero. A wall seen
        // exactly from above stops here.
        if (!(std::fabs(area) > 0.0f)) return;
        const int xa = std::max(0, int(std::floor(std::fmin(px[0], std::fmin(px[1], px[2])))));
        const int xb = std::min(int(img.width) - 1, int(std::ceil(std::fmax(px[0], std::fmax(px[1], px[2])))));
        const int ya = std::max(0, int(std::floor(std::fmin(py[0], std::fmin(py[1], py[2])))));
        const int yb = std::min(int(img.height) - 1, int(std::ceil(std::fmax(py[0], std::fmax(py[1], py[2])))));
        for (int y = ya; y <= yb; ++y) {
            for (int x = xa; x <= xb; ++x) {
                const float sx = float(x) + 0.5f, sy = float(y) + 0.5f;
                // For corners (0,0), (4,0), (0,4) the area value is 16, and the pixel centre (0.5,
                // 0.5) gets weights 0.75, 0.125 and 0.125, so it is inside. A centre beyond an
                // edge makes one weight negative.
                const float w0 = ((px[1] - sx) * (py[2] - sy) - (px[2] - sx) * (py[1] - sy)) / area;
                const float w1 = ((px[2] - sx) * (py[0] - sy) - (px[0] - sx) * (py[2] - sy)) / area;
                const float w2 = 1.0f - w0 - w1;
                // Centres exactly on an edge count as inside, so neighbouring triangles leave no
                // gap and the one drawn later keeps the shared pixels.
                if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) Px(x, y, c);
            }
        }
    }
};

// Fits the map into a square picture, fills the triangles in two passes, adds outlines and writes
// the PNG. The result tells whether the file was written.
bool DrawTopView(const PSCollisionMap& map, const char* path) {
    // Starts inverted so that the first finite vertex sets both ends.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (uint32_t t = 0; t < map.GetTriangleCount(); ++t)
        for (const BUVector3& v : map.GetTriangle(t)->av) {
            // An infinite coordinate would stretch the bounds until nothing else could be seen.
            if (!std::isfinite(v.x) || !std::isfinite(v.z)) continue;
            lo[0] = std::fmin(lo[0], v.x);
            lo[1] = std::fmin(lo[1], v.z);
            hi[0] = std::fmax(hi[0], v.x);
            hi[1] = std::fmax(hi[1], v.z);
        }
    // Still inverted means no usable vertex was found, as in an empty map; the bounds then
    // collapse to the origin and the picture can still be written.
    if (lo[0] > hi[0]) lo[0] = lo[1] = hi[0] = hi[1] = 0.0f;
    Canvas c;
    c.img.width = c.img.height = 512;
    c.img.rgba.assign(size_t(512) * 512 * 4, 255);
    c.x0 = lo[0];
    c.z0 = lo[1];
    // 496 is 512 less the two margins of 8. The longer side sets the scale: a map of 100 by 40
    // gets 4.96 pixels per unit, filling columns 8 to 504 and about 198 rows. The minimum of 1
    // avoids a division by zero.
    c.scale = 496.0f / std::fmax(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
    static const uint8_t kColours[6][3] = {{120, 170, 220}, {130, 200, 120}, {220, 170, 90},
                                           {190, 130, 200}, {200, 200, 110}, {120, 200, 200}};
    const uint8_t edge[3] = {60, 60, 60};
    // Walls (normals close to horizontal) are drawn last so that they stay visible over floors.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t t = 0; t < map.GetTriangleCount(); ++t) {
            const PSEnvColTriangle& tri = *map.GetTriangle(t);
            // The absolute value treats faces that point down like floors.
            const float up = std::fabs(tri.vNormal.y);
            if ((pass == 0) != (up >= 0.5f)) continue;
            // The index comes from pointer distance, which relies on the triangle pointing into
            // the same material array that GetMaterial(0) begins.
            const uint32_t m = uint32_t(tri.pMaterial - map.GetMaterial(0));
            // Runs from 0.55 for an upright face to 1.0 for a level one; 0.5 gives 0.775, turning
            // a channel of 120 into 93. The cap keeps a normal slightly longer than 1 from
            // brightening the colour.
            const float shade = 0.55f + 0.45f * std::fmin(1.0f, up);
            uint8_t col[3];
            // Six colours repeat, so materials 0 and 6 look the same in the picture.
            for (int k = 0; k < 3; ++k) col[k] = uint8_t(float(kColours[m % 6][k]) * shade);
            c.Fill(tri, col);
            // Upright walls cover no area from above: their top edges are drawn thick instead.
            if (pass == 1)
                for (int k = 0; k < 3; ++k)
                    c.Line(tri.av[k].x, tri.av[k].z, tri.av[(k + 1) % 3].x, tri.av[(k + 1) % 3].z, col, 2);
        }
    }
    // Outlines go over both passes, so they must come last. A map of more than 20000 triangles is
    // drawn without them.
    if (map.GetTriangleCount() <= 20000)
        for (uint32_t t = 0; t < map.GetTriangleCount(); ++t) {
            const PSEnvColTriangle& tri = *map.GetTriangle(t);
            for (int k = 0; k < 3; ++k) c.Line(tri.av[k].x, tri.av[k].z, tri.av[(k + 1) % 3].x, tri.av[(k + 1) % 3].z, edge);
        }
    return tools::WritePng(path, c.img);
}

}  // namespace

namespace {

// The map's statistics, its materials and (with png) its top view; the exit status.
int Report(const PSCollisionMap& map, const char* png) {
    std::printf("map: version %u triangles %u blocks %u materials %u nodes %u shapes %u primitives %u instances %u\n",
                map.GetVersion(), map.GetTriangleCount(), map.GetBlockCount(), map.GetMaterialCount(), map.GetNodeCount(),
                map.GetShapeCount(), map.GetPrimCount(), map.GetInstanceCount());
    // A map may have no octree, in which case the root line is left out.
    if (const PSOctreeNode* root = map.GetOctree())
        std::printf("root: centre %.2f %.2f %.2f half %.2f %.2f %.2f\n", root->vCentre.x, root->vCentre.y, root->vCentre.z,
                    root->vHalfExtents.x, root->vHalfExtents.y, root->vHalfExtents.z);
    for (uint32_t i = 0; i < map.GetMaterialCount(); ++i) {
        const PSEnvColMaterial* m = map.GetMaterial(i);
        std::printf("material %u crc %08X surface %u friction %.3f restitution %.3f mask %08X flags %08X\n", i,
                    map.GetMaterialCRC(i), unsigned(m->uiSurfaceId), double(m->fFriction), double(m->fRestitution),
                    m->mAttrib.uiCollisionMask, m->mAttrib.uiFlags);
    }
    // The statistics are already printed by now, so a picture that cannot be written changes only
    // the exit status.
    if (png && !DrawTopView(map, png)) {
        std::fprintf(stderr, "colmapdump: cannot write %s\n", png);
        return 1;
    }
    return 0;
}

// Loads a single chunk from memory, without the engine manager or a mounted ROM that RunRom sets
// up. The exit status is 1 for a file or map that is refused and 2 for one that is too large.
int RunChunk(const char* path, const char* png) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadChunkFile("colmapdump", path, 3004, bytes)) return 1;
    // The stream takes a 32-bit size, so the check has to come before the cast below, which would
    // cut a larger size short.
    if (bytes.size() > 0xFFFFFFF0u) {
        std::fprintf(stderr, "colmapdump: %s is too large\n", path);
        return 2;
    }
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(stream) || chunk.GetType() != 3004) {
        std::fprintf(stderr, "colmapdump: %s does not start with a collision map chunk (3004)\n", path);
        return 1;
    }
    PSCollisionMap map(0);
    if (!map.Load(chunk, stream)) {
        std::fprintf(stderr, "colmapdump: %s: the map was refused\n", path);
        return 1;
    }
    return Report(map, png);
}

// The package slot the --rom package is installed into.
constexpr uint32_t kRomPackageIndex = 7;

// The package of the ROM directory installed through the package manager (its environments'
// maps read on the way); environment env's map, or the first environment's that has one when
// env is negative.
int RunRom(const char* dir, const char* path, int env, const char* png) {
    if (!platform::RomMount(dir)) {
        std::fprintf(stderr, "colmapdump: cannot mount '%s' as ROM: (not a directory)\n", dir);
        return 1;
    }
    // Placed in a static buffer, so Terminate ends it and it is never deleted. The node pool is
    // set up next, before any package is read.
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    BUDbvtNodePool::StaticInit();
    // Stays 1 unless Report returns something else, so the failure branches only print their
    // message and fall through to the shared shutdown.
    int rc = 1;
    if (gpStreamMgrPtr->Init()) {
        tools::DeviceMemoryScope device;
        STIOStream stream(STIOStream::kPriority_Highest, 2);
        // Remains null when the open or the read fails; the branches below all meet at
        // ReleasePackage.
        PKPackage* package = nullptr;
        if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
            std::fprintf(stderr, "colmapdump: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        } else if ((package = tools::ReadPackageObjects(stream, kRomPackageIndex)) == nullptr) {
            std::fprintf(stderr, "colmapdump: %s could not be read whole\n", path);
        } else {
            const uint32_t count = package->GetEnvironmentCount();
            PSCollisionMap* map = nullptr;
            uint32_t at = 0;
            // Without --env this scans from environment 0 to the first that has a map. With it,
            // one environment is looked at and the loop ends, map or not. A number past the count
            // never enters the loop.
            for (uint32_t e = env < 0 ? 0 : uint32_t(env); e < count && !map; ++e) {
                map = package->GetCollisionMap(e);
                at = e;
                if (env >= 0) break;
            }
            // Tested before the missing map, because the map is null in this case too and the
            // message would otherwise blame the environment's contents.
            if (env >= 0 && uint32_t(env) >= count) {
                std::fprintf(stderr, "colmapdump: %s has %u environments, no environment %d\n", path, count, env);
            } else if (!map) {
                std::fprintf(stderr, "colmapdump: %s has no collision map%s\n", path,
                             env >= 0 ? " in that environment" : "");
            } else {
                std::printf("environment %u of %s\n", at, path);
                // The map comes from the package, so it is reported before ReleasePackage runs.
                rc = Report(*map, png);
            }
        }
        tools::ReleasePackage(package);
    } else {
        std::fprintf(stderr, "colmapdump: the stream manager did not start\n");
    }
    // The stream and the device memory scope have ended with the block above, so the engine goes
    // down after them and the ROM is unmounted last.
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    const char* chunkPath = nullptr;
    const char* romDir = nullptr;
    const char* romPackage = nullptr;
    const char* png = nullptr;
    int env = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") return Usage(stdout, 0);
        // An option whose value is missing fails the count test here and ends in the usage
        // message; --rom needs two values.
        if (a == "--chunk" && i + 1 < argc) {
            chunkPath = argv[++i];
        } else if (a == "--rom" && i + 2 < argc) {
            romDir = argv[++i];
            romPackage = argv[++i];
        } else if (a == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (a == "--env" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            // Trailing characters as in "3x" leave end short of the terminator. An empty argument
            // parses as 0 with nothing left over, so it needs the separate test. Refusing
            // negatives keeps -1 free to mean that no --env was given.
            if (!end || *end || v < 0 || v > 255 || argv[i][0] == '\0') {
                std::fprintf(stderr, "colmapdump: bad --env '%s'\n", argv[i]);
                return 2;
            }
            env = int(v);
        } else {
            return Usage(stderr, 2);
        }
    }
    // Exactly one source is required: the two tests are equal when both --chunk and --rom are
    // given or neither is.
    if ((chunkPath != nullptr) == (romDir != nullptr)) return Usage(stderr, 2);
    if (env >= 0 && !romDir) return Usage(stderr, 2);
    // Switched on before any map is loaded, so that the lines logged during loading are printed.
    platform::LogSetEnabled("collision", true);
    return chunkPath ? RunChunk(chunkPath, png) : RunRom(romDir, romPackage, env, png);
}
