// Texture resources: the texture object's header and loads, quality by owner package flags,
// the upgrade on first use with the reduced copy dropped three frames later (a frame table),
// a failed refresh keeping the current texture, replacement, and texture cameras resolving
// texture resources by handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/GRTextureImp.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZDiscardableDataLoadingThread.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Support/PackageTestEnv.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

constexpr uint32_t kPkg = 7;
constexpr uint32_t kTextureLib = 9;
// The streamed chunk sits behind 64 zero bytes, so a load that ignored the offset would meet zeros
// instead of a chunk header.
constexpr uint32_t kDataOffset = 64;

tools::TexImage Checker(uint32_t size) {
    tools::TexImage im;
    im.width = im.height = size;
    im.rgba.resize(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &im.rgba[(size_t(y) * size + x) * 4];
            // The parity of the two cell numbers picks the colour in 8-pixel squares: (8,0) gives
            // 1+0, odd, so on; (8,8) gives 1+1, even, so off. The ramps in red and green make
            // neighbouring pixels differ inside a cell as well.
            const bool on = ((x / 8) + (y / 8)) & 1;
            p[0] = on ? 240 : uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = on ? 30 : 200;
            p[3] = 255;
        }
    }
    return im;
}

std::vector<uint8_t> TextureChunk(const tools::PakTexture& t) {
    tools::PakWriter w;
    tools::WriteTextureChunk(w, t);
    return w.Data();
}

// A package slot with given load flags, a library with one texture, and the file bytes that
// hold its streamed chunk at kDataOffset.
struct TextureEnv {
    // The order matters: the package with its load flags goes into the manager's slot before the
    // library is read for it, because the quality a texture loads at depends on the flags of its
    // owner package. The library entry holds just the header; the pixel data is reached later
    // through the stream.
    TextureEnv(uint32_t packageFlags, const tools::PakTexture& tex, const std::string& name = "Tex")
        : env(false) {
        package.Preload(kPkg, PKPackageMgrBC::kNoRequester, packageFlags, kLoadingPriority_2);
        env.Packages().SetPackageSlot(kPkg, &package);
        tools::PakStreamedEntry e;
        e.name = name;
        tools::PakWriter body;
        tools::WriteTextureHeaderSub(body, tex);
        e.body = body.Data();
        tools::PakWriter lib;
        tools::WriteStreamedLibrary(lib, kTextureLib, {e});
        EXPECT_TRUE(env.LoadChunkBytes(lib.Data(), kPkg));
        file.assign(kDataOffset, 0);
        const std::vector<uint8_t> chunk = TextureChunk(tex);
        file.insert(file.end(), chunk.begin(), chunk.end());
        // Opened after the last insert, since inserting can move the vector's buffer and changes
        // its size. Nothing may grow the file bytes from here on.
        stream.Open(file.data(), uint32_t(file.size()), BUStream::kAcc_Read);
        RZResource* r = env.Resources().GetResourceByCRC(kRes_Texture, tools::PakCrc(name));
        texture = static_cast<RZTexture*>(r);
        // The lookup added a reference, which is given back at once, so the reference counts that
        // tests compare don't include one from this fixture. The plain pointer stays null when the
        // texture isn't found.
        if (r) r->Release();
    }
    // The slot points at the package member, which is destroyed before env because members go in
    // reverse order of declaration. Emptying the slot first keeps the manager from being left with
    // a pointer to a dead package.
    ~TextureEnv() { env.Packages().SetPackageSlot(kPkg, nullptr); }
    // Calls the loader's static function directly, so the load has finished, or failed, when this
    // returns and no thread has to run. The request carries the same offset at which the
    // constructor placed the chunk.
    bool LoadData() {
        RZResourceDiscardableWithOffset req{texture, kDataOffset, uint16_t(kPkg), RZResourceDiscardableWithOffset::kOp_Load, 0, 0};
        return RZDiscardableDataLoadingThread::LoadDiscardableData(stream, &req, &package, false);
    }
    test::PackageTestEnv env;
    PKPackage package;
    std::vector<uint8_t> file;
    BUMemStream stream;
    RZTexture* texture = nullptr;
};

tools::PakTexture ReducibleTexture() {
    tools::PakTexture t;
    // An EXPECT is used because ASSERT returns without a value, which a function that returns a
    // texture can't do.
    EXPECT_TRUE(tools::MakeTexture(Checker(32), tools::kTex_RGBA8, 2, true, t));
    return t;
}

}  // namespace

// Follows the order a load needs: read the outer chunk, let PreLoad take the header sub-chunk,
// then read the data sub-chunk and hand it to Load. A low load may skip the start of the data, but
// just when the rest begins on a level boundary; otherwise it falls back to the full data.
TEST(GRTextureImp, HeaderAndLoads) {
    struct Case {
        const char* name;
        uint8_t format;
        uint32_t dataSize, lowOffset;
        bool low;
        bool renderTarget;
        uint32_t loaded;   // bytes loaded
        uint32_t firstByteAt;  // offset in the data of the first byte loaded
        uint8_t levels;
        uint16_t boundWidth;  // width of the header the GPU binds after the load
        uint8_t boundLevels;
    };
    // In the A8 rows the levels take 64*64 = 0x1000, 32*32 = 0x400 and 16*16 = 0x100 bytes, 0x1500
    // together. Low offset 0x1000 therefore skips exactly level 0: 0x500 bytes are loaded and
    // bound as a 32-wide texture with 2 levels.
    const Case cases[] = {
        {"format 0 is a render target, full load", 0, 0x5555, 0x4000, false, true, 0x5555, 0, 1, 64, 1},
        // 0x1555 bytes are no level boundary of a 64x64 texture: read at the full header the
        // GPU would run past them, so the full data is loaded instead.
        {"low part matching no level loads everything", 1, 0x5555, 0x4000, true, false, 0x5555, 0, 1, 64, 1},
        {"A8 64x64 3 levels: low part is levels 1-2", 8, 0x1500, 0x1000, true, false, 0x500, 0x1000, 3, 32, 2},
        {"A8 64x64 3 levels: full load", 8, 0x1500, 0x1000, false, false, 0x1500, 0, 3, 64, 3},
        {"low load without a low part loads everything", 3, 0x800, 0xFFFFFFFFu, true, false, 0x800, 0, 1, 64, 1},
        {"low offset past the data loads everything", 3, 0x800, 0x900, true, false, 0x800, 0, 1, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakTexture t;
        t.width = 64;
        t.height = 64;
        t.format = c.format;
        t.levels = c.levels;
        t.lowOffset = c.lowOffset;
        t.data.resize(c.dataSize);
        // The i / 256 term tells apart offsets that i * 13 alone would not: byte 0 is 0, and byte
        // 0x1000 is 0 + 16 = 16, so the first-byte check can see whether level 0 was skipped.
        for (size_t i = 0; i < t.data.size(); ++i) t.data[i] = uint8_t(i * 13 + i / 256);
        std::vector<uint8_t> bytes = TextureChunk(t);
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(s));
        GRTextureImp tex;
        // PreLoad answers whether the texture is a render target, which in this table is true for
        // format 0 alone.
        EXPECT_EQ(tex.PreLoad(chunk, s), c.renderTarget);
        EXPECT_EQ(tex.GetHeader().uiWidth, 64);
        EXPECT_EQ(tex.GetLowQualityOffset(), c.lowOffset);
        LDChunk sub;
        ASSERT_TRUE(chunk.ReadSub(sub, s));
        ASSERT_TRUE(tex.Load(sub, s, 0, c.low));
        EXPECT_EQ(tex.GetDataSize(), c.dataSize);
        // The position counts from the start of the stream: 12 bytes of outer chunk header, 32 for
        // the header sub-chunk (12 of header and 20 of payload), and 12 for the data sub-chunk's
        // own header.
        EXPECT_EQ(tex.GetDataPosition(), 12 + 32 + 12);
        EXPECT_EQ(tex.GetLoadedSize(), c.loaded);
        // After a low load GetHeader describes what is bound while GetFileHeader keeps the size
        // stored in the file, so code that needs the original dimensions must ask for the latter.
        // The table textures are square, so one column serves width and height.
        EXPECT_EQ(tex.GetHeader().uiWidth, c.boundWidth);
        EXPECT_EQ(tex.GetHeader().uiHeight, c.boundWidth);
        EXPECT_EQ(tex.GetHeader().uiLevels, c.boundLevels);
        EXPECT_EQ(tex.GetFileHeader().uiWidth, 64);
        ASSERT_NE(tex.GetData(), nullptr);
        EXPECT_EQ(tex.GetData()[0], t.data[c.firstByteAt]);
        EXPECT_EQ(tex.GetData()[c.loaded - 1], t.data[c.firstByteAt + c.loaded - 1]);
        // A second Unload on an empty texture must do no harm.
        tex.Unload();
        tex.Unload();
        EXPECT_EQ(tex.GetData(), nullptr);
    }
}

// Builds chunks by hand so that the declared sizes and the bytes present can disagree. Damaged
// pixel data has to be refused without leaving a data pointer behind, while a data sub-chunk of
// size 0 counts as a successful load.
TEST(GRTextureImp, InvalidInput) {
    struct Case {
        const char* name;
        uint32_t headerBytes;  // header payload written
        uint32_t dataBytes;    // pixel data sub-chunk size
        uint32_t actualBytes;  // bytes actually present after its header
        bool headerOk, dataOk;
    };
    const Case cases[] = {
        {"short header", 19, 16, 16, false, true},
        {"data size past the stream", 20, 4096, 100, true, false},
        {"empty data sub-chunk", 20, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakWriter w;
        w.Begin(9, 1);
        w.Begin(0, 1);
        w.Zeros(c.headerBytes);
        w.End();
        w.Begin(1, 1);
        // Just the bytes really present are written here. The outer chunk's size is worked out
        // from them, so a sub-chunk that later claims 4096 bytes reaches past its parent and past
        // the stream alike.
        w.Zeros(c.actualBytes);
        w.End();
        w.End();
        std::vector<uint8_t> bytes = w.Data();
        // The data sub-chunk claims its declared size.
        w.PatchU32(12 + 12 + c.headerBytes + 8, c.dataBytes);
        // The bytes are taken again because the copy above was made before the patch. The patched
        // field lies 8 bytes into the data sub-chunk's header, at 12 + 12 + 20 + 8 = 52 for a full
        // header.
        bytes = w.Data();
        BUMemStream s;
        s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
        LDChunk chunk;
        ASSERT_TRUE(chunk.Read(s));
        GRTextureImp tex;
        const bool pre = tex.PreLoad(chunk, s);
        EXPECT_EQ(tex.GetHeader().uiWidth, 0);
        (void)pre;
        LDChunk sub;
        // A bad size may be turned down here or later by Load; either is accepted, but for rows
        // with good data this step has to succeed.
        if (!chunk.ReadSub(sub, s)) {
            EXPECT_FALSE(c.dataOk);
            continue;
        }
        EXPECT_EQ(tex.Load(sub, s, 0, false), c.dataOk);
        if (!c.dataOk) {
            EXPECT_EQ(tex.GetData(), nullptr);
        }
    }
    GRTextureImp t;
    t.SetTextureData(nullptr);
    // With no pixel data there is no address to give the GPU, so the answer is 0 rather than one
    // computed from a null pointer.
    EXPECT_EQ(t.GetPhysicalAddress(), 0u);
}

// The owner package's flags choose the quality, and a texture without a reduced part loads in full
// whatever they say. The first GetTexture is what asks for the upgrade; loading alone does not.
TEST(RZTexture, QualityByOwnerPackageFlags) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool reducible;
        bool fullAfterLoad;
        bool upgradeOnUse;
    };
    const Case cases[] = {
        {"flag 4: reduced, upgraded on use", 0x4, true, false, true},
        {"flag 8: reduced only", 0x8, true, false, false},
        {"no flag: full at once", 0x0, true, true, false},
        {"flag 4 without a reduced part: full", 0x4, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakTexture tex;
        ASSERT_TRUE(tools::MakeTexture(Checker(32), tools::kTex_RGB565, c.reducible ? 2 : 1, c.reducible, tex));
        TextureEnv e(c.flags, tex);
        ASSERT_NE(e.texture, nullptr);
        ASSERT_TRUE(e.LoadData());
        EXPECT_EQ(e.texture->IsFullQualityInUse(), c.fullAfterLoad);
        // A reduced load holds the tail of the data, from lowOffset to the end, so its size is the
        // difference of the two.
        const uint32_t expectedBytes = c.fullAfterLoad ? uint32_t(tex.data.size()) : uint32_t(tex.data.size()) - tex.lowOffset;
        EXPECT_EQ(e.texture->GetLoadingTexture()->GetLoadedSize(), expectedBytes);
        GRTexture* used = e.texture->GetTexture();
        // Both branches are cast to the base type so that they share one type and compare with the
        // pointer GetTexture returned.
        EXPECT_EQ(used, c.fullAfterLoad ? static_cast<GRTexture*>(e.texture->GetFullTexture())
                                        : static_cast<GRTexture*>(e.texture->GetReducedTexture()));
        EXPECT_EQ((e.texture->GetRefreshRequests() & RZTexture::kRefresh_Full) != 0, c.upgradeOnUse);
        // A second use asks nothing more.
        e.texture->GetTexture();
        // 0xFFFFFFFF stands for nothing ever queued, which is how the rows without an upgrade must
        // still look after two uses.
        EXPECT_EQ(e.texture->GetLastQueuedFrame() != 0xFFFFFFFFu, c.upgradeOnUse);
    }
}

// Plays the loader's part by hand. In frame 0 the use returns the reduced copy and queues the
// upgrade, whose refresh brings in the full copy and queues the drop for frame 3. The reduced copy
// has to outlive the switch, since frames already under way may still draw with it.
TEST(RZTexture, UpgradeOnFirstUseFrameByFrame) {
    TextureEnv e(0x4, ReducibleTexture());
    ASSERT_TRUE(e.LoadData());
    GRTextureImp* reduced = e.texture->GetReducedTexture();
    ASSERT_NE(reduced, nullptr);
    struct Row {
        uint32_t frame;
        bool use;
        bool expectFull;      // GetTexture returns the full-quality object
        bool reducedAlive;    // after the frame's refresh
        uint32_t refreshBits;
    };
    // The loader runs a queued refresh once the frame it was queued for is reached (the
    // texture queues the upgrade for the current frame and the drop for three frames later).
    const Row rows[] = {
        {0, true, false, true, RZTexture::kRefresh_DropReduced},
        {1, true, true, true, RZTexture::kRefresh_DropReduced},
        {2, false, true, true, RZTexture::kRefresh_DropReduced},
        {3, true, true, false, 0},
        {4, true, true, false, 0},
    };
    // Remembers the last queue entry that was run. The texture keeps reporting frame 3 after the
    // drop, so without this the row for frame 4 would refresh once more.
    uint32_t handled = 0xFFFFFFFFu;
    for (const Row& r : rows) {
        SCOPED_TRACE("frame " + std::to_string(r.frame));
        if (r.use) {
            GRTexture* t = e.texture->GetTexture();
            EXPECT_EQ(t, r.expectFull ? static_cast<GRTexture*>(e.texture->GetFullTexture()) : static_cast<GRTexture*>(reduced));
        }
        // Read after the use, because in frame 0 it is the use that queues the refresh. In frames
        // 1 and 2 the value is 3, not yet reached, so nothing runs.
        const uint32_t queued = e.texture->GetLastQueuedFrame();
        if (queued != 0xFFFFFFFFu && queued != handled && r.frame >= queued) {
            handled = queued;
            e.texture->RefreshFrom(e.stream, kDataOffset);
        }
        EXPECT_EQ(e.texture->GetReducedTexture() != nullptr, r.reducedAlive);
        EXPECT_TRUE(e.texture->IsFullQualityInUse());
        EXPECT_EQ(e.texture->GetRefreshRequests(), r.refreshBits);
    }
    GRTextureImp* full = e.texture->GetFullTexture();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetLoadedSize(), full->GetDataSize());
    EXPECT_EQ(e.texture->GetLoadingTexture(), full);
    // The reverse path: reduced quality again, the full copy dropped three frames later.
    e.texture->RequestReducedQuality();
    // The reduced copy was dropped in frame 3, so this pass has to read it from the stream again.
    // It switches quality but leaves the full copy alive with its drop pending.
    e.texture->RefreshFrom(e.stream, kDataOffset);
    EXPECT_FALSE(e.texture->IsFullQualityInUse());
    EXPECT_NE(e.texture->GetFullTexture(), nullptr);
    EXPECT_EQ(e.texture->GetRefreshRequests(), uint32_t(RZTexture::kRefresh_DropFull));
    // RefreshFrom acts on the pending request bits and doesn't check the frame itself; waiting the
    // three frames is up to the caller, so a direct second call drops the copy at once.
    e.texture->RefreshFrom(e.stream, kDataOffset);
    EXPECT_EQ(e.texture->GetFullTexture(), nullptr);
    EXPECT_EQ(e.texture->GetTexture(), static_cast<GRTexture*>(e.texture->GetReducedTexture()));
}

// Deactivation takes quality away just from packages that upgrade on use. Textures of a package
// without the flag have no reduced state to go back to and stay full.
TEST(RZTexture, DeactivatedPackageGivesItsTexturesBackToReducedQuality) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool active;
        bool reducedAfter;
    };
    const Case cases[] = {
        {"flag 4, deactivated", 0x4, false, true},
        {"flag 4, activated", 0x4, true, false},
        {"no flag, deactivated", 0x0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureEnv e(c.flags, ReducibleTexture());
        ASSERT_TRUE(e.LoadData());
        // The use queues the upgrade that the next two passes carry out. For the row without flags
        // it queues nothing, and both passes must leave the texture as it is.
        e.texture->GetTexture();
        e.texture->RefreshFrom(e.stream, kDataOffset);  // upgrade (flag 4) or nothing
        e.texture->RefreshFrom(e.stream, kDataOffset);  // drop of the reduced copy
        ASSERT_TRUE(e.texture->IsFullQualityInUse());
        e.env.Resources().UpdatePackageActivation(kPkg, c.active);
        // The activation change just records a request; the quality switches when this pass runs
        // it. For an activated package there is none, and the texture stays full.
        e.texture->RefreshFrom(e.stream, kDataOffset);
        EXPECT_EQ(!e.texture->IsFullQualityInUse(), c.reducedAfter);
        if (c.reducedAfter) {
            // The next use asks for the upgrade again.
            e.texture->GetTexture();
            EXPECT_EQ(e.texture->GetRefreshRequests() & RZTexture::kRefresh_Full, uint32_t(RZTexture::kRefresh_Full));
        }
    }
}

TEST(RZTexture, ReloadAfterAnUpgradeStartsAtReducedQualityAgain) {
    TextureEnv e(0x4, ReducibleTexture());
    ASSERT_TRUE(e.LoadData());
    e.texture->GetTexture();
    e.texture->RefreshFrom(e.stream, kDataOffset);
    e.texture->RefreshFrom(e.stream, kDataOffset);
    ASSERT_TRUE(e.texture->IsFullQualityInUse());
    // Unloading must also forget the upgrade. If that state survived, the reload would take the
    // texture for full quality while just the reduced part is in memory.
    e.texture->UnloadDiscardableData();
    ASSERT_TRUE(e.LoadData());
    EXPECT_FALSE(e.texture->IsFullQualityInUse());
    EXPECT_EQ(e.texture->GetFullTexture(), nullptr);
    GRTextureImp* reduced = e.texture->GetReducedTexture();
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->GetLoadedSize(), reduced->GetDataSize() - reduced->GetLowQualityOffset());
    EXPECT_EQ(e.texture->GetTexture(), static_cast<GRTexture*>(reduced));
    // The upgrade has to work a second time too, filling a full copy that is a separate object
    // from the reduced one.
    e.texture->RefreshFrom(e.stream, kDataOffset);
    ASSERT_TRUE(e.texture->IsFullQualityInUse());
    EXPECT_EQ(e.texture->GetFullTexture()->GetLoadedSize(), e.texture->GetFullTexture()->GetDataSize());
    EXPECT_NE(e.texture->GetFullTexture(), reduced);
}

TEST(RZTexture, FailedUpgradeKeepsTheReducedTexture) {
    TextureEnv e(0x4, ReducibleTexture());
    ASSERT_TRUE(e.LoadData());
    GRTextureImp* reduced = e.texture->GetReducedTexture();
    e.texture->GetTexture();
    // The package file is cut short: the full-quality part cannot be read.
    BUMemStream cut;
    // The cut stream ends 40 bytes into the chunk, and the pixel data starts at byte 56, so not
    // one pixel can be read.
    cut.Open(e.file.data(), kDataOffset + 40, BUStream::kAcc_Read);
    e.texture->RefreshFrom(cut, kDataOffset);
    EXPECT_FALSE(e.texture->IsFullQualityInUse());
    EXPECT_EQ(e.texture->GetFullTexture(), nullptr);
    // The failed request is cleared instead of staying pending, so the loader doesn't repeat it by
    // itself; the next GetTexture is what asks again.
    EXPECT_EQ(e.texture->GetRefreshRequests(), 0u);
    ASSERT_NE(reduced->GetData(), nullptr);
    // The next use draws with the reduced texture, asks again, and the upgrade succeeds.
    EXPECT_EQ(e.texture->GetTexture(), static_cast<GRTexture*>(reduced));
    EXPECT_EQ(e.texture->GetRefreshRequests(), uint32_t(RZTexture::kRefresh_Full));
    e.texture->RefreshFrom(e.stream, kDataOffset);
    EXPECT_TRUE(e.texture->IsFullQualityInUse());
}

TEST(RZTexture, ReplacementIsFollowed) {
    TextureEnv e(0x0, ReducibleTexture());
    ASSERT_TRUE(e.LoadData());
    // A texture that never loaded anything, with a count of 0. Being local, it must be detached
    // before the end of the test, or the first texture would keep a pointer to it.
    RZTexture other(0x1234);
    EXPECT_EQ(other.GetTexture(), nullptr);
    e.texture->TextureReplace(&other);
    EXPECT_EQ(other.GetRefCount(), 1);
    // While replaced, the texture answers with the state of the other one: its own data is loaded,
    // yet it reports no GPU texture and not loaded. Its own data is kept, as the last check shows
    // once the replacement is taken away.
    EXPECT_EQ(e.texture->GetTexture(), nullptr);
    EXPECT_FALSE(e.texture->IsSpecificSubResourcesLoaded(false));
    e.texture->TextureReplace(nullptr);
    EXPECT_EQ(other.GetRefCount(), 0);
    EXPECT_NE(e.texture->GetTexture(), nullptr);
}

TEST(RZTexture, UpgradeThroughTheLoaderThread) {
    // A package loaded with load flag 4 streams the reduced part with the package; the first
    // use queues the full part, which the discardable-data loader reads from the package file.
    test::PackageTestEnv env(true);
    tools::PakWriter main;
    main.FileHeader();
    tools::WritePackageHeader(main, 1, "test", "main");
    tools::WritePackageList(main, {{kPkg, "Textures", {}}});
    tools::WriteStreamedDataStart(main);
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", main.Data()));
    tools::PakWriter pak;
    pak.FileHeader();
    tools::WritePackageHeader(pak, kPkg, "test", "textures");
    tools::PakStreamedEntry e;
    e.name = "Tex";
    e.preload = 1;
    const tools::PakTexture tex = ReducibleTexture();
    tools::PakWriter header;
    tools::WriteTextureHeaderSub(header, tex);
    e.body = header.Data();
    e.streamed = TextureChunk(tex);
    // The library is written before the position of the streamed data is known. The returned
    // places are filled in when WriteStreamedData runs, so they have to be passed on to it with
    // the same entry.
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(pak, kTextureLib, {e});
    tools::WriteStreamedDataStart(pak);
    tools::WriteStreamedData(pak, {e}, patches);
    ASSERT_TRUE(env.Rom().Write("Data/Textures.pak", pak.Data()));

    PKPackageMgr& mgr = env.Packages();
    // A failed package counts as settled too, so that a failure ends the wait at once instead of
    // running until it times out.
    auto settled = [&](uint32_t i) {
        PKPackage* p = mgr.GetPackage(i);
        return p && (p->GetStateFlags() & (kPackageState_PostInitDone | kPackageState_Failed));
    };
    // The main package goes first because its package list is what links number 7 to the name
    // "Textures"; the second load depends on it.
    ASSERT_NE(mgr.LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0), nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return settled(1); }));
    ASSERT_TRUE(env.Resources().StartThreads());
    ASSERT_NE(mgr.LoadPackage(kPkg, PKPackageMgrBC::kNoRequester, RZTexture::kPackage_ReducedThenUpgrade, kLoadingPriority_2),
              nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return settled(kPkg); }));
    // Unlike the fixture above, this reference is held through the waits, so the texture can't go
    // away while the threads work on it. It is given back before they are stopped.
    RZResource* r = env.Resources().GetResourceByCRC(kRes_Texture, tools::PakCrc("Tex"));
    ASSERT_NE(r, nullptr);
    RZTexture* t = static_cast<RZTexture*>(r);
    ASSERT_TRUE(env.RunUntil([&] { return t->GetReducedTexture() != nullptr; }));
    EXPECT_FALSE(t->IsFullQualityInUse());
    EXPECT_EQ(t->GetReducedTexture()->GetLoadedSize(), uint32_t(tex.data.size()) - tex.lowOffset);
    // This one use is the sole trigger of the upgrade: the wait that follows just looks at the
    // state and never calls GetTexture.
    GRTexture* first = t->GetTexture();
    EXPECT_EQ(first, static_cast<GRTexture*>(t->GetReducedTexture()));
    ASSERT_TRUE(env.RunUntil([&] { return t->IsFullQualityInUse(); }));
    GRTextureImp* full = t->GetFullTexture();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(t->GetTexture(), static_cast<GRTexture*>(full));
    ASSERT_NE(full->GetData(), nullptr);
    // The reduced copy begins at lowOffset, so finding byte 0 of the original data shows that the
    // full part was read from its start.
    EXPECT_EQ(full->GetData()[0], tex.data[0]);
    EXPECT_EQ(full->GetLoadedSize(), uint32_t(tex.data.size()));
    r->Release();
    env.Resources().StopThreads();
}

// A texture camera naming a texture resource by handle draws into its GPU texture and holds a
// reference while it lives; any other handle leaves it without a texture.
TEST(RZTexture, TextureCameraResolvesItsTextureByHandle) {
    // The camera factory reaches textures through static function pointers. They outlive the test,
    // so they are set to null again at its end, or later tests would run with these hooks.
    RZTexture::InstallCameraHooks();
    struct Case {
        const char* name;
        uint8_t format;
        bool loadData;
        bool gets;
    };
    // A camera gets a texture just when the resource has its data present and a format it can draw
    // into; RGB8 fails the second condition although it is fully loaded.
    const Case cases[] = {
        {"a loaded render-target texture", tools::kTex_RGBA8, true, true},
        {"data not loaded yet", tools::kTex_RGBA8, false, false},
        {"another format", tools::kTex_RGB8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakTexture tex;
        ASSERT_TRUE(tools::MakeTexture(Checker(32), c.format, 1, false, tex));
        TextureEnv e(0x0, tex);
        ASSERT_NE(e.texture, nullptr);
        if (c.loadData) {
            ASSERT_TRUE(e.LoadData());
            e.texture->SetFlags(RZResource::kFlag_DataPresent);  // as the loader thread does after a load
        }
        const ResourceHandle h = e.texture->GetHandle();
        ASSERT_NE(h, kInvalidResourceHandle);
        // The count is compared with a baseline because the resource manager may hold references
        // of its own.
        const int refs = e.texture->GetRefCount();
        auto* cam = static_cast<GRTextureCamera*>(GRCameraFactory::CreateCamera(kCameraType_Texture, h, nullptr));
        ASSERT_NE(cam, nullptr);
        if (c.gets) {
            EXPECT_EQ(cam->GetTexture(), e.texture->GetTexture());
            EXPECT_EQ(e.texture->GetRefCount(), refs + 1);
        } else {
            EXPECT_EQ(cam->GetTexture(), nullptr);
            // The resolver took a reference to look at the texture, and on refusal it must return
            // it right away, since a camera without a texture has nothing to release later.
            EXPECT_EQ(e.texture->GetRefCount(), refs) << "given back at once";
        }
        delete cam;
        EXPECT_EQ(e.texture->GetRefCount(), refs);
    }
    {
        SCOPED_TRACE("a resource of another type");
        TextureEnv e(0x0, ReducibleTexture());
        tools::PakWriter lib;
        tools::WriteLibrary(lib, 8, {tools::LogicResource("Door")});
        ASSERT_TRUE(e.env.LoadChunkBytes(lib.Data(), kPkg));
        // The handle is valid but names a logic resource. The type must be checked before the cast
        // to a texture, and the camera is still created, just without one.
        const ResourceHandle h = e.env.Resources().GetResourceHandleByCRC(kRes_LogicCode, tools::PakCrc("Door"));
        ASSERT_NE(h, kInvalidResourceHandle);
        auto* cam = static_cast<GRTextureCamera*>(GRCameraFactory::CreateCamera(kCameraType_Texture, h, nullptr));
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->GetTexture(), nullptr);
        delete cam;
        auto* none = static_cast<GRTextureCamera*>(
            GRCameraFactory::CreateCamera(kCameraType_Texture, kInvalidResourceHandle, nullptr));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetTexture(), nullptr);
        delete none;
    }
    GRCameraFactory::spfnResolveTexture = nullptr;
    GRCameraFactory::spfnGetTexture = nullptr;
    GRCameraFactory::spfnReleaseTexture = nullptr;
}
