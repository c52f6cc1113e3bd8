// Test set-up of the resource, package, graphics and (optionally) streaming managers.
#include "Support/PackageTestEnv.h"

#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZResChunkHeader.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Platform/Os/Clock.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace test {

namespace {
// Set only when an environment had to create the graphics manager itself; null tells the
// destructor to leave a manager made elsewhere alone.
GRGraphicsMgr* spOwnGraphics = nullptr;
}

// The ROM directory exists before the stream manager starts over it, and a graphics manager is in
// place before the resource and package managers are made.
PackageTestEnv::PackageTestEnv(bool withStreaming) {
    if (withStreaming) {
        mpRom.reset(new TempRomDir());
        mpStream.reset(new StreamMgrScope());
    }
    if (!gpGraphicsMgrPtr) gpGraphicsMgrPtr = spOwnGraphics = new GRGraphicsMgr();
    gpResourceMgrPtr = mpResources = new RZResourceMgr();
    mpResources->Init();
    gpPackageMgrPtr = mpPackages = new PKPackageMgr();
}

// Packages are freed while the resource manager is still alive, and its two loaders are stopped
// before Terminate so neither works on resources being torn down. The stream manager goes before
// the directory it reads from.
PackageTestEnv::~PackageTestEnv() {
    mpPackages->Free();
    mpResources->GetRefResRequestThread().Stop();
    mpResources->GetDiscardableLoader().Stop();
    mpResources->Terminate();
    delete mpPackages;
    gpPackageMgrPtr = nullptr;
    delete mpResources;
    gpResourceMgrPtr = nullptr;
    if (spOwnGraphics) {
        delete spOwnGraphics;
        spOwnGraphics = nullptr;
        gpGraphicsMgrPtr = nullptr;
    }
    mpStream.reset();
    mpRom.reset();
}

bool PackageTestEnv::LoadChunkBytes(const std::vector<uint8_t>& bytes, uint32_t package, PKPackage* owner) {
    // The stream is opened over a private, writable copy, which leaves the caller's bytes
    // untouched.
    std::vector<uint8_t> copy = bytes;
    BUMemStream s;
    s.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
    LDChunk c;
    if (!c.Read(s)) return false;
    // With an owner the package argument is ignored.
    if (owner) return mpResources->LoadChunk(c, s, owner);
    // Without a package object the chunk is read for the given index as the resource
    // manager's library reader does.
    return mpResources->LoadChunkFor(c, s, package);
}

bool PackageTestEnv::LoadPackageList(const std::vector<tools::PakListEntry>& list) {
    tools::PakWriter w;
    tools::WritePackageList(w, list);
    std::vector<uint8_t> bytes = w.Data();
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk c;
    if (!c.Read(s)) return false;
    // A temporary package with index 1 stands in as the one carrying the list; it lives just for
    // this call.
    PKPackage carrier;
    carrier.Preload(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0);
    return mpPackages->LoadChunk(c, s, &carrier);
}

bool PackageTestEnv::ListGeometry(uint32_t package, const std::vector<RZResource*>& resources,
                                  const RZResChunkHeader& header) {
    if (!mpResources->GetPackageRez(package)) {
        tools::PakWriter w;
        // Loading an empty library is done for its side effect of creating the package's record,
        // which is then fetched again below.
        tools::WriteLibrary(w, 8, {});
        LoadChunkBytes(w.Data(), package);
    }
    RZPackageRez* rec = mpResources->GetPackageRez(package);
    if (!rec) return false;
    RZPackageRezType& geo = rec->mTypes[kRes_Geometry];
    const uint32_t count = uint32_t(resources.size());
    // The geometry list becomes a single block that is exactly full: three resources give capacity
    // 3 and count 3. An empty list gives a block with no entries and still returns true.
    geo.pBlocks = new RZRefBlock[1];
    geo.uiBlockCount = 1;
    geo.pBlocks[0].pRefs = new RZRef[count];
    geo.pBlocks[0].uiCapacity = count;
    geo.pBlocks[0].uiCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        // The same header is passed for each resource, so all entries share its data offset and
        // identifier.
        mpResources->AddRezRef(resources[i], kRes_Geometry, package, &geo.pBlocks[0].pRefs[i], header);
    }
    return true;
}

void PackageTestEnv::AdvanceFrames(uint32_t frames) {
    // Frames advance by rendering through the published graphics manager, whether or not this
    // environment made it.
    for (uint32_t i = 0; i < frames; ++i) gpGraphicsMgrPtr->Render();
}

// One polling step for RunUntil. The sleep gives the loading threads time to progress; with the
// default 5000 steps a wait that never succeeds sleeps for at least about 5 seconds.
void PackageTestEnv::Step() {
    AdvanceFrames(1);
    mpPackages->Update(1.0f / 60.0f, false);
    mpResources->Update(1.0f / 60.0f);
    platform::SleepMilliseconds(1);
}

}  // namespace test
