// The part of every generated probe that does not depend on the entry: the canary blocks'
// fill and check around the call.
#include "Engine/GameLogic/GLAPIProbe.h"

namespace glapi_probe {

bool RunCall(const GLAPIProbe& probe, uint32_t selector, GLAPICanaryBlock* blocks, size_t count,
             bool (*invoke)(const CallArgs&)) {
    for (size_t i = 0; i < count; ++i) blocks[i].Fill();
    GetObjParams params;
    bool ok = invoke(CallArgs{&probe, selector, blocks, &params});
    const bool writesNeutral = probe.eKind == kGLAPIProbe_Obj && probe.ucArg == 1;
    if (!writesNeutral) {
        for (size_t i = 0; i < count; ++i) ok = ok && blocks[i].Intact();
    }
    return ok;
}

}  // namespace glapi_probe
