// GOGameObjMgrBC: run-time splines.
#include "Engine/GameObj/GOGameObjMgrBC.h"

#include "Engine/GameObj/GOSpline.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

// Builds a spline at run time from a definition and hands it either to a package that is still
// loading or straight to the manager's type list. The package is looked up first, so an unknown
// index allocates nothing, and a spline whose load fails is deleted before null is returned.
GOSpline* GOGameObjMgrBC::CreateDynamicGOSpline(const BSplineDefinition& definition, unsigned packageIndex) {
    PKPackage* package = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(packageIndex) : nullptr;
    if (!package) {
        VK_LOG("spline", "dynamic spline refused: package %u does not exist", packageIndex);
        return nullptr;
    }
    GOSpline::StaticInit();
    GOSpline* spline = new GOSpline(0xFFFFFFFFu);
    if (!spline) {
        VK_LOG("spline", "dynamic spline: no memory for the object");
        return nullptr;
    }
    if (!spline->LoadDynamic(definition, packageIndex)) {
        delete spline;
        return nullptr;
    }
    // PostInit is not called on this branch; only the other one runs it.
    if (package->GetStateFlags() & kPackageState_Loading) {
        package->AddGameObj(spline);
        spline->Init();
    } else {
        AppendToTypeList(spline);
        // PushObjKillRequest refuses an object without this flag.
        spline->SetInGOMgrList(true);
        spline->Init();
        spline->PostInit();
    }
    VK_LOG("spline", "dynamic spline of %u nodes made for package %u", spline->GetNodeCount(), packageIndex);
    return spline;
}
