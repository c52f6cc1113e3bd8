// The resource manager's package hooks: textures of a high-resolution package refreshed at
// deactivation, sounds told of a language change, audio categories run after loading.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceDiscardable.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

// Checks which resources of a package react when the manager is told of an activation change, a
// language change or the end of loading. Fake textures report whether they were in use, and
// counting fakes record the calls they get. List puts them straight into the package's record, so
// no real package data is needed. Each case then calls the hooks in turn and reads the outcome
// from the resource flags, the loader's queue and the counters.
constexpr uint32_t kHooksPackage = 12;

class FakeTexture : public RZResourceDiscardable {
public:
    FakeTexture(uint32_t crc, bool inUse) : RZResourceDiscardable(kRes_Texture, crc), bInUse(inUse) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    bool LoadDiscardableData(LDChunk&, BUStream&, uint32_t) override { return true; }
    void UnloadDiscardableData() override {}
    // Reports whether the texture was in use and clears that state, so a second reset of the same
    // texture returns false. The test relies on this result to tell the texture that needs a
    // refresh from the idle one.
    bool ResetUploadState() override {
        const bool was = bInUse;
        bInUse = false;
        return was;
    }
    bool bInUse;
};

class FakeCounting : public RZResource {
public:
    FakeCounting(uint32_t type, uint32_t crc) : RZResource(type, crc) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
    void UpdateLanguage() override { ++iLanguage; }
    void PostLoadPackage() override { ++iPostLoad; }
    int iLanguage = 0;
    int iPostLoad = 0;
};

// Lists resources of one type in the package's record.
void List(test::PackageTestEnv& env, uint32_t type, const std::vector<RZResource*>& resources) {
    // The first call for an environment loads a library without entries, which makes the manager
    // create the package's record. Later calls for other types find the record and add to it.
    if (!env.Resources().GetPackageRez(kHooksPackage)) {
        tools::PakWriter w;
        tools::WriteLibrary(w, 8, {});
        env.LoadChunkBytes(w.Data(), kHooksPackage);
    }
    RZPackageRezType& t = env.Resources().GetPackageRez(kHooksPackage)->mTypes[type];
    t.pBlocks = new RZRefBlock[1];
    t.uiBlockCount = 1;
    // Sized for all resources up front, because AddRezRef is handed the address of each slot and
    // the array must not move afterwards.
    t.pBlocks[0].pRefs = new RZRef[resources.size()];
    t.pBlocks[0].uiCapacity = t.pBlocks[0].uiCount = uint32_t(resources.size());
    RZResChunkHeader header;
    // Comes back as the offset of the queued refresh, which shows that the operation uses the
    // position stored with the package's reference.
    header.uiDiscardableOffset = 64;
    for (size_t i = 0; i < resources.size(); ++i) {
        env.Resources().AddRezRef(resources[i], type, kHooksPackage, &t.pBlocks[0].pRefs[i], header);
    }
}

TEST(RZResourceMgrPackageHooks, DeactivationLanguageAndPostLoad) {
    struct Case {
        const char* name;
        uint32_t loadFlags;
        bool active;
        bool refreshInUse;     // the in-use texture is queued for a refresh
    };
    // A refresh takes both conditions, the high-resolution load flag and a deactivation; the other
    // two cases each lack one of them.
    const Case cases[] = {
        {"high-resolution package deactivated", PKPackage::kLoad_HiResTextures, false, true},
        {"high-resolution package activated", PKPackage::kLoad_HiResTextures, true, false},
        {"other package deactivated", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PackageTestEnv env(false);
        // With the loader stopped, queued operations stay in place until the test has looked at
        // them.
        env.Resources().GetDiscardableLoader().Stop();
        PKPackage package;
        package.Preload(kHooksPackage, PKPackageMgrBC::kNoRequester, c.loadFlags, kLoadingPriority_2);
        env.Packages().SetPackageSlot(kHooksPackage, &package);
        FakeTexture* used = new FakeTexture(0x7E1, true);
        FakeTexture* idle = new FakeTexture(0x7E2, false);
        FakeCounting* sound = new FakeCounting(kRes_AudioSound, 0x50);
        FakeCounting* category = new FakeCounting(kRes_AudioCategory, 0x51);
        List(env, kRes_Texture, {used, idle});
        List(env, kRes_AudioSound, {sound});
        List(env, kRes_AudioCategory, {category});

        env.Resources().UpdatePackageActivation(kHooksPackage, c.active);
        EXPECT_EQ((used->GetFlags() & RZResource::kFlag_QueuedRefresh) != 0, c.refreshInUse);
        EXPECT_EQ(idle->GetFlags() & RZResource::kFlag_QueuedRefresh, 0u);
        // At most one entry is expected although two textures are listed, since the idle one is
        // not queued in any case.
        std::vector<RZResourceDiscardableWithOffset> queued = env.Resources().GetDiscardableLoader().CopyQueue(kResPriority_High);
        EXPECT_EQ(queued.size(), c.refreshInUse ? 1u : 0u);
        if (!queued.empty()) {
            EXPECT_EQ(queued[0].uiOperation, RZResourceDiscardableWithOffset::kOp_Refresh);
            EXPECT_EQ(queued[0].uiOffset, 64u);
            EXPECT_EQ(queued[0].uiPackage, kHooksPackage);
        }
        // Both hooks run over the same package, so the counters also prove that sounds get no
        // post-load call and categories no language call.
        env.Resources().UpdatePackageActiveLanguage(kHooksPackage);
        env.Resources().PostLoadPackage(kHooksPackage);
        EXPECT_EQ(sound->iLanguage, 1);
        EXPECT_EQ(sound->iPostLoad, 0);
        EXPECT_EQ(category->iPostLoad, 1);
        EXPECT_EQ(category->iLanguage, 0);
        env.Resources().GetDiscardableLoader().ClearQueues();
        // The package lives on the stack and goes before the environment does, so its slot is
        // emptied first.
        env.Packages().SetPackageSlot(kHooksPackage, nullptr);
    }
}

}  // namespace
