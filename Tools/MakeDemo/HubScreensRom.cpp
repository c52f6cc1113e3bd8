// The challenge hub's upgrade shop and memo screen.
#include "Tools/MakeDemo/HubScreensRom.h"

#include <array>
#include <iterator>

#include "GameAssets/GameLogic/WebOfChallenge/Control/WebOfChallengeControl.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/HUDMemo.h"
#include "GameAssets/GameLogic/WebOfChallenge/Newspaper/HUDNewspaper.h"
#include "Tools/Lib/GameObjFixtures/ShopBlocks.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"

namespace hubscreens {

namespace {

constexpr uint32_t kLower = 1;

// The shop's windows and resources by the CRCs its classes know.
constexpr uint32_t kShopFrame = 0x96C5B31Fu, kTabColourPanel = 0x933CF284u, kListContainer = 0xBE153C6Cu;
constexpr uint32_t kSelectionFrame = 0xC5890B41u, kLabelRect = 0x02F9088Fu;
constexpr uint32_t kIconRects[3] = {0x8E8325BDu, 0xF91DF74Du, 0x62B8BB22u};
constexpr uint32_t kCursor = 0xB3D57BC8u, kBuyAnim = 0x8F8DFECCu;
constexpr uint32_t kUpArrow = 0x0DE8E00Eu, kDownArrow = 0x82B6BDEFu, kKnob = 0xDF2439B6u;
constexpr uint32_t kPanelA = 0x07D894F7u, kName = 0x034E2A50u, kPricePanel = 0x41000E2Cu, kPrice = 0xA1879A3Eu;
constexpr uint32_t kCurrencyIcon = 0xF380CDA5u, kDescription = 0x0E70EDD7u, kExtraPanel = 0xAF88C962u;
constexpr uint32_t kCounterPanel = 0x287614DDu, kEssenceCounter = 0xAAEA38E1u, kGoldenCounter = 0x84F6FFAEu;
constexpr uint32_t kTabColours = 0x0B17A8BEu, kShopHelp = 0xB88E05ADu, kShopTutorial = 0x6ABB81C4u;
// The list's text styles: can-buy, unavailable (categories 0, 1), normal (categories 0, 1), and
// the counters' two others.
constexpr uint32_t kCanBuyStyle = 0xD3FD773Fu;
constexpr uint32_t kUnavailableStyles[2] = {0x9B2C685Du, 0xC1897EE0u};
constexpr uint32_t kNormalStyles[2] = {0x7A16F3E0u, 0x74B88B4Au};
constexpr uint32_t kCounterStyles[2] = {0xC8694E51u, 0x11101CF1u};
// The list's textures: header, selected and normal row backgrounds; per category the owned,
// buyable, available and locked level icons (locked shared); the currency icons; the arrows.
constexpr uint32_t kHeaderTexture = 0x4FDF7C5Fu, kSelectedTexture = 0x3BE10E07u, kNormalTexture = 0xA3D1EA9Bu;
constexpr uint32_t kIconTextures[2][4] = {{0x737678B2u, 0x61C3D75Cu, 0x1E31876Eu, 0xF9992942u},
                                          {0x24D6447Bu, 0x3663EB95u, 0x0459D659u, 0xF9992942u}};
constexpr uint32_t kGoldenIcon = 0x9C77DB4Du, kEssenceIcon = 0xFB2E9928u;
constexpr uint32_t kArrowRest = 0xBE3B7A19u, kArrowFlash = 0xB085D54Fu;

// The memo screen's windows.
constexpr uint32_t kMemoMain = 0x5F973D75u, kMemoContent = 0x2EAA4F82u, kMemoFrame = 0x437F3915u;
constexpr uint32_t kMemoPicture = 0x38CA1A87u, kMemoTitle = 0x2DC0376Du, kMemoTextParent = 0xBBD80EF4u;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// A lower-screen window: filled when `colour` has alpha, a text window when `text`.
huddemo::PlainWindow Window(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                            uint32_t colour, uint32_t priority, bool visible, bool text = false) {
    return huddemo::ScreenWindow(name, crc, kLower, parent, x, y, w, h, colour, priority, visible, text);
}

// A window that fades with its parent (the price fades out as a bought upgrade's panel does).
huddemo::PlainWindow Modulated(huddemo::PlainWindow p) {
    p.flags |= 0x1000u;
    return p;
}

// A flat 8 x 8 texture of one colour (0xRRGGBBAA), or a frame of `edge` round `fill`.
tools::TexImage Flat(uint32_t fill, uint32_t edge = 0) {
    tools::TexImage img;
    img.width = img.height = 8;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const bool border = edge != 0 && (x == 0 || y == 0 || x == 7 || y == 7);
            const uint32_t c = border ? edge : fill;
            img.rgba.insert(img.rgba.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    return img;
}

tools::PakStreamedEntry Texture(const std::string& name, uint32_t crc, const tools::TexImage& image) {
    tools::PakStreamedEntry e = huddemo::DiscardableTexture(name, crc, image);
    e.preload = 1;  // set by the game, named by no window
    return e;
}

tools::PakGameObj Object(const std::string& name, const std::string& className, uint32_t crc, uint32_t blockId,
                         const std::vector<uint8_t>& block) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.type = 257;
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {blockId, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

// A popup's texts: the title and text string CRCs at 12 and 16.
tools::NamedParamBlock PopupBlock(const std::string& name, uint32_t crc) {
    tools::ParamBlockBuilder b(20);
    b.U32(12, Crc(name + "Title"));
    b.U32(16, Crc(name + "Text"));
    return {name, crc, b.Bytes()};
}

// The shop's category args from 12: each element a value array of reward ids, the tab kind and
// the currency category (1 essence, 0 golden collectibles). Tab 0 (kind 1): three essence
// upgrades of one level each; tab 1 (kind 15): two golden ones; tab 2 (kind 4): an element
// without rewards (its header and an empty row).
std::vector<uint8_t> CategoryArgs() {
    struct Element {
        std::vector<uint32_t> rewards;
        uint32_t kind;
        uint32_t category;
    };
    const std::vector<Element> elements = {{{kEssenceRewards[0]}, 1, 1},
                                           {{kEssenceRewards[1]}, 1, 1},
                                           {{kEssenceRewards[2]}, 1, 1},
                                           {{kGoldenRewards[0]}, 15, 0},
                                           {{kGoldenRewards[1]}, 15, 0},
                                           {{}, 4, 0}};
    tools::ParamBlockBuilder b(16);
    const std::vector<size_t> at = b.List(12, uint32_t(elements.size()), 24);
    for (size_t i = 0; i < at.size(); ++i) {
        if (!elements[i].rewards.empty()) {
            const size_t values = b.Record(elements[i].rewards);
            b.SelfOffset(at[i] + 12, values);
            b.U16(at[i] + 14, uint16_t(elements[i].rewards.size()));
        }
        b.U32(at[i] + 16, elements[i].kind);
        b.U32(at[i] + 20, elements[i].category);
    }
    return b.Bytes();
}

// The tab colours (records of four floats): amber, green, violet.
std::vector<uint8_t> TabColours() {
    tools::ParamBlockBuilder b(16);
    const float colours[3][4] = {{0.95f, 0.65f, 0.2f, 1.0f}, {0.4f, 0.85f, 0.4f, 1.0f}, {0.7f, 0.5f, 0.95f, 1.0f}};
    const std::vector<size_t> at = b.List(12, 3, 28);
    for (size_t i = 0; i < at.size(); ++i) {
        for (uint32_t k = 0; k < 4; ++k) b.F32(at[i] + 12 + 4 * k, colours[i][k]);
    }
    return b.Bytes();
}

struct Memo {
    const char16_t* title;
    const char16_t* text;
    tools::TexImage (*picture)();
};
const Memo kMemos[3] = {
    {u"THE COURTYARD", u"THE NIGHT WATCH SAW SOMEONE RUN FROM ONE END OF THE COURTYARD TO THE OTHER FASTER THAN ANY "
                       u"CLOCK COULD TELL. NOBODY KNOWS WHO IT WAS. THE STONES REMEMBER.",
     tools::DemoStoneFloorImage},
    {u"THE WALL", u"A NOTE PINNED TO THE OLD WALL.", tools::DemoBrickWallImage},
    {u"THE CRATE", u"A LABEL TORN FROM A CRATE.", tools::DemoWoodCrateImage},
};

// The memo table: icon, picture, text, challenge reward and title from 12 in each element.
std::vector<uint8_t> MemoTable() {
    tools::ParamBlockBuilder b(16);
    const std::vector<size_t> at = b.List(12, uint32_t(std::size(kMemos)), 32);
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string n = std::to_string(i);
        b.U32(at[i] + 12, Crc("MemoIcon" + n));
        b.U32(at[i] + 16, Crc("MemoPicture" + n));
        b.U32(at[i] + 20, Crc("MemoText" + n));
        b.U32(at[i] + 24, kMemoRewards[i]);
        b.U32(at[i] + 28, Crc("MemoTitle" + n));
    }
    return b.Bytes();
}

void AddShop(HubScreensData& d) {
    // The shop on the lower screen above the front end's backdrop (650) and under the menu bar
    // (700): the list on the left (six rows of 0.15
    // of its height, the slider at its right edge), the selected upgrade's name, price and
    // description on the right, the counters below them, clear of the button help's band at the
    // screen's foot.
    d.windows.insert(
        d.windows.end(),
        {Window("ShopFrame", kShopFrame, 0, 0.0f, 0.24f, 1.0f, 0.76f, 0x101828FFu, 652, false),
         Window("ShopTabColour", kTabColourPanel, 0, 0.0f, 0.245f, 1.0f, 0.025f, 0xFFFFFFFFu, 653, false),
         // The list's area holds the container, which scrolls inside it (row r at r rows down).
         Window("ShopListArea", 0, 0, 0.03f, 0.29f, 0.6f, 0.6f, 0, 655, true),
         Window("ShopList", kListContainer, Crc("ShopListArea"), 0.0f, 0.0f, 1.0f, 1.0f, 0, 1, false),
         Window("ShopRowTemplate", kSelectionFrame, kListContainer, 0.0f, 0.0f, 1.0f, 0.15f, 0, 3, true),
         Window("ShopRowLabel", kLabelRect, kSelectionFrame, 0.04f, 0.0f, 0.52f, 1.0f, 0, 1, false),
         Window("ShopRowIcon0", kIconRects[0], kSelectionFrame, 0.6f, 0.15f, 0.11f, 0.7f, 0, 1, false),
         Window("ShopRowIcon1", kIconRects[1], kSelectionFrame, 0.73f, 0.15f, 0.11f, 0.7f, 0, 1, false),
         Window("ShopRowIcon2", kIconRects[2], kSelectionFrame, 0.86f, 0.15f, 0.11f, 0.7f, 0, 1, false),
         Window("ShopCursor", kCursor, kListContainer, -0.045f, 0.3f, 0.035f, 0.4f, 0xFFE040FFu, 6, true),
         Window("ShopBuyFlash", kBuyAnim, kListContainer, 0.0f, 0.0f, 0.1f, 0.1f, 0xFFFFFFFFu, 8, false),
         Window("ShopSliderUp", kUpArrow, kListContainer, 1.02f, -0.05f, 0.04f, 0.04f, 0xFFFFFFFFu, 4, false),
         Window("ShopSliderDown", kDownArrow, kListContainer, 1.02f, 1.01f, 0.04f, 0.04f, 0xFFFFFFFFu, 4, false),
         Window("ShopSliderKnob", kKnob, kListContainer, 1.02f, 0.0f, 0.04f, 0.12f, 0xC0C8D8FFu, 4, true),
         Window("ShopDetails", kPanelA, 0, 0.68f, 0.29f, 0.3f, 0.35f, 0x203060FFu, 656, false),
         Window("ShopName", kName, kPanelA, 0.04f, 0.02f, 0.92f, 0.2f, 0, 2, true, true),
         Window("ShopPricePanel", kPricePanel, kPanelA, 0.04f, 0.24f, 0.92f, 0.18f, 0x304878FFu, 2, true),
         Modulated(Window("ShopPrice", kPrice, kPricePanel, 0.0f, 0.0f, 0.7f, 1.0f, 0, 1, true, true)),
         Modulated(Window("ShopCurrency", kCurrencyIcon, kPricePanel, 0.74f, 0.1f, 0.22f, 0.8f, 0xFFFFFFFFu, 1, true)),
         Window("ShopDescription", kDescription, kPanelA, 0.04f, 0.46f, 0.92f, 0.34f, 0, 2, true, true),
         Window("ShopExtra", kExtraPanel, kPanelA, 0.04f, 0.82f, 0.92f, 0.16f, 0, 2, true, true),
         Window("ShopCounters", kCounterPanel, 0, 0.68f, 0.655f, 0.3f, 0.09f, 0x182040FFu, 656, false),
         Window("ShopEssence", kEssenceCounter, kCounterPanel, 0.0f, 0.0f, 0.5f, 1.0f, 0, 1, true, true),
         Window("ShopGolden", kGoldenCounter, kCounterPanel, 0.5f, 0.0f, 0.5f, 1.0f, 0, 1, true, true)});
    // Rows in slate blue (the selected one lighter, headers dark; flat, since a row stretches
    // its 8 x 8 texture over some 190 x 20 pixels and a drawn edge would smear across it), level
    // icons by category:
    // owned green, buyable white, available grey, locked dark red; the currency icons gold and
    // amber; the arrows white.
    const std::vector<std::pair<uint32_t, tools::TexImage>> textures = {
        {kHeaderTexture, Flat(0x283050FFu)},
        {kSelectedTexture, Flat(0x7C8CC0FFu)},
        {kNormalTexture, Flat(0x606C90FFu)},
        {kIconTextures[0][0], Flat(0x40C060FFu)},
        {kIconTextures[0][1], Flat(0xFFFFFFFFu, 0xFFD040FFu)},
        {kIconTextures[0][2], Flat(0x9090A0FFu)},
        {kIconTextures[0][3], Flat(0x702020FFu)},
        {kIconTextures[1][0], Flat(0x40C060FFu)},
        {kIconTextures[1][1], Flat(0xFFFFFFFFu, 0xF0A040FFu)},
        {kIconTextures[1][2], Flat(0x9090A0FFu)},
        {kGoldenIcon, Flat(0xFFD040FFu)},
        {kEssenceIcon, Flat(0xF0A040FFu)},
        {kArrowRest, Flat(0xE0E0E0FFu)},
        {kArrowFlash, Flat(0xFFE040FFu)}};
    for (size_t i = 0; i < textures.size(); ++i)
        d.textures.push_back(Texture("ShopTexture" + std::to_string(i), textures[i].first, textures[i].second));
    d.strings.insert(d.strings.end(),
                     {{0x2C234A20u, u"ESSENCE"},
                      {0xCA4EA0E0u, u"GOLDEN"},
                      {0x9468B2ECu, u"SPECIAL"},
                      {0x4F084758u, u"UPGRADES"},
                      {0xBA3E3D7Cu, u"GOLDEN UPGRADES"},
                      {0x89971550u, u"ESSENCE UPGRADES"},
                      {0x818B7CBCu, u"\xE008"},
                      {0x3C3E72F7u, u"\xE008"},
                      {0x8C497438u, u"BUY"},
                      {0xA7BEC78Bu, u"BUY \xE012 FOR \xE008 ESSENCE?"},
                      {0x823D0F05u, u"BUY \xE012 FOR \xE008 GOLDEN?"},
                      {0x9887B50Du, u"YES"},
                      {0xECC53FC2u, u"NO"},
                      {0x6DD2145Eu, u"NOT YET"},
                      {0x3DF07F75u, u"BUY THE LEVEL BEFORE IT FIRST."},
                      {0xD40EBAC6u, u"SHOP"},
                      {0x258476D9u, u"YOU OWN EVERY LEVEL YOU CAN BUY."},
                      {0x8EDE4D93u, u"NOT ENOUGH GOLDEN COLLECTIBLES"},
                      {0x3638F9F0u, u"NOT ENOUGH ESSENCE"},
                      {Crc("ShopHelpTitle"), u"SHOP"},
                      {Crc("ShopHelpText"), u"SPEND ESSENCE AND GOLDEN COLLECTIBLES ON UPGRADES."},
                      {Crc("ShopTutorialTitle"), u"SHOP"},
                      {Crc("ShopTutorialText"), u"BUY YOUR FIRST UPGRADE."}});
    d.blocks.push_back({"ShopTabColours", kTabColours, TabColours()});
    d.blocks.push_back(PopupBlock("ShopHelp", kShopHelp));
    d.blocks.push_back(PopupBlock("ShopTutorial", kShopTutorial));
    d.classes.push_back("HUDUpgrade");
    d.objects.push_back(Object("UpgradeShop", "HUDUpgrade", WebOfChallengeControl::kShopCRC, 8810, CategoryArgs()));
}

void AddMemo(HubScreensData& d) {
    // The memo above the front end's backdrop (650) and the generic selector's strip: the picture
    // on the left, the title and the
    // scrolling text on the right.
    d.windows.insert(d.windows.end(),
                     {Window("MemoMain", kMemoMain, 0, 0.0f, 0.245f, 1.0f, 0.37f, 0x101828FFu, 655, false),
                      Window("MemoContent", kMemoContent, kMemoMain, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1, true),
                      Window("MemoFrame", kMemoFrame, kMemoContent, 0.03f, 0.06f, 0.3f, 0.88f, 0x405080FFu, 1, true),
                      Window("MemoPicture", kMemoPicture, kMemoFrame, 0.05f, 0.05f, 0.9f, 0.9f, 0xFFFFFFFFu, 1, true),
                      Window("MemoTitle", kMemoTitle, kMemoContent, 0.36f, 0.04f, 0.6f, 0.2f, 0, 2, true, true),
                      Window("MemoTextParent", kMemoTextParent, kMemoContent, 0.36f, 0.26f, 0.6f, 0.7f, 0, 2, true)});
    for (size_t i = 0; i < std::size(kMemos); ++i) {
        const std::string n = std::to_string(i);
        d.textures.push_back(Texture("MemoIcon" + n, 0, kMemos[i].picture()));
        d.textures.push_back(Texture("MemoPicture" + n, 0, kMemos[i].picture()));
        d.strings.push_back({Crc("MemoTitle" + n), kMemos[i].title});
        d.strings.push_back({Crc("MemoText" + n), kMemos[i].text});
    }
    d.textures.push_back(Texture("MemoLockedIcon", 0x9B3BA49Au, Flat(0x402830FFu, 0x806070FFu)));
    d.strings.push_back({Crc("MemoHelpTitle"), u"MEMOS"});
    d.strings.push_back({Crc("MemoHelpText"), u"MEMOS OPEN AS YOU WIN CHALLENGES."});
    d.blocks.push_back({"MemoTable", HUDMemo::kTableCRC, MemoTable()});
    d.blocks.push_back(PopupBlock("MemoHelp", HUDMemo::kHelpCRC));
    d.classes.push_back("HUDMemo");
    d.objects.push_back(Object("MemoScreen", "HUDMemo", WebOfChallengeControl::kMemoCRC, 0, {}));
}

// The newspaper screen's windows: the page's place, its six fades (frames, pages and captions of
// the two sides), the loading frames' window; its loading frames and locked page.
constexpr uint32_t kPaperMain = 0xFC5B287Eu, kPaperLoading = 0x69B0D7C2u;
constexpr uint32_t kPaperFrames[2] = {0x5E04C04Au, 0xF911885Fu}, kPaperPages[2] = {0x9C23FDC0u, 0x1468E0AFu};
constexpr uint32_t kPaperCaptions[2] = {0xA8DA6BF9u, 0x20917696u};
constexpr uint32_t kPaperLoadingFrames[6] = {0x0E4AA012u, 0x9743F1A8u, 0xE044C13Eu, 0x7E20549Du, 0x0927640Bu, 0x902E35B1u};

// Two newspapers: the first's side A opened by the challenge run's reward 20, its side B by 21;
// the second by rewards the run never pays (locked).
struct Paper {
    const char16_t* captions[2];
    tools::TexImage (*pages[2])();
    uint32_t rewards[2];
};
const Paper kPapers[2] = {
    {{u"NIGHT RUNNER CROSSES THE COURTYARD", u"THE WATCH DOUBLES ITS ROUNDS"},
     {tools::DemoBrickWallImage, tools::DemoWoodCrateImage},
     {20, 21}},
    {{u"A CRATE GOES MISSING", u"THE CRATE COMES BACK"}, {tools::DemoStoneFloorImage, tools::DemoWoodCrateImage}, {73, 74}}};

void AddNewspaper(HubScreensData& d) {
    // Above the front end's backdrop like the memo: the page on the left (both sides in one
    // place, cross-fading), its caption on the right, the loading frames over the page.
    d.windows.push_back(Window("PaperMain", kPaperMain, 0, 0.0f, 0.245f, 1.0f, 0.37f, 0x101828FFu, 655, false));
    for (uint32_t side = 0; side < 2; ++side) {
        const std::string n = side == 0 ? "A" : "B";
        d.windows.push_back(
            Window("PaperFrame" + n, kPaperFrames[side], kPaperMain, 0.03f, 0.06f, 0.42f, 0.88f, 0x405080FFu, 1 + side, true));
        d.windows.push_back(Window("PaperPage" + n, kPaperPages[side], kPaperFrames[side], 0.04f, 0.05f, 0.92f, 0.9f,
                                   0xFFFFFFFFu, 1, true));
        d.windows.push_back(
            Window("PaperCaption" + n, kPaperCaptions[side], kPaperMain, 0.5f, 0.1f, 0.47f, 0.8f, 0, 3 + side, true, true));
    }
    d.windows.push_back(Window("PaperLoading", kPaperLoading, kPaperMain, 0.19f, 0.35f, 0.1f, 0.3f, 0xFFFFFFFFu, 6, false));
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t grey = 0x40u + 0x20u * i;
        d.textures.push_back(Texture("PaperLoadingFrame" + std::to_string(i), kPaperLoadingFrames[i],
                                     Flat((grey << 24) | (grey << 16) | (grey << 8) | 0xFFu)));
    }
    d.textures.push_back(Texture("PaperLockedPage", HUDNewspaper::kLockedPageCRC, Flat(0x302028FFu, 0x806070FFu)));
    std::vector<std::array<uint32_t, 7>> records;
    for (size_t i = 0; i < std::size(kPapers); ++i) {
        const std::string n = std::to_string(i);
        d.textures.push_back(Texture("PaperIcon" + n, 0, kPapers[i].pages[0]()));
        for (uint32_t side = 0; side < 2; ++side) {
            const std::string s = n + (side == 0 ? "A" : "B");
            d.textures.push_back(Texture("PaperPage" + s, 0, kPapers[i].pages[side]()));
            d.strings.push_back({Crc("PaperCaption" + s), kPapers[i].captions[side]});
        }
        records.push_back({Crc("PaperPage" + n + "A"), Crc("PaperIcon" + n), Crc("PaperPage" + n + "B"), kPapers[i].rewards[1],
                           kPapers[i].rewards[0], Crc("PaperCaption" + n + "A"), Crc("PaperCaption" + n + "B")});
    }
    d.strings.push_back({Crc("PaperHelpTitle"), u"NEWSPAPERS"});
    d.strings.push_back({Crc("PaperHelpText"), u"NEWSPAPERS OPEN AS YOU WIN CHALLENGES. A TURNS THE PAGE."});
    // A two-sided page turns every 1.5 s; a turn by hand holds it for 3 s.
    d.blocks.push_back({"PaperTable", HUDNewspaper::kTableCRC, tools::NewspaperTableBlock(1.5f, 3.0f, records)});
    d.blocks.push_back(PopupBlock("PaperHelp", HUDNewspaper::kHelpCRC));
    d.classes.push_back("HUDNewspaper");
    d.objects.push_back(Object("NewspaperScreen", "HUDNewspaper", WebOfChallengeControl::kNewspaperCRC, 0, {}));
}

}  // namespace

HubScreensData ShopAndMemo() {
    HubScreensData d;
    AddShop(d);
    AddMemo(d);
    AddNewspaper(d);
    return d;
}

uint32_t RewardNameCRC(uint32_t reward) { return Crc("ShopRewardName" + std::to_string(reward)); }

void AddHubHudData(huddemo::GameHudData& hud) {
    hud.AddTextStyle(kCanBuyStyle, 0xFFFFFFFFu);
    for (uint32_t c = 0; c < 2; ++c) hud.AddTextStyle(kUnavailableStyles[c], 0xFF707070u);
    // Golden collectibles in gold, essence in amber: the buyable rows pulse from these to white.
    hud.AddTextStyle(kNormalStyles[0], 0xFFE0B020u);
    hud.AddTextStyle(kNormalStyles[1], 0xFFE06818u);
    hud.AddTextStyle(kCounterStyles[0], 0xFFC0C0C0u);
    hud.AddTextStyle(kCounterStyles[1], 0xFFFFFFFFu);
}

std::vector<std::pair<uint32_t, std::u16string>> RewardNames() {
    const std::pair<uint32_t, const char16_t*> names[] = {
        {kEssenceRewards[0], u"HEALTH +"}, {kEssenceRewards[1], u"SHIELD +"}, {kEssenceRewards[2], u"QUICK ZIP"},
        {kGoldenRewards[0], u"GOLDEN GRIP"}, {kGoldenRewards[1], u"GOLDEN STRIKE"}};
    std::vector<std::pair<uint32_t, std::u16string>> rows;
    for (const auto& [reward, text] : names) rows.push_back({RewardNameCRC(reward), text});
    return rows;
}

}  // namespace hubscreens
