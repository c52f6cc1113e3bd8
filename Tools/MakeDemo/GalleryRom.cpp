// The game ROM's gallery.
#include "Tools/MakeDemo/GalleryRom.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets/GameLogic/Common/HUD/HUDCredits.h"
#include "GameAssets/GameLogic/Gallery/Control/ActionFigureControl.h"
#include "GameAssets/GameLogic/Gallery/Control/GalleryControl.h"
#include "GameAssets/GameLogic/Gallery/HUD/ActionFigures/HUDActionsFiguresOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/Bios/HUDCharacterBiosOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/ConceptArt/HUDConceptArtViewer.h"
#include "GameAssets/GameLogic/Gallery/HUD/Costumes/HUDCostumesOp.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryDetails.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryIcon.h"
#include "GameAssets/GameLogic/Gallery/HUD/HUDGalleryOptions.h"
#include "GameAssets/GameLogic/Gallery/HUD/Movies/HUDComicsMoviesOp.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/HudDemoData/HudDemoData.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/MakeDemo/ExtrasHud.h"
#include "Tools/MakeDemo/GameRom.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace galleryrom {

namespace {

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kBinaryDataChunk = 22;
constexpr uint32_t kTextureChunk = 9;

// The costumes of the demo: costume 0 available (its text longer than the panel), 6 locked
// and bought with its reward (the challenge reward map gives it), 8 equipped by default, 13
// hidden while locked, 2 and 3 only with the earlier game's save.
struct GalleryCostume {
    uint32_t costume;
    const char16_t* title;
    const char16_t* text;
    uint32_t universe;
    uint32_t hidden;
    uint32_t shade;  // which picture
};
constexpr GalleryCostume kCostumes[] = {
    {0, u"CLASSIC SUIT",
     u"THE SUIT OF THE FIRST DAYS. RED AND BLUE AND WORN AT THE ELBOWS. IT WAS SEWN ON A KITCHEN "
     u"TABLE FROM TWO OLD TRACKSUITS AND A PAIR OF SWIMMING GOGGLES, AND IT TORE ON THE FIRST "
     u"NIGHT ON A CHIMNEY POT. THE PATCHES WERE NEVER QUITE THE SAME RED. IT STILL HANGS IN THE "
     u"WARDROBE BEHIND THE WINTER COATS, WHERE NOBODY WOULD THINK OF LOOKING, AND ON SOME NIGHTS "
     u"IT IS WORN AGAIN FOR OLD TIMES' SAKE.",
     0, 0, 0},
    {6, u"NIGHT SUIT", u"A SUIT FOR THE ROOFTOPS AFTER DARK. IT SHOWS LITTLE AND HIDES MUCH.", 0, 0, 1},
    {8, u"STREET SUIT", u"THE EVERYDAY SUIT. PATCHED AND PATCHED AGAIN.", 0, 0, 2},
    {13, u"SECRET SUIT", u"NOBODY HAS SEEN IT YET.", 1, 1, 3},
    {2, u"OLD SUIT", u"FROM THE EARLIER ADVENTURE.", 0, 0, 0},
    {3, u"OLD DARK SUIT", u"FROM THE EARLIER ADVENTURE. DARKER.", 1, 0, 1},
};

// The movie page's movies (by movie id: the cinema unlocked by the challenge run, the two logo
// cards by their playing at power-on), the biographies (locked: no save unlocks them) and the concept pictures (the
// first two unlocked by the challenge run; layouts 0 and 1).
struct GalleryItem {
    uint32_t key;
    const char16_t* title;
    const char16_t* text;
    uint32_t shade;
    uint32_t layout;
};
constexpr GalleryItem kMovies[] = {
    {5, u"THE COURTYARD", u"A NIGHT IN THE COURTYARD.", 1, 0},
    {0, u"FIRST CARD", u"THE FIRST TITLE CARD.", 0, 0},
    {1, u"SECOND CARD", u"THE SECOND TITLE CARD.", 2, 0},
};
constexpr GalleryItem kBios[] = {
    {0, u"THE HERO", u"GREW UP ON THESE STREETS AND KNOWS EVERY ROOF OF THEM.", 0, 0},
    {1, u"THE RIVAL", u"NOBODY KNOWS WHERE HE CAME FROM.", 3, 0},
};
constexpr GalleryItem kPictures[] = {
    {0, u"BRICK STUDY", u"THE WALLS OF THE OLD QUARTER.", 0, 0},
    {1, u"NIGHT SKY", u"THE SKY OVER THE ROOFTOPS.", 1, 1},
    {2, u"CRATE STUDY", u"A CRATE, DRAWN TWICE.", 2, 0},
    {3, u"STONE STUDY", u"THE COURTYARD'S FLOOR.", 3, 1},
};

// The action figures: the walker, a crate and a glass pane (locked), their templates kept out of
// sight below the gallery.
struct GalleryFigure {
    const char* tmpl;
    const char16_t* title;
    const char16_t* text;
};
constexpr GalleryFigure kFigures[] = {
    {"GalleryFigure", u"THE WALKER", u"HE WALKS THE COURTYARD EVERY EVENING."},
    {"GalleryFigureCrate", u"THE CRATE", u"IT HAS SEEN MANY A FIGHT."},
    {"GalleryFigureGlass", u"THE PANE", u"CLEAR AS A WINTER MORNING."},
};
constexpr float kTemplateDepth = -50.0f;

uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

tools::TexImage Picture(uint32_t shade) {
    switch (shade) {
        case 0: return tools::DemoBrickWallImage();
        case 1: return tools::DemoSkyGradientImage();
        case 2: return tools::DemoWoodCrateImage();
        default: return tools::DemoStoneFloorImage();
    }
}

// A window of either screen: filled when `colour` has alpha, a text window when `text`.
huddemo::PlainWindow Window(const std::string& name, uint32_t crc, uint32_t screen, uint32_t parent, float x, float y,
                            float w, float h, uint32_t colour, uint32_t priority, bool visible, bool text = false) {
    return huddemo::ScreenWindow(name, crc, screen, parent, x, y, w, h, colour, priority, visible, text);
}

// The blink curve: 0 to 1 over the unit interval, a smooth step.
std::vector<uint8_t> BlinkCurve() {
    std::vector<uint8_t> b(12 + 2 * 20, 0);
    auto put = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    auto putf = [&b](size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
    put(0, 2);
    putf(12 + 4, 0.0f);
    putf(32, 1.0f);
    putf(32 + 4, 1.0f);
    return b;
}

// The three lists under their name prefixes.
std::vector<std::pair<std::string, std::vector<GalleryItem>>> ItemLists() {
    return {{"GalleryMovie", {std::begin(kMovies), std::end(kMovies)}},
            {"GalleryBio", {std::begin(kBios), std::end(kBios)}},
            {"GalleryArt", {std::begin(kPictures), std::end(kPictures)}}};
}

std::vector<std::pair<uint32_t, std::u16string>> GalleryStrings() {
    using Menu = HUDGalleryOptions;
    std::vector<std::pair<uint32_t, std::u16string>> s = {
        {Menu::kEntryStringCRCs[0], u"COSTUMES"},     {Menu::kEntryStringCRCs[1], u"ACTION FIGURES"},
        {Menu::kEntryStringCRCs[2], u"CONCEPT ART"},  {Menu::kEntryStringCRCs[3], u"MOVIES"},
        {Menu::kEntryStringCRCs[4], u"CREDITS"},      {Menu::kTitleCRC, u"GALLERY"},
        {0xBF5808BDu, u"EQUIP?"},                     {0x515E8DFFu, u"COSTUME"},
        {0x43D818DCu, u"YES"},                        {0x3E55705Du, u"NO"},
        {0x293D7E57u, u"FIRST UNIVERSE"},             {0x43C704EBu, u"SECOND UNIVERSE"},
        {0x0A4C303Bu, u"BUY FOR 1 KEY?"},             {0x1408754Eu, u"COSTUME KEY"},
        {0xD252FE15u, u"YES"},                        {0x78FCF016u, u"NO"},
        {0xA750EE99u, u"YOU HAVE NO COSTUME KEY."},   {GalleryControl::kNoticeCaptionCRC, u"COSTUMES"},
        {GalleryControl::kNoticeTextCRC, u"COSTUMES OF THE EARLIER ADVENTURE ARE YOURS."},
        {Crc("GalleryLockedTitle"), u"LOCKED"},
        {Crc("GalleryBuyableText"), u"LOCKED. BUY IT WITH A COSTUME KEY."},
        {Crc("GalleryHiddenText"), u"LOCKED. WIN MORE CHALLENGES TO SEE IT."},
        {Crc("GalleryKeysLabel"), u"KEYS"}};
    for (const GalleryCostume& c : kCostumes) {
        s.push_back({Crc("GalleryCostumeTitle" + std::to_string(c.costume)), c.title});
        s.push_back({Crc("GalleryCostumeText" + std::to_string(c.costume)), c.text});
    }
    for (const auto& [prefix, items] : ItemLists()) {
        for (size_t i = 0; i < items.size(); ++i) {
            s.push_back({Crc(prefix + "Title" + std::to_string(i)), items[i].title});
            s.push_back({Crc(prefix + "Text" + std::to_string(i)), items[i].text});
        }
    }
    s.push_back({Crc("GalleryItemLockedText"), u"LOCKED. WIN MORE CHALLENGES TO SEE IT."});
    for (size_t i = 0; i < std::size(kFigures); ++i) {
        s.push_back({Crc("GalleryFigureName" + std::to_string(i)), kFigures[i].title});
        s.push_back({Crc("GalleryFigureText" + std::to_string(i)), kFigures[i].text});
    }
    return s;
}

void WriteStrings(tools::PakWriter& w) {
    tools::WriteLanguageMap(w, {1});
    tools::PakStringTable table;
    table.name = "GalleryText";
    uint32_t i = 0;
    for (const auto& [crc, text] : GalleryStrings()) table.rows.push_back({table.name + std::to_string(i++), {text}, {}, crc});
    tools::WriteStringTableLibrary(w, {table});
}

// The costumes page's block: the records at 12, the locked looks at 16 to 32.
std::vector<uint8_t> CostumesBlock() {
    tools::ParamBlockBuilder b(36);
    b.U32(16, Crc("GalleryLockedPicture"));
    b.U32(20, Crc("GalleryLockedTitle"));
    b.U32(24, Crc("GalleryLockedIcon"));
    b.U32(28, Crc("GalleryBuyableText"));
    b.U32(32, Crc("GalleryHiddenText"));
    const std::vector<size_t> at = b.List(12, uint32_t(std::size(kCostumes)), 40);
    for (size_t i = 0; i < at.size(); ++i) {
        const GalleryCostume& c = kCostumes[i];
        const std::string n = std::to_string(c.costume);
        b.U32(at[i] + 12, Crc("GalleryCostumeTitle" + n));
        b.U32(at[i] + 16, c.costume);
        b.U32(at[i] + 20, Crc("GalleryCostumePicture" + n));
        b.U32(at[i] + 24, Crc("GalleryCostumeIcon" + n));
        b.U32(at[i] + 28, Crc("GalleryCostumeText" + n));
        b.U32(at[i] + 32, c.universe);
        b.U32(at[i] + 36, c.hidden);
    }
    return b.Bytes();
}

// A movie or biography page's block: title, key, picture, icon and text from 12 in each
// element; the locked looks at 16 to 28.
std::vector<uint8_t> StripBlock(const std::string& prefix, const std::vector<GalleryItem>& items) {
    tools::ParamBlockBuilder b(32);
    b.U32(16, Crc("GalleryLockedPicture"));
    b.U32(20, Crc("GalleryLockedTitle"));
    b.U32(24, Crc("GalleryLockedIcon"));
    b.U32(28, Crc("GalleryItemLockedText"));
    const std::vector<size_t> at = b.List(12, uint32_t(items.size()), 32);
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string n = std::to_string(i);
        b.U32(at[i] + 12, Crc(prefix + "Title" + n));
        b.U32(at[i] + 16, items[i].key);
        b.U32(at[i] + 20, Crc(prefix + "Picture" + n));
        b.U32(at[i] + 24, Crc(prefix + "Icon" + n));
        b.U32(at[i] + 28, Crc(prefix + "Text" + n));
    }
    return b.Bytes();
}

// The concept-art page's block: gallery index, layout, picture, icon, full image, title and
// text from 12 in each element; the locked looks at 16 to 28 (title, text, picture, icon).
std::vector<uint8_t> ArtBlock() {
    tools::ParamBlockBuilder b(32);
    b.U32(16, Crc("GalleryLockedTitle"));
    b.U32(20, Crc("GalleryItemLockedText"));
    b.U32(24, Crc("GalleryLockedPicture"));
    b.U32(28, Crc("GalleryLockedIcon"));
    const std::vector<size_t> at = b.List(12, uint32_t(std::size(kPictures)), 40);
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string n = std::to_string(i);
        b.U32(at[i] + 12, kPictures[i].key);
        b.U32(at[i] + 16, kPictures[i].layout);
        b.U32(at[i] + 20, Crc("GalleryArtPicture" + n));
        b.U32(at[i] + 24, Crc("GalleryArtIcon" + n));
        b.U32(at[i] + 28, Crc("GalleryArtImage" + n));
        b.U32(at[i] + 32, Crc("GalleryArtTitle" + n));
        b.U32(at[i] + 36, Crc("GalleryArtText" + n));
    }
    return b.Bytes();
}

// The figure page's block: 80-byte elements of name, index, description, template, depth
// limits, viewing pose and height offsets; the locked name and description at 16 and 20.
std::vector<uint8_t> FiguresBlock() {
    tools::ParamBlockBuilder b(24);
    b.U32(16, Crc("GalleryLockedTitle"));
    b.U32(20, Crc("GalleryItemLockedText"));
    const std::vector<size_t> at = b.List(12, uint32_t(std::size(kFigures)), 80);
    for (size_t i = 0; i < at.size(); ++i) {
        const std::string n = std::to_string(i);
        b.U32(at[i] + 12, Crc("GalleryFigureName" + n));
        b.U32(at[i] + 16, uint32_t(i));
        b.U32(at[i] + 20, Crc("GalleryFigureText" + n));
        b.U32(at[i] + 24, Crc(kFigures[i].tmpl));
        b.F32(at[i] + 28, -2.5f);  // nearest depth
        b.F32(at[i] + 32, 0.5f);   // viewing yaw
        b.F32(at[i] + 36, 0.0f);   // viewing height
        b.F32(at[i] + 40, -1.5f);  // viewing depth
        for (size_t w : {44, 48, 52, 56, 60}) b.U32(at[i] + w, 0xFFFFFFFFu);
        b.F32(at[i] + 68, -0.6f);
        b.F32(at[i] + 72, 0.6f);
        b.F32(at[i] + 76, 0.5f);   // farthest depth
    }
    return b.Bytes();
}

// The figure viewer: moves 1.5 m/s, turns 2 rad/s, turns by itself at 0.6 rad/s, transitions
// at 3 m/s; one light of its own.
std::vector<uint8_t> FigureViewerBlock() {
    tools::ParamBlockBuilder b(40);
    b.F32(12, 1.5f);
    b.F32(16, 2.0f);
    b.F32(20, 0.6f);
    b.F32(24, 3.0f);
    const std::vector<size_t> lights = b.List(28, 1, 16);
    b.U32(lights[0] + 12, Crc("GalleryFigureLight"));
    b.F32(32, 5.0f);
    b.F32(36, 5.0f);
    return b.Bytes();
}

// The viewer's fades: 0.4 s in, 0.4 s out, 0.5 s between pictures.
std::vector<uint8_t> ViewerBlock() {
    tools::ParamBlockBuilder b(24);
    b.F32(12, 0.4f);
    b.F32(16, 0.4f);
    b.F32(20, 0.5f);
    return b.Bytes();
}

std::vector<tools::PakStreamedEntry> Textures() {
    std::vector<tools::PakStreamedEntry> t;
    for (const GalleryCostume& c : kCostumes) {
        const std::string n = std::to_string(c.costume);
        t.push_back(huddemo::DiscardableTexture("GalleryCostumeIcon" + n, 0, Picture(c.shade)));
        t.push_back(huddemo::DiscardableTexture("GalleryCostumePicture" + n, 0, Picture(c.shade)));
    }
    for (const auto& [prefix, items] : ItemLists()) {
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string n = std::to_string(i);
            t.push_back(huddemo::DiscardableTexture(prefix + "Icon" + n, 0, Picture(items[i].shade)));
            t.push_back(huddemo::DiscardableTexture(prefix + "Picture" + n, 0, Picture(items[i].shade)));
        }
    }
    for (size_t i = 0; i < std::size(kPictures); ++i)
        t.push_back(huddemo::DiscardableTexture("GalleryArtImage" + std::to_string(i), 0, Picture(kPictures[i].shade)));
    t.push_back(huddemo::DiscardableTexture("GalleryLockedIcon", 0, tools::DemoStoneFloorImage()));
    t.push_back(huddemo::DiscardableTexture("GalleryLockedPicture", 0, tools::DemoStoneFloorImage()));
    for (tools::PakStreamedEntry& e : t) e.preload = 1;  // set by the game, named by no window
    // The crate figure's wood (its material finds it by name as the geometry loads).
    for (const tools::PakStreamedEntry& e : scenedemo::FigureModelTextures()) t.push_back(e);
    return t;
}

std::vector<huddemo::PlainWindow> Windows() {
    using Icon = HUDGalleryIcon;
    using Details = HUDGalleryDetails;
    using Page = HUDCostumesOp;
    const uint32_t kUpper = 0, kLower = 1;
    return {
        // The icon templates, copied into each strip item: the check mark in the lower right
        // corner, a yellow frame for the new highlight, a red tag for the new overlay and a
        // white wash that blinks.
        Window("GalleryIconRoot", Icon::kRootTemplateCRC, kLower, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0, 3, false),
        Window("GalleryIconCheck", Icon::kCheckTemplateCRC, kLower, Icon::kRootTemplateCRC, 0.66f, 0.66f, 0.3f, 0.3f,
               0x30D050FFu, 4, false),
        Window("GalleryIconHighlight", Icon::kHighlightTemplateCRC, kLower, Icon::kRootTemplateCRC, 0.0f, 0.0f, 1.0f, 0.08f,
               0xFFE040FFu, 4, false),
        Window("GalleryIconNew", Icon::kNewOverlayTemplateCRC, kLower, Icon::kRootTemplateCRC, 0.0f, 0.0f, 0.36f, 0.22f,
               0xE03030FFu, 5, false),
        Window("GalleryIconBlink", Icon::kBlinkTemplateCRC, kLower, Icon::kRootTemplateCRC, 0.0f, 0.0f, 1.0f, 1.0f,
               0xFFFFFFFFu, 2, false),
        // The details panel on the upper screen: the picture on the left, the title above the
        // framed description on the right.
        Window("GalleryDetails", Details::kPanelCRC, kUpper, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x101830FFu, 96, false),
        Window("GalleryDetailsContent", Details::kContentCRC, kUpper, Details::kPanelCRC, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1, true),
        Window("GalleryDetailsTitle", Details::kTitleCRC, kUpper, Details::kContentCRC, 0.45f, 0.08f, 0.52f, 0.14f, 0, 3,
               true, true),
        Window("GalleryDetailsFrame", Details::kTextFrameCRC, kUpper, Details::kContentCRC, 0.45f, 0.26f, 0.52f, 0.64f,
               0x203060FFu, 2, true),
        Window("GalleryDetailsPicture", Details::kPictureCRC, kUpper, Details::kContentCRC, 0.04f, 0.1f, 0.38f, 0.8f,
               0xFFFFFFFFu, 2, true),
        Window("GalleryDetailsBorder", Details::kSecondFrameCRC, kUpper, Details::kContentCRC, 0.03f, 0.08f, 0.4f, 0.84f,
               0x405080FFu, 1, true),
        Window("GalleryDetailsLarge", Details::kLargePictureCRC, kUpper, Details::kContentCRC, 0.1f, 0.05f, 0.8f, 0.9f,
               0xFFFFFFFFu, 2, false),
        // The page's key count above the strip.
        Window("GalleryKeysFrame", Page::kFrameCRC, kLower, 0, 0.62f, 0.27f, 0.34f, 0.14f, 0x182040E0u, 668, false),
        Window("GalleryKeysLabel", Page::kKeyFrameCRC, kLower, Page::kFrameCRC, 0.05f, 0.0f, 0.55f, 1.0f, 0, 1, true, true),
        Window("GalleryKeysCount", Page::kKeyCountCRC, kLower, Page::kFrameCRC, 0.6f, 0.0f, 0.35f, 1.0f, 0, 1, true, true),
        // The figure page on the lower screen: the arrows either side, the name and description
        // in a content frame, a red new marker.
        Window("GalleryFigureContent", 0xFA6E054Bu, kLower, 0, 0.04f, 0.44f, 0.92f, 0.36f, 0x182040E0u, 660, false),
        Window("GalleryFigureTitle", 0x736589A2u, kLower, 0xFA6E054Bu, 0.05f, 0.02f, 0.9f, 0.3f, 0, 1, true, true),
        Window("GalleryFigureText", 0xA89771BAu, kLower, 0xFA6E054Bu, 0.05f, 0.36f, 0.9f, 0.6f, 0, 1, true, true),
        Window("GalleryFigureNew", 0x22B47D03u, kLower, 0xFA6E054Bu, 0.86f, 0.04f, 0.1f, 0.2f, 0xE03030FFu, 2, false),
        Window("GalleryFigureLeft", 0xA37955F1u, kLower, 0, 0.0f, 0.5f, 0.04f, 0.2f, 0xFFE040FFu, 661, false),
        Window("GalleryFigureRight", 0xEA46F8E4u, kLower, 0, 0.96f, 0.5f, 0.04f, 0.2f, 0xFFE040FFu, 661, false),
        // The movie page's second window, put out of the way while a movie plays (an empty,
        // unseen frame here).
        Window("GalleryMoviesBar", HUDComicsMoviesOp::kOtherWindowCRC, kLower, 0, 0.04f, 0.27f, 0.5f, 0.1f, 0, 668, false),
        // The concept-art viewer on the upper screen: a dark frame over the whole screen with
        // the picture in it, and the next picture fading in over it.
        Window("GalleryViewerFrame", HUDConceptArtViewer::kFrameCRC, kUpper, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x080810FFu, 120,
               false),
        Window("GalleryViewerImage", HUDConceptArtViewer::kImageCRC, kUpper, HUDConceptArtViewer::kFrameCRC, 0.0f, 0.0f,
               1.0f, 1.0f, 0xFFFFFFFFu, 1, true),
        Window("GalleryViewerNext", HUDConceptArtViewer::kNextImageCRC, kUpper, HUDConceptArtViewer::kFrameCRC, 0.0f,
               0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 2, false),
    };
}

tools::PakGameObj Object(const std::string& name, const std::string& className, uint32_t crc, uint32_t type = 257) {
    tools::PakGameObj o;
    o.name = name;
    o.crc = crc;
    o.type = type;
    o.hasLogic = !className.empty();
    o.logic.className = className;
    return o;
}

}  // namespace

bool SaveGallery(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kGalleryPackage, "game", "gallery");
    const std::vector<tools::PakStreamedEntry> data = {
        tools::BinaryDataEntry("GalleryBlinkCurve", HUDGalleryIcon::kBlinkSplineCRC, BlinkCurve())};
    const std::vector<size_t> dataPatches = tools::WriteStreamedLibrary(w, kBinaryDataChunk, data);
    WriteStrings(w);
    huddemo::WritePlainWindowLibrary(w, Windows());
    const std::vector<tools::PakStreamedEntry> textures = Textures();
    const std::vector<size_t> texturePatches = tools::WriteStreamedLibrary(w, kTextureChunk, textures);
    // The figures' models, which the viewer's copies of the templates draw.
    const scenedemo::ScenePatches figureModels = scenedemo::AddFigureModels(w, ActionFigureControl::kPivotBoneCRC);
    std::vector<tools::PakResource> classes;
    for (const char* c : {"GalleryControl", "HUDGalleryOptions", "HUDCostumesOp", "HUDCredits", "BaseCameraControllerVK3380",
                          "HUDComicsMoviesOp", "HUDCharacterBiosOp", "HUDConceptArtOp", "HUDConceptArtViewer",
                          "ActionFigureControl", "HUDActionsFiguresOp"})
        classes.push_back(tools::LogicResource(c));
    tools::WriteLibrary(w, kLogicLibrary, classes);
    tools::PakGameObj page = Object("GalleryCostumes", "HUDCostumesOp", HUDCostumesOp::kObjectCRC);
    page.logic.hasParamBlock = true;
    page.logic.paramBlock = {5001, tools::PakParamBlock::Blob(CostumesBlock())};
    tools::PakGameObj control = Object("GalleryControl", "GalleryControl", GalleryControl::kObjectCRC);
    // The gallery camera 5 m before the figure, at chest height: a camera object (the control
    // and the figure viewer find it by its type), looking along +Z.
    tools::PakGameObj camera;
    camera.name = "GalleryCamera";
    camera.crc = GalleryControl::kCameraCRC;
    camera.type = 261;
    camera.position[1] = 1.2f, camera.position[2] = -5.0f;
    tools::PakCamera lens;
    lens.nearDistance = 0.3f;
    lens.farDistance = 40.0f;
    lens.fieldOfView = 55.0f * 0.017453292f;
    camera.recordTail = tools::CameraRecordTail(lens);
    std::vector<tools::PakGameObj> objects = {control, Object("GalleryMenu", "HUDGalleryOptions", HUDGalleryOptions::kObjectCRC),
                                              page, camera};
    // The figures' templates below the gallery, and the viewer's pivot (where the figure stands
    // before the camera, a speck of a box) and the spinning placeholder.
    objects.push_back(scenedemo::WalkerModel(kFigures[0].tmpl, 0.0f, kTemplateDepth, 0.0f));
    objects.push_back(scenedemo::CrateModel(kFigures[1].tmpl, 3.0f, kTemplateDepth, 0.0f));
    objects.push_back(scenedemo::GlassModel(kFigures[2].tmpl, 6.0f, kTemplateDepth, 0.0f));
    // (The viewer turns both, so their meshes carry their sizes.)
    const float pivotLo[3] = {-0.005f, -0.005f, -0.005f}, pivotHi[3] = {0.005f, 0.005f, 0.005f};
    tools::PakGameObj pivot = scenedemo::BoxModel("GalleryFigurePivot", scenedemo::kFigurePivotMesh, pivotLo, pivotHi);
    pivot.crc = 0x329DD8D2u;
    pivot.recordWords.resize(2);  // unit axes
    pivot.recordWords[0].second = tools::PakCrc(scenedemo::kFigurePivotSkeleton);
    objects.push_back(pivot);
    const float spinLo[3] = {-0.2f, 0.8f, -0.2f}, spinHi[3] = {0.2f, 1.2f, 0.2f};
    tools::PakGameObj spinner = scenedemo::BoxModel("GalleryFigurePlaceholder", scenedemo::kFigurePlaceholderMesh, spinLo, spinHi);
    spinner.crc = 0x924A19E4u;
    spinner.recordWords.resize(2);
    objects.push_back(spinner);
    // The figure's light, above and to the left of the camera.
    tools::PakGameObj light;
    light.name = "GalleryFigureLight";
    light.type = 260;
    light.infoVersion = 16;
    light.position[0] = -1.5f, light.position[1] = 3.0f, light.position[2] = -3.5f;
    tools::PakLight bulb;
    bulb.intensityB = 1.0f;
    bulb.rangeStart = 4.0f;
    bulb.rangeEnd = 14.0f;
    light.recordTail = tools::LightRecordTail(bulb);
    objects.push_back(light);
    // The movie, biography and concept-art pages and the picture viewer.
    const struct {
        const char* name;
        const char* className;
        uint32_t crc;
        std::vector<uint8_t> block;
    } pages[] = {
        {"GalleryMovies", "HUDComicsMoviesOp", HUDComicsMoviesOp::kObjectCRC,
         StripBlock("GalleryMovie", {std::begin(kMovies), std::end(kMovies)})},
        {"GalleryBios", "HUDCharacterBiosOp", Crc("GalleryBios"), StripBlock("GalleryBio", {std::begin(kBios), std::end(kBios)})},
        {"GalleryConceptArt", "HUDConceptArtOp", HUDConceptArtOp::kObjectCRC, ArtBlock()},
        {"GalleryViewer", "HUDConceptArtViewer", HUDConceptArtViewer::kObjectCRC, ViewerBlock()},
        {"GalleryFigureViewer", "ActionFigureControl", ActionFigureControl::kObjectCRC, FigureViewerBlock()},
        {"GalleryFigures", "HUDActionsFiguresOp", HUDActionsFiguresOp::kObjectCRC, FiguresBlock()},
    };
    uint32_t blockId = 5003;
    for (const auto& p : pages) {
        tools::PakGameObj o = Object(p.name, p.className, p.crc);
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {blockId++, tools::PakParamBlock::Blob(p.block)};
        objects.push_back(o);
    }
    // The credits, under the gallery's credits name.
    tools::PakGameObj credits = extrashud::CreditsObject();
    credits.name = "GalleryCredits";
    credits.crc = HUDGalleryOptions::kCreditsCRC;
    credits.logic.paramBlock.id = 5002;
    objects.push_back(credits);
    tools::WriteGameObjChunk(w, objects);
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, data, dataPatches);
    tools::WriteStreamedData(w, textures, texturePatches);
    scenedemo::WriteFigureModelsStreamed(w, figureModels);
    if (w.SaveToRom(root, "Data/Gallery.pak")) return true;
    std::fprintf(stderr, "MakeDemo: cannot write %s/Data/Gallery.pak\n", root.c_str());
    return false;
}

}  // namespace galleryrom
