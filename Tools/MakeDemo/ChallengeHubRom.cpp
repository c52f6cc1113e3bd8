// The game ROM's challenge hub.
#include "Tools/MakeDemo/ChallengeHubRom.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeCamera.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeDetailsHUD.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/MakeDemo/ChallengeRom.h"
#include "Tools/MakeDemo/HubScreensRom.h"

namespace challengehub {

namespace {

// Builds the challenge hub's package and saves it to the ROM folder. Small helpers make the
// objects, markers, parameter blocks and details panel, and SaveChallengeHub writes them in
// package order, merging in the strings, windows, textures, blocks, classes and objects of the
// other hub screens. The node map and the textures are written in two parts: a library entry early
// on, whose patches are kept, and the data itself after the game objects.
constexpr uint32_t kHubPackage = 8;
constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kBinaryDataChunk = 22;
constexpr uint32_t kTextureChunk = 9;

// Makes an object run by the logic class `className`, without a parameter block; a caller that
// needs one adds it afterwards, as the node map does. The camera is the one object here that
// passes a type other than the default.
tools::PakGameObj HubObject(const std::string& name, const std::string& className, uint32_t crc, uint32_t type = 257) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.type = type;
    o.hasLogic = true;
    o.logic.className = className;
    return o;
}

// A bare position with no logic class, found by its CRC.
tools::PakGameObj Marker(const std::string& name, uint32_t crc, float x, float y, float z) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    return o;
}

// The node map resource (binary data, type 6), loaded with the package.
tools::PakStreamedEntry NodeMapEntry() {
    return tools::BinaryDataEntry("WebOfChallengeNodeMap", WebOfChallengeObj::kNodeMapCRC, tools::DemoNodeMapBytes());
}

// The strands' colours: game sessions 0 and 1, then the three package bands.
std::vector<uint8_t> ColorsBlock() {
    // The block's fixed part is 20 bytes, which ends just after the second array header; the
    // colours themselves are appended behind it.
    tools::ParamBlockBuilder b(20);
    const float sessions[2][4] = {{0.9f, 0.8f, 0.3f, 1.0f}, {0.4f, 0.8f, 1.0f, 1.0f}};
    const float bands[3][4] = {{0.9f, 0.5f, 0.2f, 1.0f}, {0.6f, 0.9f, 0.4f, 1.0f}, {0.8f, 0.5f, 0.9f, 1.0f}};
    // Appends the colours as one record, then fills in the array header at `field`. The pointer
    // doesn't carry the number of rows, so `n` must match the table passed in.
    auto array = [&b](size_t field, const float (*colours)[4], uint32_t n) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t v;
                // Record takes 32-bit words, so the float's bits are copied unchanged (1.0 becomes
                // 0x3F800000); a plain conversion would store the integer 1.
                std::memcpy(&v, &colours[i][c], 4);
                words.push_back(v);
            }
        }
        const size_t at = b.Record(words);
        // The offset goes at `field` and the count two bytes after it: the sessions use bytes 12
        // and 14 with a count of 2, the bands bytes 16 and 18 with a count of 3. The record must
        // be appended first, since its position is what the offset points to.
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

// The details panel on the lower screen: a dark band under the menu bar's title with the
// node's title, type, text and best value; its strings (the type names and "NO RECORD"); the
// other screens' windows and strings beside them.
void WriteDetailsPanel(tools::PakWriter& w, const hubscreens::HubScreensData& screens) {
    tools::WriteLanguageMap(w, {1});
    tools::PakStringTable table;
    table.name = "WebOfChallengeText";
    const char16_t* const types[WebOfChallengeDetailsHUD::kTypeNameCount] = {u"TIME TRIAL", u"FEWEST HITS", u"TIME",
                                                                            u"COMBO",      u"COUNT",       u"COLLECT"};
    // Pairs each type name with the CRC at the same index, so the order of the names must follow
    // kTypeNameCRCs. If the count grows, add names too, or the extra entries are null pointers.
    for (uint32_t i = 0; i < WebOfChallengeDetailsHUD::kTypeNameCount; ++i) {
        table.rows.push_back({table.name + std::to_string(i), {types[i]}, {}, WebOfChallengeDetailsHUD::kTypeNameCRCs[i]});
    }
    table.rows.push_back({table.name + "NoRecord", {u"NO RECORD"}, {}, WebOfChallengeDetailsHUD::kNoRecordCRC});
    // The challenges' own texts (the game HUD's copies are not loaded in the front end).
    table.rows.push_back({table.name + "Title", {u"A TO B"}, {}, challengerom::kTitleCRC});
    table.rows.push_back({table.name + "Subtitle", {u"RUN FROM A TO B"}, {}, challengerom::kSubtitleCRC});
    uint32_t row = 0;
    // The running number keeps these row names distinct; each text keeps the CRC its screen gave
    // it.
    for (const auto& [crc, text] : screens.strings) table.rows.push_back({"HubScreensText" + std::to_string(row++), {text}, {}, crc});
    tools::WriteStringTableLibrary(w, {table});
    // The dark band's CRC, which the four text windows also use as their parent.
    constexpr uint32_t kBase = 0xB9AC8D3Eu;
    // A full-width text window on the band; only its name, CRC, top and height vary. The four rows
    // are spaced so that they don't overlap: the title ends at 0.24 and the type starts at 0.26,
    // and the last row ends at 0.96.
    auto text = [](const std::string& name, uint32_t crc, float y, float h) {
        huddemo::PlainWindow t = huddemo::Quad(name, crc, 1, 0.0f, y, 1.0f, h, 0xFFFFFFFFu, 0x201u, 2);
        t.parentCrc = kBase;
        t.text = true;
        return t;
    };
    std::vector<huddemo::PlainWindow> windows = {
        huddemo::Quad("WebDetails", kBase, 1, 0.05f, 0.27f, 0.9f, 0.44f, 0x182040F0u, 0x20, 720),
        text("WebDetailsTitle", 0x23F527F2u, 0.02f, 0.22f), text("WebDetailsType", 0xD75E64EEu, 0.26f, 0.2f),
        text("WebDetailsBody", 0xEAB871B4u, 0.48f, 0.22f), text("WebDetailsBest", 0xADAB90BEu, 0.74f, 0.22f)};
    // The other screens' windows join the same list, so a single call writes one window library
    // for all of them.
    windows.insert(windows.end(), screens.windows.begin(), screens.windows.end());
    huddemo::WritePlainWindowLibrary(w, windows);
}

}  // namespace

bool SaveChallengeHub(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kHubPackage, "game", "challenge hub");
    const std::vector<tools::PakStreamedEntry> data = {NodeMapEntry()};
    // The patches are needed again for the node map's data near the end, so `data` must keep its
    // entries and their order until then.
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(w, kBinaryDataChunk, data);
    // The upgrade shop, the memo screen and the newspaper screen.
    const hubscreens::HubScreensData screens = hubscreens::ShopAndMemo();
    WriteDetailsPanel(w, screens);
    const std::vector<size_t> texturePatches = tools::WriteStreamedLibrary(w, kTextureChunk, screens.textures);
    std::vector<tools::NamedParamBlock> blocks = {{"WebOfChallengeColorsArgs", WebOfChallengeObj::kColorsArgsCRC, ColorsBlock()}};
    blocks.insert(blocks.end(), screens.blocks.begin(), screens.blocks.end());
    tools::WriteParamBlockLibrary(w, blocks, 8800);
    std::vector<tools::PakResource> classes;
    // The seven classes that the hub's own objects name below. The other screens add theirs from
    // their own list.
    for (const char* c : {"WebOfChallengeControl", "WebOfChallengeObj", "WebOfChallengeCamera", "WebOfChallengeAdvertiser",
                          "WebOfChallengeBackground", "WebOfChallengeHUD", "WebOfChallengeDetailsHUD"}) {
        classes.push_back(tools::LogicResource(c));
    }
    for (const char* c : screens.classes) classes.push_back(tools::LogicResource(c));
    tools::WriteLibrary(w, kLogicLibrary, classes);
    // Built apart from the list because it alone of the hub's own objects carries a parameter
    // block, which must be set before the object is copied into the list.
    tools::PakGameObj map = HubObject("WebOfChallengeObj", "WebOfChallengeObj", WebOfChallengeObj::kObjectCRC);
    map.logic.hasParamBlock = true;
    map.logic.paramBlock = {8801, tools::PakParamBlock::Blob(MapBlock())};
    // The level panel's CRC is computed from its name, so renaming it changes the CRC; the other
    // objects use fixed constants. The overview marker sits 8 units along negative z from the
    // plane marker at the origin.
    std::vector<tools::PakGameObj> objects = {
        HubObject("WebOfChallengeControl", "WebOfChallengeControl", WebOfChallengeControl::kObjectCRC),
        map,
        HubObject("WebOfChallengeAdvertiser", "WebOfChallengeAdvertiser", WebOfChallengeObj::kAdvertiserCRC),
        HubObject("WebOfChallengeBackground", "WebOfChallengeBackground", WebOfChallengeControl::kBackgroundCRC),
        HubObject("WebOfChallengeDetails", "WebOfChallengeDetailsHUD", WebOfChallengeObj::kDetailsPanelCRC),
        HubObject("WebOfChallengeLevelPanel", "WebOfChallengeHUD", tools::PakCrc("WebOfChallengeLevelPanel")),
        HubObject("WebOfChallengeCamera", "WebOfChallengeCamera", WebOfChallengeObj::kCameraCRC, 261),
        Marker("WebOfChallengePlane", WebOfChallengeCamera::kPlaneMarkerCRC, 0.0f, 0.0f, 0.0f),
        Marker("WebOfChallengeOverview", WebOfChallengeCamera::kOverviewMarkerCRC, 0.0f, 0.0f, -8.0f)};
    objects.insert(objects.end(), screens.objects.begin(), screens.objects.end());
    tools::WriteGameObjChunk(w, objects);
    // The data area opens after the last object, and each set of entries is then written with the
    // patches its own library call returned.
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, data, patches);
    tools::WriteStreamedData(w, screens.textures, texturePatches);
    // A failed save is reported on stderr and returned as false, so the caller can stop the build.
    if (w.SaveToRom(root, "Data/ChallengeHub.pak")) return true;
    std::fprintf(stderr, "MakeDemo: cannot write %s/Data/ChallengeHub.pak\n", root.c_str());
    return false;
}

}  // namespace challengehub
