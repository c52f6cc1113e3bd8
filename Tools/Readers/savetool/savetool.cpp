// savetool: the game's save file (the save service's 4-byte word, then the 9,360-byte image),
// written and read through the game's own serialiser and parser.
//   savetool --new FILE | --dump FILE | --check FILE | --golden FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Platform/Os/Log.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

constexpr char kUsage[] =
    "usage: savetool --new FILE | --dump FILE | --check FILE | --golden FILE\n"
    "  --new     writes a new game's save file (three empty slots)\n"
    "  --dump    prints the header and each slot: empty flag, date, play time, level, section,\n"
    "            checkpoint, difficulty, options, counters, challenges not locked, challenge rewards\n"
    "            unlocked, rewards owned and completion percentage\n"
    "  --check   exit 0 for a good file, 1 naming the reason (wrong size, wrong version, damaged slot)\n"
    "  --golden  writes the hand-built reference file of the tests\n";

// Prints the summary only after the write succeeded; main turns false into exit code 1.
bool Write(const std::string& path, const std::vector<uint8_t>& file, const char* what) {
    if (!tools::WriteHostFile(path, file.data(), file.size())) return false;
    std::printf("%s: %zu bytes, %s\n", path.c_str(), file.size(), what);
    return true;
}

// Reads and parses the file; prints the reason and returns false when it is refused.
bool Load(const std::string& path, SaveGameData& data, SaveParseReport& report) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadHostFile(path, bytes)) return false;
    // The parser's own reasons go out on the gamesave channel.
    platform::LogSetEnabled("gamesave", true);
    const SaveParseResult_e r = ParseSaveFile(bytes.data(), bytes.size(), data, &report);
    // Ok does not mean that every slot is good: damaged slots are flagged in the report, and
    // callers must look there as well.
    if (r == kSaveParse_Ok) return true;
    if (r == kSaveParse_WrongVersion) {
        // The version is the little-endian word at offset 4, just after the save service's 4-byte
        // word. The index is not checked here, so this relies on the parser giving WrongVersion
        // only for files that reach past byte 7.
        std::printf("%s: version %u, want %u\n", path.c_str(), bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24,
                    savelayout::kVersion);
    } else if (bytes.size() != savelayout::kFileSize) {
        std::printf("%s: size %zu, want %zu%s\n", path.c_str(), bytes.size(), savelayout::kFileSize,
                    bytes.size() < savelayout::kFileSize ? " (short file)" : "");
    } else {
        // Reached when the file size is right, so bytes 8 to 11 exist. They hold the image size in
        // little-endian order: 90 24 00 00 is 0x2490, or 9360. The cast keeps a top byte of 0x80
        // or more from being shifted into the sign of an int.
        std::printf("%s: size field %u, want %zu\n", path.c_str(),
                    bytes[8] | bytes[9] << 8 | bytes[10] << 16 | uint32_t(bytes[11]) << 24, savelayout::kImageSize);
    }
    return false;
}

void Bits(const char* name, const uint8_t* p, size_t n) {
    std::printf(" %s ", name);
    // Goes from the last byte to the first, so the array reads as one hexadecimal number with bit
    // 0 at the far right: 01 followed by seven 00 bytes prints as 0000000000000001. Testing i
    // before the decrement lets the unsigned index stop at 0 without wrapping.
    for (size_t i = n; i-- > 0;) std::printf("%02X", p[i]);
}

// Prints one slot from the parsed data. The damaged flag changes just the heading. An empty slot
// still gets its date, options and counters, but the challenge and reward lists are left out.
void DumpSlot(unsigned n, const SaveGameSlot& s, bool damaged) {
    std::printf("slot %u: %s%s\n", n, s.uiEmpty ? "empty" : "in use", damaged ? " (damaged: read as fresh)" : "");
    const SaveDate& d = s.mDate;
    // The seconds are padded to six characters with three decimals, so 5.25 prints as 05.250.
    std::printf("  saved %04u-%02u-%02u (day %u) %02u:%02u:%02u, play time %u:%02u:%06.3f\n", d.uiYear, d.uiMonth,
                d.uiDay, d.uiWeekDay, d.uiHour, d.uiMinute, d.uiSecond, s.mPlayTime.uiHours, s.mPlayTime.uiMinutes,
                double(s.mPlayTime.fSeconds));
    const GameManagerSaveData& g = s.mData.mGame;
    std::printf("  continue: act %u, section %u, checkpoint %u, lowest difficulty %u; difficulty %u\n",
                g.uiContinueAct, g.uiContinueSection, g.uiContinueIndex, g.uiContinueLowestDifficulty,
                g.uiGameplayDifficulty);
    std::printf("  options: music %.3f, effects %.3f, voice %.3f, display %.3f, subtitles %u, camera y %u x %u, "
                "preset %u\n",
                double(g.fMusicVolume), double(g.fSFXVolume), double(g.fVOVolume), double(g.fDisplayAdjustment),
                g.uiSubtitlesShown, g.bCameraYAxisInverted, g.bCameraXAxisInverted, g.uiControlPreset);
    std::printf("  completed sessions %05X %05X %05X (%u on difficulty 0), costumes %u/%u, costume keys %u\n",
                g.auiCompletedLevels[0], g.auiCompletedLevels[1], g.auiCompletedLevels[2],
                g.GetLevelsCompletedCount(), g.auiPreferredCostume[0], g.auiPreferredCostume[1], g.uiCostumeKeyCount);
    std::printf("  counters: hidden collectibles %u, emblems %u, enemies %u, ghost %u, evaded %u, break-dance %u, "
                "web-hammer %u, tutorial %08X, new menu %04X\n",
                g.uiVelkarCount, g.uiEmblemCount, g.uiDefeatedEnemiesCount, g.uiAvoidedAttackWithGhostCount,
                g.uiEvadedAttackCount, g.uiBreakDanceLandedCount, g.uiWebHammerLandedCount, g.uiTutorialItems,
                g.uiNewMenuItems);
    // One space here and the one that Bits puts before each name give the two-space indent of the
    // other lines.
    std::printf(" ");
    Bits("figurines", g.aFigurinesViewed, 8);
    Bits("bios", g.aCharBiosViewed, 8);
    Bits("movies", g.aMoviesViewed, 8);
    Bits("concept art", g.aConceptArtsViewed, 16);
    Bits("costumes", g.aCostumesViewed, 8);
    std::printf("\n");
    const PlayerSaveData& p = s.mData.mPlayer;
    std::printf("  player: essence %u, golden %u, flux %u, deaths %u, emblems present %u, session emblems %u, "
                "checkpoint health %d/%d\n",
                p.uiVelkarEssenceCount, p.uiGoldenVelkarCount, p.uiTimeParadoxFluxCount, p.uiDeathCount,
                p.uiEmblemCount, p.uiSessionEmblemCount, p.aiCheckpointHealth[0], p.aiCheckpointHealth[1]);
    const ChallengeManagerSaveData& c = s.mData.mChallenge;
    for (size_t i = 0; i < savelayout::kChallenges && !s.uiEmpty; ++i) {
        // State 1 is the locked state, which is left out to keep the list short; any other value
        // is printed with the best result.
        if (c.auiState[i] != 1) std::printf("  challenge %zu: status %u best %u\n", i, c.auiState[i], c.auiValue[i]);
    }
    // A list of ids, or "none".
    auto list = [](const char* title, size_t count, auto&& pick) {
        std::printf("  %s:", title);
        bool any = false;
        // pick decides for each index whether it is listed, so the same loop serves arrays with
        // different layouts and tests.
        for (size_t i = 0; i < count; ++i) {
            if (!pick(i)) continue;
            std::printf(" %zu", i);
            any = true;
        }
        std::printf("%s\n", any ? "" : " none");
    };
    if (!s.uiEmpty) {
        list("challenge rewards unlocked", savelayout::kRewards, [&](size_t i) { return c.auiRewardState[i] == 2; });
        // The low two bits must be exactly 1, and higher bits are ignored: 1 and 5 count as owned,
        // while 0, 2 and 3 do not.
        list("rewards owned", savelayout::kRewardFlags, [&](size_t i) { return (c.auiRewardFlags[i] & 3) == 1; });
    }
    // The tables outside the image are not at hand: the percentage counts the shares that need
    // none (completed sessions and challenge states over the 70 saved).
    SaveCompletionTables tables;
    // The percentage therefore depends on this count as well as on the slot, and may differ from
    // one worked out with full tables.
    tables.uiChallengeCount = savelayout::kChallenges;
    std::printf("  completion %u%% (sessions and challenges)\n", s.CalculateSavegameCompletion(tables));
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) return tools::RefuseUsage(kUsage);
    const std::string op = argv[1], path = argv[2];
    // A default-constructed SaveGameData is what a new game looks like, so changing its defaults
    // changes the file written here.
    if (op == "--new") return Write(path, MakeSaveFile(SaveGameData()), "new game, 3 empty slots") ? 0 : 1;
    if (op == "--golden") return Write(path, savegolden::HandBuiltFile(), "reference image") ? 0 : 1;
    // Unknown operations are refused before the file is read.
    if (op != "--dump" && op != "--check") return tools::RefuseUsage(kUsage);
    SaveGameData data;
    SaveParseReport report;
    // Load has dealt with the message, so a refused file ends both --dump and --check with exit
    // code 1.
    if (!Load(path, data, report)) return 1;
    bool damaged = false;
    for (bool b : report.abSlotDamaged) damaged = damaged || b;
    // For --check, one damaged slot is enough to fail the file, even though it parsed. Each
    // damaged slot gets its own line, so a file with slots 0 and 2 damaged prints two lines and
    // exits with 1.
    if (op == "--check") {
        if (!damaged) {
            std::printf("%s: ok, version %u, %zu bytes\n", path.c_str(), data.uiVersion, savelayout::kFileSize);
            return 0;
        }
        for (unsigned n = 0; n < savelayout::kSlotCount; ++n) {
            if (report.abSlotDamaged[n]) std::printf("%s: slot %u damaged\n", path.c_str(), n);
        }
        return 1;
    }
    std::printf("%s: %zu bytes, version %u, size %u, earlier game %u\n", path.c_str(), savelayout::kFileSize,
                data.uiVersion, data.uiSize, data.uiEarlierGameFound);
    // --dump exits with 0 even when slots are damaged; the mark in the slot's heading is the only
    // sign of it, so scripts should use --check.
    for (unsigned n = 0; n < savelayout::kSlotCount; ++n) DumpSlot(n, data.aSlots[n], report.abSlotDamaged[n]);
    return 0;
}
