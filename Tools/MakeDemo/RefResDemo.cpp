// The demo's streamed level package.
#include "Tools/MakeDemo/RefResDemo.h"

#include <cstdio>
#include <vector>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace streamlevel {

namespace {

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kBinaryDataLibrary = 22;
constexpr uint32_t kTypeLogicCode = 1;
constexpr uint32_t kTypeBinaryData = 6;

tools::PakStringTable Strings(const char* name, uint32_t mask, const std::u16string& title,
                              const std::u16string& line1, const std::u16string& line2) {
    tools::PakStringTable t;
    t.name = name;
    t.languageMask = mask;
    t.rows.push_back({"Title", {title}, {{0.0f, 0.0f}}});
    t.rows.push_back({"Subtitle", {line1, line2}, {{0.0f, 1.5f}, {1.5f, 3.0f}}});
    return t;
}

// A library of streamed binary data: each entry's header names where its data chunk will be;
// the offsets are patched once the streamed data area is written.
struct Streamed {
    std::string name;
    std::vector<std::pair<uint32_t, uint32_t>> refs;
    uint32_t words;
    size_t offsetAt = 0;
};

void WriteStreamedLibrary(tools::PakWriter& w, std::vector<Streamed>& entries) {
    w.Begin(kBinaryDataLibrary, 1);
    w.Begin(0, 1);
    w.U32(uint32_t(entries.size()));
    w.End();
    for (Streamed& e : entries) {
        w.Begin(kSubChunk_LibraryEntry, 1);
        w.Begin(kSubChunk_ResourceHeader, 5);
        w.U32(tools::PakCrc(e.name));
        w.U32(0);
        w.U32(0xFFFFFFFFu);  // every language
        e.offsetAt = w.Size();
        w.U32(0);            // data offset, patched
        w.U32(0);
        w.U32(tools::PakCrc(e.name));  // content identity
        std::vector<uint8_t> name(64, 0);
        for (size_t i = 0; i < e.name.size() && i < 63; ++i) name[i] = uint8_t(e.name[i]);
        w.Bytes(name.data(), name.size());
        w.End();
        if (!e.refs.empty()) {
            w.Begin(kSubChunk_RefList, 1);
            for (const auto& r : e.refs) {
                w.U32(r.first);
                w.U32(r.second);
            }
            w.End();
        }
        // The body: a first sub-chunk beginning with the data's size.
        w.Begin(kSubChunk_EntryBody, 1);
        w.Begin(1, 1);
        w.U32(e.words * 4);
        w.End();
        w.End();
        w.End();
    }
    w.End();
}

}  // namespace

bool WriteStreamLevel(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kStreamLevelIndex, "demo", "streamed level");
    // Column 0 English, column 1 French.
    tools::WriteLanguageMap(w, {1, 2});
    tools::WriteStringTableLibrary(
        w, {Strings("LevelTextEn", 0x1, u"The Courtyard", u"Mind the gap.", u"Keep moving."),
            Strings("LevelTextFr", 0x2, u"La Cour", u"Attention a la marche.", u"Avancez.")});
    // Two resources that refer to each other, and one on its own.
    tools::PakResource ringA = tools::LogicResource("RingA");
    ringA.refs = {{kTypeLogicCode, tools::PakCrc("RingB")}};
    tools::PakResource ringB = tools::LogicResource("RingB");
    ringB.refs = {{kTypeLogicCode, tools::PakCrc("RingA")}};
    tools::WriteLibrary(w, kLogicLibrary, {ringA, ringB, tools::LogicResource("Solo")});
    // Streamed data: three blobs, the first two referencing each other.
    std::vector<Streamed> blobs = {{"BlobNear", {{kTypeBinaryData, tools::PakCrc("BlobFar")}}, 16},
                                   {"BlobFar", {{kTypeBinaryData, tools::PakCrc("BlobNear")}}, 32},
                                   {"BlobAlone", {}, 8}};
    WriteStreamedLibrary(w, blobs);
    // HUD: a title (text) with a wide and a narrow variant, and an icon on the lower screen.
    tools::PakHUDWindow wide;
    wide.flags = 0x11;
    wide.text = true;
    wide.stringCRC = tools::PakCrc("Title");
    tools::PakHUDWindow narrow = wide;
    narrow.flags = 0x1;
    tools::PakHUDWindow icon;
    icon.screen = 1;
    icon.image = true;
    tools::WriteHUDWindowLib(w, {{"TitleWnd", 0xFFFFFFFFu, {wide, narrow}, {}},
                                 {"IconWnd", 0xFFFFFFFFu, {icon}, {{kTypeBinaryData, tools::PakCrc("BlobAlone")}}}});
    // Environments, and the light grids of the first.
    tools::PakEnvironment courtyard;
    courtyard.name = "Courtyard";
    courtyard.occluderCRCs = {tools::PakCrc("Wall"), tools::PakCrc("Gate")};
    courtyard.lightGridCRCs = {tools::PakCrc("SunGrid")};
    tools::PakEnvironment cellar;
    cellar.name = "Cellar";
    cellar.occluderCRCs = {tools::PakCrc("Pillar")};
    tools::WriteEnvironments(w, {courtyard, cellar});
    tools::WriteEnvironmentLightGrids(w, {"MorningGrid", "EveningGrid"});
    // Objects: an active keeper using the ring and a blob, an inactive one using the lone resource.
    tools::PakGameObj keeper;
    keeper.name = "Keeper";
    keeper.refResources = {{kTypeLogicCode, tools::PakCrc("RingA")}, {kTypeBinaryData, tools::PakCrc("BlobNear")}};
    tools::PakGameObj idle;
    idle.name = "Idle";
    idle.flags = 0;
    idle.refResources = {{kTypeLogicCode, tools::PakCrc("Solo")}};
    tools::PakGameObj child;
    child.name = "Lantern";
    child.parentCRC = tools::PakCrc("Keeper");
    tools::WriteGameObjChunk(w, {child, keeper, idle});
    // The streamed data area, in the order of the library.
    tools::WriteStreamedDataStart(w);
    for (const Streamed& b : blobs) {
        w.PatchU32(b.offsetAt, uint32_t(w.Size()));
        // A data chunk: a first sub-chunk (its size), then the data.
        w.Begin(6, 1);
        w.Begin(1, 1);
        w.U32(b.words * 4);
        w.End();
        w.Begin(2, 1);
        for (uint32_t i = 0; i < b.words; ++i) w.U32(i);
        w.End();
        w.End();
    }
    return w.SaveToRom(root, "Data/StreamLevel.pak");  // a failure is named by the writer
}

const char* StreamLevelScript() {
    return "45 load 7            # StreamLevel: strings, HUD, environments, referenced resources\n"
           "47 activate 7\n"
           "50 strings 7         # text of the console language\n"
           "55 environment 7 1 1 # Cellar: octree only\n"
           "60 environment 7 0 0 # Courtyard: every part off\n"
           "62 environment 7 0 63\n"
           "65 language 1        # English\n"
           "75 strings 7         # the same rows after the language change\n"
           "80 deactivate 7\n"
           "82 unload 7          # objects go: their references are released, cycles as a whole\n";
}

}  // namespace streamlevel
