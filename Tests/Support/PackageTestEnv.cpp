// Test set-up of the resource, package, graphics and (optionally) streaming managers.
#include "Support/PackageTestEnv.h"

#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Platform/Os/Clock.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"

namespace test {

namespace {
GRGraphicsMgr* spOwnGraphics = nullptr;
}

PackageTestEnv::PackageTestEnv(bool withStreaming) : mbStreaming(withStreaming) {
    if (withStreaming) {
        mpRom.reset(new TempRomDir());
        mpStream.reset(new StreamMgrScope());
    }
    if (!gpGraphicsMgrPtr) gpGraphicsMgrPtr = spOwnGraphics = new GRGraphicsMgr();
    gpResourceMgrPtr = mpResources = new RZResourceMgr();
    mpResources->Init();
    gpPackageMgrPtr = mpPackages = new PKPackageMgr();
}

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
    std::vector<uint8_t> copy = bytes;
    BUMemStream s;
    s.Open(copy.data(), uint32_t(copy.size()), BUStream::kAcc_Read);
    LDChunk c;
    if (!c.Read(s)) return false;
    if (owner) return mpResources->LoadChunk(c, s, owner);
    // Without a package object the chunk is read for the given index as the resource
    // manager's library reader does.
    return mpResources->LoadChunkFor(c, s, package);
}

void PackageTestEnv::AdvanceFrames(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) gpGraphicsMgrPtr->Render();
}

void PackageTestEnv::Step() {
    AdvanceFrames(1);
    mpPackages->Update(1.0f / 60.0f, false);
    mpResources->Update(1.0f / 60.0f);
    platform::SleepMilliseconds(1);
}

}  // namespace test
