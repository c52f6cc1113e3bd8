// navmeshcli (--chunk FILE | --rom DIR PACKAGE [--env N]) [--log CHANNELS] [--ray X Y Z]...
//            [--nearest X Y Z R]... [--group I]... [--png FILE [--path AX AZ BX BZ]]
// Reads one navigation mesh (a chunk file, or an environment's mesh of a package installed and
// loaded through the engine as a package load does), prints its map line and block layout,
// answers the queries given and draws the mesh from above coloured by group, with the triangles
// found and an A* path over the neighbour links (a check of the neighbour data, not the game's
// path finder).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <queue>
#include <string>
#include <vector>

#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLNavMeshFacade.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/NavMesh/NMNavMeshMap.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/ModelWriter/DeviceMemoryScope.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/PackageObjects.h"

namespace {

// Stands for "nothing" in several roles: a query that found no triangle, a triangle without a
// group, and the end of the predecessor chain in FindPath. It is also passed to the map's queries
// as an argument.
constexpr uint32_t kNone = 0xFFFFFFFFu;

const char* const kUsage =
    "usage: navmeshcli (--chunk FILE | --rom DIR PACKAGE [--env N]) [--log CHANNELS]\n"
    "                  [--ray X Y Z]... [--nearest X Y Z R]... [--group I]...\n"
    "                  [--png FILE [--path AX AZ BX BZ]]\n";

// Returns 2 so that main can end with "return Usage(...)". Failures after the arguments have been
// accepted give 1 instead.
int Usage(const char* why) {
    std::fprintf(stderr, "navmeshcli: %s\n%s", why, kUsage);
    return 2;
}

// Accepts a whole finite number only: "1e3" gives 1000, while "", "5x", "nan" and "1e99", which
// overflows to infinity, are refused. out is written even when the result is false.
bool Num(const char* s, float& out) {
    char* end = nullptr;
    out = std::strtof(s, &end);
    return end && *end == 0 && end != s && std::isfinite(out);
}

// The package slot the --rom package is installed into (the demo's level scripts use 7).
constexpr uint32_t kRomPackageIndex = 7;

// Reads a decimal number from 0 to limit inclusive and leaves out untouched on failure. A leading
// minus is refused first because strtoul accepts one and wraps the value round to an unsigned
// number. With limit 0xFFFF, "65535" passes and "65536" does not.
bool Index(const char* s, uint32_t limit, uint32_t& out) {
    char* end = nullptr;
    if (!s || !*s || *s == '-') return false;
    const unsigned long v = std::strtoul(s, &end, 10);
    if (!end || *end || v > limit) return false;
    out = uint32_t(v);
    return true;
}

// The chunk file read into a map of its own (environment 0); null with a line on stderr.
NMNavMeshMap* ReadChunkFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadChunkFile("navmeshcli", path, NMNavMeshMap::kChunkType, bytes)) return nullptr;
    // The stream takes a 32-bit length, so a larger file would have its size cut by the cast
    // below.
    if (bytes.size() > 0xFFFFFFF0u) {
        std::fprintf(stderr, "navmeshcli: %s is too large\n", path.c_str());
        return nullptr;
    }
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    NMNavMeshMap* map = new NMNavMeshMap(0);
    // The order matters: the type means something only once the header has been read, and Load
    // runs only on a chunk of the right type. A failure at any of the three steps deletes the map,
    // which may be partly filled by then.
    if (!chunk.Read(stream) || chunk.GetType() != NMNavMeshMap::kChunkType || !map->Load(chunk, stream)) {
        std::fprintf(stderr, "navmeshcli: %s is not a readable navigation mesh chunk\n", path.c_str());
        delete map;
        return nullptr;
    }
    return map;
}

// The package of the ROM directory installed and loaded through the package manager (its
// environments' meshes read on the way and registered with the manager), and environment env's
// mesh found through the facade's handle resolution. Null map with a line on stderr when the
// package does not load, has no such environment, or the environment has no mesh.
NMNavMeshMap* ReadRomMap(const char* path, uint32_t env, PKPackage*& package) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "navmeshcli: cannot open %s (error %u)\n", path, unsigned(stream.GetLastError()));
        return nullptr;
    }
    package = tools::ReadPackageObjects(stream, kRomPackageIndex);
    if (!package) {
        std::fprintf(stderr, "navmeshcli: %s could not be read whole\n", path);
        return nullptr;
    }
    // From here on package is set even when the function returns null, so the caller has to
    // release it whether or not it got a map.
    if (env >= package->GetEnvironmentCount()) {
        std::fprintf(stderr, "navmeshcli: %s has %u environments, no environment %u\n", path,
                     package->GetEnvironmentCount(), env);
        return nullptr;
    }
    // The handle holds the package slot in its upper 16 bits and the environment in its lower 16:
    // slot 7 and environment 2 give 0x00070002. The limit of 0xFFFF on --env keeps the number from
    // spilling into the slot.
    NMNavMeshMap* map = GLNavMeshResolve((kRomPackageIndex << 16) | env);
    if (!map) std::fprintf(stderr, "navmeshcli: environment %u of %s has no navigation mesh\n", env, path);
    return map;
}

// Triangle indices start again at 0 in each mesh, so a found triangle is identified only by the
// pair.
struct Hit {
    uint32_t mesh, tri;
};

// Casts a ray straight down over 2000 units, so a start at height 1000 reaches down to -1000. The
// result is kNone on a miss, and mesh is to be used only when it is not.
uint32_t TriUnder(const NMNavMeshMap& map, float x, float y, float z, uint32_t& mesh) {
    float fraction = 1.0f;
    NMNavOctreeInfo info;
    map.FindTriIdxFromRay(kNone, BUVector3(x, y, z), BUVector3(0.0f, -2000.0f, 0.0f), kNone, true, fraction, info);
    mesh = info.uiMesh;
    return info.uiTriangle;
}

// The mean of the corners: (0, 0, 0), (3, 0, 0) and (0, 0, 3) give (1, 0, 1). FindPath measures
// its steps between these points, and the drawn route runs through them.
BUVector3 Centroid(const NMNavMeshTriInfos& t) {
    return (t.avVertices[0] + t.avVertices[1] + t.avVertices[2]) / 3.0f;
}

// A* over one mesh's neighbour links; the path as triangle indices (empty when none).
std::vector<uint32_t> FindPath(const NMNavMeshMap& map, uint32_t mesh, uint32_t from, uint32_t to) {
    const uint32_t n = map.GetTriCount(mesh);
    const NMNavMeshTriInfos* tris = map.GetTriangles(mesh);
    // 1e30 marks a triangle not reached yet; real route lengths lie far below it, so the first
    // route found replaces it.
    std::vector<float> g(n, 1e30f);
    std::vector<uint32_t> prev(n, kNone);
    std::vector<uint8_t> closed(n, 0);
    // The estimate is the straight distance to the target's centroid. The cost adds up straight
    // steps between centroids, so the estimate cannot exceed what is left of a route, and a closed
    // triangle needs no second look.
    auto h = [&](uint32_t t) {
        const BUVector3 d = Centroid(tris[t]) - Centroid(tris[to]);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    using Item = std::pair<float, uint32_t>;
    // std::greater turns the queue round so that top() is the smallest estimated total; equal
    // totals come out by lower triangle index.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    g[from] = 0.0f;
    open.push({h(from), from});
    while (!open.empty()) {
        const uint32_t t = open.top().second;
        open.pop();
        // Entries are not updated in place: a shorter route to a triangle pushes it a second time.
        // The better entry comes out first, and the stale one is dropped here.
        if (closed[t]) continue;
        closed[t] = 1;
        // Stopping only when the target is taken out, not when it is first seen, makes the route
        // the shortest. It has just been closed, which is how the code after the loop knows it was
        // reached.
        if (t == to) break;
        for (int k = 0; k < 3; ++k) {
            const uint32_t nb = tris[t].auiNeighbors[k];
            // Neighbour values of 0x10000 and above, kNone among them, are not followed, and nb >=
            // n keeps the index inside the arrays, which have n entries.
            if (nb >= 0x10000u || nb >= n || closed[nb]) continue;
            const BUVector3 d = Centroid(tris[t]) - Centroid(tris[nb]);
            const float c = g[t] + std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (c < g[nb]) {
                g[nb] = c;
                prev[nb] = t;
                open.push({c + h(nb), nb});
            }
        }
    }
    std::vector<uint32_t> path;
    // The target left open means the queue ran dry without reaching it, and the empty path reports
    // that. When from and to are the same triangle the path holds that one triangle.
    if (!closed[to]) return path;
    // Walks back from the target until it passes the start, whose predecessor stays kNone.
    // Inserting at the front restores the order: with prev[9] = 4 and prev[4] = 2, a route from 2
    // to 9 comes out as 2, 4, 9.
    for (uint32_t t = to; t != kNone; t = prev[t]) path.insert(path.begin(), t);
    return path;
}

// A picture of the mesh from above: world x runs to the right and world z upwards, with a border
// of 8 pixels. The image size, x0, z0 and scale have no initial values and must be set before
// anything is drawn.
struct Canvas {
    tools::TexImage img;
    float x0, z0, scale;
    void Px(int x, int y, const uint8_t c[3]) {
        // The only clipping there is. Line and Fill pass pixels without checking them, so this
        // test keeps writes inside the image buffer.
        if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) return;
        // Rows follow one another with 4 bytes per pixel: in an image 512 wide, pixel (2, 1)
        // starts at byte (512 + 2) * 4 = 2056.
        uint8_t* p = &img.rgba[(size_t(y) * img.width + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    float X(float x) const { return (x - x0) * scale + 8.0f; }
    // Image rows count downwards, so z is subtracted. With a height of 512, z0 lands on row 504
    // and a point 496 pixels further on in z lands on row 8.
    float Y(float z) const { return float(img.height) - 8.0f - (z - z0) * scale; }
    void Line(float ax, float az, float bx, float bz, const uint8_t c[3], int width) {
        const float x1 = X(ax), y1 = Y(az), x2 = X(bx), y2 = Y(bz);
        // One step per pixel along the longer axis leaves no gaps in the line. The + 1 keeps steps
        // above zero, so a line whose ends coincide does not divide by zero.
        const int steps = int(std::fmax(std::fabs(x2 - x1), std::fabs(y2 - y1))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float f = float(i) / float(steps);
            // Integer division rounds towards zero: width 1 gives the range 0 to 0, a single
            // pixel, and width 3 gives -1 to 1, a square of 3 by 3 at each step.
            for (int dy = -width / 2; dy <= width / 2; ++dy) {
                for (int dx = -width / 2; dx <= width / 2; ++dx) {
                    Px(int(x1 + (x2 - x1) * f) + dx, int(y1 + (y2 - y1) * f) + dy, c);
                }
            }
        }
    }
    void Fill(const NMNavMeshTriInfos& t, const uint8_t c[3]) {
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            px[i] = X(t.avVertices[i].x);
            py[i] = Y(t.avVertices[i].z);
        }
        const int xa = int(std::floor(std::fmin(px[0], std::fmin(px[1], px[2]))));
        const int xb = int(std::ceil(std::fmax(px[0], std::fmax(px[1], px[2]))));
        const int ya = int(std::floor(std::fmin(py[0], std::fmin(py[1], py[2]))));
        const int yb = int(std::ceil(std::fmax(py[0], std::fmax(py[1], py[2]))));
        // Twice the signed area as seen on the image. It is zero for a triangle that is a line
        // from above, such as a vertical one; the return then also avoids the divisions by it
        // below.
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (area == 0.0f) return;
        for (int y = ya; y <= yb; ++y) {
            for (int x = xa; x <= xb; ++x) {
                // The test point is the centre of the pixel, not its corner.
                const float sx = float(x) + 0.5f, sy = float(y) + 0.5f;
                // w0, w1 and w2 are the weights of the three corners and add up to 1; the point is
                // inside when none is negative. Dividing by the signed area cancels the sign of
                // the winding, so triangles of either direction are filled.
                const float w0 = ((px[1] - sx) * (py[2] - sy) - (px[2] - sx) * (py[1] - sy)) / area;
                const float w1 = ((px[2] - sx) * (py[0] - sy) - (px[0] - sx) * (py[2] - sy)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) Px(x, y, c);
            }
        }
    }
};

// Declared ahead because main calls it and its definition comes after main.
int Run(NMNavMeshMap* map, const std::vector<BUVector3>& rays,
        const std::vector<std::pair<BUVector3, float>>& nearests, const std::vector<uint32_t>& groups,
        const std::string& pngPath, bool havePath, const float path[4]);

}  // namespace

int main(int argc, char** argv) {
    std::string chunkPath, pngPath, romDir, romPackage, logList;
    uint32_t env = 0;
    bool haveEnv = false;
    std::vector<BUVector3> rays;
    std::vector<std::pair<BUVector3, float>> nearests;
    std::vector<uint32_t> groups;
    bool havePath = false;
    float path[4] = {0, 0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // True when n more arguments follow the option. An option with too few values fails its
        // branch and falls through to the last else, which is why that message says "unknown or
        // incomplete".
        auto need = [&](int n) { return i + n < argc; };
        if (a == "--help" || a == "-h") {
            std::printf("navmeshcli: reads one navigation mesh (a chunk file, or environment N of a package of a\n"
                        "ROM directory loaded through the engine), prints its layout and answers queries.\n%s",
                        kUsage);
            return 0;
        }
        if (a == "--chunk" && need(1)) {
            chunkPath = argv[++i];
        } else if (a == "--rom" && need(2)) {
            romDir = argv[++i];
            romPackage = argv[++i];
        } else if (a == "--env" && need(1)) {
            if (!Index(argv[++i], 0xFFFF, env)) return Usage("bad --env");
            haveEnv = true;
        } else if (a == "--log" && need(1)) {
            logList = argv[++i];
            const char* bad = nullptr;
            unsigned badLength = 0;
            if (!platform::LogCheckList(logList.c_str(), &bad, &badLength)) {
                // The channel name is cut out by its length, since bad points into the list and
                // the name need not end where the string does.
                return Usage(("unknown log channel '" + std::string(bad ? bad : "", bad ? badLength : 0) + "'").c_str());
            }
        } else if (a == "--ray" && need(3)) {
            BUVector3 p;
            if (!Num(argv[i + 1], p.x) || !Num(argv[i + 2], p.y) || !Num(argv[i + 3], p.z)) return Usage("bad --ray");
            rays.push_back(p);
            i += 3;
        } else if (a == "--nearest" && need(4)) {
            BUVector3 p;
            float r;
            if (!Num(argv[i + 1], p.x) || !Num(argv[i + 2], p.y) || !Num(argv[i + 3], p.z) || !Num(argv[i + 4], r)) {
                return Usage("bad --nearest");
            }
            nearests.push_back({p, r});
            i += 4;
        } else if (a == "--group" && need(1)) {
            char* end = nullptr;
            const unsigned long g = std::strtoul(argv[++i], &end, 10);
            if (!end || *end || g > 0xFFFFFFFFul) return Usage("bad --group");
            // Only the number is checked here. Whether the map has such a group is known once it
            // is loaded, so Run tests that.
            groups.push_back(uint32_t(g));
        } else if (a == "--png" && need(1)) {
            pngPath = argv[++i];
        } else if (a == "--path" && need(4)) {
            for (int k = 0; k < 4; ++k) {
                if (!Num(argv[i + 1 + k], path[k])) return Usage("bad --path");
            }
            havePath = true;
            i += 4;
        } else {
            return Usage(("unknown or incomplete argument '" + a + "'").c_str());
        }
    }
    // The two sides are equal when both sources are given or neither is, so this one comparison
    // refuses both cases.
    if (chunkPath.empty() == romDir.empty()) return Usage("one of --chunk FILE and --rom DIR PACKAGE is required");
    if (haveEnv && romDir.empty()) return Usage("--env needs --rom");
    // Run looks for the path only while it draws the picture, so without --png the option would
    // have no effect.
    if (havePath && pngPath.empty()) return Usage("--path needs --png");
    // Comes after all the argument checks but before either way of loading, so that the chosen
    // channels are on while the mesh is read.
    if (!logList.empty()) platform::LogEnableList(logList.c_str());

    if (!chunkPath.empty()) {
        // A chunk file needs neither the engine manager nor a mounted ROM directory, only this
        // manager, which is built in its static buffer before the map is read.
        gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
        NMNavMeshMap* map = ReadChunkFile(chunkPath);
        const int rc = map ? Run(map, rays, nearests, groups, pngPath, havePath, path) : 1;
        // The map goes first, while the parameter block manager still exists. That manager lies in
        // a static buffer, so its destructor is called by hand instead of using delete.
        delete map;
        gpParamBlockMgrPtr->~GLParamBlockMgr();
        gpParamBlockMgrPtr = nullptr;
        return rc;
    }
    if (!platform::RomMount(romDir.c_str())) {
        std::fprintf(stderr, "navmeshcli: cannot mount '%s' as ROM: (not a directory)\n", romDir.c_str());
        return 1;
    }
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    // The manager's box tree takes its nodes from the shared pool the engine's Init would start.
    BUDbvtNodePool::StaticInit();
    // Stays 1 when the stream manager does not start or no map is found; only Run replaces it.
    int rc = 1;
    if (gpStreamMgrPtr->Init()) {
        tools::DeviceMemoryScope device;
        // Starts as null because ReadRomMap may return before it has a package to hand over.
        PKPackage* package = nullptr;
        if (NMNavMeshMap* map = ReadRomMap(romPackage.c_str(), env, package)) {
            rc = Run(map, rays, nearests, groups, pngPath, havePath, path);
        }
        // Removing the package unregisters and frees its environments' meshes.
        tools::ReleasePackage(package);
    } else {
        std::fprintf(stderr, "navmeshcli: the stream manager did not start\n");
    }
    // Runs after a failed start as well. The engine is shut down before the ROM directory is
    // unmounted.
    gpEngineMgrPtr->Terminate();
    platform::RomUnmount();
    return rc;
}

namespace {

int Run(NMNavMeshMap* map, const std::vector<BUVector3>& rays,
        const std::vector<std::pair<BUVector3, float>>& nearests, const std::vector<uint32_t>& groups,
        const std::string& pngPath, bool havePath, const float path[4]) {
    std::printf("map %08X: version %u meshes %u triangles %u blocks %u groups %u octree %s\n", map->GetEnvironment(),
                map->GetMeshVersion(), map->GetNavMeshCount(), map->GetTotalTriCount(), map->GetBlockCount(),
                map->GetGroupCount(), map->GetOctree() ? "yes" : "no");
    // Which meshes each block holds (by where their triangles lie).
    uint32_t first = 0;
    // Meshes are taken to lie in block order. Each block begins at the triangle address of mesh
    // first and claims the following meshes until one lies outside its size; that mesh starts the
    // next block. If meshes 0 and 1 lie in block 0 and mesh 2 does not, the line says 0..1 and
    // first becomes 2.
    for (uint32_t b = 0; b < map->GetBlockCount(); ++b) {
        uint32_t last = first;
        uint32_t m = first;
        const uint8_t* base = m < map->GetNavMeshCount() ? reinterpret_cast<const uint8_t*>(map->GetTriangles(m)) : nullptr;
        while (m < map->GetNavMeshCount()) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(map->GetTriangles(m));
            if (p < base || p > base + map->GetBlockSize(b)) break;
            last = m++;
        }
        std::printf("block %u meshes %u..%u bytes %u\n", b, first, last, map->GetBlockSize(b));
        first = m;
    }
    std::vector<Hit> found;
    for (const BUVector3& r : rays) {
        uint32_t mesh;
        const uint32_t t = TriUnder(*map, r.x, r.y, r.z, mesh);
        if (t == kNone) std::printf("none\n");
        else std::printf("triangle %u mesh %u env %08X\n", t, mesh, map->GetEnvironment());
        // Hits are kept as well as printed, so that the picture can colour them later; misses are
        // not.
        if (t != kNone) found.push_back({mesh, t});
    }
    for (const auto& [p, r] : nearests) {
        // A copy the query can change, since r is const here; the radius printed is the value the
        // call leaves in it.
        float radius = r;
        NMNavOctreeInfo info;
        map->FindNearestTriIdxFromPoint(kNone, p, radius, info);
        if (info.uiTriangle == kNone) std::printf("nearest none radius %g\n", double(radius));
        else std::printf("nearest %u radius %g\n", info.uiTriangle, double(radius));
        if (info.uiTriangle != kNone) found.push_back({info.uiMesh, info.uiTriangle});
    }
    for (uint32_t g : groups) {
        uint32_t value = kNone;
        // An unknown group is an answer and not an error: the line says none, the loop goes on,
        // and the exit status stays 0.
        if (g >= map->GetGroupCount()) {
            std::printf("group %u none\n", g);
            continue;
        }
        map->GetGroupData(g, &value);
        GLParamBlock* block = map->GetGroupParamBlock(g);
        std::printf("group %u value %u block %u\n", g, value, block && block->GetData() ? block->GetSize() : 0u);
    }
    int rc = 0;
    if (!pngPath.empty()) {
        // Index 0 is x and index 1 is z; height plays no part in a view from above. The limits
        // start inside out so that the first vertex replaces both.
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (uint32_t m = 0; m < map->GetNavMeshCount(); ++m) {
            for (uint32_t t = 0; t < map->GetTriCount(m); ++t) {
                for (const BUVector3& v : map->GetTriangles(m)[t].avVertices) {
                    lo[0] = std::fmin(lo[0], v.x);
                    lo[1] = std::fmin(lo[1], v.z);
                    hi[0] = std::fmax(hi[0], v.x);
                    hi[1] = std::fmax(hi[1], v.z);
                }
            }
        }
        // Still inside out means there was no vertex at all; zeros then give an empty picture with
        // usable numbers.
        if (lo[0] > hi[0]) lo[0] = lo[1] = hi[0] = hi[1] = 0.0f;
        Canvas c;
        // The larger extent sets one scale for both axes, so shapes keep their proportions. The
        // minimum of 1 keeps the division below from a span of zero.
        const float span = std::fmax(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
        c.img.width = c.img.height = 512;
        c.img.rgba.assign(512 * 512 * 4, 255);
        c.x0 = lo[0];
        c.z0 = lo[1];
        // 496 is 512 less the 8-pixel border on both sides; a span of 124 units gives 4 pixels per
        // unit.
        c.scale = 496.0f / span;
        static const uint8_t kGroupColours[6][3] = {{120, 170, 220}, {130, 200, 120}, {220, 170, 90},
                                                    {190, 130, 200}, {200, 200, 110}, {120, 200, 200}};
        const uint8_t none[3] = {170, 170, 170}, edge[3] = {60, 60, 60}, hit[3] = {250, 230, 40}, red[3] = {220, 30, 30};
        for (uint32_t m = 0; m < map->GetNavMeshCount(); ++m) {
            for (uint32_t t = 0; t < map->GetTriCount(m); ++t) {
                const NMNavMeshTriInfos& tri = map->GetTriangles(m)[t];
                // Six colours serve all groups by remainder, so groups 0 and 6 look alike.
                c.Fill(tri, tri.uiGroup == kNone ? none : kGroupColours[tri.uiGroup % 6]);
            }
        }
        // Drawn over the group colours but before the outlines, so that the edges of a found
        // triangle stay visible.
        for (const Hit& h : found) c.Fill(map->GetTriangles(h.mesh)[h.tri], hit);
        // The outlines need a pass of their own: drawn together with the fills, they would be
        // partly covered by neighbours filled later.
        for (uint32_t m = 0; m < map->GetNavMeshCount(); ++m) {
            for (uint32_t t = 0; t < map->GetTriCount(m); ++t) {
                const NMNavMeshTriInfos& tri = map->GetTriangles(m)[t];
                for (int k = 0; k < 3; ++k) {
                    const BUVector3& a = tri.avVertices[k];
                    const BUVector3& b = tri.avVertices[(k + 1) % 3];
                    c.Line(a.x, a.z, b.x, b.z, edge, 1);
                }
            }
        }
        if (havePath) {
            uint32_t ma, mb;
            // The path is given as x and z only, so the triangle under each end is found by a ray
            // from height 1000.
            const uint32_t ta = TriUnder(*map, path[0], 1000.0f, path[1], ma);
            const uint32_t tb = TriUnder(*map, path[2], 1000.0f, path[3], mb);
            std::vector<uint32_t> route;
            // FindPath follows links within one mesh, so ends on different meshes count as having
            // no path. ma and mb are compared only after both rays have hit.
            if (ta != kNone && tb != kNone && ma == mb) route = FindPath(*map, ma, ta, tb);
            if (route.empty()) {
                std::printf("path none\n");
            } else {
                std::printf("path %zu triangles\n", route.size());
                const NMNavMeshTriInfos* tris = map->GetTriangles(ma);
                // The line starts at the point given, not at a centroid; the height of 0 is never
                // used, as only x and z are drawn.
                BUVector3 prev(path[0], 0.0f, path[1]);
                for (uint32_t t : route) {
                    const BUVector3 p = Centroid(tris[t]);
                    c.Line(prev.x, prev.z, p.x, p.z, red, 3);
                    prev = p;
                }
                // Closes the route from the last centroid to the end point given.
                c.Line(prev.x, prev.z, path[2], path[3], red, 3);
            }
        }
        // The answers have been printed by now, so a failed write changes only the exit status.
        if (!tools::WritePng(pngPath, c.img)) {
            std::fprintf(stderr, "navmeshcli: cannot write %s\n", pngPath.c_str());
            rc = 1;
        }
    }
    return rc;
}

}  // namespace
