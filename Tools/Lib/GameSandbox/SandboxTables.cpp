// The recording entries of the facade tables the logic sandbox records, generated from the
// tables' list files.
#include "Tools/Lib/GameSandbox/SandboxTables.h"

#include <cstring>
#include <tuple>
#include <type_traits>

#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPIEmitter.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GLAPIOnline.h"
#include "Engine/GameLogic/GLAPIBSpline.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPI3DS.h"
#include "Tools/Lib/GameSandbox/GLAPIRecord.h"

namespace sandbox {
namespace {

// Entries taking a variable argument list are not recorded (nor called).
template <auto None, class R, class... A>
bool CallWithDefaults(R (*)(A..., ...)) {
    // The slot is left unnamed and uncalled, since there is no way to know which variable
    // arguments it would expect. Answering true keeps such an entry from counting as a mismatch.
    return true;
}

// Calls a slot with value-initialised arguments; true when it answers what None answers.
template <auto None, class R, class... A>
bool CallWithDefaults(R (*slot)(A...)) {
    // References and const are stripped so that the tuple owns a real object for each parameter.
    // Numbers become 0 and pointers null, and a reference parameter binds to the tuple's element.
    std::tuple<std::remove_cvref_t<A>...> args{};
    if constexpr (std::is_void_v<R>) {
        // Nothing is returned to compare, so reaching the next line is the whole check.
        std::apply([&](auto&... a) { slot(a...); }, args);
        return true;
    } else {
        const R r = std::apply([&](auto&... a) { return slot(a...); }, args);
        const R n = None();
        // A class result need not have an operator==, so its bytes are compared; other types use
        // ==.
        if constexpr (std::is_class_v<R>) {
            return std::memcmp(&r, &n, sizeof(R)) == 0;
        } else {
            return r == n;
        }
    }
}

// SandboxTable.inl is included once for each service, with VK_API_SERVICE naming the table to
// generate for. The Install, Restore and CallEvery functions called below for each service come
// from these inclusions, and they stay local to this file because the includes sit inside the
// unnamed namespace. A service without its pair of lines here has no such functions, and the calls
// further down would not compile.
#define VK_API_SERVICE Debug
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Input
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Camera
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Physic
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Audio
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
// The name starts with a digit, so it is no identifier by itself and works only when joined to a
// prefix, as in Install3dObj or GLAPI3dObj. The same goes for 3DS at the end of the list.
#define VK_API_SERVICE 3dObj
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Util
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE String
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Emitter
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Package
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Environment
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE NavMesh
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Resource
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Engine
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Graphics
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Light
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE SaveGame
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Movie
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Online
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE BSpline
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Zone
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Curve
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE SoftBody
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Animation
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE Cutscene
#include "Tools/Lib/GameSandbox/SandboxTable.inl"
#define VK_API_SERVICE 3DS
#include "Tools/Lib/GameSandbox/SandboxTable.inl"

// Every table of the facade but the logic, game-object and HUD ones and the empty ones.
constexpr int kAllTables = 0
#define VK_API_MEMBER(service) +1
#include "Engine/GameLogic/Tables/AllTables.def"
#undef VK_API_MEMBER
    ;
// Counts the entries of the list file at compile time: each one expands to +1 after the leading 0,
// so three entries make 0 +1 +1 +1 = 3. The arguments are ignored. Together with kAllTables it
// feeds the assertion in RecordedTables.
constexpr int kEmptyTables = 0
#define VK_API_EMPTY_TABLE(service, slots, published) +1
#include "Engine/GameLogic/Tables/EmptyTables.def"
#undef VK_API_EMPTY_TABLE
    ;

// One full table per recorded service, filled by InstallRecorders and read back by RestoreTables.
// A service needs its own member here, because sharing one would let the second installation
// overwrite the first one's saved entries.
struct Saved {
    APIDebug mDebug;
    APIInput mInput;
    APICamera mCamera;
    APIPhysic mPhysic;
    APIAudio mAudio;
    API3dObj m3dObj;
    APIUtil mUtil;
    APIString mString;
    APIEmitter mEmitter;
    APIPackage mPackage;
    APIEnvironment mEnvironment;
    APINavMesh mNavMesh;
    APIResource mResource;
    APIEngine mEngine;
    APIGraphics mGraphics;
    APILight mLight;
    APISaveGame mSaveGame;
    APIMovie mMovie;
    APIOnline mOnline;
    APIBSpline mBSpline;
    APIZone mZone;
    APICurve mCurve;
    APISoftBody mSoftBody;
    APIAnimation mAnimation;
    APICutscene mCutscene;
    API3DS m3DS;
};

// Measures the saved tables in units of one entry pointer; it fails only if the struct is smaller
// than a single entry.
static_assert(sizeof(Saved) / sizeof(GLAPIEntryFn) > 0, "tables recorded");

// Its contents mean something only while gInstalled is true. Before the first installation nothing
// has been saved in it.
Saved gSaved;
bool gInstalled = false;

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference and the pointers in it. Its order matches the installation order below.
const std::vector<const GLAPITableInfo*>& RecordedTables() {
    static const std::vector<const GLAPITableInfo*> tables = {
        &GLAPIDebug::kInfo,
        &GLAPIInput::kInfo,
        &GLAPICamera::kInfo,
        &GLAPIPhysic::kInfo,
        &GLAPIAudio::kInfo,
        &GLAPI3dObj::kInfo,
        &GLAPIUtil::kInfo,
        &GLAPIString::kInfo,
        &GLAPIEmitter::kInfo,
        &GLAPIPackage::kInfo,
        &GLAPIEnvironment::kInfo,
        &GLAPINavMesh::kInfo,
        &GLAPIResource::kInfo,
        &GLAPIEngine::kInfo,
        &GLAPIGraphics::kInfo,
        &GLAPILight::kInfo,
        &GLAPISaveGame::kInfo,
        &GLAPIMovie::kInfo,
        &GLAPIOnline::kInfo,
        &GLAPIBSpline::kInfo,
        &GLAPIZone::kInfo,
        &GLAPICurve::kInfo,
        &GLAPISoftBody::kInfo,
        &GLAPIAnimation::kInfo,
        &GLAPICutscene::kInfo,
        &GLAPI3DS::kInfo};
    // Compares the list files with the number of tables handled here: 26 recorded plus the 3 left
    // out means 29 tables that are not empty. A table added to the list files breaks the build at
    // this point. The assertion does not look at the vector, so changing the number alone is not
    // enough: the new table also needs its inclusion above, a member in Saved, a line in the
    // vector, and its calls in InstallRecorders, RestoreTables and CallEveryRecordedEntry.
    static_assert(kAllTables - kEmptyTables - 3 == 26, "every table but logic, game objects and HUD is recorded");
    return tables;
}

// Puts the recorders into all 26 tables, each call being given the member of gSaved that belongs
// to its table. Must be paired with RestoreTables to get the former entries back.
void InstallRecorders() {
    // A second installation would save the recorders themselves over the former entries, and
    // RestoreTables could then no longer bring those back. A repeated call therefore does nothing.
    if (gInstalled) return;
    InstallDebug(&gSaved.mDebug);
    InstallInput(&gSaved.mInput);
    InstallCamera(&gSaved.mCamera);
    InstallPhysic(&gSaved.mPhysic);
    InstallAudio(&gSaved.mAudio);
    Install3dObj(&gSaved.m3dObj);
    InstallUtil(&gSaved.mUtil);
    InstallString(&gSaved.mString);
    InstallEmitter(&gSaved.mEmitter);
    InstallPackage(&gSaved.mPackage);
    InstallEnvironment(&gSaved.mEnvironment);
    InstallNavMesh(&gSaved.mNavMesh);
    InstallResource(&gSaved.mResource);
    InstallEngine(&gSaved.mEngine);
    InstallGraphics(&gSaved.mGraphics);
    InstallLight(&gSaved.mLight);
    InstallSaveGame(&gSaved.mSaveGame);
    InstallMovie(&gSaved.mMovie);
    InstallOnline(&gSaved.mOnline);
    InstallBSpline(&gSaved.mBSpline);
    InstallZone(&gSaved.mZone);
    InstallCurve(&gSaved.mCurve);
    InstallSoftBody(&gSaved.mSoftBody);
    InstallAnimation(&gSaved.mAnimation);
    InstallCutscene(&gSaved.mCutscene);
    Install3DS(&gSaved.m3DS);
    // Set only after the last table, so true means that all of them have been saved.
    gInstalled = true;
}

// Hands every saved table back to its service. Each installation needs its counterpart here, or
// that table would keep recording after the sandbox is done.
void RestoreTables() {
    // Without an installation gSaved holds no former entries, and restoring from it would
    // overwrite working tables. This also makes a second restore harmless.
    if (!gInstalled) return;
    RestoreDebug(gSaved.mDebug);
    RestoreInput(gSaved.mInput);
    RestoreCamera(gSaved.mCamera);
    RestorePhysic(gSaved.mPhysic);
    RestoreAudio(gSaved.mAudio);
    Restore3dObj(gSaved.m3dObj);
    RestoreUtil(gSaved.mUtil);
    RestoreString(gSaved.mString);
    RestoreEmitter(gSaved.mEmitter);
    RestorePackage(gSaved.mPackage);
    RestoreEnvironment(gSaved.mEnvironment);
    RestoreNavMesh(gSaved.mNavMesh);
    RestoreResource(gSaved.mResource);
    RestoreEngine(gSaved.mEngine);
    RestoreGraphics(gSaved.mGraphics);
    RestoreLight(gSaved.mLight);
    RestoreSaveGame(gSaved.mSaveGame);
    RestoreMovie(gSaved.mMovie);
    RestoreOnline(gSaved.mOnline);
    RestoreBSpline(gSaved.mBSpline);
    RestoreZone(gSaved.mZone);
    RestoreCurve(gSaved.mCurve);
    RestoreSoftBody(gSaved.mSoftBody);
    RestoreAnimation(gSaved.mAnimation);
    RestoreCutscene(gSaved.mCutscene);
    Restore3DS(gSaved.m3DS);
    // Lets the next InstallRecorders save the tables afresh, so installing and restoring can
    // alternate any number of times.
    gInstalled = false;
}

// One flag stands for all tables, as they are installed and restored only together.
bool RecordersInstalled() { return gInstalled; }

// Runs the generated check of each table in turn and returns the sum of their counts. All of them
// get the same list, so whatever they report in wrong is gathered across the tables. Whether the
// recorders are installed is not checked here; RecordersInstalled tells.
uint32_t CallEveryRecordedEntry(std::vector<std::string>* wrong) {
    uint32_t calls = 0;
    calls += CallEveryDebug(wrong);
    calls += CallEveryInput(wrong);
    calls += CallEveryCamera(wrong);
    calls += CallEveryPhysic(wrong);
    calls += CallEveryAudio(wrong);
    calls += CallEvery3dObj(wrong);
    calls += CallEveryUtil(wrong);
    calls += CallEveryString(wrong);
    calls += CallEveryEmitter(wrong);
    calls += CallEveryPackage(wrong);
    calls += CallEveryEnvironment(wrong);
    calls += CallEveryNavMesh(wrong);
    calls += CallEveryResource(wrong);
    calls += CallEveryEngine(wrong);
    calls += CallEveryGraphics(wrong);
    calls += CallEveryLight(wrong);
    calls += CallEverySaveGame(wrong);
    calls += CallEveryMovie(wrong);
    calls += CallEveryOnline(wrong);
    calls += CallEveryBSpline(wrong);
    calls += CallEveryZone(wrong);
    calls += CallEveryCurve(wrong);
    calls += CallEverySoftBody(wrong);
    calls += CallEveryAnimation(wrong);
    calls += CallEveryCutscene(wrong);
    calls += CallEvery3DS(wrong);
    return calls;
}

}  // namespace sandbox
