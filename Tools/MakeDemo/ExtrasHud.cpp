// The game HUD's generic selector, text panel and credits, which the gallery's pages use.
#include "Tools/MakeDemo/ExtrasHud.h"

#include <string>
#include <utility>

#include "BaseUtils/BUCrc.h"
#include "GameAssets/GameLogic/Common/HUD/HUDCredits.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGenericSelector.h"
#include "GameAssets/GameLogic/Common/HUD/TextScrollPanel.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace extrashud {
namespace {

// A window of the lower screen: a filled quad when `colour` has alpha, a text window in the
// game HUD's style when `text` is set.
huddemo::PlainWindow ExWindow(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                              uint32_t colour, uint32_t priority, bool visible, bool text = false, uint32_t moreFlags = 0) {
    huddemo::PlainWindow p;
    p.name = name;
    p.crc = crc != 0 ? crc : tools::PakCrc(name);
    p.screen = 1;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = w, p.pos[3] = h;
    p.colour = (colour & 0xFFu) != 0 ? colour : 0xFFFFFFFFu;
    p.flags = (visible ? 0x1u : 0x0u) | ((colour & 0xFFu) != 0 ? 0x20u : 0x0u) | (parent != 0 ? 0x200u : 0x0u) | moreFlags;
    p.priority = priority;
    p.parentCrc = parent;
    p.text = text;
    p.alignX = 0;
    p.alignY = 0;
    return p;
}

// Window flag: drawn only inside its parent (the scrolling texts).
constexpr uint32_t kExClipToParent = 0x8;

// The credits' heading: as tall as a line and the blank line before it, its text at the bottom,
// so that the blank line parts the blocks and each heading sits on its names.
huddemo::PlainWindow CreditsHeading(uint32_t scroll) {
    huddemo::PlainWindow p = ExWindow("CreditsHeading", HUDCredits::kHeadingCRC, scroll, 0.0f, 0.0f, 1.0f, 0.1f, 0, 2, false, true);
    p.alignY = 2;
    return p;
}

// The pictures: 0.252 of the selector's width each, 0.025 apart, in a row 3.5 wide.
constexpr float kExRowWidth = 3.5f;
constexpr float kExItemWidth = 0.252f / kExRowWidth;
constexpr float kExSpacing = 0.025f / kExRowWidth;

struct ExCredit {
    const char* heading;
    const char16_t* headingText;
    const char* body;
    const char16_t* bodyText;
};
constexpr ExCredit kExCredits[] = {
    {"CreditsHeading0", u"ENGINE", "CreditsBody0", u"THE ENGINE TEAM"},
    {"CreditsHeading1", u"GAME", "CreditsBody1", u"THE GAMEPLAY TEAM\nTHE HUD TEAM\nTHE LEVEL TEAM"},
    {"CreditsHeading2", u"TOOLS", "CreditsBody2", u"THE TOOLS TEAM"},
    {"CreditsHeading3", u"AUDIO", "CreditsBody3", u"THE SOUND DESIGNERS\nTHE COMPOSERS"},
    {"CreditsHeading4", u"TESTING", "CreditsBody4", u"THE TEST TEAM\nAND EVERY PLAYER WHO SENT A REPORT"},
    {"CreditsHeading5", u"THANKS", "CreditsBody5", u"TO EVERYONE WHO PLAYED"},
};

}  // namespace

void AddExtrasHudData(huddemo::GameHudData& hud) {
    for (const ExCredit& c : kExCredits) {
        hud.SetLabel(tools::PakCrc(c.heading), c.headingText);
        hud.SetLabel(tools::PakCrc(c.body), c.bodyText);
    }
    // The items' label style.
    hud.AddTextStyle(HUDGenericSelector::kTextStyleCRC, 0xFFFFFF60u);
    constexpr uint32_t kBase = HUDGenericSelector::kBaseCRC, kRow = HUDGenericSelector::kRowCRC;
    constexpr uint32_t kPanel = TextScrollPanel::kRootCRC, kFrame = TextScrollPanel::kFrameCRC;
    constexpr uint32_t kCredits = HUDCredits::kRootCRC, kScroll = HUDCredits::kScrollCRC;
    hud.AddPlainWindows({
        // The selector along the bottom of the lower screen: three pictures a page (it and the
        // text panel above the front end's backdrop, the pause background's 650, and under the
        // menu bar's 700).
        ExWindow("SelectorBase", kBase, 0, 0.0f, 0.62f, 1.0f, 0.36f, 0x182040E0u, 660, false),
        // The row is as long as twelve pictures, so that some of it stays on screen
        // wherever it slides (the HUD skips the children of a window wholly off screen).
        ExWindow("SelectorRow", kRow, kBase, 0.08f, 0.0f, kExRowWidth, 1.0f, 0, 2, true),
        ExWindow("SelectorItemTemplate", HUDGenericSelector::kTemplateCRC, kBase, 0.0f, 0.1f, kExItemWidth, 0.8f, 0, 3, false),
        ExWindow("SelectorLeftArrow", HUDGenericSelector::kLeftArrowCRC, kBase, 0.015f, 0.35f, 0.04f, 0.3f, 0xF0F0F0FFu, 6, true),
        ExWindow("SelectorRightArrow", HUDGenericSelector::kRightArrowCRC, kBase, 0.945f, 0.35f, 0.04f, 0.3f, 0xF0F0F0FFu, 6, true),
        // The cursor: a frame of four bars around the selected picture.
        ExWindow("SelectorCursor", HUDGenericSelector::kCursorCRC, kRow, 0.0f, 0.1f, kExItemWidth, 0.8f, 0, 8, true),
        ExWindow("SelectorCursorTop", 0, HUDGenericSelector::kCursorCRC, -0.03f, -0.06f, 1.06f, 0.06f, 0xFFE040FFu, 1, true),
        ExWindow("SelectorCursorBottom", 0, HUDGenericSelector::kCursorCRC, -0.03f, 1.0f, 1.06f, 0.06f, 0xFFE040FFu, 1, true),
        ExWindow("SelectorCursorLeft", 0, HUDGenericSelector::kCursorCRC, -0.03f, 0.0f, 0.03f, 1.0f, 0xFFE040FFu, 1, true),
        ExWindow("SelectorCursorRight", 0, HUDGenericSelector::kCursorCRC, 1.0f, 0.0f, 0.03f, 1.0f, 0xFFE040FFu, 1, true),
        // The text panel's templates (copied under the panel's own root).
        // Its top clear of the menu bar's band (0 to 0.24), its bottom above the selector.
        ExWindow("ExtrasPanel", kPanel, 0, 0.04f, 0.27f, 0.92f, 0.33f, 0, 670, false),
        ExWindow("ExtrasPanelFrame", kFrame, kPanel, 0.0f, 0.0f, 0.92f, 1.0f, 0x203060FFu, 1, false),
        ExWindow("ExtrasPanelText", TextScrollPanel::kTextCRC, kFrame, 0.03f, 0.0f, 0.94f, 1.0f, 0, 2, false, true, kExClipToParent),
        ExWindow("ExtrasPanelUp", TextScrollPanel::kUpArrowCRC, kPanel, 0.94f, 0.0f, 0.06f, 0.12f, 0xFFFFFFFFu, 3, false),
        ExWindow("ExtrasPanelDown", TextScrollPanel::kDownArrowCRC, kPanel, 0.94f, 0.88f, 0.06f, 0.12f, 0xFFFFFFFFu, 3, false),
        ExWindow("ExtrasPanelTrack", TextScrollPanel::kTrackCRC, kPanel, 0.955f, 0.14f, 0.03f, 0.72f, 0x606878FFu, 3, false),
        ExWindow("ExtrasPanelThumb", TextScrollPanel::kThumbCRC, kPanel, 0.94f, 0.14f, 0.06f, 0.1f, 0xE0E0E0FFu, 4, false),
        // The credits on the lower screen: the scrolling blocks under a black overlay.
        ExWindow("CreditsRoot", kCredits, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, 3000, false),
        ExWindow("CreditsScroll", kScroll, kCredits, 0.05f, 1.0f, 0.9f, 1.0f, 0, 1, false),
        CreditsHeading(kScroll),
        ExWindow("CreditsBody", HUDCredits::kBodyCRC, kScroll, 0.0f, 0.0f, 1.0f, 0.08f, 0, 2, false, true),
        ExWindow("CreditsOverlay", HUDCredits::kOverlayCRC, kCredits, 0.0f, 0.0f, 1.0f, 1.0f, 0x000000FFu, 10, false),
    });
}

std::vector<const char*> ExtrasClasses() { return {"HUDGenericSelector"}; }

std::vector<tools::PakGameObj> ExtrasObjects() {
    std::vector<tools::PakGameObj> objects;
    {
        // Intro and outro 0.3 s, the gap between the pictures, an arrow press shown 0.15 s.
        tools::ParamBlockBuilder b(48);
        b.F32(12, 0.3f);
        b.F32(20, 0.3f);
        b.F32(24, kExSpacing);
        b.U32(28, 0xFFFFFFFFu);
        b.U32(32, 0xFFFFFFFFu);
        b.U32(36, 0xFFFFFFFFu);
        b.U32(40, 0xFFFFFFFFu);
        b.F32(44, 0.15f);
        tools::PakGameObj o;
        o.name = "GenericSelector";
        o.crc = HUDGenericSelector::kObjectCRC;
        o.hasLogic = true;
        o.logic.className = "HUDGenericSelector";
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {3900, tools::PakParamBlock::Blob(b.Bytes())};
        objects.push_back(o);
    }
    return objects;
}

tools::PakGameObj CreditsObject() {
    // The entries (heading and body string CRCs at bytes 12 and 16 of each element), then
    // an empty action list.
    tools::ParamBlockBuilder b(20);
    const std::vector<size_t> at = b.List(12, uint32_t(std::size(kExCredits)), 20);
    for (size_t i = 0; i < at.size(); ++i) {
        b.U32(at[i] + 12, BUCRCGenerate(kExCredits[i].heading));
        b.U32(at[i] + 16, BUCRCGenerate(kExCredits[i].body));
    }
    tools::PakGameObj o;
    o.name = "Credits";  // the gallery names and places it
    o.hasLogic = true;
    o.logic.className = "HUDCredits";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {3901, tools::PakParamBlock::Blob(b.Bytes())};
    return o;
}

}  // namespace extrashud
