// The game HUD's menus in the game ROM.
#include "Tools/Lib/HudDemoData/OptionsHudData.h"

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace optionshud {
namespace {



huddemo::PlainWindow Box(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                         uint32_t colour, uint32_t priority, bool visible = true) {
    huddemo::PlainWindow p;
    p.name = name;
    p.crc = crc;
    p.screen = 1;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = w, p.pos[3] = h;
    // Colour 0: no background of its own, and white so that it does not darken its children.
    p.colour = colour != 0 ? colour : 0xFFFFFFFFu;
    p.flags = (visible ? 0x1u : 0x0u) | (colour != 0 ? 0x20u : 0x0u) | (parent != 0 ? 0x200u : 0x0u);
    p.priority = priority;
    p.parentCrc = parent;
    return p;
}

huddemo::PlainWindow Text(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                          uint32_t stringCrc, uint32_t priority, uint32_t alignX = 1, bool visible = true) {
    huddemo::PlainWindow p = Box(name, crc, parent, x, y, w, h, 0, priority, visible);
    p.text = true;
    p.stringCrc = stringCrc;
    p.alignX = alignX;
    return p;
}

void Fill(tools::TexImage& img, int x0, int y0, int x1, int y1, uint32_t rgba) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (x < 0 || y < 0 || x >= int(img.width) || y >= int(img.height)) continue;
            uint8_t* p = &img.rgba[(size_t(y) * img.width + size_t(x)) * 4];
            p[0] = uint8_t(rgba >> 24), p[1] = uint8_t(rgba >> 16), p[2] = uint8_t(rgba >> 8), p[3] = uint8_t(rgba);
        }
    }
}

void Disc(tools::TexImage& img, int cx, int cy, int r, uint32_t rgba) {
    for (int y = cy - r; y <= cy + r; ++y) {
        for (int x = cx - r; x <= cx + r; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) Fill(img, x, y, x + 1, y + 1, rgba);
        }
    }
}

}  // namespace

tools::TexImage PresetPicture(uint32_t preset) {
    tools::TexImage img;
    img.width = 96;
    img.height = 64;
    img.rgba.assign(size_t(img.width) * img.height * 4, 0);
    const uint32_t body = preset == 0 ? 0xB8BCC8FFu : 0x5070C0FFu;
    Fill(img, 0, 0, 96, 64, 0x141828FFu);
    Fill(img, 8, 12, 88, 56, body);
    // Circle Pad and +Control Pad on the left, the four buttons on the right: the first preset
    // puts the pad above, the second below.
    const int padY = preset == 0 ? 24 : 44, crossY = preset == 0 ? 44 : 24;
    Disc(img, 22, padY, 6, 0x303440FFu);
    Disc(img, 22, padY, 3, 0x707888FFu);
    Fill(img, 19, crossY - 6, 25, crossY + 7, 0x303440FFu);
    Fill(img, 16, crossY - 3, 29, crossY + 4, 0x303440FFu);
    Disc(img, 74, 26, 3, 0xE04040FFu);
    Disc(img, 81, 33, 3, 0x40C040FFu);
    Disc(img, 67, 33, 3, 0x4060E0FFu);
    Disc(img, 74, 40, 3, 0xE0C040FFu);
    Fill(img, 40, 20, 56, 48, 0x202028FFu);  // the lower screen
    Fill(img, 42, 50, 47, 52, 0x303440FFu);  // SELECT
    Fill(img, 49, 50, 54, 52, 0x303440FFu);  // START
    return img;
}

void AddOptionsHudData(huddemo::GameHudData& hud) {
    const std::vector<std::pair<uint32_t, std::u16string>> labels = {
        {tools::PakCrc("PlayText"), u"PLAY"}, {tools::PakCrc("OptionsText"), u"OPTIONS"},
        {0x8F972BCAu, u"AUDIO"},   {0x8408E034u, u"GAME"},       {0xD597A192u, u"DIFFICULTY"},
        {0x5F34688Du, u"CONTROLS"}, {0xC136EB6Bu, u"OPTIONS"},   {0x5C4CF4B4u, u"NEW"},
        {0xFAF84C30u, u"AUDIO"},   {0x59D24E22u, u"GAME"},       {0x1C9C53A5u, u"DIFFICULTY"},
        {0x4BB38A93u, u"SFX"},     {0xFCF4AC73u, u"MUSIC"},      {0x26956A3Cu, u"VOICE"},
        {0xDC483FD6u, u"SUBTITLES"}, {0xF640F103u, u"OFF"},      {0xBF5780F7u, u"ON"},
        {0x2B28CC30u, u"OPTION"},  {0x5F6D6809u, u"CAMERA Y"},   {0x9EE3B7C9u, u"CAMERA X"},
        {0x859688EDu, u"NORMAL"},  {0x591D44C5u, u"INVERTED"},   {tools::PakCrc("DifficultyEasy"), u"EASY"},
        {tools::PakCrc("DifficultyNormal"), u"NORMAL"}, {tools::PakCrc("DifficultyHard"), u"HARD"},
        {tools::PakCrc("DifficultyLocked"), u"HARD IS LOCKED"}, {tools::PakCrc("DifficultyUnlocked"), u"ALL UNLOCKED"},
        {0xB14A735Au, u"NEW COSTUME"}};
    for (const auto& [crc, text] : labels) hud.SetLabel(crc, text);
    // The labels and new tags the menu bar creates use these styles.
    hud.AddTextStyle(0x9086C32Fu, 0xFFFFFFFFu);
    hud.AddTextStyle(0x8536B746u, 0xFFFFFFFFu);
    hud.AddTextures({huddemo::DiscardableTexture("ControlPreset0", 0xBB17681Au, PresetPicture(0)),
                     huddemo::DiscardableTexture("ControlPreset1", 0xB951D643u, PresetPicture(1))});

    // The hidden holder of the control templates.
    const uint32_t kHolderCRC = tools::PakCrc("OptionTemplates");
    constexpr uint32_t kBar = 0x7F85723Du;
    constexpr uint32_t kAudio = 0x2707B2B7u, kGame = 0x405B7A8Du, kDifficulty = 0x5E90B151u;
    hud.AddPlainWindows({
        // The menu bar along the top of the lower screen (hidden until a menu opens it).
        Box("GlobalsBase", kBar, 0, 0.0f, 0.0f, 1.0f, 0.24f, 0x101830E0u, 700, false),
        Text("GlobalsTitle", 0xAA0D9DD4u, kBar, 0.0f, 0.02f, 1.0f, 0.3f, 0, 3),
        Box("GlobalsHighlight", 0xFFC59AA9u, kBar, 0.4f, 0.38f, 0.2f, 0.56f, 0x3050A0FFu, 1),
        // The strip holds all nine entries side by side (it slides to centre the highlighted
        // one): three bar widths, so that none is cut off at its end.
        Box("GlobalsStrip", 0x121126A8u, kBar, 0.0f, 0.38f, 3.0f, 0.56f, 0, 2),
        Box("GlobalsArrows", 0x1293702Du, kBar, 0.02f, 0.48f, 0.96f, 0.36f, 0, 4),
        Box("GlobalsLeftArrow", 0xE790340Cu, kBar, 0.0f, 0.48f, 0.04f, 0.36f, 0xFFFFFFFFu, 5),
        Box("GlobalsRightArrow", 0x2500B415u, kBar, 0.96f, 0.48f, 0.04f, 0.36f, 0xFFFFFFFFu, 5),
        Box("GlobalsGap", 0xAB5BEFB8u, kBar, 0.0f, 0.0f, 0.05f, 1.0f, 0, 0, false),
        // The templates the pages copy their controls from, under a hidden holder.
        Box("OptionTemplates", kHolderCRC, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, false),
        Box("SliderRoot", 0xCDCC9FD4u, kHolderCRC, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1),
        Text("SliderLabel", 0x392BE940u, kHolderCRC, 0.03f, 0.0f, 0.36f, 1.0f, 0, 2, 0),
        Box("SliderEndLow", 0x1959D39Eu, kHolderCRC, 0.42f, 0.35f, 0.02f, 0.3f, 0xFFFFFFFFu, 2),
        Box("SliderEndHigh", 0xB158827Bu, kHolderCRC, 0.95f, 0.35f, 0.02f, 0.3f, 0xFFFFFFFFu, 2),
        Box("SliderTrack", 0x4B581FECu, kHolderCRC, 0.46f, 0.44f, 0.47f, 0.12f, 0xFFFFFFFFu, 2),
        Box("SliderKnob", 0xF9F79DE5u, kHolderCRC, 0.0f, -2.0f, 0.06f, 5.0f, 0xFFFFFFFFu, 3),
        Box("RowRoot", 0xFD28013Bu, kHolderCRC, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1),
        Text("RowLabel", 0xCD79EA99u, kHolderCRC, 0.03f, 0.0f, 0.45f, 1.0f, 0, 2, 0),
        Box("RowLeft", 0x721E9207u, kHolderCRC, 0.55f, 0.35f, 0.03f, 0.3f, 0xFFFFFFFFu, 2),
        Box("RowRight", 0x38E0EEDAu, kHolderCRC, 0.94f, 0.35f, 0.03f, 0.3f, 0xFFFFFFFFu, 2),
        Text("RowValue", 0xA0C1D9BCu, kHolderCRC, 0.6f, 0.0f, 0.32f, 1.0f, 0, 2),
        // The pages' contents (the window manager shows them in its frame) and their rows.
        Box("AudioPage", kAudio, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 820, false),
        Box("AudioRowSFX", 0xBD8522D4u, kAudio, 0.0f, 0.08f, 1.0f, 0.2f, 0, 1),
        Box("AudioRowVoice", 0x1243BE3Au, kAudio, 0.0f, 0.3f, 1.0f, 0.2f, 0, 1),
        Box("AudioRowMusic", 0xD4DBDECDu, kAudio, 0.0f, 0.52f, 1.0f, 0.2f, 0, 1),
        Box("AudioRowSubtitles", 0xB44F45F3u, kAudio, 0.0f, 0.74f, 1.0f, 0.2f, 0, 1),
        Box("GamePage", kGame, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 820, false),
        // The first game option has no meaning in this game: its row stays hidden (the
        // selection never rests on it).
        Box("GameRowFirst", 0x17AC4596u, kGame, 0.0f, 0.1f, 1.0f, 0.24f, 0, 1, false),
        Box("GameRowCameraY", 0x1B92F010u, kGame, 0.0f, 0.4f, 1.0f, 0.24f, 0, 1),
        Box("GameRowCameraX", 0xDA1C2FD0u, kGame, 0.0f, 0.7f, 1.0f, 0.24f, 0, 1),
        Box("DifficultyPage", kDifficulty, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 820, false),
        Text("DifficultyEasy", 0x40A56FEBu, kDifficulty, 0.02f, 0.2f, 0.31f, 0.3f, tools::PakCrc("DifficultyEasy"), 1),
        Text("DifficultyNormal", 0xBDA291A1u, kDifficulty, 0.345f, 0.2f, 0.31f, 0.3f, tools::PakCrc("DifficultyNormal"), 1),
        Text("DifficultyHard", 0x0D4441DFu, kDifficulty, 0.67f, 0.2f, 0.31f, 0.3f, tools::PakCrc("DifficultyHard"), 1),
        Text("DifficultyLocked", 0x4F2E1A54u, kDifficulty, 0.0f, 0.6f, 1.0f, 0.25f, tools::PakCrc("DifficultyLocked"), 1),
        Text("DifficultyUnlocked", 0xAD9C53D5u, kDifficulty, 0.0f, 0.6f, 1.0f, 0.25f,
             tools::PakCrc("DifficultyUnlocked"), 1),
        // The controller layout's picture over the whole lower screen.
        Box("ControlerLayout", 0xD0BA32FAu, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 1200, false),
    });
}

std::vector<MenuObject> OptionsMenuObjects() {
    // The menu bar's block: open duration 0.25 s, 0.06 s per entry of distance, no arrow
    // textures, 0.15 s of pressed arrow.
    tools::ParamBlockBuilder bar(32);
    bar.F32(12, 0.25f);
    bar.F32(16, 0.06f);
    bar.U32(20, 0xFFFFFFFFu);
    bar.U32(24, 0xFFFFFFFFu);
    bar.F32(28, 0.15f);
    return {{"InputEventHelper", "InputEventHelper", 0x3D88AD7Eu, {}},
            {"MenuBar", "HUDGlobals", 0xACCC1642u, bar.Bytes()},
            {"OptionsScreen", "HUDOptionsScreen", 0xA32DFB24u, {}},
            {"ControlerLayout", "HUDNewControlerLayout", 0xA9637E11u, {}}};
}

}  // namespace optionshud
