// The engine manager's thread-context tests: whether the calling code runs inside the logic
// of a package that is loading in the background, and whether it may copy an object now.
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Log.h"

namespace {

bool NotInLoadingThread(const char* caller, bool flag) {
    if (!KNEngineMgr::IsInLoadingThread()) return true;
    VK_LOG("engine", "%s (%d): called from a package loading thread", caller ? caller : "?", flag ? 1 : 0);
    return false;
}

}  // namespace

bool KNEngineMgr::IsInLoadingThread() { return GLLogicMgrBC::IsInPackageLoadingThread(); }

bool KNEngineMgr::IsOnMainThread(const char* caller, bool flag) { return NotInLoadingThread(caller, flag); }

bool KNEngineMgr::IsOnMainThreadAndNoWorker(const char* caller, bool flag) { return NotInLoadingThread(caller, flag); }

bool KNEngineMgr::IsObjCopyAllowed(GOGameObj* obj, bool flag) {
    GLLogicInstance* outermost = GLLogicMgrBC::GetFirstLogicInstance();
    if (!outermost) return true;
    if ((outermost->GetFlags() & kLogicFlag_Constructed) == 0) {
        VK_LOG("engine", "IsObjCopyAllowed (%d): the running logic is not constructed yet", flag ? 1 : 0);
        return false;
    }
    if (!GLLogicMgrBC::IsPackageLoading(GLLogicMgrBC::GetPackageOf(outermost))) return true;
    // Inside a loading package: the copy may only reach objects the package may touch.
    const PKPackage* current = GLLogicMgrBC::GetPackageOf(GLLogicMgrBC::GetCurrentLogicInstance());
    if (!GLLogicMgrBC::IsPackageLoading(current)) return false;
    const PKPackage* own = GLLogicMgrBC::GetPackageOf(obj);
    if (!own || own == current) return true;
    if (!obj->IsRunning()) return true;
    VK_LOG("engine", "IsObjCopyAllowed (%d): object 0x%08x of another package is active", flag ? 1 : 0,
           unsigned(obj->GetCachedHandle()));
    return false;
}
