// The game ROM's challenge hub.
#include "Tools/MakeDemo/ChallengeHubRom.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace challengehub {

namespace {

constexpr uint32_t kHubPackage = 8;
constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kBinaryDataChunk = 22;

tools::PakGameObj HubObject(const std::string& name, const std::string& className, uint32_t crc, uint32_t type = 257) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.type = type;
    o.hasLogic = true;
    o.logic.className = className;
    return o;
}

tools::PakGameObj Marker(const std::string& name, uint32_t crc, float x, float y, float z) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    return o;
}

// The node map resource (binary data, type 6), loaded with the package.
tools::PakStreamedEntry NodeMapEntry() {
    const std::vector<uint8_t> bytes = tools::DemoNodeMapBytes();
    tools::PakStreamedEntry e;
    e.name = "WebOfChallengeNodeMap";
    e.crc = WebOfChallengeObj::kNodeMapCRC;
    e.bodyVersion = 1;
    e.body = tools::BinaryDataBody(uint32_t(bytes.size()));
    e.preload = 1;
    tools::PakWriter data;
    data.Begin(22, 1);
    data.Begin(0, 1);
    data.U32(uint32_t(bytes.size()));
    data.End();
    data.Begin(1, 1);
    for (uint8_t b : bytes) data.U8(b);
    data.End();
    data.End();
    e.streamed = data.Data();
    return e;
}

// The strands' colours: game sessions 0 and 1, then the three package bands.
std::vector<uint8_t> ColorsBlock() {
    tools::ParamBlockBuilder b(20);
    const float sessions[2][4] = {{0.9f, 0.8f, 0.3f, 1.0f}, {0.4f, 0.8f, 1.0f, 1.0f}};
    const float bands[3][4] = {{0.9f, 0.5f, 0.2f, 1.0f}, {0.6f, 0.9f, 0.4f, 1.0f}, {0.8f, 0.5f, 0.9f, 1.0f}};
    auto array = [&b](size_t field, const float (*colours)[4], uint32_t n) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t v;
                std::memcpy(&v, &colours[i][c], 4);
                words.push_back(v);
            }
        }
        const size_t at = b.Record(words);
        b.SelfOffset(field, at);
        b.U16(field + 2, uint16_t(n));
    };
    array(12, sessions, 2);
    array(16, bands, 3);
    return b.Bytes();
}

// The node map's parameter block: camera blends 0.15, strands 0.05 thick, no texture, no music.
std::vector<uint8_t> MapBlock() {
    tools::ParamBlockBuilder b(32);
    b.F32(12, 0.15f);
    b.F32(16, 0.15f);
    b.F32(20, 0.05f);
    b.U32(24, 0xFFFFFFFFu);
    b.U32(28, 0xFFFFFFFFu);
    return b.Bytes();
}

}  // namespace

bool SaveChallengeHub(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kHubPackage, "game", "challenge hub");
    const std::vector<tools::PakStreamedEntry> data = {NodeMapEntry()};
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(w, kBinaryDataChunk, data);
    tools::WriteParamBlockLibrary(w, {{"WebOfChallengeColorsArgs", WebOfChallengeObj::kColorsArgsCRC, ColorsBlock()}}, 8800);
    std::vector<tools::PakResource> classes;
    for (const char* c : {"WebOfChallengeControl", "WebOfChallengeObj", "WebOfChallengeCamera", "WebOfChallengeAdvertiser",
                          "WebOfChallengeBackground", "WebOfChallengeHUD", "WebOfChallengeDetailsHUD"}) {
        classes.push_back(tools::LogicResource(c));
    }
    tools::WriteLibrary(w, kLogicLibrary, classes);
    tools::PakGameObj map = HubObject("WebOfChallengeObj", "WebOfChallengeObj", WebOfChallengeObj::kObjectCRC);
    map.logic.hasParamBlock = true;
    map.logic.paramBlock = {8801, tools::PakParamBlock::Blob(MapBlock())};
    const std::vector<tools::PakGameObj> objects = {
        HubObject("WebOfChallengeControl", "WebOfChallengeControl", WebOfChallengeControl::kObjectCRC),
        map,
        HubObject("WebOfChallengeAdvertiser", "WebOfChallengeAdvertiser", WebOfChallengeObj::kAdvertiserCRC),
        HubObject("WebOfChallengeBackground", "WebOfChallengeBackground", WebOfChallengeControl::kBackgroundCRC),
        HubObject("WebOfChallengeDetails", "WebOfChallengeDetailsHUD", WebOfChallengeObj::kDetailsPanelCRC),
        HubObject("WebOfChallengeLevelPanel", "WebOfChallengeHUD", tools::PakCrc("WebOfChallengeLevelPanel")),
        HubObject("WebOfChallengeCamera", "WebOfChallengeCamera", WebOfChallengeObj::kCameraCRC, 261),
        Marker("WebOfChallengePlane", WebOfChallengeCamera::kPlaneMarkerCRC, 0.0f, 0.0f, 0.0f),
        Marker("WebOfChallengeOverview", WebOfChallengeCamera::kOverviewMarkerCRC, 0.0f, 0.0f, -8.0f)};
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, data, patches);
    if (w.SaveToRom(root, "Data/ChallengeHub.pak")) return true;
    std::fprintf(stderr, "MakeDemo: cannot write %s/Data/ChallengeHub.pak\n", root.c_str());
    return false;
}

}  // namespace challengehub
