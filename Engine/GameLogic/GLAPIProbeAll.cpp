// The probe rows of every table with rows, and the probe run of one table.
#include "Engine/GameLogic/GLAPIProbeAll.h"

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

namespace {

// Runs the probes of one facade table slot by slot and tallies the outcome. The preprocessor
// builds the row array: each define names a table, and the include after it expands that table's
// rows and undefines the name again, so the pairs can follow one another directly. GLAPIProbeTable
// finds a slot's row by table and entry name and hands it to RunRow, which calls the entry with
// selectors that name nothing. The closing row has null names and a null function, which keeps the
// array from being empty even if no list gives a row.
const GLAPIProbeRow kRows[] = {
#define VK_API_SERVICE GameObj
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Logic
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Curve
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Debug
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Input
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Camera
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Physic
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Audio
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE 3dObj
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Util
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE String
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Emitter
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Package
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Environment
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE NavMesh
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Resource
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Graphics
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Light
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE SaveGame
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Movie
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Online
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE BSpline
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Zone
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE SoftBody
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Animation
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE Cutscene
#include "Engine/GameLogic/GLAPIProbeRows.h"
#define VK_API_SERVICE 3DS
#include "Engine/GameLogic/GLAPIProbeRows.h"
    GLAPIProbeRow{nullptr, nullptr, VK_NOPROBE, nullptr},
};

// Only object and index rows reach pRun; a row of another kind passes without a call.
bool RunRow(const GLAPIProbeRow& row) {
    if (row.probe.eKind == kGLAPIProbe_Obj) {
        // Both handles have to pass, and the second call is skipped once the first has failed.
        return row.pRun(row.probe, 0xFFFFFFFFu) && row.pRun(row.probe, 0u);
    }
    if (row.probe.eKind == kGLAPIProbe_Idx) {
        bool ok = row.pRun(row.probe, 0xFFFFFFFFu);
        // The bound is the first index out of range: with 8 elements, 0 to 7 are valid and 8 is
        // probed. A bound of 0xFFFFFFFF would only repeat the call above. pRun stands left of &&
        // so that it runs even after a failure.
        if (row.probe.uiBound != 0xFFFFFFFFu) ok = row.pRun(row.probe, row.probe.uiBound) && ok;
        return ok;
    }
    return true;
}

}  // namespace

const GLAPIProbeRow* GLAPIAllProbeRows(uint32_t* count) {
    // The closing row is left out of the count, so loops over the rows never pass its null names
    // to strcmp: 3 probe rows make an array of 4 and a count of 3.
    if (count != nullptr) *count = uint32_t(sizeof(kRows) / sizeof(kRows[0])) - 1;
    return kRows;
}

GLAPIProbeTableResult GLAPIProbeTable(const GLAPITableInfo& info) {
    // Each slot adds to exactly one counter, so passed, pending and failed sum to uiSlots. Five
    // slots with one pending and one failing entry give 5, 3, 1, 1.
    GLAPIProbeTableResult r{info.uiCount, 0, 0, 0};
    uint32_t count = 0;
    const GLAPIProbeRow* rows = GLAPIAllProbeRows(&count);
    for (uint32_t slot = 0; slot < info.uiCount; ++slot) {
        // Without a kinds array each slot is taken as not-initialised: no row runs and the slot
        // counts as passed.
        const uint8_t kind = info.aucKinds != nullptr ? info.aucKinds[slot] : uint8_t(kGLAPISlot_NotInit);
        if (kind == kGLAPISlot_Pending) {
            ++r.uiPending;
            continue;
        }
        bool ok = true;
        if (kind == kGLAPISlot_Entry && info.aszEntries != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                // Rows carry the table name with its API prefix, such as APICurve, and info.szName
                // must be spelled the same. An entry that matches no row keeps ok true and counts
                // as passed.
                if (std::strcmp(rows[i].szTable, info.szName) == 0 &&
                    std::strcmp(rows[i].szEntry, info.aszEntries[slot]) == 0) {
                    ok = RunRow(rows[i]);
                    break;
                }
            }
        }
        if (ok) ++r.uiPassed;
        else ++r.uiFailed;
    }
    return r;
}
