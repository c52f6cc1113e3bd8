// Hierarchy and geometry bodies, geometry streamed data and the sample models.
#include "Tools/Lib/ModelWriter/ModelWriter.h"

#include <cmath>
#include <algorithm>
#include <string>
#include <cstring>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

// Turns in-memory models into nested, numbered chunks and builds small sample models to feed them.
// HierarchyBody and GeometryBody return resource bodies; GeometryEntry wraps a geometry body and
// WriteGeometryLibrary puts that entry into a library. Index, vertex, morph and soft body bytes
// stay out of the body and go through WriteGeometryStreamed, while the offsets and counts that
// describe them are in the body. Both must therefore come from the same unchanged ModelGeometry,
// and MakeStripsTwoSided, which rewrites offsets, has to run before either. Name tables are sorted
// by CRC and pair it with an index into records kept in their own order.
void WriteMaterialAnimation(PakWriter& w, const ModelMatAnim& anim) {
    w.Begin(832);
    w.Begin(1);
    w.U32(uint32_t(anim.channels.size()));
    w.U32(anim.autoPlayFlags);
    w.End();
    for (const ModelMatAnimChannel& c : anim.channels) {
        w.Begin(2);
        w.Begin(3);
        w.U32(c.kind);
        w.U32(c.target);
        w.U32(uint32_t(c.keys.size()));
        // Only kind 0 carries these four floats, which makes its header chunk 28 bytes instead of
        // 12.
        if (c.kind == 0)
            for (int k = 0; k < 4; ++k) w.F32(0.0f);  // pivots at (0, 1) in texture space
        w.End();
        w.Begin(4);
        for (const ModelMatAnimKey& k : c.keys) {
            w.F32(k.time);
            w.U32(k.flags);
            for (uint32_t u : k.words) w.U32(u);
        }
        w.End();
        w.End();
    }
    w.End();
}

namespace {

// Fills the two CRC slots after a material's texture CRC, and is what the untextured samples pass
// as their texture.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A 0xRRGGBBAA colour with red, green and blue scaled by level / 255 (alpha kept).
uint32_t DimColour(uint32_t colour, uint32_t level) {
    // The level must not exceed 255, or a channel could outgrow its eight bits and spill into the
    // next one. The division truncates: 0xFF8000FF at level 0x50 gives channels 80, 40 and 0, so
    // 0x502800FF.
    uint32_t out = colour & 0xFFu;
    for (int shift : {8, 16, 24}) out |= (((colour >> shift) & 0xFFu) * level / 255u) << shift;
    return out;
}

// The bytes are copied as the host holds them, so on a little-endian host they match the
// low-byte-first order of PutU16 and PutU32.
void PutF32s(std::vector<uint8_t>& out, std::initializer_list<float> values) {
    for (float f : values) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void WriteMatrix(PakWriter& w, const ModelMatrix& m) {
    for (float f : m.m) w.F32(f);
}

// A primitiveTotal of zero or more is declared as it stands, even if it differs from the
// primitives present; a negative one means count them over all LODs.
uint32_t DeclaredPrimitives(const ModelGeometry& g) {
    if (g.primitiveTotal >= 0) return uint32_t(g.primitiveTotal);
    uint32_t n = 0;
    for (const ModelLOD& l : g.lods) n += uint32_t(l.prims.size());
    return n;
}

// A bone named by two palettes counts twice, because GeometryBody writes every palette out in
// full. A paletteTotal of zero or more replaces the sum.
uint32_t DeclaredPalette(const ModelGeometry& g) {
    if (g.paletteTotal >= 0) return uint32_t(g.paletteTotal);
    uint32_t n = 0;
    for (const ModelLOD& l : g.lods)
        for (const ModelPrimitive& p : l.prims) n += uint32_t(p.palette.size());
    return n;
}

}  // namespace

// The translation sits in elements 12 to 14, the bottom row, which fits vectors multiplied from
// the left.
ModelMatrix ModelMatrix::Translation(float x, float y, float z) {
    ModelMatrix r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

// A positive angle turns +x towards +y: for a quarter turn, row 0 becomes (0, 1, 0) and row 1
// becomes (-1, 0, 0).
ModelMatrix ModelMatrix::RotationZ(float angle) {
    ModelMatrix r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

// With row vectors, a * b applies a first and b second. A rotation times a translation of (1, 0,
// 0) keeps (1, 0, 0) as its translation; in the opposite order the offset would be rotated too.
ModelMatrix ModelMatrix::operator*(const ModelMatrix& b) const {
    ModelMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[i * 4 + k] * b.m[k * 4 + j];
            r.m[i * 4 + j] = s;
        }
    return r;
}

// Transposes the 3 x 3 part and turns the negated translation by it, which is an inverse only for
// rotation plus translation; a scaled or sheared matrix gives a wrong result. For a quarter turn
// about z with translation (1, 1, 0), the inverse has translation (-1, 1, 0).
ModelMatrix ModelMatrix::RigidInverse() const {
    ModelMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i * 4 + j] = m[j * 4 + i];
    for (int j = 0; j < 3; ++j) {
        float s = 0;
        for (int k = 0; k < 3; ++k) s += m[12 + k] * r.m[k * 4 + j];
        r.m[12 + j] = -s;
    }
    return r;
}

ModelMatrix ModelHierarchy::BindWorld(size_t i) const {
    ModelMatrix world = bones[i].local;
    // Each parent is multiplied on the right, so the bone's own transform applies first and the
    // root's last. A negative or out-of-range parent ends the walk; parents must not form a cycle,
    // since nothing else stops it.
    for (int32_t p = bones[i].parent; p >= 0 && size_t(p) < bones.size(); p = bones[size_t(p)].parent)
        world = world * bones[size_t(p)].local;
    return world;
}

std::vector<uint8_t> HierarchyBody(const ModelHierarchy& h) {
    PakWriter w;
    const uint32_t n = uint32_t(h.bones.size());
    w.Begin(901);
    w.U32(n);
    w.U32(h.boneWord);
    w.F32(h.boneValue);
    std::vector<std::pair<uint32_t, uint32_t>> names;
    // A nonzero nameCRC takes the place of the name's own CRC. The pairs sort by CRC, then by
    // index for equal CRCs, while the bone records below stay in index order because parents refer
    // to them by index.
    for (uint32_t i = 0; i < n; ++i) names.push_back({h.bones[i].nameCRC != 0 ? h.bones[i].nameCRC : PakCrc(h.bones[i].name), i});
    std::sort(names.begin(), names.end());
    for (auto& e : names) {
        w.U32(e.first);
        w.U32(e.second);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const ModelBone& b = h.bones[i];
        WriteMatrix(w, b.local);
        // The inverse of the bind pose takes a model-space point into the bone's space. It is
        // derived from the parent chain here, so changing one local matrix changes this value for
        // all of that bone's descendants.
        WriteMatrix(w, h.BindWorld(i).RigidInverse());
        w.S32(b.parent);
        for (float f : b.sphere) w.F32(f);
    }
    w.End();
    // The chunk is left out when both counts are zero. One table covers both kinds, colVolumes
    // entries first and colExtra after them.
    if (h.colVolumes + h.colExtra) {
        w.Begin(903, 1);
        w.U32(h.colVolumes);
        w.U32(h.colExtra);
        for (uint32_t i = 0; i < h.colVolumes + h.colExtra; ++i) {
            // The keys rise with the index, so this table is in order without a sort.
            w.U32(0x1000 + i);
            w.U32(i);
        }
        w.Bytes(h.colData.data(), h.colData.size());
        w.End();
    }
    if (h.transforms) {
        w.Begin(905);
        for (uint32_t i = 0; i < n; ++i) {
            const ModelMatrix& l = h.bones[i].local;
            w.F32(l.m[12]);
            w.F32(l.m[13]);
            w.F32(l.m[14]);
            // Rotation about z only in the sample models: the quaternion of that angle.
            const float angle = std::atan2(l.m[1], l.m[0]);
            w.F32(0);
            w.F32(0);
            // A quaternion uses half the angle: a quarter turn is written as (0, 0, 0.7071,
            // 0.7071). A local matrix turned about x or y would not be described by these values.
            w.F32(std::sin(angle / 2));
            w.F32(std::cos(angle / 2));
            w.F32(1);
            w.F32(1);
            w.F32(1);
        }
        w.End();
    }
    if (!h.extraData.empty()) {
        w.Begin(906);
        w.U32(1);
        w.Bytes(h.extraData.data(), h.extraData.size());
        w.End();
    }
    if (!h.groups.empty()) {
        w.Begin(911, h.constraintVersion);
        // The default group word exists only from version 2 on, so the version in the chunk header
        // decides whether the group count is the first or the second word.
        if (h.constraintVersion >= 2) w.U32(h.defaultGroupCRC);
        w.U32(uint32_t(h.groups.size()));
        for (const ModelConstraintGroup& g : h.groups) {
            w.U32(g.nameCRC);
            w.U32(uint32_t(g.constraints.size()));
            for (const ModelConstraint& c : g.constraints) {
                w.U32(c.word);
                w.U32(c.flags);
                // Constraints vary in size: without bit 0x2 or 0x4 only the word and flags are
                // written. Bit 0x2 gives two values and 0x4 alone gives three; with both set, 0x2
                // wins and two are written.
                if (c.flags & 0x6) {
                    for (uint32_t x : c.words) w.U32(x);
                    const int values = (c.flags & 0x2) ? 2 : 3;
                    for (int v = 0; v < values; ++v) w.F32(c.values[v]);
                }
            }
        }
        w.End();
    }
    if (h.flags) {
        w.Begin(912);
        w.U32(h.flags);
        w.End();
    }
    return w.Data();
}

// Writes the optional sub-model table first, then the header with its counts, the materials, the
// LODs and the morph names. No vertex or index bytes appear here, only the primitives' offsets and
// counts.
std::vector<uint8_t> GeometryBody(const ModelGeometry& g) {
    PakWriter w;
    if (!g.subModels.empty()) {
        w.Begin(820);
        w.U32(uint32_t(g.subModels.size()));
        for (const ModelSubModel& s : g.subModels) {
            WriteMatrix(w, ModelMatrix::Translation(s.offset[0], s.offset[1], s.offset[2]));
            w.U32(s.geometryCRC);
            w.U32(s.hierarchyCRC);
            w.U32(s.attachmentCRC);
            w.U32(s.flags);
        }
        w.End();
    }
    w.Begin(800);
    for (float f : g.sphere) w.F32(f);
    w.U32(0);
    // A lodCount of zero or more is declared in place of the real number, but the LOD chunks
    // written below still follow g.lods.
    w.U32(g.lodCount >= 0 ? uint32_t(g.lodCount) : uint32_t(g.lods.size()));
    w.U32(uint32_t(g.materials.size()));
    w.U32(uint32_t(g.morphs.size()));
    for (float f : g.distances) w.F32(f);
    w.U32(0);
    w.U32(DeclaredPrimitives(g));
    w.U32(DeclaredPalette(g));
    w.U32(0);
    std::vector<std::pair<uint32_t, uint32_t>> names;
    // Only this lookup table is sorted. The material chunks keep their order, because
    // materialAnimations selects its material by position.
    for (uint32_t i = 0; i < g.materials.size(); ++i) names.push_back({g.materials[i].nameCRC != 0 ? g.materials[i].nameCRC : PakCrc(g.materials[i].name), i});
    std::sort(names.begin(), names.end());
    for (auto& e : names) {
        w.U32(e.first);
        w.U32(e.second);
    }
    w.End();
    for (uint32_t materialIndex = 0; materialIndex < g.materials.size(); ++materialIndex) {
        const ModelMaterial& m = g.materials[materialIndex];
        // Points into g.materialAnimations rather than copying, and keeps the order in which this
        // material's animations were added; the table and the chunks below both depend on that
        // order.
        std::vector<const ModelMatAnim*> keyed;
        for (const auto& e : g.materialAnimations)
            if (e.first == materialIndex) keyed.push_back(&e.second);
        // Material chunk: the animation table (sorted by name CRC), the record, the animations.
        w.Begin(801);
        w.Begin(830);
        const uint32_t animationCount = m.animations + uint32_t(keyed.size());
        w.U32(animationCount);
        std::vector<std::pair<uint32_t, uint32_t>> anims;
        // Animations given only as a number get generated names, such as "BrickAnim0" for a
        // material called "Brick", and take the first indices. Keyed ones follow: with two
        // generated and one keyed, the keyed animation has index 2.
        for (uint32_t i = 0; i < m.animations; ++i) anims.push_back({PakCrc(m.name + "Anim" + std::to_string(i)), i});
        for (uint32_t i = 0; i < keyed.size(); ++i) anims.push_back({PakCrc(keyed[i]->name), m.animations + i});
        std::sort(anims.begin(), anims.end());
        for (auto& e : anims) {
            w.U32(e.first);
            w.U32(e.second);
        }
        w.End();
        // Version 3 keeps three contexts and its texture CRCs at 0x180; version 2 two contexts,
        // the same fields 0x70 lower.
        const uint32_t tail = m.recordVersion >= 3 ? 0x174 : 0x104;
        w.Begin(831, m.recordVersion);
        w.Zeros(0x20);
        w.U32(m.flags);
        if (m.textured && m.recordVersion >= 3) {
            // A context takes 0x70 bytes: 12 of header, six stage slots of 16 and 4 at the end.
            // Three of them reach from 0x24 to 0x174, and the twelve single bytes after the loop
            // reach 0x180.
            for (int c = 0; c < 3; ++c) {
                // Texture 0 at unit 0. Unlit: the texture. Lit: the texture times a dim
                // constant (light that never goes out), then plus the texture times the lit
                // colour (source 1; lighting stage 1).
                w.U8(1);
                w.Zeros(3);
                w.U8(0);
                // The stage count must agree with the stages written below: two when lit, one when
                // unlit.
                w.U8(m.lit ? 2 : 1);
                w.Zeros(2);
                w.U32(0);
                w.U32(m.lit ? 0x505050FFu : 0xFFFFFFFFu);
                w.U16(m.lit ? 0x0E3 : 0x003);
                w.U16(0x003);
                w.U32(0);
                w.U8(m.lit ? 0x01 : 0x00);
                w.Zeros(3);
                if (m.lit) {
                    w.U32(0xFFFFFFFFu);
                    w.U16(0xF13);
                    w.U16(0x00F);
                    w.U32(0);
                    w.U8(0x08);
                    w.Zeros(3);
                }
                // Pads the unused stage slots, four after two stages or five after one, so that
                // the context keeps its size whichever way it is lit.
                w.Zeros((m.lit ? 4 : 5) * 16 + 3);
                w.U8(m.lit ? 1 : 0);
            }
            w.U8(0);     // alpha reference
            w.U8(0xFF);  // no normal map
            w.U8(m.blend);
            w.U8(0);     // texture 0 reads UV set 0
            w.U8(0xFF);
            w.U8(0xFF);
            for (int i = 0; i < 3; ++i) w.U8(m.addressMode);
            w.Zeros(3);  // flat colour stage 0
        } else if (m.colour != 0 && m.recordVersion >= 3) {
            for (int c = 0; c < 3; ++c) {
                // No texture, one stage: colour and alpha from the stage constant, replace.
                // Shaded (not in the flat-colour context 2): a second stage adds the colour
                // times the lit colour (source 1; lighting stage 1) to the first stage's
                // colour dimmed as light that never goes out.
                const bool shaded = m.shaded && c != 2;
                w.Zeros(4);
                w.U8(0);
                w.U8(shaded ? 2 : 1);
                w.Zeros(2);
                w.U32(0);
                // A shaded first stage holds the dimmed colour and the second adds the lit part,
                // so surfaces facing away from the light keep 0x50 / 255 of their colour, a little
                // under a third.
                w.U32(shaded ? DimColour(m.colour, 0x50) : m.colour);
                w.U16(0xEEE);
                w.U16(0xEEE);
                w.Zeros(8);
                if (shaded) {
                    w.U32(m.colour);
                    w.U16(0xF1E);
                    w.U16(0x00F);
                    w.U32(0);
                    w.U8(0x08);
                    w.Zeros(3);
                }
                w.Zeros((shaded ? 4 : 5) * 16 + 3);
                w.U8(shaded ? 1 : 0);
            }
            w.U8(0);     // alpha reference
            w.U8(0xFF);  // no normal map
            w.U8(m.blend);
            for (int i = 0; i < 3; ++i) w.U8(0xFF);  // no UV sets
            w.Zeros(3 + 3);                          // address modes, flat colour stage 0
        } else {
            // Version 2 records come through here even when textured or coloured, since both
            // layouts above are for version 3. The 0x24 bytes already written are subtracted.
            w.Zeros(tail + 0x0C - 0x24);
        }
        w.U32(m.textureCRC);
        w.U32(kNone);
        w.U32(kNone);
        w.Zeros(tail + 0x24 - (tail + 0x18));
        w.End();
        // Generated animations are empty chunks that only hold their place. They must come before
        // the keyed ones, or the indices in the sorted table would select the wrong chunk.
        for (uint32_t i = 0; i < m.animations; ++i) {
            w.Begin(832);
            w.End();
        }
        for (const ModelMatAnim* a : keyed) WriteMaterialAnimation(w, *a);
        w.End();
    }
    for (const ModelLOD& l : g.lods) {
        w.Begin(kSubChunk_GeometryLOD);
        w.Begin(803, l.headerVersion);
        // Above version 5 the three group words are 32 bits wide. Version 5 writes 16, 32 and 16
        // bits, and version 4 or lower drops the middle word, so groups 0 and 2 must fit in 16
        // bits there.
        if (l.headerVersion > 5) w.U32(l.groups[0]);
        else w.U16(uint16_t(l.groups[0]));
        if (l.headerVersion > 4) w.U32(l.groups[1]);
        if (l.headerVersion > 5) w.U32(l.groups[2]);
        else w.U16(uint16_t(l.groups[2]));
        w.U32(l.index);
        w.U32(l.flags);
        w.End();
        for (const ModelPrimitive& p : l.prims) {
            w.Begin(804, l.primitiveVersion);
            // The order of these twelve words is the record layout. The palette length is taken
            // from the palette itself, so it matches the entries that follow, with the soft body
            // offset in between from version 8 on.
            for (uint32_t v : {p.material, p.vertexOffset, p.vertexArray, p.format, p.attrib, p.vertexCount,
                               p.indexOffset, p.indexCount, uint32_t(p.palette.size()), p.morphOffset, p.skinned,
                               p.flags})
                w.U32(v);
            if (l.primitiveVersion >= 8) w.U32(p.softBodyOffset);
            for (uint32_t b : p.palette) w.U32(b);
            w.End();
        }
        w.End();
    }
    if (!g.morphs.empty()) {
        w.Begin(821);
        std::vector<std::pair<uint32_t, uint32_t>> morphs;
        for (uint32_t i = 0; i < g.morphs.size(); ++i) morphs.push_back({PakCrc(g.morphs[i]), i});
        std::sort(morphs.begin(), morphs.end());
        for (auto& e : morphs) {
            w.U32(e.first);
            w.U32(e.second);
        }
        w.End();
    }
    return w.Data();
}

// Writes the LODs in the order used by GeometryBody and repeats their group words, index and
// flags, here always as 32-bit words whatever the header version.
void WriteGeometryStreamed(PakWriter& w, const ModelGeometry& g) {
    w.Begin(kChunk_GeometryLib, 1);
    w.Begin(kSubChunk_ResourceHeader);
    w.U32(0);
    w.End();
    for (const ModelLOD& l : g.lods) {
        w.Begin(kSubChunk_StreamedLOD);
        w.Begin(811);
        for (uint32_t v : {l.groups[0], l.groups[1], l.groups[2], l.index, l.flags}) w.U32(v);
        w.End();
        // Index and vertex chunks are written even when empty; morph and soft body chunks appear
        // only when they have data.
        w.Chunk(812, 0, l.indices.data(), l.indices.size());
        w.Chunk(813, 0, l.vertices.data(), l.vertices.size());
        if (!l.morph.empty()) w.Chunk(814, 0, l.morph.data(), l.morph.size());
        if (!l.softBody.empty()) w.Chunk(822, 0, l.softBody.data(), l.softBody.size());
        w.End();
    }
    w.End();
}

// The parameter blob is set only for a non-empty block, so other entries keep the resource's
// default.
PakResource GeometryEntry(const std::string& name, const ModelGeometry& g) {
    PakResource r;
    r.name = name;
    r.body = GeometryBody(g);
    if (!g.paramBlock.empty()) r.paramBlob = PakParamBlock::Blob(g.paramBlock);
    return r;
}

size_t WriteGeometryLibrary(PakWriter& w, const std::string& name, const ModelGeometry& g) {
    constexpr uint32_t kGeometryLib = 7;
    // The library, count and entry headers, then the resource header's fourth word.
    constexpr size_t kOffsetWord = 12 + 16 + 12 + 12 + 12;
    // Has to be taken before the library is written, since the size grows with it. If the writer
    // already holds 100 bytes, the result is 164, a position counted from the writer's start.
    const size_t at = w.Size() + kOffsetWord;
    WriteLibrary(w, kGeometryLib, {GeometryEntry(name, g)});
    return at;
}

std::vector<uint8_t> GeometryStreamedChunk(const ModelGeometry& g) {
    PakWriter w;
    WriteGeometryStreamed(w, g);
    return w.Data();
}

ModelGeometry SampleBox(const std::string& materialName) {
    ModelGeometry g;
    // Half the diagonal of a unit cube, sqrt(3) / 2, so the sphere passes through the corners.
    g.sphere[3] = 0.8660254f;
    g.materials.push_back({materialName, 0x800, PakCrc("BoxTexture")});
    // Six faces of four vertices: position and texture coordinates (stride 20).
    static const float faces[6][4][3] = {
        {{-.5f, -.5f, .5f}, {.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}},
        {{.5f, -.5f, -.5f}, {-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}},
        {{-.5f, .5f, .5f}, {.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}},
        {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}},
        {{.5f, -.5f, .5f}, {.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}},
        {{-.5f, -.5f, -.5f}, {-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}},
    };
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both LODs carry the same vertices and indices and differ only in their index number.
    for (uint32_t lodIndex = 0; lodIndex < 2; ++lodIndex) {
        ModelLOD l;
        l.index = lodIndex;
        l.groups[0] = 1;
        for (int f = 0; f < 6; ++f) {
            for (int v = 0; v < 4; ++v) {
                PutF32s(l.vertices, {faces[f][v][0], faces[f][v][1], faces[f][v][2], uv[v][0], uv[v][1]});
            }
            // Sub-meshes are drawn as one triangle strip: each face is the strip 1, 2, 0, 3
            // (triangles 0-1-2 and 0-2-3, wound alike), and consecutive faces are joined by
            // repeating the last index of one and the first of the next (triangles of no area).
            if (f > 0) {
                // Two joining indices plus four per face make six, so every face starts at an even
                // position and keeps its winding. The second face continues the strip as 3, 5, 5,
                // 6, 4, 7.
                PutU16(l.indices, uint16_t(f * 4 - 1));
                PutU16(l.indices, uint16_t(f * 4 + 1));
            }
            for (uint16_t i : {1, 2, 0, 3}) PutU16(l.indices, uint16_t(f * 4 + i));
        }
        ModelPrimitive p;
        p.vertexArray = 20;
        p.vertexCount = 24;
        // Six faces of four indices and five joins of two: 24 + 10 = 34.
        p.indexCount = 34;
        l.prims.push_back(p);
        g.lods.push_back(l);
    }
    return g;
}

ModelHierarchy SampleArm() {
    ModelHierarchy h;
    ModelBone shoulder;
    shoulder.name = "Shoulder";
    shoulder.local = ModelMatrix::Translation(0, 1, 0);
    ModelBone elbow;
    elbow.name = "Elbow";
    elbow.parent = 0;
    // The rotation comes first, so the elbow stays one unit along the shoulder's x axis. Its bind
    // position is (1, 1, 0) once the shoulder's offset is applied.
    elbow.local = ModelMatrix::RotationZ(1.5707964f) * ModelMatrix::Translation(1, 0, 0);
    h.bones = {shoulder, elbow};
    ModelConstraintGroup group;
    group.nameCRC = PakCrc("ArmLimits");
    ModelConstraint c;
    c.word = 1;
    // Bit 0x2 makes HierarchyBody write two values, the ones set below.
    c.flags = 0x2;
    c.values[0] = -1.0f;
    c.values[1] = 1.0f;
    group.constraints.push_back(c);
    h.groups.push_back(group);
    return h;
}

ModelGeometry SampleArmGeometry() {
    ModelGeometry g;
    g.sphere[3] = 2.0f;
    g.materials.push_back({"ArmMaterial", 0, kNone});
    ModelLOD l;
    l.groups[0] = 2;
    for (uint32_t bone = 0; bone < 2; ++bone) {
        ModelPrimitive p;
        // Offsets are in bytes and are read before this quad is appended: the second primitive
        // starts at vertex byte 48 and index byte 8. Its indices still run from 0 to 3, as they
        // count from its own vertex offset.
        p.vertexOffset = uint32_t(l.vertices.size());
        p.indexOffset = uint32_t(l.indices.size());
        p.vertexArray = 12;
        p.vertexCount = 4;
        p.indexCount = 4;
        p.skinned = 1;
        // One bone per primitive, so each quad follows a single bone as a rigid piece.
        p.palette = {bone};
        for (int v = 0; v < 4; ++v) PutF32s(l.vertices, {float(v & 1), float(v >> 1) * 0.2f, 0});
        // One strip over the quad, facing +z.
        for (uint16_t i : {0, 1, 2, 3}) PutU16(l.indices, i);
        l.prims.push_back(p);
    }
    g.lods.push_back(l);
    return g;
}

ModelGeometry SampleMorphQuad() {
    ModelGeometry g;
    g.materials.push_back({"FaceMaterial", 0, kNone});
    g.morphs = {"Smile"};
    ModelLOD l;
    l.groups[0] = 1;
    for (int v = 0; v < 4; ++v) PutF32s(l.vertices, {float(v & 1), float(v >> 1), 0});
    for (uint16_t i : {0, 1, 2, 3}) PutU16(l.indices, i);  // one strip, facing +z
    ModelPrimitive p;
    p.vertexArray = 12;
    p.vertexCount = 4;
    p.indexCount = 4;
    p.morphOffset = 0;
    l.prims.push_back(p);
    // Morph table of one target at 0, its delta list at 4: vertices 2 and 3 move up.
    PutU32(l.morph, 4);
    // Both words are 2: the list holds two deltas and starts at vertex 2. Six floats follow, a y
    // offset of 0.25 for each vertex, and an all-ones word closes the list.
    PutU32(l.morph, 2);
    PutU32(l.morph, 2);
    PutF32s(l.morph, {0, 0.25f, 0, 0, 0.25f, 0});
    PutU32(l.morph, 0xFFFFFFFFu);
    g.lods.push_back(l);
    return g;
}

// Adds a second, reversely wound copy of each strip by starting it at an odd position, where a
// strip's winding flips. The index buffer is rebuilt from nothing, so primitives that shared one
// range get separate copies, and calling this twice would double the strips again.
void MakeStripsTwoSided(ModelGeometry& g) {
    for (ModelLOD& l : g.lods) {
        std::vector<uint8_t> indices;
        for (ModelPrimitive& p : l.prims) {
            std::vector<uint8_t> strip;
            const size_t from = p.indexOffset, bytes = 2 * size_t(p.indexCount);
            if (from + bytes <= l.indices.size()) strip.assign(l.indices.begin() + from, l.indices.begin() + from + bytes);
            // Set only after the old offset has been used to cut out the strip; l.indices itself
            // is replaced after the loop because later primitives still read from it.
            p.indexOffset = uint32_t(indices.size());
            // Fewer than three indices, at two bytes each, form no triangle, so there is nothing
            // to turn round.
            if (strip.size() < 6) {
                indices.insert(indices.end(), strip.begin(), strip.end());
                continue;
            }
            // s, then s[n-1], s[0], s[0] (no area), then s from an odd position.
            const size_t n = strip.size() / 2;
            indices.insert(indices.end(), strip.begin(), strip.end());
            for (size_t k : {n - 1, size_t(0), size_t(0)}) indices.insert(indices.end(), {strip[2 * k], strip[2 * k + 1]});
            // After the three joining indices the copy would start at n + 3, which is even for an
            // odd n, so one more index is needed. The strip 0, 1, 2, 3 needs none and becomes 0,
            // 1, 2, 3, 3, 0, 0, 0, 1, 2, 3, with its copy at position 7.
            if (n % 2 == 1) indices.insert(indices.end(), {strip[0], strip[1]});
            indices.insert(indices.end(), strip.begin(), strip.end());
            // Counted from the rebuilt buffer, so it includes the joins: 4 indices become 11, and
            // 3 become 10.
            p.indexCount = uint32_t(indices.size() / 2) - p.indexOffset / 2;
        }
        l.indices = indices;
    }
}

ModelHierarchy SampleChain(uint32_t bones) {
    ModelHierarchy h;
    for (uint32_t i = 0; i < bones; ++i) {
        ModelBone b;
        b.name = "Bone" + std::to_string(i);
        // The first bone gets parent -1 and is the root; each later one hangs from the bone before
        // it. Zero bones give an empty hierarchy.
        b.parent = int32_t(i) - 1;
        b.local = i ? ModelMatrix::RotationZ(0.05f) * ModelMatrix::Translation(0.25f, 0, 0) : ModelMatrix();
        h.bones.push_back(b);
    }
    return h;
}

ModelGeometry SampleChainGeometry(uint32_t bones, uint32_t lods) {
    ModelGeometry g;
    g.materials.push_back({"ChainMaterial", 0, kNone});
    g.morphs = {"Bend"};
    for (uint32_t lodIndex = 0; lodIndex < lods; ++lodIndex) {
        ModelLOD l;
        l.index = lodIndex;
        // Rounds up so that a palette holds at most 19 bones: 40 bones give three primitives with
        // palettes of 19, 19 and 2.
        const uint32_t prims = (bones + 18) / 19;
        l.groups[0] = prims;
        for (uint32_t p = 0; p < prims; ++p) {
            ModelPrimitive prim;
            prim.vertexArray = 12;
            prim.vertexCount = 3;
            prim.indexCount = 3;
            prim.skinned = 1;
            for (uint32_t b = p * 19; b < bones && b < p * 19 + 19; ++b) prim.palette.push_back(b);
            l.prims.push_back(prim);
        }
        // One triangle serves all primitives of the LOD, whose offsets are left at their defaults;
        // the chain is about palettes, not shape. No morph bytes are added although a morph name
        // is declared, so the streamed data has no morph chunk.
        PutF32s(l.vertices, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        for (uint16_t i : {0, 1, 2}) PutU16(l.indices, i);
        g.lods.push_back(l);
    }
    return g;
}

}  // namespace tools
