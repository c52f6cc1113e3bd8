// particles: loads the particle types and emitters of a package of the ROM directory, runs one
// emitter for fixed steps with a seeded generator, and prints per step the live count,
// emissions, deaths and group boxes, then the first particle's path with and without the
// emitter's fields; --indices prints the draw hook's index buffers of a small and a large
// emitter.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "BaseUtils/Random/BURandom.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STIOStream.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Fs/Rom.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/ToolSupport/RomTool.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {

const char* const kDescription =
    "Runs an emitter of a package for N fixed steps. Own options: --emitter NAME (DemoFountain),\n"
    "--steps N (30), --dt SECONDS (1/30), --seed N (1), --indices.\n";

// Given both to Preload and to the resource loader, so that the particle types are filed under the
// same package as the emitters that use them.
constexpr uint32_t kPackageIndex = 5;

// Defaults used when an option is absent. The description and the usage text repeat them, so
// change all three together.
struct Settings {
    std::string emitter = "DemoFountain";
    int steps = 30;
    float dt = 1.0f / 30.0f;
    uint32_t seed = 1;
    bool indices = false;
};

// Returns 2, the exit code for a bad command line, so that main can return the call directly.
int Usage() {
    std::fprintf(stderr,
                 "usage: particles [--emitter NAME] [--steps N] [--dt SECONDS] [--seed N] [--indices] "
                 "[platform options] --rom DIR X:/package.pak\n"
                 "  runs an emitter of the package for N fixed steps (defaults: DemoFountain, 30, 1/30, 1)\n");
    return 2;
}

// Takes the tool's own options out of argv; false on a malformed one.
bool TakeOwnOptions(int& argc, char** argv, Settings& s) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that comes last without its value matches none of the value branches and is
        // handed on with the unknown ones.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(a, "--emitter") == 0 && hasValue) {
            s.emitter = argv[++i];
        } else if (std::strcmp(a, "--steps") == 0 && hasValue) {
            uint32_t steps = 0;
            if (!tools::ReadNumberOption("particles", "step count", argv[++i], 0, &steps, 100000)) return false;
            s.steps = int(steps);
        } else if (std::strcmp(a, "--dt") == 0 && hasValue) {
            const char* text = argv[++i];
            char* end = nullptr;
            s.dt = std::strtof(text, &end);
            // Refuses empty text, trailing characters as in "0.1s", and values outside the range.
            // Writing the test as !(dt > 0) also catches NaN, which a plain dt <= 0 would let
            // through.
            if (end == text || *end != 0 || !(s.dt > 0.0f) || s.dt > 10.0f) {
                std::fprintf(stderr, "particles: bad step time '%s' (seconds, above 0 and at most 10)\n", text);
                return false;
            }
        } else if (std::strcmp(a, "--seed") == 0 && hasValue) {
            if (!tools::ReadNumberOption("particles", "seed", argv[++i], 0, &s.seed)) return false;
        } else if (std::strcmp(a, "--indices") == 0) {
            s.indices = true;
        } else {
            argv[out++] = argv[i];
        }
    }
    argc = out;
    return true;
}

// Reads the package's particle-type libraries and its object chunk (objects go to `package`).
bool LoadPackage(const char* path, PKPackage* package) {
    STIOStream stream(STIOStream::kPriority_Highest, 2);
    // Opened with kSTOpen_MayFail, as a missing file is reported here with its path.
    if (!stream.OpenStream(path, kSTOpen_Read | kSTOpen_ReadAhead | kSTOpen_MayFail, true, ~0u)) {
        std::fprintf(stderr, "particles: cannot open %s\n", path);
        return false;
    }
    uint8_t header[LDChunk::kHeaderSize];
    // Moves past the file's leading header so that the loop starts on the first chunk; its content
    // is not looked at.
    if (stream.Read(header, sizeof(header)) != sizeof(header)) return false;
    LDChunk chunk;
    bool ok = true;
    while (ok && chunk.Read(stream)) {
        // Nothing from the discardable chunk onward is needed, so reading ends here with ok still
        // true.
        if (chunk.GetType() == kChunk_DiscardableData) break;
        if (chunk.GetType() == kChunk_GameObjects) ok = GOGameObjLoader::Get().LoadChunk(chunk, stream, package);
        else if (chunk.GetType() == kChunk_ParticleTypeLib) ok = gpResourceMgrPtr->LoadChunkFor(chunk, stream, kPackageIndex);
        else chunk.Skip(stream);
    }
    return ok;
}

// Compares name CRCs, not strings. The type test comes first because it is what makes the cast
// valid, and it passes over other objects that share the name. Null when there is no match.
GOEmitter* FindEmitter(PKPackage* package, const std::string& name) {
    const uint32_t crc = tools::PakCrc(name);
    for (GOGameObj* o = package->GetFirstGameObj(); o; o = o->mpNext)
        if (o->GetType() == kGOType_Emitter && o->GetNameCRC() == crc) return static_cast<GOEmitter*>(o);
    return nullptr;
}

// Puts an emitter into the running, registered state UpdateParticles is used with. Its source, if
// it has one, is started first by recursion, and one that is already registered is left alone.
// Stop undoes this for the given emitter only, not for its source.
void Start(GOEmitter* e) {
    if (e->GetFlags() & kGOFlag_Registered) return;
    if (GOEmitter* source = static_cast<GOEmitter*>(e->GetSource())) Start(source);
    e->ResolveCRC();
    e->AddFlags(kGOFlag_Running);
    e->Register();
}

// Unregisters the emitter (freeing its particles) and puts its groups back to their loaded
// timing, so that a later run starts as the first did.
void Stop(GOEmitter* e) {
    e->KillParticles();
    if (e->GetFlags() & kGOFlag_Registered) e->Unregister();
    for (uint32_t i = 0; i < e->GetGroupCount(); ++i) {
        GOEmitterData* g = e->GetGroup(i);
        // Same relation as a fresh group: with a delay of 0.5 s and a duration of 2 s the timer
        // restarts at 0.5 and the time left at 2.5.
        g->fTimer = g->fStartDelay;
        g->fTimeLeft = g->fStartDelay + g->fDuration;
        g->uiNextSlot = 0;
        g->uiLiveCount = 0;
        g->uiFlags &= ~uint32_t(kGroupFlag_Finished | kGroupFlag_WorldPointSet);
    }
}

// Runs the emitter and prints the steps; returns the first particle's positions per step.
std::vector<BUVector3> Run(GOEmitter* e, const Settings& s, bool print) {
    std::vector<BUVector3> path;
    for (int step = 1; step <= s.steps; ++step) {
        // Counters as they stood before the update. The update reports no emissions or deaths
        // itself, so both are worked out from the differences.
        uint32_t before[GOEmitterBC::kMaxGroups], next[GOEmitterBC::kMaxGroups];
        for (uint32_t g = 0; g < e->GetGroupCount(); ++g) {
            before[g] = e->GetGroup(g)->uiLiveCount;
            next[g] = e->GetGroup(g)->uiNextSlot;
        }
        e->UpdateParticles(s.dt, false);
        // With print false the condition fails at once and the loop body is skipped.
        for (uint32_t g = 0; g < e->GetGroupCount() && print; ++g) {
            const GOEmitterData* d = e->GetGroup(g);
            // uiNextSlot goes round a ring of uiMaxParticles slots. With 10 slots, moving from 8
            // to 1 gives (1 + 10 - 8) % 10 = 3 emitted. Adding the size first keeps the unsigned
            // difference from wrapping, and a group with no slots is kept away from the modulo by
            // zero.
            const uint32_t emitted = d->uiMaxParticles ? (d->uiNextSlot + d->uiMaxParticles - next[g]) % d->uiMaxParticles : 0;
            // What was there plus what came, less what is left: 5 before, 3 emitted and 6 live
            // means 2 died. The comparison first keeps the unsigned subtraction from going below
            // zero.
            const uint32_t died = before[g] + emitted >= d->uiLiveCount ? before[g] + emitted - d->uiLiveCount : 0;
            std::printf("step %3d group %u: live %3u emitted %2u died %2u box (%.3f %.3f %.3f) +- (%.3f %.3f %.3f)\n", step,
                        g, d->uiLiveCount, emitted, died, d->vBoxCentre.x, d->vBoxCentre.y, d->vBoxCentre.z,
                        d->vBoxHalf.x, d->vBoxHalf.y, d->vBoxHalf.z);
        }
        const GOEmitterData* g0 = e->GetGroup(0);
        // Follows slot 0 of group 0. A negative age marks the slot as empty; the origin is stored
        // then, so the entry count still matches the steps.
        path.push_back(g0 && g0->pParticles && g0->pParticles[0].fAge >= 0.0f ? g0->pParticles[0].vPosition
                                                                               : BUVector3(0, 0, 0));
    }
    return path;
}

// Renders the emitter once and prints what the draw recorder caught. The recorder is shared, so it
// is cleared before the draw to drop older entries and again afterwards.
void PrintIndices(GOEmitter* e, const char* label) {
    GOEmitterImp::GetRecorder().Clear();
    GOEmitterRenderView view;
    view.pCamera = nullptr;
    view.mCameraWorld.SetIdentity();
    // Places the camera at z = -20 with no rotation; row 3 holds the translation.
    view.mCameraWorld.m[3][2] = -20.0f;
    view.uiFrame = 1;
    e->Render(view);
    for (const GOEmitterRenderRecorder::Draw& d : GOEmitterImp::GetRecorder().GetDraws()) {
        std::printf("%s: %u particles, %s indices, %zu indices:", label, d.uiCount, d.bSixteenBit ? "16-bit" : "8-bit",
                    d.mIndices.size());
        // Shows the first 24 indices at most; the line above already gave the full number.
        for (size_t i = 0; i < d.mIndices.size() && i < 24; ++i) std::printf(" %u", unsigned(d.mIndices[i]));
        std::printf("%s\n", d.mIndices.size() > 24 ? " ..." : "");
    }
    GOEmitterImp::GetRecorder().Clear();
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    // Must run before StartRomTool, which gets the reduced argc and argv.
    if (!TakeOwnOptions(argc, argv, s)) return Usage();
    const char* path = nullptr;
    const int status = tools::StartRomTool("particles", kDescription, argc, argv, &path);
    if (status >= 0) return status;

    // The managers are built one after another here and taken down at the end of main in exactly
    // the reverse order. Some are placed in static buffers and others come from the heap, which
    // decides how each is destroyed.
    gpStreamMgrPtr = new (guiStreamMgrBuf) STStreamMgr;
    if (!gpStreamMgrPtr->Init()) {
        std::fprintf(stderr, "particles: the stream manager did not start\n");
        return 1;
    }
    gpGraphicsMgrPtr = new GRGraphicsMgr();
    gpResourceMgrPtr = new RZResourceMgr();
    gpResourceMgrPtr->Init();
    gpPackageMgrPtr = new PKPackageMgr();
    gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
    gpLogicMgrPtr = new (guiLogicMgrBuf) GLLogicMgr();
    GOGameObj::StaticInit();
    gpGameObjMgrPtr = new (guiGameObjMgrBuf) GOGameObjMgr();
    PKPackage* package = new PKPackage();
    package->Preload(kPackageIndex, 0xFFFFFFFFu, 0, kLoadingPriority_2);

    int result = 0;
    // Seeded before loading as well, so any random draw made while loading repeats from run to
    // run.
    BUSRand(s.seed);
    GOEmitter* e = nullptr;
    // A failure here sets the result and falls through to the common teardown instead of
    // returning, so the managers are always taken down once loading has been tried.
    if (!LoadPackage(path, package)) {
        std::fprintf(stderr, "particles: %s could not be read whole\n", path);
        result = 1;
    } else if ((e = FindEmitter(package, s.emitter)) == nullptr) {
        std::fprintf(stderr, "particles: no emitter '%s' in %s\n", s.emitter.c_str(), path);
        result = 1;
    } else {
        std::printf("emitter %s: %u groups, %u fields enabled (mask %08X), seed %u, %d steps of %.4f s\n",
                    s.emitter.c_str(), e->GetGroupCount(), unsigned(__builtin_popcount(e->GetFieldMask())),
                    e->GetFieldMask(), s.seed, s.steps, double(s.dt));
        // Every run is seeded just before its Start. Both runs then begin from the same generator
        // state, and a difference between the paths comes from the fields.
        BUSRand(s.seed);
        Start(e);
        const std::vector<BUVector3> bent = Run(e, s, true);
        Stop(e);
        // The same run without the fields: the first particle's straight path beside the bent one.
        const uint32_t mask = e->GetFieldMask();
        for (uint32_t f = 0; f < GOEmitterBC::kMaxFields; ++f) e->SetFieldEnabled(f, false);
        BUSRand(s.seed);
        Start(e);
        const std::vector<BUVector3> straight = Run(e, s, false);
        Stop(e);
        // Restores the emitter's own mask bit by bit: with 0x5, fields 0 and 2 come back on and
        // field 1 stays off. The large run further down relies on this.
        for (uint32_t f = 0; f < GOEmitterBC::kMaxFields; ++f) e->SetFieldEnabled(f, (mask >> f) & 1u);
        for (size_t i = 0; i < bent.size(); ++i) {
            std::printf("step %3zu first particle: with fields (%.3f %.3f %.3f) without (%.3f %.3f %.3f)\n", i + 1,
                        bent[i].x, bent[i].y, bent[i].z, straight[i].x, straight[i].y, straight[i].z);
        }
        if (s.indices) {
            // A small emitter (a few particles) and a large one (more than 63).
            GOEmitter* small = FindEmitter(package, "DemoBurst");
            if (small) {
                BUSRand(s.seed);
                Start(small);
                // 36 steps of 1/30 s are 1.2 s of emitting, whatever --dt and --steps say.
                for (int i = 0; i < 36; ++i) small->UpdateParticles(1.0f / 30.0f, false);
                PrintIndices(small, "DemoBurst");
                Stop(small);
            }
            // A copy, so that only the step count changes: 90 steps of the chosen step time, 3 s
            // at the default, to let the live count grow.
            Settings big = s;
            big.steps = 90;
            BUSRand(s.seed);
            Start(e);
            Run(e, big, false);
            PrintIndices(e, s.emitter.c_str());
            Stop(e);
        }
    }
    // Start may have registered source emitters that no Stop above was called for, so every
    // emitter of the package is stopped here, while the game object manager still exists.
    for (GOGameObj* o = package ? package->GetFirstGameObj() : nullptr; o; o = o->mpNext)
        if (o->GetType() == kGOType_Emitter) Stop(static_cast<GOEmitter*>(o));
    // The package goes before the managers its objects are tied to.
    delete package;
    // Managers placed in static buffers get an explicit destructor call, while those made with
    // plain new are deleted. Mixing the two up would hand a static buffer to the heap.
    gpGameObjMgrPtr->~GOGameObjMgr();
    gpGameObjMgrPtr = nullptr;
    gpLogicMgrPtr->~GLLogicMgr();
    gpLogicMgrPtr = nullptr;
    gpParamBlockMgrPtr->~GLParamBlockMgr();
    gpParamBlockMgrPtr = nullptr;
    delete gpPackageMgrPtr;
    gpPackageMgrPtr = nullptr;
    gpResourceMgrPtr->Terminate();
    delete gpResourceMgrPtr;
    gpResourceMgrPtr = nullptr;
    delete gpGraphicsMgrPtr;
    gpGraphicsMgrPtr = nullptr;
    gpStreamMgrPtr->Quit();
    gpStreamMgrPtr->~STStreamMgr();
    gpStreamMgrPtr = nullptr;
    // Last, once the streams that read from the ROM directory are gone.
    platform::RomUnmount();
    return result;
}
