// Every string of the game ROM's string tables, in every language, draws with the ROM's font:
// each character the HUD draws as a glyph (conversion codes and their arguments aside) is one
// of the built-in bitmap font's.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKStringTables.h"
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

struct FoundTables {
    std::vector<uint64_t> offsets;  // string table libraries (chunk 18), by header position
};

void CollectStringLibraries(const tools::PakTreeEntry& e, void* user) {
    if (e.type == kChunk_StringTableLib) static_cast<FoundTables*>(user)->offsets.push_back(e.offset);
}

// Every table of a string table library at `offset`, whatever its language.
bool ReadTables(BUMemStream& stream, uint64_t offset, std::vector<PKStringTables::Table>& tables) {
    stream.SetPos(offset);
    LDChunk library, count, header, body;
    if (!library.Read(stream) || !library.ReadSub(count, stream)) return false;
    count.Skip(stream);
    while (library.ReadSub(header, stream)) {
        header.Skip(stream);
        if (!library.ReadSub(body, stream)) return false;
        tables.emplace_back();
        if (!PKStringTables::LoadTable(body, stream, tables.back())) return false;
    }
    return !library.IsCorrupt();
}

}  // namespace

TEST(GameGlyphCoverage, EveryStringOfTheRomDrawsWithItsFont) {
    tools::TexImage atlas;
    tools::PakFont font;
    tools::MakeBitmapFont(1, atlas, font);
    std::set<uint32_t> glyphs;
    for (const tools::PakGlyph& g : font.glyphs) glyphs.insert(g.code);

    const std::filesystem::path data = std::filesystem::path(VK_TEST_GAME_DIR) / "Data";
    uint32_t packages = 0, strings = 0;
    for (const auto& file : std::filesystem::directory_iterator(data)) {
        if (file.path().extension() != ".pak") continue;
        SCOPED_TRACE(file.path().filename().string());
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        BUMemStream stream;
        stream.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        FoundTables found;
        ASSERT_EQ(tools::WalkPakTree(stream, bytes.size(), CollectStringLibraries, &found, nullptr), tools::kPakTree_Ok);
        ++packages;
        for (uint64_t offset : found.offsets) {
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
    EXPECT_GE(packages, 5u);
    EXPECT_GE(strings, 100u);
}
