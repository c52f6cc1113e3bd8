// Facade table APIPackage: the entry bodies.
#include "Engine/GameLogic/GLAPIPackage.h"

#define VK_API_SERVICE Package
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kFlag_Activated = 0x1;
constexpr uint32_t kFlag_Unloading = 0x2;
constexpr uint32_t kFlag_Loading = 0x4;
constexpr uint32_t kFlag_HiResHeld = 0x8;
constexpr uint32_t kFlag_LoadFailed = 0x100;
constexpr uint32_t kFlag_Loaded = 0x200;
constexpr uint32_t kFlag_LoadedAlt = 0x10000;
constexpr uint32_t kFlag_LoadingAlt = 0x2000;
constexpr uint32_t kNoPackage = 0xFFFFFFFFu;

// The package in slot i; null for an empty slot or an index of 4,096 or more.
PKPackage* Pkg(uint32_t i) { return gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->GetPackage(i) : nullptr; }

uint32_t Flags(uint32_t i) {
    PKPackage* p = Pkg(i);
    return p != nullptr ? p->GetStateFlags() : 0u;
}

const PKPackageInfo* Info(uint32_t i) {
    return gpPackageMgrPtr != nullptr ? gpPackageMgrPtr->GetPackageInfo(i) : nullptr;
}

// Every package in a slot (loaded through the list or installed from memory).
template <class Fn>
void ForEachLoaded(Fn fn) {
    if (gpPackageMgrPtr == nullptr) return;
    for (uint32_t i = 0; i < PKPackageMgrBC::kMaxPackages; ++i) {
        if (PKPackage* p = gpPackageMgrPtr->GetPackage(i)) fn(*p);
    }
}

}  // namespace

void GLAPIPackage::Load(uint32_t i, uint32_t loadFlags, LoadingPriorities_e priority) {
    if (i == 0 || i == kNoPackage || gpPackageMgrPtr == nullptr) return;
    GOGameObj* running = GLAPINext<GOGameObj>(0x80000001u, nullptr, nullptr);
    const uint32_t requester = running != nullptr ? running->GetHandle() : kNoPackage;
    gpPackageMgrPtr->LoadPackage(i, requester, loadFlags, priority);
}

bool GLAPIPackage::IsLoaded(uint32_t i) {
    PKPackage* p = Pkg(i);
    if (p == nullptr) return false;
    const uint32_t f = p->GetStateFlags();
    return (f & (kFlag_Unloading | kFlag_Loading)) == 0 && (f & (kFlag_Loaded | kFlag_LoadedAlt)) != 0;
}

bool GLAPIPackage::Activate(uint32_t i, bool on) {
    if (Pkg(i) == nullptr) return false;
    return gpPackageMgrPtr->ActivatePackage(i, on);
}

bool GLAPIPackage::IsActivated(uint32_t i) { return (Flags(i) & kFlag_Activated) != 0; }

void GLAPIPackage::Unload(uint32_t i) {
    if (Pkg(i) != nullptr) gpPackageMgrPtr->UnloadPackage(i);
}

void GLAPIPackage::Pause_Deprecated(uint32_t i, bool on) { Pause(i, on ? 0xFFFFFFFFu : 0u); }

bool GLAPIPackage::IsPaused_Deprecated(uint32_t i) { return GetPausedMask(i) != 0; }

void GLAPIPackage::PauseRange_Deprecated(uint32_t first, uint32_t last, bool on) {
    PauseRange(first, last, on ? 0xFFFFFFFFu : 0u);
}

void GLAPIPackage::SavePauseStatus(uint32_t first, uint32_t last, uint32_t* masks) {
    if (masks == nullptr || first > last) return;
    for (uint32_t i = first, k = 0; i <= last && i < PKPackageMgrBC::kMaxPackages; ++i, ++k) {
        if (PKPackage* p = Pkg(i)) masks[k] = p->GetPausedMask();
    }
}

void GLAPIPackage::RestorePauseStatus(uint32_t first, uint32_t last, const uint32_t* masks) {
    if (masks == nullptr || first > last) return;
    for (uint32_t i = first, k = 0; i <= last && i < PKPackageMgrBC::kMaxPackages; ++i, ++k) {
        if (PKPackage* p = Pkg(i)) p->Pause(masks[k]);
    }
}

// A request to keep the package's file open for the stream manager's offline cache (a copy
// of the card's files on a second drive). Only with that cache switched on is there anything
// to keep, and nothing in this system switches it on: the request then ends here, after the
// index (below 4,096, a slot with package information) and the path are checked. Were the
// switch on, there is still no cached-file layer to fill, so the request is logged and
// nothing is held open.
void GLAPIPackage::Cache(uint32_t i) {
    const PKPackageInfo* info = Info(i);
    if (info == nullptr || info->szFileName[0] == '\0') return;
    if (gpStreamMgrPtr == nullptr || !gpStreamMgrPtr->IsOfflineCacheEnabled()) return;
    VK_LOG("stream", "offline cache of %.*s: no cached-file layer, nothing kept open", int(sizeof(info->szFileName)),
           info->szFileName);
}

void GLAPIPackage::ChangeLoadingPriority(uint32_t i, LoadingPriorities_e priority) {
    static constexpr uint32_t kLoaderPriority[4] = {40, 30, 20, 10};
    PKPackage* p = Pkg(i);
    if (p != nullptr && uint32_t(priority) < 4) p->SetLoadingPriority(kLoaderPriority[priority]);
}

void GLAPIPackage::EnableHiResTextureLoading(uint32_t i) {
    PKPackage* p = Pkg(i);
    if (p == nullptr || (p->GetStateFlags() & kFlag_HiResHeld) == 0) return;
    p->ClearStateFlags(kFlag_HiResHeld);
    p->AddStateFlags(kFlag_Loading);
}

bool GLAPIPackage::HasLoadFailed(uint32_t i) { return (Flags(i) & kFlag_LoadFailed) != 0; }

uint32_t GLAPIPackage::GetEnvironmentCount(uint32_t i) {
    PKPackage* p = Pkg(i);
    return p != nullptr ? p->GetEnvironmentCount() : 0u;
}

// (i << 16) | environment; an environment at or past the count names nothing.
uint32_t GLAPIPackage::GetEnvironmentHandle(uint32_t i, uint32_t environment) {
    PKPackage* p = Pkg(i);
    if (p == nullptr || p->GetEnvironment(0) == nullptr || environment >= p->GetEnvironmentCount()) return 0xFFFFFFFFu;
    return (i << 16) | environment;
}

const char* GLAPIPackage::GetPackageName(uint32_t i) {
    const PKPackageInfo* info = Info(i);
    return info != nullptr ? info->szFileName : nullptr;
}

bool GLAPIPackage::IsLoading(uint32_t i) { return (Flags(i) & (kFlag_Loading | kFlag_LoadingAlt)) != 0; }

void GLAPIPackage::ForceUnload(uint32_t i) {
    if (gpPackageMgrPtr != nullptr && i < PKPackageMgrBC::kMaxPackages) gpPackageMgrPtr->ForceUnloadPackage(i);
}

// The older record: the first 148 bytes; the caller's load flags stay as they were.
bool GLAPIPackage::GetInformation_Deprecated(uint32_t i, PKPackageInfo& info) {
    const PKPackageInfo* src = Info(i);
    if (src == nullptr) return false;
    std::memcpy(static_cast<void*>(&info), src, kPKPackageInfoDeprecatedBytes);
    return true;
}

void GLAPIPackage::SetRenderCamMask(uint32_t i, uint32_t mask) {
    if (PKPackage* p = Pkg(i)) p->SetRenderCamMask(mask);
}

// A load flag: the state word's 0x20 is the discardable data loader's hold on the stream, which
// the package's deletion waits for.
void GLAPIPackage::LockRSOMemory(uint32_t i) {
    if (PKPackage* p = Pkg(i)) p->AddLoadFlags(PKPackageBC::kLoad_MemoryLocked);
}

void GLAPIPackage::Pause(uint32_t i, uint32_t mask) {
    if (i == kNoPackage) {
        ForEachLoaded([mask](PKPackageBC& p) { p.Pause(mask); });
        return;
    }
    if (PKPackage* p = Pkg(i)) p->Pause(mask);
}

uint32_t GLAPIPackage::GetPausedMask(uint32_t i) {
    PKPackage* p = Pkg(i);
    return p != nullptr ? p->GetPausedMask() : 0u;
}

void GLAPIPackage::PauseRange(uint32_t first, uint32_t last, uint32_t mask) {
    ForEachLoaded([&](PKPackageBC& p) {
        if (p.GetIndex() >= first && p.GetIndex() <= last) p.Pause(mask);
    });
}

void GLAPIPackage::SetTimeScale(uint32_t i, float scale) {
    if (PKPackage* p = Pkg(i)) p->SetTimeScale(scale);
}

float GLAPIPackage::GetTimeScale(uint32_t i) {
    PKPackage* p = Pkg(i);
    return p != nullptr ? p->GetTimeScale() : 1.0f;
}

bool GLAPIPackage::IsUnloaded(uint32_t i) { return Pkg(i) == nullptr; }

void GLAPIPackage::SetLoadFlags(uint32_t i, uint32_t flags) {
    if (i == 0 || i == kNoPackage || i >= PKPackageMgrBC::kMaxPackages || gpPackageMgrPtr == nullptr) return;
    gpPackageMgrPtr->SetPackageLoadFlags(i, flags);
}

bool GLAPIPackage::GetInformation(uint32_t i, PKPackageInfo& info) {
    const PKPackageInfo* src = Info(i);
    if (src == nullptr) return false;
    info = *src;
    return true;
}

uint32_t GLAPIPackage::GetRenderCamMask(uint32_t i) {
    PKPackage* p = Pkg(i);
    return p != nullptr ? p->GetRenderCamMask() : 0u;
}
