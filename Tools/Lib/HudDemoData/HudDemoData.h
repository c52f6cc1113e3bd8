// The demo's HUD package ("HudDemo"): localised strings, and a HUD window library with wide and
// narrow variants of the upper screen's windows, text windows in the demo text style, textured
// and masked image windows, a sprite window and a 3D window showing the demo crate; the
// windows of the lower screen. Shared by MakeDemo and huddemo.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace huddemo {

constexpr unsigned kHudDemoIndex = 8;

// The package list entry (it depends on Common for the crate its 3D window shows).
tools::PakListEntry HudDemoListEntry();
// The HUD window library chunk alone (chunk 19).
void WriteHudDemoLibrary(tools::PakWriter& w);

// A plain window (no text, image or 3D part) of a window library, found by its name's CRC
// unless crc is given.
struct PlainWindow {
    std::string name;
    uint32_t crc = 0;
    uint32_t screen = 0;  // 0 upper, 1 lower
    float pos[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t colour = 0xFFFFFFFFu;  // 0xRRGGBBAA, all four corners
    uint32_t flags = 0x1;  // 0x10: the wide variant, which the upper screen takes
    uint32_t priority = 0;
    uint32_t parentCrc = 0;  // 0: the root of its screen
    // A text window in the game HUD's style showing the string of that CRC (0: none).
    bool text = false;
    uint32_t stringCrc = 0;
    uint32_t textColour = 0xFFFFFFFFu;  // alpha, red, green, blue
    uint32_t alignX = 1;                // 0 left, 1 centre, 2 right
    uint32_t alignY = 1;                // 0 top, 1 centre, 2 bottom
    uint32_t styleCrc = 0;              // the text style by CRC (0: the game HUD's own)
};
// A text style of a HUD's font in another colour (0xAARRGGBB) and, above 0, another scale.
struct ExtraTextStyle {
    uint32_t crc;
    uint32_t colour;
    float scale;
};
// A plain window at (x, y, w, h) with these colour, flags and priority, on the root of its screen.
PlainWindow Quad(const std::string& name, uint32_t crc, uint32_t screen, float x, float y, float w, float h,
                 uint32_t colour, uint32_t flags, uint32_t priority);
// A window of the upper screen (the wide variant) on its screen's root or inside `parent` (0:
// the root): a filled quad when `colour` has alpha, else white so that it does not darken its
// children.
PlainWindow UpperWindow(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                        uint32_t colour, uint32_t priority, bool visible = true);
// A window of either screen (0 upper, taking the wide variant; 1 lower) on its screen's root or
// inside `parent`: a filled quad when `colour` has alpha, else white; a centred text window when
// `text`.
PlainWindow ScreenWindow(const std::string& name, uint32_t crc, uint32_t screen, uint32_t parent, float x, float y, float w,
                         float h, uint32_t colour, uint32_t priority, bool visible, bool text = false);
// A texture of the picture whose pixels load only when asked for (discardable data), named by
// `crc` unless it is 0.
tools::PakStreamedEntry DiscardableTexture(const std::string& name, uint32_t crc, const tools::TexImage& image);
// A window library chunk (19) of plain windows.
void WritePlainWindowLibrary(tools::PakWriter& w, const std::vector<PlainWindow>& windows);
// The game HUD's window CRCs (the game's classes find their windows by these).
constexpr uint32_t kGameHudTransitionCRC = 0x691310B2u;
constexpr uint32_t kGameHudButtonHelpCRC = 0x14967AFEu;
constexpr uint32_t kGameHudButtonBarCRC = 0x202DA2BEu;
constexpr uint32_t kGameHudButtonLabelsCRC = 0x650EF7E4u;
constexpr uint32_t kGameHudButtonTextACRC = 0xB53E4B36u;
constexpr uint32_t kGameHudButtonTextBCRC = 0x0BD3E004u;
constexpr uint32_t kGameHudButtonFrameCRC = 0xF6B33FABu;
// The subtitle manager's base window and its in-game and movie text windows.
constexpr uint32_t kGameHudSubtitlesCRC = 0xA21B0DEDu;
constexpr uint32_t kGameHudSubtitleGameCRC = 0x6832BA4Cu;
constexpr uint32_t kGameHudSubtitleMovieCRC = 0xB47BA344u;
constexpr uint32_t kGameHudLineFormatCRC = 0x546532E0u;
constexpr uint32_t kGameHudNotificationPanelCRC = 0x7F50BE3Fu;
constexpr uint32_t kGameHudNotificationTextCRC = 0xAF888509u;
constexpr uint32_t kGameHudCheckpointTextCRC = 0xAF55C359u;  // the text of notification type 0
constexpr uint32_t kGameHudBonusPanelCRC = 0xBAC1B0DDu;
constexpr uint32_t kGameHudBonusTitleCRC = 0x240EBC32u;
constexpr uint32_t kGameHudBonusNameCRC = 0x92C4DF74u;
constexpr uint32_t kGameHudBonusIconCRC = 0x9E92F392u;
constexpr uint32_t kGameHudBonusHaloCRC = 0x9E26551Bu;
constexpr uint32_t kGameHudBonusTitle3CRC = 0xE47A7A46u;     // the title of reward notification type 3
constexpr uint32_t kGameHudBonusNoNameCRC = 0xE9A474FAu;     // the reward name when the table has none
constexpr uint32_t kGameHudEssencePanelCRC = 0x73AC4785u;    // the essence counter (element 24)
constexpr uint32_t kGameHudEssenceTextCRC = 0xDE2211B6u;
constexpr uint32_t kGameHudNumberFormatCRC = 0x3C21CE29u;    // a number of one group
constexpr uint32_t kGameHudMarkerRootCRC = 0xF3859DC3u;      // the target markers' parent (element 3)
// The loading screen's windows: the upper screen's root with its full view (band, text, icon) and
// simple view; the hint and next-tip panels of the lower screen.
constexpr uint32_t kGameHudLoadingRootCRC = 0x59EA71BBu;
constexpr uint32_t kGameHudLoadingFullCRC = 0xDF5FE739u;
constexpr uint32_t kGameHudLoadingBandCRC = 0xACE35F73u;
constexpr uint32_t kGameHudLoadingTextCRC = 0xD9BE28DCu;
constexpr uint32_t kGameHudLoadingIconCRC = 0x58124F1Fu;
constexpr uint32_t kGameHudLoadingSimpleCRC = 0xBFA3739Eu;
constexpr uint32_t kGameHudHintPanelCRC = 0xF68A2F59u;
constexpr uint32_t kGameHudHintTitleCRC = 0xEFA8BDA0u;
constexpr uint32_t kGameHudHintTextCRC = 0x6BFC5A5Au;
constexpr uint32_t kGameHudNextTipPanelCRC = 0xF640D8C5u;
constexpr uint32_t kGameHudNextTipTextCRC = 0x3637CE23u;
constexpr uint32_t kGameHudLoadingFormatCRC = 0x214CB2B1u;  // "LOADING" and the dots
constexpr uint32_t kGameHudHintTitleTipCRC = 0xF4106B40u;
constexpr uint32_t kGameHudHintTitleDidYouKnowCRC = 0xD0703906u;
constexpr uint32_t kGameHudNextTipStringCRC = 0x3835070Du;

// The game HUD's resources for one package: its strings (the button help's line format and
// labels, the notifications' texts), the showcase's 5x7 font with a style on it, and the windows
// of the transition screen, the button help bar and the two notification panels. WriteResources goes before the package's objects,
// WriteStreamed after its streamed start.
class GameHudData {
public:
    GameHudData();
    // Replaces the text of the label string of that CRC (or adds one).
    void SetLabel(uint32_t crc, const std::u16string& text);
    // Plain windows written into the same window library (a package holds one).
    void AddPlainWindows(const std::vector<PlainWindow>& windows) { mPlainWindows.insert(mPlainWindows.end(), windows.begin(), windows.end()); }
    // A text window in the game HUD's style (its text set by the game), optionally over a
    // coloured panel, child of the window of `parentCrc` (0: its screen's root).
    struct TextWindow {
        std::string name;
        uint32_t crc = 0;       // 0: the CRC of the name
        uint32_t screen = 1;    // 0 upper (the wide variant), 1 lower
        uint32_t parentCrc = 0;
        float pos[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        uint32_t colour = 0;    // 0xRRGGBBAA of the panel; alpha 0: no panel
        uint32_t textColour = 0xFFFFFFFFu;  // alpha, red, green, blue; 0: no text part
        uint32_t priority = 0;
        bool visible = false;
        uint32_t stringCrc = 0;  // the text it shows until the game sets one (0: none)
    };
    void AddTextWindows(const std::vector<TextWindow>& windows) { mTextWindows.insert(mTextWindows.end(), windows.begin(), windows.end()); }
    // A text style of the game HUD's font in another colour (0xAARRGGBB) and, above 0, another
    // scale, found by its CRC.
    void AddTextStyle(uint32_t crc, uint32_t colour, float scale = 0.0f) { mExtraStyles.push_back({crc, colour, scale}); }
    // A texture (type 4, RGBA8, found by the CRC of its name) written with the HUD's font.
    void AddTexture(const std::string& name, const tools::TexImage& image);
    // Textures streamed with the package (pictures the game's windows show).
    void AddTextures(const std::vector<tools::PakStreamedEntry>& textures) { mMoreTextures.insert(mMoreTextures.end(), textures.begin(), textures.end()); }
    std::vector<size_t> WriteResources(tools::PakWriter& w);
    void WriteStreamed(tools::PakWriter& w) const;

private:
    std::vector<std::pair<uint32_t, std::u16string>> mLabels;
    std::vector<PlainWindow> mPlainWindows;
    std::vector<TextWindow> mTextWindows;
    std::vector<ExtraTextStyle> mExtraStyles;
    std::vector<tools::PakStreamedEntry> mMoreTextures;
    std::vector<tools::PakStreamedEntry> mTextures;
    std::vector<size_t> mPatches;
};

// A window of a text page: a coloured panel, with a text in the page's style when `text` is
// given (the page's string table holds it under the window's name).
struct TextPageWindow {
    std::string name;
    uint32_t screen = 1;  // 0 upper (the wide variant), 1 lower
    float pos[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    uint32_t colour = 0x000000FFu;  // 0xRRGGBBAA
    std::u16string text;
    uint32_t textColour = 0xFFFFFFFFu;  // alpha, red, green, blue
    std::string parent;   // empty: the root of its screen
    bool visible = false; // written hidden: the page's logic shows it
    uint32_t priority = 0;
};

// The streamed part of a text page (its font texture), written after the objects.
struct TextPageStreamed {
    std::vector<tools::PakStreamedEntry> textures;
    std::vector<size_t> patches;
};

// Writes the libraries of a text page (English strings, the built-in font as "<prefix>Font",
// its style "<prefix>Style", the windows); the caller writes its objects chunk, then
// WriteStreamedDataStart and WriteTextPageStreamed.
TextPageStreamed WriteTextPage(tools::PakWriter& w, const std::string& prefix, const std::vector<TextPageWindow>& windows);
void WriteTextPageStreamed(tools::PakWriter& w, const TextPageStreamed& page);

// Writes Data/HudDemo.pak under root; false on a host error.
bool WriteHudDemo(const std::string& root);
// The script lines that load and activate the package.
const char* HudDemoScript();

}  // namespace huddemo
