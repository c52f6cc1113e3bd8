// The 3D objects of the demo data and their resources.
#include <cstring>
#include <utility>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

constexpr uint32_t kHierarchyLib = 5;
constexpr uint32_t kGeometryType = 3;
constexpr uint32_t kTextureLib = 9;

PakGameObj Object(const std::string& name, float x, float z) {
    PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    o.position[0] = x;
    o.position[2] = z;
    return o;
}

uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The animation's update-frequency curves of the object record (visible at 204, hidden at
// 240): every frame up close, every 0.05 s at 12 units and 0.15 s at 20; out of view twice as
// rarely and not at all beyond 30 units.
void AddUpdateCurves(PakGameObj& o) {
    const float visible[7] = {5.0f, 0.0f, 12.0f, 0.05f, 20.0f, 0.15f, 0.0f};
    const float hidden[7] = {5.0f, 0.0f, 12.0f, 0.1f, 20.0f, 0.3f, 30.0f};
    for (uint32_t at : {204u, 240u}) {
        const float* v = at == 204 ? visible : hidden;
        o.recordWords.push_back({at, 0x2D2D0000u});
        o.recordWords.push_back({at + 4, 36u});
        for (uint32_t i = 0; i < 7; ++i) o.recordWords.push_back({at + 8 + 4 * i, FloatWord(v[i])});
    }
}

}  // namespace

void WriteDemoModels(PakWriter& w) {
    std::vector<std::pair<std::string, ModelGeometry>> geometries = {
        // The crate: planks in a frame on every side, lit by the scene's lights.
        {"CrateMesh", DemoTexturedBox(DemoTexturedMaterial("CrateMaterial", "CrateWoodTex", 0x800, true))},
        {"ArmMesh", SampleArmGeometry()},
        {"FaceMesh", SampleMorphQuad()},
    };
    // The face's material is written as an older (version-2) record; the arm draws a flat colour.
    geometries[2].second.materials[0].recordVersion = 2;
    geometries[1].second.materials[0].colour = 0x50B060FFu;
    // The arm's flat limbs show from either side.
    MakeStripsTwoSided(geometries[1].second);
    PakResource arm;
    arm.name = "ArmSkeleton";
    arm.body = HierarchyBody(SampleArm());
    WriteLibrary(w, kHierarchyLib, {arm});
    const std::vector<PakStreamedEntry> textures = {DemoTextureEntry("CrateWoodTex", DemoWoodCrateImage(), 3)};
    const std::vector<size_t> texturePatches = WriteStreamedLibrary(w, kTextureLib, textures);
    std::vector<size_t> offsetWords;
    for (const auto& g : geometries) offsetWords.push_back(WriteGeometryLibrary(w, g.first, g.second));

    PakGameObj crate = Object("Crate", 0, 0);
    crate.recordWords = {{80, 0xFFFFFFFFu}, {84, PakCrc("CrateMesh")}, {88, 1}};
    PakGameObj twin = Object("CrateTwin", 2, 0);
    twin.copySourceCRC = PakCrc("Crate");
    PakGameObj robot = Object("Arm", -3, 0);
    robot.recordWords = {{80, PakCrc("ArmSkeleton")}, {84, PakCrc("ArmMesh")}};
    PakGameObj lamp;
    lamp.name = "ArmLamp";
    lamp.position[1] = 0.25f;
    lamp.parentCRC = PakCrc("Arm");
    lamp.parentBoneCRC = PakCrc("Elbow");
    PakGameObj face = Object("Face", 0, 4);
    face.recordWords = {{80, 0xFFFFFFFFu}, {84, PakCrc("FaceMesh")}};
    // Each object references its geometry, so the geometry's streamed data is loaded for it.
    crate.refResources = {{kGeometryType, PakCrc("CrateMesh")}};
    robot.refResources = {{kGeometryType, PakCrc("ArmMesh")}};
    face.refResources = {{kGeometryType, PakCrc("FaceMesh")}};
    AddUpdateCurves(robot);
    AddUpdateCurves(face);
    WriteGameObjChunk(w, {crate, twin, robot, lamp, face});

    WriteStreamedDataStart(w);
    for (size_t i = 0; i < geometries.size(); ++i) {
        w.PatchU32(offsetWords[i], uint32_t(w.Size()));
        WriteGeometryStreamed(w, geometries[i].second);
    }
    WriteStreamedData(w, textures, texturePatches);
}

}  // namespace tools
