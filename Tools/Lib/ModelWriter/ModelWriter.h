// Writes the bodies of hierarchy and geometry resources and the streamed data of geometries,
// and supplies the sample models (a textured box, a two-bone arm, a morph target) shared by the
// tests, the benchmarks and the demo data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

// A 4x4 row-major matrix (rows x axis, y axis, z axis, position).
struct ModelMatrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static ModelMatrix Translation(float x, float y, float z);
    // Rotation about z by an angle in radians (row vectors).
    static ModelMatrix RotationZ(float angle);
    // this applied first, then b.
    ModelMatrix operator*(const ModelMatrix& b) const;
    // Inverse of a rigid transform (rotation and translation).
    ModelMatrix RigidInverse() const;
};

struct ModelBone {
    std::string name;
    uint32_t nameCRC = 0;  // the name's CRC when only the CRC is known (0: that of `name`)
    int32_t parent = -1;
    ModelMatrix local;  // relative to the parent
    float sphere[4] = {0, 0, 0, 0.5f};
};

struct ModelConstraint {
    uint32_t word = 0;
    uint32_t flags = 0;  // 0x2: four words and two values; 0x4: four words and three values
    uint32_t words[4] = {};
    float values[3] = {};
};

struct ModelConstraintGroup {
    uint32_t nameCRC = 0;
    std::vector<ModelConstraint> constraints;
};

struct ModelHierarchy {
    std::vector<ModelBone> bones;
    uint32_t boneWord = 0;
    float boneValue = 0.0f;
    uint32_t flags = 0;                 // 0x1 static (written as 912 when not 0)
    bool transforms = true;             // write 905
    uint32_t colVolumes = 0;            // 903 when colVolumes + colExtra is not 0
    uint32_t colExtra = 0;
    std::vector<uint8_t> colData;
    std::vector<uint8_t> extraData;     // 906 with count 1 when not empty
    uint16_t constraintVersion = 2;     // 911 when groups is not empty
    uint32_t defaultGroupCRC = 0;
    std::vector<ModelConstraintGroup> groups;

    // Model-space bind matrix of bone i (its local matrices down from the root).
    ModelMatrix BindWorld(size_t i) const;
};

struct ModelPrimitive {
    uint32_t material = 0;
    uint32_t vertexOffset = 0;
    uint32_t vertexArray = 0;  // low byte: stride
    uint32_t format = 0;       // 0x8: 8-bit indices
    uint32_t attrib = 0xFFFFFFFFu;
    uint32_t vertexCount = 0;
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;
    uint32_t morphOffset = 0xFFFFFFFFu;
    uint32_t skinned = 0;
    uint32_t flags = 0;
    uint32_t softBodyOffset = 0xFFFFFFFFu;
    std::vector<uint32_t> palette;
};

struct ModelLOD {
    uint32_t index = 0;
    uint32_t flags = 0x1;
    uint32_t groups[3] = {0, 0, 0};  // primitive counts of the three groups (sum = prims.size())
    uint16_t headerVersion = 6;      // 4: 16-bit counts without group 1; 5: group 1 added
    uint16_t primitiveVersion = 8;   // 7: no soft-body word
    std::vector<ModelPrimitive> prims;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> morph;      // 814 when not empty
    std::vector<uint8_t> softBody;   // 822 when not empty
};

// A material animation as the file holds it: channels of a kind (0 texture matrix, 1 colour,
// 2 alpha reference, 3 intensity, 4 and 5 single values, 6 four values) and target, each with
// its keys: time, flags and the value words after the flags (a texture-matrix key: rotation if
// flag 0x20, two scales if 0x40, two translations if 0x10).
struct ModelMatAnimKey {
    float time;
    uint32_t flags;
    std::vector<uint32_t> words;
};
struct ModelMatAnimChannel {
    uint32_t kind, target;
    std::vector<ModelMatAnimKey> keys;
};
struct ModelMatAnim {
    std::string name;            // its entry in the material's animation table
    uint32_t autoPlayFlags = 0;  // not 0: the object plays it when it starts
    std::vector<ModelMatAnimChannel> channels;
};

// One material animation chunk (832).
void WriteMaterialAnimation(PakWriter& w, const ModelMatAnim& anim);

struct ModelMaterial {
    std::string name;
    uint32_t flags = 0;
    uint32_t textureCRC = 0xFFFFFFFFu;
    uint16_t recordVersion = 3;  // 3: 408-byte record; 2: 296-byte record with two contexts
    uint32_t animations = 0;     // empty animations named "<name>Anim<i>"
    // 0: every context left empty (no combiner stage). Otherwise, in a version-3 record, each
    // context draws this flat colour (0xRRGGBBAA) through one combiner stage, and blend is the
    // record's blend mode (0 opaque, 3 alpha blend).
    uint32_t colour = 0;
    uint8_t blend = 0;
    // Textured (version-3 record, colour ignored): each context draws texture 0 through UV set
    // 0, times the lit colour (source 1) when lit, else alone; alpha from the texture.
    bool textured = false;
    bool lit = true;
    uint8_t addressMode = 0;  // 0 repeat, 1 clamp
    // Untextured and shaded: the colour lit by the scene's lights (the mesh carries normals),
    // over the colour dimmed as light that never goes out; the flat-colour context stays flat.
    bool shaded = false;
    uint32_t nameCRC = 0;  // the material's name CRC; 0: the CRC of `name`
};

struct ModelSubModel {
    uint32_t geometryCRC = 0;
    uint32_t hierarchyCRC = 0xFFFFFFFFu;
    uint32_t attachmentCRC = 0xFFFFFFFFu;
    uint32_t flags = 0;
    float offset[3] = {0.0f, 0.0f, 0.0f};  // where the sub-model sits in the model
};

struct ModelGeometry {
    float sphere[4] = {0, 0, 0, 1};
    float distances[4] = {0, 10, 20, 40};
    std::vector<ModelMaterial> materials;
    std::vector<ModelLOD> lods;
    std::vector<std::string> morphs;  // 821 when not empty
    std::vector<ModelSubModel> subModels;  // 820 when not empty
    // Declared totals; negative: counted from the LODs.
    int64_t primitiveTotal = -1;
    int64_t paletteTotal = -1;
    int64_t lodCount = -1;
    // Keyed animations of the materials: (material index, animation), each written after that
    // material's empty ones, in this order.
    std::vector<std::pair<uint32_t, ModelMatAnim>> materialAnimations;
    // The tuning block the geometry's library entry carries for the objects showing it (without
    // its size word, as ParamBlockBuilder::Bytes gives it); empty: none.
    std::vector<uint8_t> paramBlock;
};

// The body chunk payloads (a sequence of sub-chunks) the loaders read.
std::vector<uint8_t> HierarchyBody(const ModelHierarchy& h);
std::vector<uint8_t> GeometryBody(const ModelGeometry& g);
// A geometry's library entry named `name`: its body and, when it carries one, its parameter block.
PakResource GeometryEntry(const std::string& name, const ModelGeometry& g);
// Writes that entry as a geometry library chunk of its own; where in the writer the entry's
// streamed-data offset word lies (patched once its streamed data is written).
size_t WriteGeometryLibrary(PakWriter& w, const std::string& name, const ModelGeometry& g);
// The geometry's streamed data as one whole chunk: a header sub-chunk, then one sub-chunk per
// LOD (header, index data, vertex data, optional 814 and 822).
std::vector<uint8_t> GeometryStreamedChunk(const ModelGeometry& g);
// The same written into an open writer (for packages).
void WriteGeometryStreamed(PakWriter& w, const ModelGeometry& g);

// Sample models. The box: 24 textured vertices, a strip of 34 16-bit indices (faces wound
// counter-clockwise seen from outside), one material, two LODs.
ModelGeometry SampleBox(const std::string& materialName = "BoxMaterial");
// The arm: two bones ("Shoulder", "Elbow") one unit apart, bent by 90 degrees at the elbow.
ModelHierarchy SampleArm();
// The arm's mesh: one skinned primitive per bone (palette of one) in one LOD.
ModelGeometry SampleArmGeometry();
// A quad with one morph target ("Smile") moving two vertices.
ModelGeometry SampleMorphQuad();
// Makes every primitive's strip show from both sides: the strip, a join of triangles of no
// area, then the same strip again at odd parity (every triangle in the other winding).
// Primitives laid out one after another in the LOD's index data (16-bit indices) stay so.
void MakeStripsTwoSided(ModelGeometry& g);
// A chain of `bones` bones with `lods` LODs (benchmarks).
ModelHierarchy SampleChain(uint32_t bones);
ModelGeometry SampleChainGeometry(uint32_t bones, uint32_t lods);

}  // namespace tools

namespace tools {

// Writes the demo models into an open package writer, just before its own streamed data area
// would start: the hierarchy and geometry libraries, a game object chunk with the 3D objects
// ("Crate", its instance "CrateTwin", "Arm", "ArmLamp" hung on the arm's "Elbow" bone, "Face"),
// then the streamed data area with each geometry's streamed chunk, whose offsets the library
// entries name. What the caller writes afterwards lies in the streamed area.
void WriteDemoModels(PakWriter& w);

}  // namespace tools
