// Package requests, the load queue, the per-frame update and the final release.
#include "Engine/Package/PKPackageMgrBC.h"

#include <cstdio>

#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace {
bool sbLoadFailsForTest = false;
}

PKPackageMgrBC::PKPackageMgrBC() {
    PKPackageInfo* main = new PKPackageInfo();
    if (main) std::snprintf(main->szFileName, sizeof(main->szFileName), "%s", "L:/Main.pak");
    mpInfos[kMainPackage] = main;
}

PKPackageMgrBC::~PKPackageMgrBC() {
    while (mpFirstPackage) {
        PKPackage* p = mpFirstPackage;
        mpFirstPackage = p->mpNext;
        delete p;
    }
    for (PKPackageInfo*& info : mpInfos) {
        delete info;
        info = nullptr;
    }
}

PKPackage* PKPackageMgrBC::LoadPackage(unsigned index, uint32_t requester, unsigned loadFlags,
                                       LoadingPriorities_e priority) {
    if (index >= kMaxPackages || !mpInfos[index]) return nullptr;
    if (PKPackage* existing = mpPackages[index]) {
        // References and unloading arrive with the real package manager.
        return existing;
    }
    const PKPackageInfo& info = *mpInfos[index];
    for (unsigned i = 0; i < info.uiDependencyCount && i < PKPackageInfo::kMaxDependencies; ++i) {
        LoadPackage(info.uiDependencies[i], 0xFFFFFFFFu, 0, priority);
    }
    if (muiQueueCount >= kMaxQueued) return nullptr;
    PKPackage* package = new PKPackage();
    if (!package) return nullptr;
    PKPackage** tail = &mpFirstPackage;
    while (*tail) tail = &(*tail)->mpNext;
    *tail = package;
    mpPackages[index] = package;
    package->Preload(index, requester, info.uiLoadFlags | loadFlags, priority);
    mpQueue[muiQueueCount++] = package;
    VK_LOG("engine", "package %u \"%s\" requested", index, info.szFileName);
    return package;
}

bool PKPackageMgrBC::ActivatePackage(unsigned index, bool on) {
    PKPackage* package = GetPackage(index);
    if (!package) return false;
    uint32_t flags = package->GetStateFlags();
    if (flags & kPackageState_Loading) return false;
    if (!(flags & (kPackageState_Loaded | kPackageState_PostInitDone))) return false;
    package->Activate(on);
    return true;
}

void PKPackageMgrBC::ProcessLoadQueue(bool /*force*/) {
    if (mpLoadingPackage) {
        if (mpLoadingPackage->GetStateFlags() & (kPackageState_Loading | kPackageState_PostLoadRequested)) return;
        mpLoadingPackage = nullptr;
    }
    if (muiQueueCount == 0) return;
    PKPackage* next = mpQueue[0];
    for (unsigned i = 1; i < muiQueueCount; ++i) mpQueue[i - 1] = mpQueue[i];
    mpQueue[--muiQueueCount] = nullptr;
    mpLoadingPackage = next;
    const PKPackageInfo* info = GetPackageInfo(next->GetIndex());
    next->StartLoad(info ? info->szFileName : "", sbLoadFailsForTest);
}

void PKPackageMgrBC::Update(float dt, bool force) {
    VK_LOG("passes", "PKPackageMgrBC::Update %.9g %d", dt, force ? 1 : 0);
    for (PKPackage* p = mpFirstPackage; p; p = p->mpNext) p->Update();
    ProcessLoadQueue(force);
}

void PKPackageMgrBC::UpdateActiveLanguage(bool wait) {
    for (PKPackage* p = mpFirstPackage; p; p = p->mpNext) {
        if (wait) {
            while (p->GetStateFlags() & kPackageState_Loading) platform::SleepMilliseconds(10);
        }
        p->UpdateActiveLanguage();
    }
}

bool PKPackageMgrBC::HasDependents(const PKPackage* package) const {
    for (const PKPackage* p = mpFirstPackage; p; p = p->mpNext) {
        if (p == package) continue;
        const PKPackageInfo* info = GetPackageInfo(p->GetIndex());
        if (!info) continue;
        for (unsigned i = 0; i < info->uiDependencyCount && i < PKPackageInfo::kMaxDependencies; ++i) {
            if (info->uiDependencies[i] == package->GetIndex()) return true;
        }
    }
    return false;
}

void PKPackageMgrBC::Unlink(PKPackage* package) {
    for (PKPackage** link = &mpFirstPackage; *link; link = &(*link)->mpNext) {
        if (*link == package) {
            *link = package->mpNext;
            package->mpNext = nullptr;
            return;
        }
    }
}

void PKPackageMgrBC::Free() {
    VK_LOG("engine", "PKPackageMgrBC::Free");
    mpLoadingPackage = nullptr;
    muiQueueCount = 0;
    while (mpFirstPackage) {
        PKPackage* victim = nullptr;
        PKPackage* last = nullptr;
        for (PKPackage* p = mpFirstPackage; p; p = p->mpNext) {
            last = p;
            if (!victim && !HasDependents(p)) victim = p;
        }
        if (!victim) victim = last;
        victim->Activate(false);
        victim->Update();
        victim->AddStateFlags(kPackageState_UnloadRequested);
        Unlink(victim);
        if (victim->GetIndex() < kMaxPackages) mpPackages[victim->GetIndex()] = nullptr;
        VK_LOG("engine", "package %u freed", victim->GetIndex());
        delete victim;
    }
    for (PKPackage*& slot : mpPackages) slot = nullptr;
}

void PKPackageMgrBC::SetPackageSlot(unsigned index, PKPackage* package) {
    if (!package || index >= kMaxPackages || mpPackages[index]) return;
    PKPackage** tail = &mpFirstPackage;
    while (*tail) tail = &(*tail)->mpNext;
    *tail = package;
    mpPackages[index] = package;
}

void PKPackageMgrBC::SetLoadFailsForTest(bool fails) { sbLoadFailsForTest = fails; }
