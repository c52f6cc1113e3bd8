// The facade tables' descriptions in member order, and the trace line of facade calls.
#include "Engine/GameLogic/GLAPITables.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3DS.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIEmptyTables.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIOnline.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Platform/Os/Log.h"

// Finds a facade table's static description by position or by name, and writes the log line of a
// facade call. Both lookups read one constant array that the preprocessor builds from
// AllTables.def, so the order of that list is the member order. GLAPITraceLine only formats what
// it is given; it does not test the trace flag itself, which is left to its caller.
bool gbGLAPITrace = false;
// One counter per thread, so facade calls running on different threads do not mix their counts.
thread_local uint32_t tluiGLAPIMatches = 0;

namespace {

// Each list entry expands to the address of its service's kInfo: Util gives &GLAPIUtil::kInfo. The
// header of a listed service must therefore be included above.
const GLAPITableInfo* const kMembers[] = {
#define VK_API_MEMBER(svc) &GLAPI##svc::kInfo,
#include "Engine/GameLogic/Tables/AllTables.def"
#undef VK_API_MEMBER
};
// GLAPIGetTableInfo checks its index against the constant, so a list of another length must stop
// the build.
static_assert(sizeof(kMembers) / sizeof(kMembers[0]) == kGLAPITableCount, "37 tables");

}  // namespace

const GLAPITableInfo* GLAPIGetTableInfo(uint32_t member) {
    return member < kGLAPITableCount ? kMembers[member] : nullptr;
}

const GLAPITableInfo* GLAPIFindTableInfo(const char* name) {
    if (name == nullptr) return nullptr;
    for (const GLAPITableInfo* info : kMembers) {
        // Whole names are compared, case included.
        if (std::strcmp(info->szName, name) == 0) return info;
    }
    return nullptr;
}

void GLAPITraceLine(const char* table, const char* entry, bool hasHandle, uint32_t handle, uint32_t matches,
                    const char* result) {
    if (hasHandle) {
        platform::Log("api", "%s.%s h=0x%X matches=%u -> %s", table, entry, handle, matches, result);
    } else {
        platform::Log("api", "%s.%s -> %s", table, entry, result);
    }
}
