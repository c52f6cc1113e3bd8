// libFuzzer target: a whole package file read from bytes by a package, so that every chunk
// reader reachable from the package loader (resource libraries, objects, string tables,
// language map, environments, HUD window libraries, streamed data) sees the input.
#include <cstddef>
#include <cstdint>
#include <new>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// The managers a package load reaches, made once for the whole run.
struct Engine {
    Engine() {
        gpGraphicsMgrPtr = new GRGraphicsMgr();
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        gpPackageMgrPtr = new PKPackageMgr();
        gpHUDMgrPtr = new (guiHUDMgrBuf) HUDMgrImp();
        gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
        gpLogicMgrPtr = new (guiLogicMgrBuf) GLLogicMgr();
        GOGameObj::StaticInit();
        gpGameObjMgrPtr = new (guiGameObjMgrBuf) GOGameObjMgr();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine engine;
    (void)engine;
    BUMemStream stream;
    stream.Open(const_cast<uint8_t*>(data), uint32_t(size), BUStream::kAcc_Read);
    PKPackage* package = new PKPackage();
    package->Preload(7, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    package->LoadChunks(stream, true);
    // Objects and windows go with the package; released resources are deleted at once.
    delete package;
    gpPackageMgrPtr->UpdateGOToDelete(true);
    gpResourceMgrPtr->UpdateResToDelete();
    return 0;
}
