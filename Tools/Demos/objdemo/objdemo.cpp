// objdemo: builds a few hundred game objects and zones (square GOZones) in code, parents them,
// asks the zones for points, and runs frames of the game object passes: updates in type order,
// queries with every filter, activations and kills asked for from inside the logic update and
// applied at the next request pass, and handles of deleted objects resolving to nothing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Engine/EngineStates.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Options.h"
#include "Platform/Os/Log.h"

namespace {

// Index of the package every MakeObj object is assigned to; main also copies object #0 into it.
constexpr unsigned kScenePackage = 1;
constexpr unsigned kHeldPackage = 2;

// Indexed by an object's GetTypeIndex and by the manager's per-type list number, so the names must
// stay in the order of the type enum. The same numbering gives the query bits below: light is 3,
// camera 4, zone 5.
const char* const kTypeNames[kGOTypeCount] = {"plain", "3d", "emitter", "light", "camera", "zone", "spline"};

struct Population {
    GameObjectTypes_e type;
    int count;
};
// Main walks this table with one running id, so the order fixes which ids each type gets: plain
// objects take 0 to 109, 3d 110 to 149, emitters 150 to 179, lights 180 to 199, cameras 200 to
// 209, zones 210 to 269 and splines 270 to 289. Object #0, the source of the copies, is therefore
// a plain one.
const Population kPopulation[] = {
    {kGOType_GameObj, 110}, {kGOType_3dObj, 40}, {kGOType_Emitter, 30}, {kGOType_Light, 20},
    {kGOType_Camera, 10},   {kGOType_Zone, 60},  {kGOType_Spline, 20},
};

// The "gameobj" lines of one update pass, printed as the pass's type order.
std::vector<std::string> gUpdateLines;

// Log sink that diverts the update trace into gUpdateLines and sends other lines to stderr, so
// stdout carries only the demo's own report. The 7 is the length of "update " with its space; the
// stored text starts right after it.
void Sink(const char* channel, const char* line, void*) {
    if (std::strcmp(channel, "gameobj") == 0 && std::strncmp(line, "update ", 7) == 0) {
        gUpdateLines.emplace_back(line + 7);
    } else {
        std::fprintf(stderr, "[%s] %s\n", channel, line);
    }
}

// An empty package installed in its slot, loaded; in the scene or holding its objects.
PKPackage* MakePackage(unsigned index, bool inScene) {
    // Null data with size 0 makes the package empty; the objects are put in by code afterwards.
    return gpPackageMgrPtr->InstallPackageFromMemory(
        index, nullptr, 0, inScene ? PKPackageMgrBC::kInstall_Active : PKPackageMgrBC::kInstall_Loaded);
}

// A new object of the type; zones are 4 x 4 squares around their origin, 2 high.
GOGameObj* NewObj(GameObjectTypes_e type, uint32_t id) {
    // Builds the right class for the type but leaves position, package and registration to the
    // caller. Types without a branch here fall through to a bare GOGameObj that is told its type.
    if (type == kGOType_Light) return new GOLight(id);
    if (type == kGOType_Camera) return new GOCamera(id);
    if (type == kGOType_Spline) return new GOSpline(id);
    if (type == kGOType_Emitter) {
        // StaticInit runs ahead of every emitter built, not just the first; the 3d objects below
        // follow the same pattern.
        GOEmitter::StaticInit();
        return new GOEmitter(id);
    }
    if (type == kGOType_3dObj) {
        GO3dObj::StaticInit();
        return new GO3dObj(id);
    }
    if (type != kGOType_Zone) return new GOGameObj(id, type);
    // The corners go round the square in the xz plane, relative to the zone's origin. One static
    // array serves all zones.
    static const BUVector3 kSquare[4] = {BUVector3(-2, 0, -2), BUVector3(2, 0, -2), BUVector3(2, 0, 2),
                                         BUVector3(-2, 0, 2)};
    GOZone* zone = new GOZone(id);
    zone->SetPolygon(kSquare, 4, 2.0f);
    return zone;
}

// Sets up package, identifiers, position and running state first and registers last, so the
// manager receives a finished object. The pointer stays usable until a kill of the object is
// applied.
GOGameObj* MakeObj(GameObjectTypes_e type, uint32_t id, const BUVector3& pos, bool active) {
    GOGameObj* o = NewObj(type, id);
    o->SetPackageIndex(kScenePackage);
    // Spreads small values over the ids so that the identifier queries have something to select.
    // Id 13 gets identifier 5 (13 % 8) and mask 0x2 (1 << 1); a mask has exactly one of its four
    // low bits set.
    o->SetIdentifier(id % 8);
    o->SetIdentifierMask(1u << (id % 4));
    BUMatrix m;
    m.SetIdentity();
    // Row 3 of the matrix is the translation; the identity above leaves the object unrotated.
    m.SetRow(3, pos);
    o->SetPos(m, false, true, false);
    o->GetHandle();
    if (active) o->SetActiveFlags(true, true);
    gpGameObjMgrPtr->Register(o);
    return o;
}

// Text for an object, or "nothing" for null, which is how a handle that no longer resolves shows
// up in the output. Returning a std::string lets several calls share one printf: the temporaries
// live until that whole statement ends, so their c_str() pointers stay valid.
std::string Describe(const GOGameObj* o) {
    char buf[96];
    if (!o) return "nothing";
    BUVector3 p = o->GetWorldPosition();
    std::snprintf(buf, sizeof(buf), "#%u (%s at %.1f %.1f %.1f)", o->GetConstructorIdentifier(),
                  kTypeNames[o->GetTypeIndex()], p.x, p.y, p.z);
    return std::string(buf);
}

// Applies what was queued since the last pass, activations before kills. It leaves the engine in
// the Requests state, so the caller must set the state of its next phase afterwards, as each phase
// in main does. Quiet when nothing was queued.
void RequestPass(const char* where) {
    gpEngineMgrPtr->SetEngineState(kEngineState_Requests);
    // Both counts are read before processing, so the line reports what was waiting on entry.
    uint32_t a = gpGameObjMgrPtr->GetActivationRequestCount();
    uint32_t k = gpGameObjMgrPtr->GetKillRequestCount();
    gpGameObjMgrPtr->ProcessActivationRequests();
    gpGameObjMgrPtr->ProcessKillRequests(false);
    if (a || k) std::printf("  request pass (%s): %u activation request(s), %u kill(s) applied\n", where, a, k);
}

// One row of the query table. The flags say which of the other fields matter; RunQueries copies
// them all into GetObjParams and leaves the unused ones 0.
struct Query {
    const char* name;
    uint32_t flags;
    uint32_t id, mask, exclude;
    float radius;
    unsigned package;
};

// Runs each row as a First/Next walk and prints the match count and the first match. The handle
// passed in is that of object #0, for the row that looks for its copies.
void RunQueries(GameObjHandle copiedFrom) {
    // Low bits pick type lists, as in 1 << 5 for zones, and are combined with the kGetObj filters.
    // With the masks MakeObj hands out, "identifier 5 or mask 0x1" takes ids such as 13 (13 % 8 is
    // 5) and 4 (4 % 4 is 0), while excluding 0x3 leaves ids whose remainder by 4 is 2 or 3.
    const Query queries[] = {
        {"all objects", 0, 0, 0, 0, 0, 0},
        {"zones only (list bit 5)", 1u << 5, 0, 0, 0, 0, 0},
        {"lights and cameras", (1u << 3) | (1u << 4), 0, 0, 0, 0, 0},
        {"running only", kGetObj_RunningOnly, 0, 0, 0, 0, 0},
        {"identifier 3", kGetObj_Identifier, 3, 0, 0, 0, 0},
        {"mask shares 0x2", kGetObj_IdentifierMask, 0, 0x2, 0, 0, 0},
        {"identifier 5 or mask 0x1", kGetObj_IdentifierOrMask, 5, 0x1, 0, 0, 0},
        {"not mask 0x3 (exclude)", kGetObj_ExcludeMask, 0, 0, 0x3, 0, 0},
        {"inside 12 of (0,0,0)", kGetObj_InsideRadius, 0, 0, 0, 12.0f, 0},
        {"outside 40 of (0,0,0)", kGetObj_OutsideRadius, 0, 0, 0, 40.0f, 0},
        {"package 2 (held by it)", kGetObj_Package, 0, 0, 0, 0, kHeldPackage},
        {"copied from #0", kGetObj_CopiedFrom, 0, 0, 0, 0, 0},
        {"nearest to (0,0,0)", kGetObj_Nearest, 0, 0, 0, 0, 0},
        {"farthest zone", (1u << 5) | kGetObj_Farthest, 0, 0, 0, 0, 0},
        {"nearest running light within 30", (1u << 3) | kGetObj_RunningOnly | kGetObj_InsideRadius | kGetObj_Nearest, 0,
         0, 0, 30.0f, 0},
    };
    std::printf("queries (point (0,0,0)):\n");
    for (const Query& q : queries) {
        // A new parameter block for each row, so nothing carries over from the query before.
        GetObjParams p;
        p.muiFlags = q.flags;
        p.muiIdentifier = q.id;
        p.muiIdentifierMask = q.mask;
        p.muiExcludeMask = q.exclude;
        p.mfRadius = q.radius;
        p.muiPackageIndex = q.package;
        p.mhCopiedFrom = copiedFrom;
        GOGameObj* first = GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any);
        std::string firstText = Describe(first);
        unsigned n = 0;
        // The facade's loop: the next match after the held one until nothing is left.
        for (GOGameObj* o = first; o; o = GOGameObjMgrBC::GetObj(kGameObjHandle_Next, &p, o, kGOType_Any)) ++n;
        std::printf("  %-36s flags 0x%06X: %3u match(es), first %s\n", q.name, q.flags, n, firstText.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::Options options;
    const int status = platform::ParseProgramOptions(
        "objdemo", "objdemo [--frames N] [--log CHANNELS]",
        "Builds game objects and zones in code and runs frames of the game object passes (default 3 frames).\n",
        argc, argv, platform::kOpt_Frames | platform::kOpt_Log, &options);
    // A negative status means go on; zero or more is the exit code to end with at once.
    if (status >= 0) return status;
    uint32_t frames = options.frames ? options.frames : 3;
    if (!options.logChannels.empty()) platform::LogEnableList(options.logChannels.c_str());
    platform::LogSetSink(&Sink, nullptr);
    // The update order printed in each frame is read from this channel's lines, so it has to be on
    // whatever --log asked for.
    platform::LogSetEnabled("gameobj", true);

    // The engine's managers, constructed as the engine manager does (without starting the
    // services the demo does not need).
    gpEngineMgrPtr = new (guiEngineMgrBuf) KNEngineMgr();
    PKPackage* scene = MakePackage(kScenePackage, true);
    PKPackage* held = MakePackage(kHeldPackage, false);

    // --- Build ---
    std::vector<GOGameObj*> objs;
    std::vector<GOGameObj*> zones, plains;
    uint32_t id = 0;
    for (const Population& pop : kPopulation) {
        for (int i = 0; i < pop.count; ++i, ++id) {
            // Lays the ids on a grid of 20 columns, 5 apart. Id 47 lands at x = 7 * 5 - 50 = -15,
            // y = 47 % 3 = 2, z = 2 * 5 - 40 = -30. The casts to int matter: unsigned arithmetic
            // would wrap for the negative coordinates.
            BUVector3 pos(float(int(id % 20) * 5 - 50), float(id % 3), float(int(id / 20) * 5 - 40));
            // Every eleventh id, starting with #0, is left inactive, 27 of the 290, so that the
            // "running only" query differs from the full one.
            GOGameObj* o = MakeObj(pop.type, id, pos, id % 11 != 0);
            objs.push_back(o);
            if (pop.type == kGOType_Zone) zones.push_back(o);
            if (pop.type == kGOType_GameObj) plains.push_back(o);
        }
    }
    // Each zone carries two plain objects (children keep their place relative to it).
    for (size_t z = 0; z < zones.size() && 2 * z + 1 < plains.size(); ++z) {
        zones[z]->AddChild(plains[2 * z]);
        zones[z]->AddChild(plains[2 * z + 1]);
    }
    // A gate with a door and a handle below it, a controller with logic, a sleeping object.
    GOGameObj* gate = MakeObj(kGOType_GameObj, 1000, BUVector3(8, 0, 8), true);
    GOGameObj* door = MakeObj(kGOType_3dObj, 1001, BUVector3(8, 1, 8), true);
    GOGameObj* handle = MakeObj(kGOType_GameObj, 1002, BUVector3(9, 1, 8), true);
    gate->AddChild(door);
    door->AddChild(handle);
    GOGameObj* controller = MakeObj(kGOType_GameObj, 2000, BUVector3(0, 0, 1), true);
    GLLogicInstance* logic = new GLLogicInstance;
    // Ties the instance to the controller, so that while it is on the logic stack a request for
    // the controller counts as one for its own object.
    controller->SetLogicInstance(logic);
    // Starts inactive, so that frame 1 has something to switch on from another object's logic.
    GOGameObj* sleeper = MakeObj(kGOType_Light, 3000, BUVector3(-3, 2, 0), false);
    // Two copies of object #0, and three objects the (unlisted) package 2 holds.
    GameObjHandle original = objs[0]->GetHandle();
    gpGameObjMgrPtr->Copy(objs[0], nullptr, kScenePackage, true, false);
    gpGameObjMgrPtr->Copy(objs[0], nullptr, kScenePackage, true, false);
    for (uint32_t i = 0; i < 3; ++i) {
        GOGameObj* o = NewObj(kGOType_Zone, 4000 + i);
        // These zones go into the package with AddGameObj and not through Register, which is why
        // the per-type counts below leave them out and the line names them apart.
        o->SetPackageIndex(kHeldPackage);
        held->AddGameObj(o);
    }

    std::printf("built:");
    uint32_t total = 0;
    for (uint32_t t = 0; t < kGOTypeCount; ++t) {
        std::printf(" %s %u", kTypeNames[t], gpGameObjMgrPtr->GetObjCount(t));
        total += gpGameObjMgrPtr->GetObjCount(t);
    }
    std::printf(" (%u listed, 3 held by package 2)\n", total);
    BUVector3 hp = handle->GetWorldPosition();
    std::printf("hierarchy: gate #1000 > door #1001 > handle #1002 (handle world %.1f %.1f %.1f)\n", hp.x, hp.y, hp.z);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, BUVector3(20, 0, 20));
    // Only the root is moved; the printed handle position shows the change passing through two
    // levels of parents.
    gate->SetPos(m, false, true, false);
    hp = handle->GetWorldPosition();
    std::printf("gate moved to (20,0,20): handle world %.1f %.1f %.1f\n", hp.x, hp.y, hp.z);

    unsigned holdLow = 0, holdHigh = 0;
    for (GOGameObj* z : zones) {
        BUVector3 p = z->GetWorldPosition();
        // The squares are 2 high, so a point 1 above the origin should be held and one 3 above
        // should not. The cast is sound because the list holds only objects NewObj built as
        // GOZone.
        holdLow += static_cast<GOZone*>(z)->IsPointInZone(BUVector3(p.x, p.y + 1.0f, p.z)) ? 1 : 0;
        holdHigh += static_cast<GOZone*>(z)->IsPointInZone(BUVector3(p.x, p.y + 3.0f, p.z)) ? 1 : 0;
    }
    std::printf("zones: %u of %zu hold the point 1 above their origin, %u the point 3 above (height 2)\n", holdLow,
                zones.size(), holdHigh);

    RunQueries(original);

    // Handles are taken while the objects still live. After the kill is applied in frame 1 the
    // three pointers dangle, and only the handles may be used.
    GameObjHandle hGate = gate->GetHandle(), hDoor = door->GetHandle(), hHandle = handle->GetHandle();
    const float dt = 1.0f / 30.0f;
    // Each frame runs logic, object update and physics in that order, with a request pass at the
    // start and after each phase, so that objects are switched and deleted between phases and not
    // during one.
    for (uint32_t f = 1; f <= frames; ++f) {
        std::printf("frame %u\n", f);
        RequestPass("start of frame");

        // The logic update: the controller's logic runs (its instance on the logic stack).
        gpEngineMgrPtr->SetEngineState(kEngineState_Logic);
        // First frame only: by the next one the gate is deleted and its pointer must not be
        // touched.
        if (f == 1) {
            // Push and pop bracket the requests: the instance on the stack decides whose logic is
            // asking. The controller's request for itself and the one for the light below are made
            // under the same instance so that the two outcomes can be compared.
            GLLogicMgrBC::PushLogicInstance(logic);
            gpGameObjMgrPtr->RequestObjActivation(controller, 0);
            std::printf("  logic: controller deactivates itself -> %s\n",
                        controller->IsRunning() ? "queued (still running)" : "applied at once");
            gpGameObjMgrPtr->RequestObjActivation(sleeper, kGORequest_Activate);
            std::printf("  logic: controller activates light #3000 -> %s\n",
                        sleeper->IsRunning() ? "applied at once (not its own object)" : "queued");
            // Marks the gate and its children as dying and queues the kills; the objects are still
            // in memory until the request pass below.
            gate->KillWithChildren();
            std::printf("  logic: controller kills gate #1000 with its children -> dying, %u kill(s) queued\n",
                        gpGameObjMgrPtr->GetKillRequestCount());
            std::printf("  gate handle now: %s (dying objects resolve to nothing)\n",
                        Describe(GOGameObjMgrBC::GetObj(hGate, nullptr, nullptr, kGOType_Any)).c_str());
            GLLogicMgrBC::PopLogicInstance();
        }
        RequestPass("after the logic update");
        if (f == 1) {
            std::printf("  controller running: %s\n", controller->IsRunning() ? "yes" : "no");
            std::printf("  handles of gate, door, handle: %s, %s, %s\n",
                        Describe(GOGameObjMgrBC::GetObj(hGate, nullptr, nullptr, kGOType_Any, false, true)).c_str(),
                        Describe(GOGameObjMgrBC::GetObj(hDoor, nullptr, nullptr, kGOType_Any, false, true)).c_str(),
                        Describe(GOGameObjMgrBC::GetObj(hHandle, nullptr, nullptr, kGOType_Any, false, true)).c_str());
        }

        // The game object update, in type order, with its own request pass.
        gpEngineMgrPtr->SetEngineState(kEngineState_Movie);
        // Emptied just before the update, so the list printed afterwards holds this pass alone.
        gUpdateLines.clear();
        gpGameObjMgrPtr->Update(dt);
        std::printf("  update order:");
        for (const std::string& l : gUpdateLines) std::printf(" [%s]", l.c_str());
        std::printf("\n");
        RequestPass("after the object update");
        // Set again here because the request pass just before left the engine in the Requests
        // state.
        gpEngineMgrPtr->SetEngineState(kEngineState_Physics);
        gpGameObjMgrPtr->UpdatePostPhysicAnim(dt);
        RequestPass("after physics");
    }

    // A new object may take a freed slot; the old handle still names nothing.
    GOGameObj* newcomer = MakeObj(kGOType_GameObj, 5000, BUVector3(0, 0, 0), true);
    std::printf("stale handles: gate 0x%08X -> %s; new object #5000 has handle 0x%08X\n", hGate,
                Describe(GOGameObjMgrBC::GetObj(hGate, nullptr, nullptr, kGOType_Any, false, true)).c_str(),
                newcomer->GetHandle());
    std::printf("old handles of the same slots resolve to: %s, %s, %s\n",
                Describe(GOGameObjMgrBC::GetObj(hGate, nullptr, nullptr, kGOType_Any, false, true)).c_str(),
                Describe(GOGameObjMgrBC::GetObj(hDoor, nullptr, nullptr, kGOType_Any, false, true)).c_str(),
                Describe(GOGameObjMgrBC::GetObj(hHandle, nullptr, nullptr, kGOType_Any, false, true)).c_str());
    std::printf("manager check: %s\n", gpGameObjMgrPtr->Validate() ? "ok" : "FAILED");
    // Asks again for the exit code: 0 when the manager's check holds, 1 otherwise.
    bool ok = gpGameObjMgrPtr->Validate();

    // The demo's installed packages are not in the package manager's loaded list: remove them
    // (and the objects package 2 holds) before the managers go.
    for (PKPackage* p : {scene, held}) gpPackageMgrPtr->RemoveInstalledPackage(p->GetIndex());
    gpEngineMgrPtr->Terminate();
    // The sink is taken off only after Terminate, so lines logged during the shutdown still reach
    // stderr.
    platform::LogSetSink(nullptr, nullptr);
    return ok ? 0 : 1;
}
