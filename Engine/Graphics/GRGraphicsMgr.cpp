// Graphics manager life cycle and per-frame passes.
#include "Engine/Graphics/GRGraphicsMgr.h"

#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

alignas(16) unsigned char guiGraphicsMgrBuf[sizeof(GRGraphicsMgr)];
GRGraphicsMgr* gpGraphicsMgrPtr = nullptr;

GRGraphicsMgr::GRGraphicsMgr() { VK_LOG("engine", "construct GRGraphicsMgr"); }

GRGraphicsMgr::~GRGraphicsMgr() { VK_LOG("engine", "destroy GRGraphicsMgr"); }

bool GRGraphicsMgr::Init() {
    VK_LOG("engine", "init GRGraphicsMgr");
    return true;
}

void GRGraphicsMgr::Update(float dt) { VK_LOG("passes", "GRGraphicsMgr::Update %.9g", dt); }

void GRGraphicsMgr::Render() {
    VK_LOG("passes", "GRGraphicsMgr::Render");
    muiFrameCounter.fetch_add(1, std::memory_order_acq_rel);
    // Nothing is drawn (or flipped) while the quit countdown runs.
    if (!gpEngineMgrPtr || gpEngineMgrPtr->GetQuitCountdown() != KNEngineMgrImp::kNoQuitCountdown) return;
    // The device's flip: an accepted HOME press gets one more frame, then the HOME menu runs
    // after the next flip has presented.
    if (mbHomeFlipPending) {
        mbHomeFlipPending = 0;
        gpEngineMgrPtr->ProcessHomeButton();
    } else if (gpEngineMgrPtr->GetHomeFlags() & KNEngineMgrImp::kHomeFlag_Accepted) {
        mbHomeFlipPending = 1;
    }
}

void GRGraphicsMgr::PostLoadPackage(unsigned package) {
    mPostLoadCS.Enter();
    if (muiPostLoadCount < sizeof(muiPostLoad) / sizeof(muiPostLoad[0])) muiPostLoad[muiPostLoadCount++] = package;
    for (unsigned i = 0; i < muiPostLoadCount; ++i) {
        PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(muiPostLoad[i]) : nullptr;
        if (!p) continue;
        p->AddStateFlags(kPackageState_Loaded);
        p->ClearStateFlags(kPackageState_PostLoadRequested);
    }
    muiPostLoadCount = 0;
    mPostLoadCS.Leave();
}

int GRGraphicsMgr::RegisterCubeMapZones(GOZone* zone) {
    for (GOZone*& slot : mpCubeMapZones) {
        if (!slot) {
            slot = zone;
            return 1;
        }
    }
    return 0;
}

void GRGraphicsMgr::UnregisterCubeMapZones(GOZone* zone) {
    for (GOZone*& slot : mpCubeMapZones) {
        if (slot == zone) slot = nullptr;
    }
}

void GRGraphicsMgr::StopRendering() { VK_LOG("engine", "GRGraphicsMgr::StopRendering"); }
