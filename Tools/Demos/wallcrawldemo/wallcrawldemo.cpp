// wallcrawldemo --course NAME [--steps N] [--csv FILE] [--png FILE]
// A sphere of radius 0.5 crawls over a course built with the collision map writer, one crawl move
// per step, each step continuing from where the last one ended. The CSV holds the sphere's centre,
// its contact normal and the move's result per step; the PNG draws the course's triangles and the
// path with its normals from an oblique camera.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Physic/Collision/PSColPrimCache.h"
#include "Engine/Physic/Collision/PSSphereMoveOnWall.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/RaycastWorld/RaycastWorld.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"

namespace {

// Each course starts its centre at y = 0.5, so the sphere begins touching the floor plane at y =
// 0. Changing the radius means changing those starts too.
constexpr float kRadius = 0.5f;
// These fill the last field of materials 0 and 1. The slide and corner courses pass kCarry alone
// as the support mask, which shares no bit with their walls' material; the other courses keep all
// bits set.
constexpr uint32_t kCarry = 0x1, kBlockOnly = 0x2;

const char kUsage[] =
    "usage: wallcrawldemo --course NAME [--steps N] [--csv FILE] [--png FILE]\n"
    "  courses: floor-wall, convex-edge, slide, corner, objects\n";

struct V {
    float x, y, z;
};

struct Course {
    const char* name;
    tools::ColMapData data;
    BUVector3 start, direction;
    uint32_t steps = 60;
    float step = 0.2f;
    uint32_t supportMask = 0xFFFFFFFFu;
    // The sphere keeps pushing the course's direction (else it follows where it went).
    bool pushing = false;
};

// Splits the quad along the diagonal a-c, so the corners must be given in order around the
// outline. That order also sets the facing: with Floor's corners, (b - a) x (c - a) points to +y.
void Quad(tools::ColMapData& d, V a, V b, V c, V e, uint32_t material) {
    d.tris.push_back(tools::ColMapTri{{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}}, material, 0});
    d.tris.push_back(tools::ColMapTri{{{a.x, a.y, a.z}, {c.x, c.y, c.z}, {e.x, e.y, e.z}}, material, 0});
}

void Floor(tools::ColMapData& d, float x0, float x1, float z0 = -6.0f, float z1 = 6.0f) {
    Quad(d, {x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}, 0);
}

// A box lying on the floor: its faces as outward triangles (corner k: +x bit 0, +y bit 1, +z bit 2).
void Box(tools::ColMapData& d, V c, V h) {
    V k[8];
    // For the first box of the objects course, centre (-1, 0.5, 0) and half size (1, 0.5, 2),
    // corner 5 has bits 0 and 2 set and lands at (0, 0, 2).
    for (uint32_t i = 0; i < 8; ++i)
        k[i] = V{c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
    // The face table must number its corners with the same bit order as k and list each face
    // around its outline, because Quad cuts it along the first and third corner.
    for (const auto& f : ObjEnvPrimCache::suiFaceDef) Quad(d, k[f[0]], k[f[1]], k[f[2]], k[f[3]], 0);
}

// Returns false for an unknown name, by which time the data, the two materials and the direction
// have already been reset.
bool MakeCourse(const std::string& name, Course& c) {
    c.data = tools::ColMapData{};
    // The order of these two pushes matters: the courses refer to the materials by position, 0 for
    // floors and climbable faces, 1 for blocking walls.
    c.data.materials.push_back(tools::ColMapMaterial{0x1000u, 1, 0, kCarry});
    c.data.materials.push_back(tools::ColMapMaterial{0x2000u, 2, 0, kBlockOnly});
    c.direction = BUVector3(1, 0, 0);
    if (name == "floor-wall") {
        Floor(c.data, -6.0f, 2.0f);
        Quad(c.data, {2, 0, -6}, {2, 0, 6}, {2, 6, 6}, {2, 6, -6}, 0);
        c.start = BUVector3(-3, 0.5f, 0.3f);
        // If every move covers its full 0.2, the 9 units split into 4.5 to bring the centre to x =
        // 1.5, where the sphere meets the wall, and 4.5 upward, ending near y = 5, below the
        // wall's top at 6.
        c.steps = 45;
    } else if (name == "convex-edge") {
        Floor(c.data, -6.0f, 0.0f);
        Quad(c.data, {0, 0, -6}, {0, 0, 6}, {0, -6, 6}, {0, -6, -6}, 0);
        c.start = BUVector3(-3, 0.5f, 0.3f);
        // Three units reach the edge, about 0.79 go into the quarter turn of radius 0.5 around it,
        // and the remaining 4.2 or so lead down a face that is 6 high.
        c.steps = 40;
    } else if (name == "slide") {
        Floor(c.data, -6.0f, 6.0f);
        Quad(c.data, {2, 0, -6}, {2, 0, 6}, {2, 3, 6}, {2, 3, -6}, 1);
        c.start = BUVector3(-2, 0.5f, -4);
        c.direction = BUVector3(0.70710677f, 0, 0.70710677f);
        c.supportMask = kCarry;
        c.pushing = true;
        // Each step advances x by about 0.141, so the centre needs 25 steps to get from -2 to 1.5,
        // where the wall stops it. The last five are left for sliding, and the check looks at the
        // final one.
        c.steps = 30;
    } else if (name == "corner") {
        Floor(c.data, -8.0f, 6.0f);
        // Two blocking walls meeting at (3, y, 0) at 60 degrees, the pocket opening toward -x.
        Quad(c.data, {3, 0, 0}, {3, 3, 0}, {3 - 8.66f, 3, 5}, {3 - 8.66f, 0, 5}, 1);
        Quad(c.data, {3, 0, 0}, {3 - 8.66f, 0, -5}, {3 - 8.66f, 3, -5}, {3, 3, 0}, 1);
        // The walls lie 30 degrees either side of the x axis, so a sphere touching both has its
        // centre 0.5 / sin 30 = 1 from the apex, at x = 2. Starting at z = 0.3 makes it meet one
        // wall before the other.
        c.start = BUVector3(-3, 0.5f, 0.3f);
        c.supportMask = kCarry;
        c.pushing = true;
        c.steps = 40;
    } else if (name == "objects") {
        Floor(c.data, -6.0f, 8.0f);
        Box(c.data, {-1, 0.5f, 0}, {1, 0.5f, 2});
        Box(c.data, {3.5f, 0.4f, 0}, {1, 0.4f, 2});
        c.start = BUVector3(-5, 0.5f, 0.3f);
        // Crossing both boxes takes about 12.7 of the 14 units, counting the climbs and the
        // quarter turns at their edges. This leaves the sphere on the floor before its end at x =
        // 8.
        c.steps = 70;
    } else {
        return false;
    }
    c.name = name.c_str();
    return true;
}

// The drawing: an RGBA image, an oblique perspective camera and lines.
struct Canvas {
    // Both sizes must stay declared before rgba, because the constructor computes the buffer's
    // length from them and members are initialised in declaration order.
    uint32_t w = 480, h = 320;
    std::vector<uint8_t> rgba;
    BUVector3 eye, right, up, fwd;
    Canvas(const BUVector3& e, const BUVector3& target) : rgba(size_t(w) * h * 4, 0), eye(e) {
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 235, rgba[i + 1] = 238, rgba[i + 2] = 242, rgba[i + 3] = 255;
        fwd = target - e;
        fwd.Normalize();
        // The cross products build a frame with y up: looking along +z gives right = +x and up =
        // +y. A camera looking straight up or down would leave right with zero length.
        right = BUVector3(0, 1, 0) ^ fwd;
        right.Normalize();
        up = fwd ^ right;
    }
    // Scales by depth: at z = 10 one unit spans 1.2 * 320 / 10 = 38.4 pixels. Screen y grows
    // downward, hence the minus sign. Points behind the eye or nearer than 0.1 return false and
    // leave sx and sy unset.
    bool Project(const BUVector3& p, float& sx, float& sy) const {
        const BUVector3 d = p - eye;
        const float z = d.Dot(fwd);
        if (z < 0.1f) return false;
        const float f = 1.2f * float(h) / z;
        sx = float(w) * 0.5f + d.Dot(right) * f;
        sy = float(h) * 0.5f - d.Dot(up) * f;
        return true;
    }
    // Clips per pixel, so Line may run past the image border. Alpha keeps the 255 set by the
    // constructor.
    void Dot(int x, int y, const uint8_t* c) {
        if (x < 0 || y < 0 || x >= int(w) || y >= int(h)) return;
        uint8_t* p = &rgba[(size_t(y) * w + size_t(x)) * 4];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
    }
    // Drops the whole line when either end fails to project, rather than cutting it at the near
    // plane. A thick of 1 stamps 3 by 3 pixels at each sample.
    void Line(const BUVector3& a, const BUVector3& b, const uint8_t* c, int thick = 0) {
        float ax, ay, bx, by;
        if (!Project(a, ax, ay) || !Project(b, bx, by)) return;
        // One sample per pixel along the longer axis leaves no gaps, and the + 1 keeps the
        // division by n valid when both ends fall on the same pixel.
        const int n = int(std::fmax(std::fabs(bx - ax), std::fabs(by - ay))) + 1;
        for (int i = 0; i <= n && n < 100000; ++i) {
            const float t = float(i) / float(n);
            const int x = int(ax + (bx - ax) * t), y = int(ay + (by - ay) * t);
            for (int dx = -thick; dx <= thick; ++dx)
                for (int dy = -thick; dy <= thick; ++dy) Dot(x + dx, y + dy, c);
        }
    }
};

bool ParseCount(const char* s, uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(s, &end, 10);
    // Refuses empty text, trailing characters such as "12x", and zero, which main keeps to mean
    // that no count was given. On failure out is left alone.
    if (!s[0] || *end || v == 0 || v > 100000) return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

// Exits with 0 when the course's check holds, 1 when loading, writing or the check fails, and 2
// for a bad command line.
int main(int argc, char** argv) {
    const char* course = nullptr;
    const char* csvFile = nullptr;
    const char* pngFile = nullptr;
    uint32_t steps = 0;
    // A separate first pass lets --help win even when another argument is wrong.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--course") && hasValue) course = argv[++i];
        else if (!std::strcmp(argv[i], "--csv") && hasValue) csvFile = argv[++i];
        else if (!std::strcmp(argv[i], "--png") && hasValue) pngFile = argv[++i];
        else if (!std::strcmp(argv[i], "--steps") && hasValue) {
            if (!ParseCount(argv[++i], steps)) {
                std::fprintf(stderr, "wallcrawldemo: --steps wants a count from 1 to 100000\n%s", kUsage);
                return 2;
            }
        } else if (!std::strcmp(argv[i], "--log") && hasValue) {
            platform::LogEnableList(argv[++i]);
        } else {
            std::fprintf(stderr, "wallcrawldemo: unknown or incomplete option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    Course c;
    if (!course || !MakeCourse(course, c)) {
        std::fprintf(stderr, "wallcrawldemo: %s\n%s", course ? "no such course" : "--course is required", kUsage);
        return 2;
    }
    if (steps) c.steps = steps;

    tools::RaycastWorld world;
    if (!world.LoadMap(c.data)) {
        std::fprintf(stderr, "wallcrawldemo: the course's collision map did not load\n");
        return 1;
    }
    PSColPrimCache cache;
    // One update is enough for the whole walk: the farthest course vertex lies 10 units from the
    // origin, well inside the radius of 30. It has to follow LoadMap, which supplies the geometry.
    cache.Update(BUSphere(BUVector3(0, 0, 0), 30.0f), nullptr, 0xFFFFFFFFu);

    FILE* csv = nullptr;
    if (csvFile) {
        csv = platform::HostFopenForWrite(csvFile, nullptr);
        if (!csv) {
            std::fprintf(stderr, "wallcrawldemo: cannot write %s\n", csvFile);
            return 1;
        }
        std::fprintf(csv, "step,x,y,z,nx,ny,nz,result\n");
    }
    struct Sample {
        BUVector3 p, n;
        int32_t result;
    };
    std::vector<Sample> path;
    // The start counts as a sample with an assumed upward normal. Hence path.back() is valid, and
    // the number of moves is path.size() - 1.
    path.push_back({c.start, BUVector3(0, 1, 0), 0});
    SphereMoveOnWallInputData in;
    in.vPosition = c.start;
    in.fRadius = kRadius;
    in.uiSupportMask = c.supportMask;
    BUVector3 dir = c.direction;
    int32_t last = 0;
    for (uint32_t s = 0; s < c.steps; ++s) {
        in.vMovement = dir * c.step;
        // The first move has no earlier contact normal to go on from; later ones find the previous
        // result in in.vNormal.
        in.uiFlags = s == 0 ? 0u : SphereMoveOnWallInputData::kFlag_Continue;
        PSSphereMoveOnWall mover(in);
        mover.SetTriangles(cache.GetTriangles(), cache.GetTriangleCount());
        SphereMoveOnWallOutputData out;
        last = mover.Move(out);
        if (csv)
            std::fprintf(csv, "%u,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%d\n", s, out.vPosition.x, out.vPosition.y,
                         out.vPosition.z, out.vNormal.x, out.vNormal.y, out.vNormal.z, last);
        path.push_back({out.vPosition, out.vNormal, last});
        // Result 3 ends the walk early, after its CSV row and sample have been stored, so the
        // check below still sees it.
        if (last == 3) break;
        in.vPosition = out.vPosition;
        in.vNormal = out.vNormal;
        // A zero direction is ignored, since taking it over would make each later movement zero.
        if (!c.pushing && out.vDirection.LengthSq() > 0.0f) dir = out.vDirection;
    }
    if (csv) std::fclose(csv);

    if (pngFile) {
        Canvas canvas(BUVector3(-9, 9, -13), BUVector3(0, 1, 0));
        const uint8_t grey[3] = {110, 115, 125}, red[3] = {210, 40, 30}, green[3] = {30, 150, 60};
        for (uint32_t i = 0; i < cache.GetTriangleCount(); ++i) {
            const PSEnvColTriangle* t = cache.GetTriangles()[i];
            for (int e = 0; e < 3; ++e) canvas.Line(t->av[e], t->av[(e + 1) % 3], grey);
        }
        for (size_t i = 1; i < path.size(); ++i) {
            canvas.Line(path[i - 1].p, path[i].p, red, 1);
            canvas.Line(path[i].p, path[i].p + path[i].n * 0.6f, green);
        }
        tools::TexImage img;
        img.width = canvas.w;
        img.height = canvas.h;
        img.rgba = canvas.rgba;
        if (!tools::WritePng(pngFile, img)) {
            std::fprintf(stderr, "wallcrawldemo: cannot write %s\n", pngFile);
            return 1;
        }
    }

    // The course's expectation.
    const Sample& end = path.back();
    // The checks judge only where the walk ended, so they depend on the step count: floor-wall
    // with --steps 5 gets only to about x = -2 and fails.
    bool ok = true;
    std::string what;
    const std::string name = course;
    if (name == "floor-wall") {
        ok = end.n.x < -0.99f && end.p.y > 1.5f;
        what = "climbed the wall (normal (-1, 0, 0))";
    } else if (name == "convex-edge") {
        ok = end.n.x > 0.99f && end.p.y < -0.5f;
        what = "wrapped the edge and went down the face (normal (1, 0, 0))";
    } else if (name == "slide") {
        ok = last == 4;
        what = "slides along the wall (result 4)";
    } else if (name == "corner") {
        ok = last == 5;
        what = "stops in the corner (result 5)";
    } else {
        // Past x = 5 the sphere is clear of the second box, whose far face is at 4.5, by its own
        // radius.
        ok = end.p.x > 5.0f && end.n.y > 0.99f;
        what = "crossed both boxes and is back on the floor";
    }
    std::printf("wallcrawldemo: %s, %zu steps, last result %d at (%.3f %.3f %.3f) normal (%.3f %.3f %.3f)\n", course,
                path.size() - 1, last, end.p.x, end.p.y, end.p.z, end.n.x, end.n.y, end.n.z);
    std::printf("check %s: %s\n", what.c_str(), ok ? "ok" : "FAIL");
    std::printf("wallcrawldemo: %s\n", ok ? "all checks ok" : "FAILED");
    return ok ? 0 : 1;
}
