// HUD window libraries: the variant for the screen's shape, language refusal, base records of
// 132 and 136 bytes, text parts, refused variants that leave no window, corrupt chunks.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Hud/HUD2DWindow.h"
#include "Engine/Hud/HUD3DWindow.h"
#include "Engine/Hud/HUDWindow.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZRefResourceArray.h"
#include "Support/ChunkBytes.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

using testsupport::ChunkBytes;
using tools::PakHUDEntry;
using tools::PakHUDWindow;

// Writes HUD window libraries to memory, loads them into a package and checks which windows come
// out, with what index, name, parent and flags. The tests describe variants as records, and
// Hud::Load turns them into chunk bytes for LoadHUDWindowsLib. Results are read from two sides
// that must agree: the package's slots, and the names and handles in the HUD manager, which the
// load reaches through a global pointer. A refused entry or variant leaves the load's answer true
// and only lacks its window, while corrupt bytes make the load answer false.
constexpr uint32_t kHudPackage = 3;

// One package and one HUD manager per case, so names and slots of an earlier case cannot be found
// by the next. The constructor publishes the manager before any load and gives the package index
// 3, which the expected window handles are made from.
struct Hud {
    Hud() {
        gpHUDMgrPtr = &hud;
        package.Preload(kHudPackage, 0xFFFFFFFFu, 0, kLoadingPriority_2);
    }
    // The body runs before the members are destroyed, so the global pointer is already null when
    // the package goes.
    ~Hud() { gpHUDMgrPtr = nullptr; }
    // The writer and the chunk are local, so the bytes are gone on return and the tests see only
    // what the load built. A declared count differing from the number of entries tests the
    // capacity: 1 with two entries leaves the second one out.
    bool Load(const std::vector<PakHUDEntry>& entries, int64_t declared = -1) {
        tools::PakWriter w;
        tools::WriteHUDWindowLib(w, entries, declared);
        ChunkBytes b(w.Data());
        return package.LoadHUDWindowsLib(b.Chunk(), b.Stream());
    }
    // Members are destroyed in reverse order: the package first, while the environment and the
    // manager still exist.
    HUDMgrImp hud;
    test::PackageTestEnv env{false};
    PKPackage package;
};

// Position 1.0 marks this variant and 2.0 marks Narrow, so a loaded window shows which of the two
// was chosen. Their flags differ in bit 0x10.
PakHUDWindow Wide(uint32_t screen) {
    PakHUDWindow v;
    v.flags = 0x11;
    v.screen = screen;
    v.position[0] = 1.0f;
    return v;
}

PakHUDWindow Narrow(uint32_t screen) {
    PakHUDWindow v;
    v.flags = 0x1;
    v.screen = screen;
    v.position[0] = 2.0f;
    return v;
}

TEST(PKPackageHUD, VariantForTheScreenAndWindowNames) {
    struct Case {
        const char* name;
        std::vector<PakHUDWindow> variants;
        bool built;
        float x;        // position of the variant that loads
        uint32_t flags;  // window flags of the parameters
    };
    // Screen 0 wants the wide variant and screen 1 the narrow one, whatever their order in the
    // entry. The record's flags 0x11 arrive as 0x21 in the parameters, while 0x1 stays 0x1.
    const Case cases[] = {
        {"upper screen takes the wide variant", {Wide(0), Narrow(0)}, true, 1.0f, 0x21},
        {"lower screen takes the narrow variant", {Wide(1), Narrow(1)}, true, 2.0f, 0x1},
        {"narrow first on the lower screen", {Narrow(1), Wide(1)}, true, 2.0f, 0x1},
        {"a single variant for the other shape builds nothing", {Narrow(0)}, false, 0.0f, 0},
        {"two variants for the other shape", {Narrow(0), Narrow(0)}, false, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hud h;
        PakHUDEntry e{"Panel", 0xFFFFFFFFu, c.variants, {}};
        // This entry fits its screen in every case, so its index tells whether Panel used one up:
        // 1 after a built Panel, 0 after a refused one.
        PakHUDEntry after{"After", 0xFFFFFFFFu, {Narrow(1)}, {}};
        ASSERT_TRUE(h.Load({e, after}));
        const uint32_t panelCRC = tools::PakCrc("Panel");
        HUDWindow* w = h.package.GetHUDWindow(0);
        ASSERT_NE(w, nullptr);
        if (c.built) {
            EXPECT_EQ(w->uiCRC, panelCRC);
            EXPECT_EQ(w->mParams.afPosition[0], c.x);
            EXPECT_EQ(w->mParams.uiFlags, c.flags);
            EXPECT_EQ(h.package.GetHUDWindowCount(), 2u);
            EXPECT_EQ(h.hud.FindWindowHandle(tools::PakCrc("After")), MakePackageWndHandle(kHudPackage, 1));
        } else {
            // The refused entry is not named; the next window takes the index and its own name.
            EXPECT_EQ(w->uiCRC, tools::PakCrc("After"));
            EXPECT_EQ(h.package.GetHUDWindowCount(), 1u);
            EXPECT_EQ(h.hud.FindWindowHandle(panelCRC), kInvalidHUDWndHandle);
            EXPECT_EQ(h.hud.FindWindowHandle(tools::PakCrc("After")), MakePackageWndHandle(kHudPackage, 0));
        }
        EXPECT_TRUE(w->bPostInitDone);
    }
}

TEST(PKPackageHUD, RecordsPartsAndLanguages) {
    Hud h;
    PakHUDWindow v6 = Narrow(1);
    v6.recordVersion = 6;
    v6.recordBytes = 132;
    // The last float fills bytes 132 to 135, which a 132-byte record lacks. The window must
    // therefore show 0.0, not this 7.0.
    v6.last = 7.0f;  // not written
    PakHUDWindow full = Narrow(1);
    full.last = 2.5f;
    full.parent = 0x1234;
    PakHUDWindow text = Wide(0);
    text.text = true;
    text.flags |= 0x100 | 0x8000;
    text.textFlags = 0x20000;
    text.colour = 0x80FF0000u;
    text.image = true;
    text.view = true;
    text.viewObjectCRC = 0x77;
    // Foreign's language mask 0x4 does not admit the language the test runs in. The other masks
    // have all bits set, so Old, New and Label get indices 0, 1 and 2.
    ASSERT_TRUE(h.Load({{"Foreign", 0x4, {Narrow(1)}, {}},
                        {"Old", 0xFFFFFFFFu, {v6}, {}},
                        {"New", 0xFFFFFFFFu, {full}, {}},
                        {"Label", 0xFFFFFFFFu, {text}, {{4, 0x99}, {25, 0x98}, {4, 0x97}}}}));
    EXPECT_EQ(h.hud.FindWindowHandle(tools::PakCrc("Foreign")), kInvalidHUDWndHandle) << "skipped, no name";
    HUDWindow* old = h.package.GetHUDWindow(0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->uiCRC, tools::PakCrc("Old")) << "the refused entry took no index";
    EXPECT_EQ(old->mParams.fLast, 0.0f);
    EXPECT_EQ(old->mParams.uiParent, kHUDWnd_LowerRoot) << "parent -1 on screen 1";
    HUDWindow* neu = h.package.GetHUDWindow(1);
    EXPECT_EQ(neu->mParams.fLast, 2.5f);
    EXPECT_EQ(neu->mParams.uiParent, 0x1234u);
    HUDWindow* label = h.package.GetHUDWindow(2);
    ASSERT_NE(label->pText, nullptr);
    EXPECT_TRUE(label->pText->bDefaultStyle);
    EXPECT_EQ(label->pText->hString, kInvalidStringHandle);
    EXPECT_FLOAT_EQ(label->pText->afColour[0], 1.0f);
    EXPECT_FLOAT_EQ(label->pText->afColour[1], 0.0f);
    // The colour word holds alpha in its top byte, then red, green and blue, while the float array
    // starts with red. 0x80FF0000 gives red 255/255 = 1.0, green 0 and alpha 0x80 = 128/255.
    EXPECT_FLOAT_EQ(label->pText->afColour[3], 128.0f / 255.0f);
    // 0x24800 is 0x20000 | 0x4000 | 0x800. The first is the part's own text flag; the other two
    // are not in the record's flags 0x8111, so the record's bits are translated rather than
    // copied.
    EXPECT_EQ(label->GetFlags() & 0x24800u, 0x24800u) << "text flags of the record and the part";
    ASSERT_NE(label->p2D, nullptr);
    EXPECT_EQ(label->p2D->hTexture, 0xFFFFFFFFu);
    ASSERT_NE(label->p3D, nullptr);
    EXPECT_EQ(label->p3D->uiObjectCRC, 0x77u);
    EXPECT_EQ(label->p3D->hObject, 0xFFFFFFFFu);
    ASSERT_NE(label->pRefResources, nullptr);
    EXPECT_EQ(label->pRefResources->GetArray().GetCount(), 3u);
    // The slot is emptied before the delete so that the package keeps no pointer to a window that
    // is gone.
    h.package.ClearHUDWindowSlot(2);
    delete label;  // the framework destroyed it
    EXPECT_EQ(h.package.GetHUDWindow(2), nullptr);
}

TEST(PKPackageHUD, RefusedVariantsAndCorruptLibraries) {
    struct Case {
        const char* name;
        std::vector<PakHUDEntry> entries;
        int64_t declared;
        bool ok;
        uint32_t loaded;
    };
    PakHUDWindow unknownPart = Narrow(1);
    unknownPart.announcedParts = 1;
    unknownPart.extraPartType = 1700;
    PakHUDWindow missingPart = Narrow(1);
    // Three parts are announced but only the text part is written.
    missingPart.announcedParts = 3;
    missingPart.text = true;
    PakHUDWindow shortRecord = Narrow(1);
    // Below even the 132 bytes of the older record. Unlike an unknown part, this fails the whole
    // library.
    shortRecord.recordBytes = 100;
    PakHUDWindow shortText = Narrow(1);
    shortText.text = true;
    shortText.partBytes = 20;
    PakHUDWindow v6Long = Narrow(1);
    v6Long.recordVersion = 6;  // 136 bytes of version 6 read as 136
    // Where ok is true, loaded counts the built windows and may be 0: refusing the only variant is
    // not a failed load.
    const Case cases[] = {
        {"an index at the capacity is refused", {{"A", ~0u, {Narrow(1)}, {}}, {"B", ~0u, {Narrow(1)}, {}}}, 1, true, 1},
        {"an unknown part refuses the variant", {{"A", ~0u, {unknownPart}, {}}}, -1, true, 0},
        {"a missing part refuses the variant", {{"A", ~0u, {missingPart}, {}}}, -1, true, 0},
        {"a refused entry before a built one", {{"A", ~0u, {unknownPart}, {}}, {"B", ~0u, {Narrow(1)}, {}}}, -1, true, 1},
        {"the second variant after a refused first", {{"A", ~0u, {unknownPart, Narrow(1)}, {}}}, -1, true, 1},
        {"version 6 with 136 bytes", {{"A", ~0u, {v6Long}, {}}}, -1, true, 1},
        {"a short base record", {{"A", ~0u, {shortRecord}, {}}}, -1, false, 0},
        {"a short text part", {{"A", ~0u, {shortText}, {}}}, -1, false, 0},
        {"a count beyond the chunk", {{"A", ~0u, {Narrow(1)}, {}}}, 1000000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hud h;
        EXPECT_EQ(h.Load(c.entries, c.declared), c.ok);
        EXPECT_EQ(h.package.GetHUDWindowCount(), c.loaded);
        if (!c.ok) {
            EXPECT_EQ(h.package.GetHUDWindowCapacity(), 0u) << "nothing kept";
            EXPECT_EQ(h.hud.GetWindowCount(), 0u);
        }
        // Only built windows are named.
        EXPECT_EQ(h.hud.GetWindowCount(), c.ok ? c.loaded : 0u);
        // Built windows fill the slots from 0 without gaps, so the check starts at the loaded
        // count. After a failed load the capacity is 0 and the loop does not run.
        for (uint32_t i = c.loaded; i < h.package.GetHUDWindowCapacity(); ++i) {
            EXPECT_EQ(h.package.GetHUDWindow(i), nullptr) << "no half-built window in slot " << i;
        }
    }
    {
        SCOPED_TRACE("a truncated library");
        Hud h;
        tools::PakWriter w;
        tools::WriteHUDWindowLib(w, {{"A", ~0u, {Narrow(1)}, {}}});
        std::vector<uint8_t> bytes = w.Data();
        // The chunk sizes were written for the full library, so they still count the 30 bytes cut
        // off here.
        bytes.resize(bytes.size() - 30);
        ChunkBytes b(bytes);
        EXPECT_FALSE(h.package.LoadHUDWindowsLib(b.Chunk(), b.Stream()));
    }
}

}  // namespace

namespace {

// Lets the HUD manager turn a package window handle into a window. The context must be the
// PKPackage stored in the hooks, and any package number but 3 gives null.
HUDWindow* PKHUDTestFind(void* ctx, uint32_t package, uint32_t index) {
    PKPackage* p = static_cast<PKPackage*>(ctx);
    return package == kHudPackage ? p->GetHUDWindow(index) : nullptr;
}

}  // namespace

TEST(PKPackageHUD, WindowsHangUnderTheirParentsWithTheirAttributes) {
    Hud h;
    HUDPackageHooks hooks;
    hooks.find = PKHUDTestFind;
    hooks.ctx = &h.package;
    // Set before the load because windows are attached to their parents during it: the parent
    // checks below follow with no further call.
    h.hud.SetPackageHooks(hooks);
    PakHUDWindow lower = Narrow(1);
    PakHUDWindow child = Narrow(1);
    child.parent = tools::PakCrc("Panel");
    child.image = true;
    child.view = true;
    child.viewObjectCRC = 0x77;
    PakHUDWindow orphan = Narrow(1);
    orphan.parent = tools::PakCrc("Nobody");
    orphan.text = true;
    // Panel stands before Child, so its name is known when Child asks for it as parent. Its wide
    // variant is passed over on screen 1.
    ASSERT_TRUE(h.Load({{"Panel", 0xFFFFFFFFu, {Wide(1), lower}, {}},
                        {"Child", 0xFFFFFFFFu, {child}, {}},
                        {"Orphan", 0xFFFFFFFFu, {orphan}, {}}}));
    HUDWindow* panel = h.package.GetHUDWindow(0);
    HUDWindow* kid = h.package.GetHUDWindow(1);
    HUDWindow* lost = h.package.GetHUDWindow(2);
    ASSERT_TRUE(panel && kid && lost);
    EXPECT_EQ(panel->GetParent(), h.hud.GetRoot(1)) << "parent -1 on screen 1: the lower root";
    EXPECT_EQ(kid->GetParent(), panel);
    // Orphan's record says screen 1, yet the fallback is root 0. Only a parent of -1 follows the
    // screen.
    EXPECT_EQ(lost->GetParent(), h.hud.GetRoot(0)) << "an unknown parent name gives the upper root";
    ASSERT_NE(kid->p2DAttr, nullptr);
    EXPECT_EQ(kid->p2DAttr->GetTexture(), nullptr);
    ASSERT_NE(kid->p3DAttr, nullptr);
    // The attribute keeps the object's CRC as pending while its object handle is still the invalid
    // 0xFFFFFFFF.
    EXPECT_EQ(kid->p3DAttr->GetPendingCRC(), 0x77u);
    EXPECT_EQ(kid->p3DAttr->GetObj(), 0xFFFFFFFFu);
    EXPECT_NE(lost->pTextAttr, nullptr);
    EXPECT_EQ(h.hud.GetWin(MakePackageWndHandle(kHudPackage, 1)), kid);
}
