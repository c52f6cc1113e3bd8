// Package state changes. Package files are not read yet: a load ends as soon as it starts.
#include "Engine/Package/PKPackage.h"

#include "Engine/GameObj/GOGameObj.h"
#include "Platform/Os/Log.h"

PKPackage::~PKPackage() {
    while (GOGameObj* obj = mpFirstGameObj) {
        mpFirstGameObj = obj->mpNext;
        delete obj;
    }
    mpLastGameObj = nullptr;
}

void PKPackage::AddGameObj(GOGameObj* obj) {
    obj->mpPrev = mpLastGameObj;
    obj->mpNext = nullptr;
    if (mpLastGameObj) mpLastGameObj->mpNext = obj;
    else mpFirstGameObj = obj;
    mpLastGameObj = obj;
}

void PKPackage::Preload(unsigned index, uint32_t requester, unsigned loadFlags, LoadingPriorities_e priority) {
    muiIndex = index;
    muiRequester = requester;
    muiLoadFlags = loadFlags;
    muiLoadingPriority = priority;
    AddStateFlags(kPackageState_Loading);
}

void PKPackage::StartLoad(const char* fileName, bool fail) {
    AddStateFlags(kPackageState_ThreadStarted);
    if (fail) {
        AddStateFlags(kPackageState_Failed);
        VK_LOG("engine", "package %u \"%s\" failed to load", muiIndex, fileName);
    } else {
        AddStateFlags(kPackageState_ChunksRead | kPackageState_LoadFinished | kPackageState_Loaded |
                      kPackageState_PostInitDone);
        VK_LOG("engine", "package %u \"%s\" loaded", muiIndex, fileName);
    }
    ClearStateFlags(kPackageState_Loading | kPackageState_ThreadStarted);
}

void PKPackage::Activate(bool on) {
    if (on) {
        AddStateFlags(kPackageState_ActivationWanted);
    } else {
        ClearStateFlags(kPackageState_ActivationWanted);
    }
}

void PKPackage::Update() {
    uint32_t flags = GetStateFlags();
    bool wanted = (flags & kPackageState_ActivationWanted) != 0;
    bool active = (flags & kPackageState_Active) != 0;
    if (wanted && !active) {
        AddStateFlags(kPackageState_Active);
        VK_LOG("engine", "package %u activated", muiIndex);
    } else if (!wanted && active) {
        ClearStateFlags(kPackageState_Active);
        VK_LOG("engine", "package %u deactivated", muiIndex);
    }
}

void PKPackage::UpdateActiveLanguage() { VK_LOG("engine", "package %u: language texts updated", muiIndex); }
