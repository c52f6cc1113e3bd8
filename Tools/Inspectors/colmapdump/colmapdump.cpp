// colmapdump --chunk FILE [--png FILE]: reads one environment collision map chunk (3004) as the
// package loader does and prints its statistics (the collision channel's map line) and one line
// per material; with --png draws the triangles seen from above, coloured by material and shaded
// by slope. Exit 1 with the refusal line for a map that does not load, 2 for bad arguments.
#include <algorithm>
#include <cmath>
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
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// Hands the exit code back so that main can return the call directly: help goes to stdout with 0,
// bad arguments to stderr with 2.
int Usage(FILE* to, int code) {
    std::fprintf(to, "usage: colmapdump --chunk FILE [--png FILE]\n");
    return code;
}

// A top view (x right, z up the picture) on a CPU canvas.
struct Canvas {
    tools::TexImage img;
    // The world point (x0, z0) lands in the lower left corner inside the margin; scale is in
    // pixels per world unit.
    float x0 = 0.0f, z0 = 0.0f, scale = 1.0f;
    void Px(int x, int y, const uint8_t c[3]) {
        // Clipping happens here for each pixel, so Line need not clip its end points to the
        // picture.
        if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) return;
        uint8_t* p = &img.rgba[(size_t(y) * img.width + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    // Both mappings leave an 8-pixel margin. Picture rows grow downwards, so Y subtracts: in a
    // 512-pixel picture z0 falls on row 504 and larger z on smaller rows.
    float X(float x) const { return (x - x0) * scale + 8.0f; }
    float Y(float z) const { return float(img.height) - 8.0f - (z - z0) * scale; }
    void Line(float ax, float az, float bx, float bz, const uint8_t c[3]) {
        const float x1 = X(ax), y1 = Y(az), x2 = X(bx), y2 = Y(bz);
        const int steps = int(std::fmax(std::fabs(x2 - x1), std::fabs(y2 - y1))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const float f = float(i) / float(steps);
            Px(int(x1 + (x2 - x1) * f), int(y1 + (y2 - y1) * f), c);
        }
    }
    void Fill(const PSEnvColTriangle& t, const uint8_t c[3]) {
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            px[i] = X(t.av[i].x);
            py[i] = Y(t.av[i].z);
        }
        // Twice the signed area in pixels. The negated test turns away NaN as well as zero, so a
        // triangle seen exactly edge-on, such as a vertical wall, gets no fill and shows only by
        // its outline.
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (!(std::fabs(area) > 0.0f)) return;
        const int xa = std::max(0, int(std::floor(std::fmin(px[0], std::fmin(px[1], px[2])))));
        const int xb = std::min(int(img.width) - 1, int(std::ceil(std::fmax(px[0], std::fmax(px[1], px[2])))));
        const int ya = std::max(0, int(std::floor(std::fmin(py[0], std::fmin(py[1], py[2])))));
        const int yb = std::min(int(img.height) - 1, int(std::ceil(std::fmax(py[0], std::fmax(py[1], py[2])))));
        for (int y = ya; y <= yb; ++y) {
            for (int x = xa; x <= xb; ++x) {
                const float sx = float(x) + 0.5f, sy = float(y) + 0.5f;
                // Barycentric weights of the pixel's centre. Dividing by the signed area makes
                // them non-negative inside for either winding. With corners (0,0), (4,0), (0,4)
                // the area is 16, and the centre (0.5, 0.5) gives 0.75, 0.125 and 0.125, so the
                // pixel is drawn.
                const float w0 = ((px[1] - sx) * (py[2] - sy) - (px[2] - sx) * (py[1] - sy)) / area;
                const float w1 = ((px[2] - sx) * (py[0] - sy) - (px[0] - sx) * (py[2] - sy)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f) Px(x, y, c);
            }
        }
    }
};

bool DrawTopView(const PSCollisionMap& map, const char* path) {
    // The bounds start inside out, so the first finite vertex sets both ends.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (uint32_t t = 0; t < map.GetTriangleCount(); ++t)
        for (const BUVector3& v : map.GetTriangle(t)->av) {
            if (!std::isfinite(v.x) || !std::isfinite(v.z)) continue;
            lo[0] = std::fmin(lo[0], v.x);
            lo[1] = std::fmin(lo[1], v.z);
            hi[0] = std::fmax(hi[0], v.x);
            hi[1] = std::fmax(hi[1], v.z);
        }
    // Still inside out means that no finite vertex was found; the bounds collapse to the origin so
    // that the scale below stays finite.
    if (lo[0] > hi[0]) lo[0] = lo[1] = hi[0] = hi[1] = 0.0f;
    Canvas c;
    c.img.width = c.img.height = 512;
    c.img.rgba.assign(size_t(512) * 512 * 4, 255);
    c.x0 = lo[0];
    c.z0 = lo[1];
    // One scale for both axes keeps the proportions. 496 is the 512-pixel side less both margins,
    // and the floor of 1 avoids a division by zero. A map 124 by 62 units gets 4 pixels per unit.
    c.scale = 496.0f / std::fmax(std::fmax(hi[0] - lo[0], hi[1] - lo[1]), 1.0f);
    static const uint8_t kColours[6][3] = {{120, 170, 220}, {130, 200, 120}, {220, 170, 90},
                                           {190, 130, 200}, {200, 200, 110}, {120, 200, 200}};
    const uint8_t edge[3] = {60, 60, 60};
    // Walls (normals close to horizontal) are drawn last so that they stay visible over floors.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t t = 0; t < map.GetTriangleCount(); ++t) {
            const PSEnvColTriangle& tri = *map.GetTriangle(t);
            const float up = std::fabs(tri.vNormal.y);
            // Pass 0 takes triangles whose normal has a vertical part of at least 0.5 either way,
            // so ceilings count with floors; pass 1 takes the rest.
            if ((pass == 0) != (up >= 0.5f)) continue;
            // The index comes from pointer distance, which holds only while pMaterial points into
            // the array that GetMaterial(0) starts. Colours repeat after six: material 6 looks
            // like material 0.
            const uint32_t m = uint32_t(tri.pMaterial - map.GetMaterial(0));
            // Runs from 0.55 for a vertical face to 1 for a level one; the cap keeps an overlong
            // normal from pushing a colour past 255.
            const float shade = 0.55f + 0.45f * std::fmin(1.0f, up);
            uint8_t col[3];
            for (int k = 0; k < 3; ++k) col[k] = uint8_t(float(kColours[m % 6][k]) * shade);
            c.Fill(tri, col);
        }
    }
    // Outlines come after both passes so that no fill covers them. Above 20000 triangles they are
    // left out and only the fills show.
    if (map.GetTriangleCount() <= 20000)
        for (uint32_t t = 0; t < map.GetTriangleCount(); ++t) {
            const PSEnvColTriangle& tri = *map.GetTriangle(t);
            for (int k = 0; k < 3; ++k) c.Line(tri.av[k].x, tri.av[k].z, tri.av[(k + 1) % 3].x, tri.av[(k + 1) % 3].z, edge);
        }
    return tools::WritePng(path, c.img);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(stdout, 0);
    // Arguments are matched by position, so --png placed before --chunk is refused.
    if ((argc != 3 && argc != 5) || std::strcmp(argv[1], "--chunk") != 0) return Usage(stderr, 2);
    const char* png = nullptr;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--png") != 0) return Usage(stderr, 2);
        png = argv[4];
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "colmapdump: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stream takes a 32-bit size, and the cast below would cut a larger one short.
    if (bytes.size() > 0xFFFFFFF0u) {
        std::fprintf(stderr, "colmapdump: %s is too large\n", argv[2]);
        return 2;
    }
    // The channel is switched on before Load so that what loading logs there can appear.
    platform::LogSetEnabled("collision", true);
    BUMemStream stream;
    stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    // The header is read first because Load takes both the chunk and the stream.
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
    // Without --png nothing is drawn. The statistics are already printed by now, so a picture that
    // cannot be written changes only the exit code and adds the error line.
    if (png && !DrawTopView(map, png)) {
        std::fprintf(stderr, "colmapdump: cannot write %s\n", png);
        return 1;
    }
    return 0;
}
