// The demo's procedural pictures and textured geometry.
#include "Tools/Lib/ModelWriter/DemoTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

constexpr uint32_t kDemoTexSize = 64;

uint32_t DemoTexHash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float DemoTexUnit(uint32_t h) { return float(h & 0xFFFF) / 65535.0f; }

// Value noise on a lattice of `period` cells across the picture, so that it tiles.
float DemoTexNoise(float x, float y, int32_t period, uint32_t seed) {
    const float fx = x * float(period) / float(kDemoTexSize), fy = y * float(period) / float(kDemoTexSize);
    const int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
    float tx = fx - float(x0), ty = fy - float(y0);
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    auto at = [&](int32_t i, int32_t j) {
        return DemoTexUnit(DemoTexHash(((i % period) + period) % period, ((j % period) + period) % period, seed));
    };
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
}

// Four octaves from `period` cells up, 0 to 1.
float DemoTexFbm(float x, float y, int32_t period, uint32_t seed) {
    float sum = 0.0f, amp = 0.5f, total = 0.0f;
    for (int o = 0; o < 4; ++o) {
        sum += amp * DemoTexNoise(x, y, period << o, seed + uint32_t(o) * 101u);
        total += amp;
        amp *= 0.5f;
    }
    return sum / total;
}

uint8_t DemoTexByte(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

void DemoTexPut(TexImage& img, uint32_t x, uint32_t y, float r, float g, float b) {
    uint8_t* p = &img.rgba[4 * (size_t(y) * img.width + x)];
    p[0] = DemoTexByte(r), p[1] = DemoTexByte(g), p[2] = DemoTexByte(b), p[3] = 255;
}

TexImage DemoTexBlank(uint32_t w, uint32_t h) {
    TexImage img;
    img.width = w, img.height = h;
    img.rgba.assign(size_t(w) * h * 4, 0);
    return img;
}

// Distance in texels from (x, y) to the nearest edge of its cell [0, cw) x [0, ch).
float DemoTexEdgeDistance(float x, float y, float cw, float ch) {
    return std::min(std::min(x, cw - 1.0f - x), std::min(y, ch - 1.0f - y));
}

void DemoTexPutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void DemoTexPutF32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(u >> (8 * k)));
}

// Four corners of a quad around its centre whose front (the first strip triangle wound
// counter-clockwise) faces along axisU x axisV; UVs one unit per metre along both axes.
void DemoQuad(std::vector<uint8_t>& vb, const float axisU[3], const float axisV[3], float hu, float hv, float uvScale) {
    const float n[3] = {axisU[1] * axisV[2] - axisU[2] * axisV[1], axisU[2] * axisV[0] - axisU[0] * axisV[2],
                        axisU[0] * axisV[1] - axisU[1] * axisV[0]};
    const float su[4] = {-1, 1, -1, 1}, sv[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        float p[3];
        for (int k = 0; k < 3; ++k) p[k] = su[i] * hu * axisU[k] + sv[i] * hv * axisV[k];
        PutDemoLitVertex(vb, p, n, su[i] * hu * uvScale, -sv[i] * hv * uvScale);
    }
}

}  // namespace

TexImage DemoStoneFloorImage() {
    // Two by two flagstones of grey-brown stone, each its own shade, worn at the grout.
    TexImage img = DemoTexBlank(kDemoTexSize, kDemoTexSize);
    constexpr float kCell = 32.0f;
    for (uint32_t y = 0; y < kDemoTexSize; ++y) {
        for (uint32_t x = 0; x < kDemoTexSize; ++x) {
            const int32_t cx = int32_t(x / 32), cy = int32_t(y / 32);
            const float shade = 0.85f + 0.25f * DemoTexUnit(DemoTexHash(cx, cy, 7));
            const float n = DemoTexFbm(float(x), float(y), 8, 11), fine = DemoTexNoise(float(x), float(y), 32, 13);
            const float edge = DemoTexEdgeDistance(float(x % 32), float(y % 32), kCell, kCell);
            float k = shade * (0.75f + 0.35f * n + 0.12f * fine);
            if (edge < 1.0f) k = 0.42f + 0.1f * fine;            // grout
            else if (edge < 3.0f) k *= 0.82f + 0.09f * edge;     // worn edges
            DemoTexPut(img, x, y, 150.0f * k, 140.0f * k, 124.0f * k);
        }
    }
    return img;
}

TexImage DemoBrickWallImage() {
    // Four courses of two bricks, every other course shifted by half a brick, in pale mortar.
    TexImage img = DemoTexBlank(kDemoTexSize, kDemoTexSize);
    for (uint32_t y = 0; y < kDemoTexSize; ++y) {
        const uint32_t course = y / 16;
        for (uint32_t x = 0; x < kDemoTexSize; ++x) {
            const uint32_t sx = (x + (course & 1) * 16) % kDemoTexSize;
            const int32_t brick = int32_t(sx / 32);
            const float edge = DemoTexEdgeDistance(float(sx % 32), float(y % 16), 32.0f, 16.0f);
            const float n = DemoTexFbm(float(x), float(y), 8, 21), fine = DemoTexNoise(float(x), float(y), 32, 23);
            if (edge < 1.5f) {
                const float m = 0.8f + 0.25f * fine;
                DemoTexPut(img, x, y, 178.0f * m, 170.0f * m, 154.0f * m);
                continue;
            }
            const float shade = 0.8f + 0.3f * DemoTexUnit(DemoTexHash(brick, int32_t(course), 29));
            const float k = shade * (0.8f + 0.3f * n + 0.1f * fine) * (edge < 3.0f ? 0.88f : 1.0f);
            DemoTexPut(img, x, y, 160.0f * k, 84.0f * k, 58.0f * k);
        }
    }
    return img;
}

TexImage DemoWoodCrateImage() {
    // Horizontal planks with grain, inside a darker frame with a diagonal brace.
    TexImage img = DemoTexBlank(kDemoTexSize, kDemoTexSize);
    for (uint32_t y = 0; y < kDemoTexSize; ++y) {
        for (uint32_t x = 0; x < kDemoTexSize; ++x) {
            const float fx = float(x), fy = float(y);
            const float warp = DemoTexFbm(fx, fy, 4, 31);
            const float grain = 0.5f + 0.5f * std::sin((fy + 10.0f * warp) * 1.3f + 4.0f * DemoTexNoise(fx, fy, 16, 33));
            const bool frame = x < 6 || x >= kDemoTexSize - 6 || y < 6 || y >= kDemoTexSize - 6;
            const bool brace = std::fabs(fx - fy) < 5.0f;
            float k = 0.78f + 0.16f * grain + 0.12f * DemoTexNoise(fx, fy, 32, 35);
            if (frame || brace) {
                k *= 0.72f;
                const float e = frame ? std::min(DemoTexEdgeDistance(fx, fy, 64.0f, 64.0f), 5.0f - DemoTexEdgeDistance(fx - 6.0f, fy - 6.0f, 52.0f, 52.0f))
                                      : 5.0f - std::fabs(fx - fy);
                if (e < 1.0f) k *= 0.7f;
                // Nail heads at the frame's corners.
                const float nx = std::fmod(fx + 61.0f, 58.0f), ny = std::fmod(fy + 61.0f, 58.0f);
                if (frame && (nx - 1.5f) * (nx - 1.5f) + (ny - 1.5f) * (ny - 1.5f) < 2.5f) {
                    DemoTexPut(img, x, y, 70, 70, 74);
                    continue;
                }
            } else if (y % 13 == 0) {
                k *= 0.6f;  // the gaps between the planks
            }
            DemoTexPut(img, x, y, 168.0f * k, 118.0f * k, 66.0f * k);
        }
    }
    return img;
}

TexImage DemoSkyGradientImage() {
    // Pale and hazy at the horizon, deep blue at the zenith; the top row of the image is the
    // zenith (row 0 of the picture is its top).
    TexImage img = DemoTexBlank(8, kDemoTexSize);
    for (uint32_t y = 0; y < kDemoTexSize; ++y) {
        const float t = 1.0f - float(y) / float(kDemoTexSize - 1);  // 0 horizon, 1 zenith
        const float s = std::pow(t, 0.6f);
        for (uint32_t x = 0; x < 8; ++x) DemoTexPut(img, x, y, 206.0f - 150.0f * s, 220.0f - 118.0f * s, 232.0f - 52.0f * s);
    }
    return img;
}

PakStreamedEntry DemoTextureEntry(const std::string& name, const TexImage& image, uint32_t levels) {
    PakTexture t;
    MakeTexture(image, kTex_RGBA8, levels, false, t);
    PakStreamedEntry e;
    e.name = name;
    e.preload = 1;
    PakWriter header, chunk;
    WriteTextureHeaderSub(header, t);
    WriteTextureChunk(chunk, t);
    e.body = header.Data();
    e.streamed = chunk.Data();
    return e;
}

void PutDemoLitVertex(std::vector<uint8_t>& out, const float p[3], const float n[3], float u, float v) {
    for (int k = 0; k < 3; ++k) DemoTexPutF32(out, p[k]);
    for (int k = 0; k < 3; ++k) out.push_back(uint8_t(int8_t(std::lround(std::clamp(n[k], -1.0f, 1.0f) * 127.0f))));
    out.push_back(0);
    DemoTexPutU16(out, uint16_t(int16_t(std::lround(u * 4096.0f))));
    DemoTexPutU16(out, uint16_t(int16_t(std::lround(v * 4096.0f))));
}

ModelMaterial DemoTexturedMaterial(const std::string& name, const std::string& texture, uint32_t flags, bool lit) {
    ModelMaterial m;
    m.name = name;
    m.flags = flags;
    m.textureCRC = PakCrc(texture);
    m.textured = true;
    m.lit = lit;
    return m;
}

ModelGeometry DemoTexturedBox(const ModelMaterial& material) {
    ModelGeometry g = SampleBox(material.name);
    g.materials[0] = material;
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    static const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (ModelLOD& l : g.lods) {
        std::vector<uint8_t> vertices;
        for (size_t v = 0; v < 24; ++v) {
            float p[3];
            std::memcpy(p, &l.vertices[20 * v], 12);
            PutDemoLitVertex(vertices, p, normals[v / 4], uv[v % 4][0], uv[v % 4][1]);
        }
        l.vertices = vertices;
        for (ModelPrimitive& p : l.prims) {
            p.vertexArray = kDemoLitVertexStride;
            p.format |= kDemoLitVertexFormat;
        }
    }
    return g;
}

// The sky dome: a sphere of radius 20 around the camera (the dome pass centres it there and
// draws it at the far plane, behind everything else), seen from inside, unlit and without fog.
// Its texture is the sky's gradient, read by elevation: from the horizon (clamped below it) to
// the zenith. One strip runs up the rings, each band wound so that its faces look inwards.
ModelGeometry DemoSkyDome() {
    ModelGeometry g;
    g.sphere[3] = 20.0f;
    ModelMaterial m = DemoTexturedMaterial("SkyMaterial", "SkyGradientTex", 0x20 | 0x80, false);
    m.addressMode = 1;
    g.materials.push_back(m);
    constexpr int kRings = 9, kSegments = 16;
    constexpr float kPi = 3.14159265f;
    ModelLOD l;
    l.groups[0] = 1;
    for (int r = 0; r < kRings; ++r) {
        // Elevations from 30 degrees below the horizon to the zenith.
        const float el = (-30.0f + 15.0f * float(r)) * kPi / 180.0f;
        const float v = std::min(std::max(el / (0.5f * kPi), 0.0f), 1.0f) * 0.96f + 0.02f;
        for (int s = 0; s <= kSegments; ++s) {
            const float az = 2.0f * kPi * float(s) / float(kSegments);
            const float p[3] = {20.0f * std::cos(el) * std::cos(az), 20.0f * std::sin(el), 20.0f * std::cos(el) * std::sin(az)};
            for (float f : p) {
                uint32_t u;
                std::memcpy(&u, &f, 4);
                for (int k = 0; k < 4; ++k) l.vertices.push_back(uint8_t(u >> (8 * k)));
            }
            for (float t : {float(s) / float(kSegments), 1.0f - v}) {
                const uint16_t q = uint16_t(int16_t(t * 4096.0f));
                l.vertices.push_back(uint8_t(q));
                l.vertices.push_back(uint8_t(q >> 8));
            }
        }
    }
    auto put = [&l](int i) {
        l.indices.push_back(uint8_t(i));
        l.indices.push_back(uint8_t(i >> 8));
    };
    for (int r = 0; r + 1 < kRings; ++r) {
        const int lower = r * (kSegments + 1), upper = lower + kSegments + 1;
        if (r > 0) put(lower - 1), put(upper);  // joining triangles of no area
        for (int s = 0; s <= kSegments; ++s) put(upper + s), put(lower + s);
    }
    ModelPrimitive p;
    p.vertexArray = 16;
    p.format = 0x20;
    p.vertexCount = uint32_t(kRings * (kSegments + 1));
    p.indexCount = uint32_t(l.indices.size() / 2);
    l.prims.push_back(p);
    g.lods.push_back(l);
    return g;
}

PakOctree DemoCourtyardOctree() {
    PakOctree o = MakeCourtyardOctree();
    const uint32_t stone = PakCrc("CourtyardStoneTex"), brick = PakCrc("CourtyardBrickTex");
    // Flagstones on the floor, bricks on the walls and pillars, glass for the pane and post.
    o.materialCount = 3;
    o.materials = {PakOctreeMaterial{0x3000800, 0, stone}, PakOctreeMaterial{0x3000000, 3},
                   PakOctreeMaterial{0x3000800, 0, brick}};
    o.materialCRCs = {{0x7C0A11E5u, 0}, {0x7C0A11E6u, 1}, {0x7C0A11E7u, 2}};
    o.textureCRCs = {stone, brick};
    // The floor's three animations: the flagstones slide a quarter tile along u over 0.5 s
    // ("FloorGlowIn"), a whole tile further each second ("FloorGlowLoop", seamless), and back
    // over 0.5 s ("FloorGlowOut"), ending where they began.
    const auto slide = [](const char* name, float from, float to, float seconds) {
        ModelMatAnim a;
        a.name = name;
        const auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            return u;
        };
        a.channels.push_back({0, 0, {{0.0f, 0x10, {bits(from), bits(0.0f)}}, {seconds, 0x10, {bits(to), bits(0.0f)}}}});
        PakWriter w;
        WriteMaterialAnimation(w, a);
        return PakOctreeMatAnim{0, PakCrc(name), w.Data()};
    };
    o.materialAnimations = {slide("FloorGlowIn", 0.0f, 0.25f, 0.5f), slide("FloorGlowLoop", 0.25f, 1.25f, 1.0f),
                            slide("FloorGlowOut", 0.25f, 0.0f, 0.5f)};
    // Every quad faces into the courtyard (the pane towards the camera's side).
    struct Face {
        float u[3], v[3], hu, hv, uvScale;
        uint32_t material;
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, 5, 5, 0.5f, 0},  {{1, 0, 0}, {0, 1, 0}, 5, 1, 1, 2},  {{-1, 0, 0}, {0, 1, 0}, 5, 1, 1, 2},
        {{0, 0, 1}, {0, 1, 0}, 5, 1, 1, 2},      {{0, 0, -1}, {0, 1, 0}, 5, 1, 1, 2}, {{-1, 0, 0}, {0, 1, 0}, 1, 1, 1, 1}};
    std::vector<uint8_t> vb;
    for (uint32_t i = 0; i < 6; ++i) {
        PakOctreePrim& p = o.prims[i];
        p.w[6] = faces[i].material;
        p.w[7] = uint32_t(vb.size());
        p.w[8] = kDemoLitVertexStride;
        p.w[9] = 0x14 | kDemoLitVertexFormat;
        // Half intensity (doubled by the prim shader): white under the texture.
        if (i != 5) p.w[10] = 0x808080FFu;
        DemoQuad(vb, faces[i].u, faces[i].v, faces[i].hu, faces[i].hv, faces[i].uvScale);
    }
    // The pillar's two crossed quads (brick) and the post's quad (glass).
    std::vector<uint8_t> vb1;
    const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    DemoQuad(vb1, x, y, 0.5f, 1, 1);
    DemoQuad(vb1, z, y, 0.5f, 1, 1);
    const uint32_t second = 4 * kDemoLitVertexStride;
    for (PakOctreeObj& obj : o.objs) {
        for (PakOctreeObj::LOD& l : obj.lods) {
            for (PakOctreeMesh& m : l.meshes) {
                if (m.w[1] != 0) m.w[1] = second;
                if (m.w[0] == 0) m.w[0] = 2;
                m.w[2] |= kDemoLitVertexFormat;
                m.w[3] = kDemoLitVertexStride;
            }
        }
    }
    o.vertexBuffers = {vb, vb1};
    return o;
}

}  // namespace tools
