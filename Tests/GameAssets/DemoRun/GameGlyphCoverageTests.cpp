// Every string of the game ROM's string tables, in every language, draws with the ROM's font:
// each character the HUD draws as a glyph (conversion codes and their arguments aside) is one
// of the built-in bitmap font's. And every string the game's HUD classes name is in those
// tables, in every language the ROM carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Languages.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKStringTables.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "GameAssets/GameLogic/Common/HUD/HUDLoadingScreen.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/HUD/HUDVelkarEssence.h"
#include "GameAssets/GameLogic/Common/HUD/Options/HUDOptionsScreen.h"
#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"
#include "GameAssets/GameLogic/Common/HUD/PauseMenu.h"
#include "GameAssets/GameLogic/Main/HUD/HUDButtonHelper.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/StartupControl.h"
#include "GameAssets/GameLogic/Main/Misc/DemoFrontScreen.h"
#include "Tools/Lib/PakTree/PakTree.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

// The characters that follow a conversion code as its arguments.
uint32_t ArgumentCount(char16_t c) {
    switch (c) {
    case kHUDTxt_PushColor: return 4;
    case kHUDTxt_PushAltColor:
    case kHUDTxt_FloatWP:
    case kHUDTxt_ShiftY:
    case kHUDTxt_IntZero:
    case kHUDTxt_IntPad:
    case kHUDTxt_FloatZero: return 1;
    case kHUDTxt_SubString: return 2;
    default: return 0;
    }
}

bool DrawnAsGlyph(char16_t c) { return c != u' ' && c != u'\n' && c != u'\t' && !(c >= 0xE000 && c <= 0xF8FF); }

// A HUD window's text part (in a window library's variant) and where it names its string.
constexpr uint32_t kWindowTextPart = 1603;
constexpr uint32_t kWindowTextPartSize = 60;
constexpr uint32_t kWindowTextStringAt = 24;

struct FoundTables {
    std::vector<uint64_t> offsets;  // string table libraries (chunk 18), by header position
    std::vector<uint64_t> maps;     // language maps (chunk 25)
    std::vector<uint64_t> texts;    // HUD windows' text parts
};

void CollectStringLibraries(const tools::PakTreeEntry& e, void* user) {
    FoundTables* found = static_cast<FoundTables*>(user);
    if (e.type == kChunk_StringTableLib) found->offsets.push_back(e.offset);
    if (e.type == kChunk_LanguageMap) found->maps.push_back(e.offset);
    if (e.type == kWindowTextPart && e.depth >= 2 && e.size >= kWindowTextPartSize) found->texts.push_back(e.offset);
}

// The string a window's text part names (-1 none, or unreadable).
uint32_t WindowTextString(BUMemStream& stream, uint64_t offset) {
    stream.SetPos(offset);
    LDChunk part;
    uint8_t b[kWindowTextPartSize];
    if (!part.Read(stream) || stream.Read(b, kWindowTextPartSize) != kWindowTextPartSize) return 0xFFFFFFFFu;
    const uint8_t* p = b + kWindowTextStringAt;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Every table of a string table library at `offset`, whatever its language, with the language
// mask of its header (bit i: column i of the package's language map).
bool ReadTables(BUMemStream& stream, uint64_t offset, std::vector<PKStringTables::Table>& tables,
                std::vector<uint32_t>* masks = nullptr) {
    stream.SetPos(offset);
    LDChunk library, count, header, body;
    if (!library.Read(stream) || !library.ReadSub(count, stream)) return false;
    count.Skip(stream);
    while (library.ReadSub(header, stream)) {
        RZResChunkHeader h;
        h.Load(header, stream, nullptr);
        if (h.bCorrupt) return false;
        header.Skip(stream);
        if (!library.ReadSub(body, stream)) return false;
        tables.emplace_back();
        if (masks != nullptr) masks->push_back(h.uiLanguageMask);
        if (!PKStringTables::LoadTable(body, stream, tables.back())) return false;
    }
    return !library.IsCorrupt();
}

// The language ids of a language map's columns.
std::vector<uint32_t> ReadLanguageMap(BUMemStream& stream, uint64_t offset) {
    stream.SetPos(offset);
    LDChunk map;
    std::vector<uint32_t> ids;
    if (!map.Read(stream)) return ids;
    for (uint32_t i = 0; i < map.GetSize() / 4; ++i) {
        uint8_t b[4];
        if (stream.Read(b, 4) != 4) break;
        ids.push_back(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    }
    return ids;
}

// One package file of the game ROM, read whole, with its string libraries and language map found.
struct RomPackage {
    std::string name;
    std::vector<uint8_t> bytes;
    BUMemStream stream;
    FoundTables found;
};

std::vector<std::unique_ptr<RomPackage>> ReadRomPackages() {
    std::vector<std::unique_ptr<RomPackage>> packages;
    const std::filesystem::path data = std::filesystem::path(VK_TEST_GAME_DIR) / "Data";
    for (const auto& file : std::filesystem::directory_iterator(data)) {
        if (file.path().extension() != ".pak") continue;
        auto p = std::make_unique<RomPackage>();
        p->name = file.path().filename().string();
        std::ifstream in(file.path(), std::ios::binary);
        p->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        p->stream.Open(p->bytes.data(), uint32_t(p->bytes.size()), BUStream::kAcc_Read);
        if (p->bytes.empty() ||
            tools::WalkPakTree(p->stream, p->bytes.size(), CollectStringLibraries, &p->found, nullptr) != tools::kPakTree_Ok) {
            ADD_FAILURE() << p->name << ": unreadable package";
            continue;
        }
        packages.push_back(std::move(p));
    }
    return packages;
}

struct NamedString {
    uint32_t crc;
    std::string owner;
};

struct StringCollector {
    std::vector<NamedString>* out;
    const char* owner;
};

void CollectString(uint32_t crc, void* user) {
    StringCollector* c = static_cast<StringCollector*>(user);
    c->out->push_back({crc, c->owner});
}

}  // namespace

TEST(GameGlyphCoverage, EveryStringOfTheRomDrawsWithItsFont) {
    tools::TexImage atlas;
    tools::PakFont font;
    tools::MakeBitmapFont(1, atlas, font);
    std::set<uint32_t> glyphs;
    for (const tools::PakGlyph& g : font.glyphs) glyphs.insert(g.code);

    const std::vector<std::unique_ptr<RomPackage>> packages = ReadRomPackages();
    uint32_t strings = 0;
    for (const std::unique_ptr<RomPackage>& package : packages) {
        SCOPED_TRACE(package->name);
        BUMemStream& stream = package->stream;
        for (uint64_t offset : package->found.offsets) {
            std::vector<PKStringTables::Table> tables;
            ASSERT_TRUE(ReadTables(stream, offset, tables)) << "library at " << offset;
            for (size_t n = 0; n < tables.size(); ++n) {
                const PKStringTables::Table& t = tables[n];
                for (size_t i = 0; i < t.mText.size(); ++i) {
                    const char16_t c = t.mText[i];
                    if (c == 0) {
                        ++strings;
                        continue;
                    }
                    i += ArgumentCount(c);
                    if (!DrawnAsGlyph(c) || glyphs.count(c)) continue;
                    char code[8];
                    std::snprintf(code, sizeof code, "%04X", unsigned(c));
                    ADD_FAILURE() << "library at " << offset << ", table " << n << ": no glyph for U+" << code;
                }
            }
        }
    }
    EXPECT_GE(packages.size(), 5u);
    EXPECT_GE(strings, 100u);
}

TEST(GameStringCoverage, EveryStringTheHudNamesIsInEveryLanguageOfTheRom) {
    // The strings the HUD classes look up, from their own tables.
    std::vector<NamedString> named;
    using Visit = void (*)(HUD::StringVisitor, void*);
    const std::pair<const char*, Visit> owners[] = {
        {"HUDPopupManager", HUDPopupManager::VisitStrings},
        {"DemoStartScreen", DemoStartScreen::VisitStrings},
        {"PauseMenu", PauseMenu::VisitStrings},
        {"HUDButtonHelper", HUDButtonHelper::VisitStrings},
        {"HUDNotification", HUDNotification::VisitStrings},
        {"HUDNotificationBonus", HUDNotificationBonus::VisitStrings},
    };
    for (const auto& [owner, visit] : owners) {
        StringCollector c{&named, owner};
        visit(CollectString, &c);
    }
    // The strings other HUD classes name by their public constants.
    for (uint32_t crc : HUDOptionsScreen::kuiHUDGameScreenStringCRCs) named.push_back({crc, "HUDOptionsScreen"});
    named.push_back({HUDOptionsScreen::kTitleCRC, "HUDOptionsScreen"});
    named.push_back({HUDVelkarEssence::kBonusFormatCRC, "HUDVelkarEssence"});
    named.push_back({HUDManager::kGameNameCRC, "HUDManager"});
    named.push_back({HUDManager::kGameNameCapsCRC, "HUDManager"});
    named.push_back({StartupControl::kGameNameCRC, "StartupControl"});
    for (uint32_t crc : {HUDLoadingScreen::kLoadingFormatCRC, HUDLoadingScreen::kHintTitle0CRC,
                         HUDLoadingScreen::kHintTitle1CRC, HUDLoadingScreen::kNextTipCRC}) {
        named.push_back({crc, "HUDLoadingScreen"});
    }
    ASSERT_GE(named.size(), 90u);

    // The languages the ROM carries (its packages' language maps).
    const std::vector<std::unique_ptr<RomPackage>> packages = ReadRomPackages();
    std::map<const RomPackage*, std::vector<uint32_t>> maps;
    std::set<uint32_t> carried;
    for (const std::unique_ptr<RomPackage>& package : packages) {
        if (package->found.offsets.empty()) continue;
        ASSERT_EQ(package->found.maps.size(), 1u) << package->name << ": a package with strings has one language map";
        maps[package.get()] = ReadLanguageMap(package->stream, package->found.maps[0]);
        ASSERT_FALSE(maps[package.get()].empty()) << package->name;
        carried.insert(maps[package.get()].begin(), maps[package.get()].end());
    }
    ASSERT_GE(carried.size(), 2u) << "the ROM carries two languages";

    // The rows of every language: language id -> the CRCs of the tables that apply to it. A
    // package without the language reads its English column, as the engine does.
    std::map<uint32_t, std::set<uint32_t>> rows;
    const size_t fromCode = named.size();
    for (const std::unique_ptr<RomPackage>& package : packages) {
        SCOPED_TRACE(package->name);
        BUMemStream& stream = package->stream;
        const FoundTables& found = package->found;
        // The strings the package's HUD windows name.
        for (uint64_t offset : found.texts) {
            const uint32_t crc = WindowTextString(stream, offset);
            if (crc != 0xFFFFFFFFu) named.push_back({crc, "a window of " + package->name});
        }
        if (found.offsets.empty()) continue;
        const std::vector<uint32_t>& columns = maps[package.get()];
        for (uint64_t offset : found.offsets) {
            std::vector<PKStringTables::Table> tables;
            std::vector<uint32_t> masks;
            ASSERT_TRUE(ReadTables(stream, offset, tables, &masks)) << "library at " << offset;
            for (uint32_t language : carried) {
                size_t column = std::find(columns.begin(), columns.end(), language) - columns.begin();
                if (column == columns.size()) {
                    column = std::find(columns.begin(), columns.end(), uint32_t(kLanguage_English)) - columns.begin();
                }
                if (column == columns.size()) column = 0;
                std::set<uint32_t>& set = rows[language];
                for (size_t n = 0; n < tables.size(); ++n) {
                    if ((masks[n] & (1u << column)) == 0) continue;
                    for (const PKStringTables::Row& r : tables[n].mRows) set.insert(r.uiCRC);
                }
            }
        }
    }
    EXPECT_GE(named.size() - fromCode, 10u) << "the HUD windows' texts were found";
    for (const auto& [language, set] : rows) {
        for (const NamedString& s : named) {
            if (set.count(s.crc) != 0) continue;
            char crc[12];
            std::snprintf(crc, sizeof crc, "%08X", s.crc);
            ADD_FAILURE() << s.owner << ": string crc:" << crc << " missing in language " << language;
        }
    }
}
