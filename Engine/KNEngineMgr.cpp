// Engine start-up, the main loop and termination.
#include "Engine/KNEngineMgr.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/BUThreadBC.h"
#include "BaseUtils/Random/BURandom.h"
#include "BaseUtils/3ds/BUThreadDataMgrImp.h"
#include "BaseUtils/Containers/BUDbvtNodePool.h"
#include "BaseUtils/Noise/BUPerlinNoise.h"
#include "Engine/Animation/ANAnimJobsMgr.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/ANCutsceneMgr.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSoundTrackMgrBC.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Hud/3ds/HUDMgrImp.h"
#include "Engine/Input/INInputMgr.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Movie/MVMovieMgr.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/SBSoftBodyMgr.h"
#include "Engine/Profile/PFProfileMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTexture.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Fatal.h"
#include "Platform/Os/Log.h"
#include "Platform/Os/ThreadId.h"

// A new engine manager is built over the old one in the same storage, so it must need no
// destruction.
static_assert(std::is_trivially_destructible_v<KNEngineMgr>, "the engine manager is never destroyed");

// Raw bytes until Run builds the manager here by placement new, so no constructor runs at program
// load; the buffer must stay large enough and aligned for KNEngineMgr.
alignas(16) unsigned char guiEngineMgrBuf[sizeof(KNEngineMgr)];
KNEngineMgr* gpEngineMgrPtr = nullptr;
uint32_t uiRenderCount = 0;
uint32_t guiMainThreadID = 0;
BUThreadDataMgrImp* gpThreadDataMgr = nullptr;

namespace {

constexpr unsigned kMainPackage = PKPackageMgrBC::kMainPackage;
// Why the start-up failed; static text only.
const char* sStartUpError = "";
constexpr uint32_t kNoObject = 0xFFFFFFFFu;
// Sleeps around the render pass and after the frame timing leave time to the worker threads.
constexpr int64_t kPassSleepUs = 300;

// The pause between passes. On a clock that follows the frames the threads a frame depends on
// do their work while the main thread waits for them at fixed points, and a sleep moves no
// game time: the main thread only gives the processor up once instead of sleeping.
void PassPause() { platform::SleepMicroseconds(platform::ClockFollowsFrames() ? 0 : kPassSleepUs); }
// Sleep between two looks at the main package's flags. The close order is read once per step too,
// so it is noticed about one step late at most.
constexpr int64_t kPackagePollMs = 10;

// Builds a manager in its static storage.
template <class T>
T* Construct(unsigned char* storage) {
    // Takes no heap memory and checks nothing: the storage must fit T in size and alignment and
    // must not hold a live T.
    return new (storage) T();
}

// Destroys a manager built in static storage and clears its pointer.
template <class T>
void Destroy(T*& manager) {
    // A null pointer is accepted, so a manager that was never built, or is already gone, costs
    // nothing.
    if (!manager) return;
    manager->~T();
    // Cleared after the destructor, which can therefore still reach its own manager through the
    // global pointer.
    manager = nullptr;
}

}  // namespace

bool KNEngineMgr::Run() {
    if (gpMemoryMgr) gpMemoryMgr->PostInitHeap();
    // Every engine thread keeps its per-thread record on its own stack.
    BUThreadBC::SetExtraStackSize(BUThreadBC::kThreadDataStackSize);
    KNEngineMgr* engine = new (guiEngineMgrBuf) KNEngineMgr();
    // Published once the constructor is back: the manager constructors it runs cannot reach the
    // engine manager through this pointer.
    gpEngineMgrPtr = engine;
    // The reason is static and outlives a run. Left in place, one from an earlier run would make
    // the return value below false for a good run.
    sStartUpError = "";
    bool ok = engine->Init();
    if (!ok) sStartUpError = "the engine's initialisation failed (--log engine shows where)";
    if (ok) engine->MainLoop();
    // Also follows a failed Init, so Terminate must cope with managers whose own Init was never
    // reached.
    engine->Terminate();
    // Init's result alone is not enough: when the main package fails to load, ok is still true and
    // only the recorded reason turns the answer to false. A close order records no reason, so that
    // run counts as successful.
    return ok && sStartUpError[0] == 0;
}

const char* KNEngineMgr::GetStartUpError() { return sStartUpError; }

void KNEngineMgr::FailRun(const char* reason) {
    // The reason is copied here, cut to 255 characters, so the caller's text need not outlive the
    // call.
    static char sRunError[256];
    if (sStartUpError[0] == 0) {
        std::snprintf(sRunError, sizeof(sRunError), "%s", reason != nullptr ? reason : "the run failed");
        sStartUpError = sRunError;
    }
    VK_LOG("engine", "run failed: %s: quitting", reason != nullptr ? reason : "");
    // This only raises the quit flag. A frame in progress carries on to its closing test, and Run
    // then terminates as usual.
    if (gpEngineMgrPtr != nullptr) gpEngineMgrPtr->Quit();
}

KNEngineMgr::KNEngineMgr() {
    muiHomeFlags = 1;
    muiQuitCountdown = kNoQuitCountdown;
    LoadHardwareLanguageSetting();
    // The CRC table and the timer frequency are set up before the first manager is built, so they
    // are ready for whatever the constructors below run.
    BUCrcInitTable();
    BUTimerBC::InitFrequency();

    VK_LOG("engine", "constructing the managers (console language %u)", unsigned(muiConsoleLanguage));
    // From here on the order matters: a constructor can use the managers built above it, but must
    // not count on those below.
    gpSaveGameMgrPtr = Construct<SGSaveGameMgrImp>(guiSaveGameMgrBuf);
    gpStreamMgrPtr = Construct<STStreamMgr>(guiStreamMgrBuf);
    gpPackageMgrPtr = Construct<PKPackageMgr>(guiPackageMgrBuf);
    gpInputMgrPtr = Construct<INInputMgr>(guiInputMgrBuf);
    gpGraphicsMgrPtr = Construct<GRGraphicsMgr>(guiGraphicsMgrBuf);
    gpVoiceMgrPtr = Construct<ADVoiceMgr>(guiVoiceMgrBuf);
    gpAudioMgrPtr = Construct<ADAudioMgr>(guiAudioMgrBuf);
    gpSoundTrackMgrPtr = Construct<ADSoundTrackMgrBC>(guiSoundTrackMgrBuf);
    gpResourceMgrPtr = Construct<RZResourceMgr>(guiResourceMgrBuf);
    gpLogicMgrPtr = Construct<GLLogicMgr>(guiLogicMgrBuf);
    gpParamBlockMgrPtr = Construct<GLParamBlockMgr>(guiParamBlockMgrBuf);
    gpGameObjMgrPtr = Construct<GOGameObjMgr>(guiGameObjMgrBuf);
    gpHUDMgrPtr = Construct<HUDMgrImp>(guiHUDMgrBuf);
    PKPackageMgrBC::RegisterHUDHooks();
    gpPhysicMgrPtr = Construct<PSPhysicMgr>(guiPhysicMgrBuf);
    gpRaycastMgrPtr = Construct<PSRaycastMgrBC>(guiRaycastMgrBuf);
    gpSoftBodyMgrPtr = Construct<SBSoftBodyMgr>(guiSoftBodyMgrBuf);
    // This manager comes from the heap, unlike its neighbours, so Terminate releases it with
    // delete and not with Destroy.
    gpMovieMgr = new MVMovieMgr();
    if (!gpMovieMgr) VK_LOG("engine", "no movie manager: its allocation failed");
    gpAnimationMgrPtr = Construct<ANAnimationMgr>(guiAnimationMgrBuf);
    // No constructor runs here; the pointer is only aimed at the static buffer. Terminate
    // accordingly clears it without calling a destructor.
    gpAnimJobsMgrPtr = reinterpret_cast<ANAnimJobsMgr*>(guiAnimJobsMgrBuf);
    gpCutsceneMgrPtr = Construct<ANCutsceneMgr>(guiCutsceneMgrBuf);
    gpCameraMgrPtr = Construct<GRCameraMgr>(guiCameraMgrBuf);
}

bool KNEngineMgr::Init() {
    // A fixed seed: the random sequence starts the same way on each run.
    BUSRand(1);
    // Init must be called on the main thread, since whichever thread runs it is recorded as such.
    // An id of 0 is taken as a failed read.
    guiMainThreadID = platform::CurrentThreadId();
    if (guiMainThreadID == 0) VK_FATAL(0xD8A0A001u, "cannot read the main thread's id");
    if (IsQuitRequested()) {
        VK_LOG("engine", "Init failed: quit flag already set");
        return false;
    }

    gpProfileMgr = new PFProfileMgr();
    gpThreadMgrPtr = &guiThreadMgrBuf;
    // Built on the first Init and kept for the life of the process; later runs publish the same
    // object again.
    static BUThreadDataMgrImp sThreadDataMgr;
    gpThreadDataMgr = &sThreadDataMgr;

    // A failing step returns at once and undoes nothing; the clean-up is left to Terminate, which
    // Run calls in either case.
    if (!gpStreamMgrPtr->Init()) {
        VK_LOG("engine", "Init failed: streaming");
        return false;
    }
    if (!gpResourceMgrPtr->Init()) {
        VK_LOG("engine", "Init failed: resources");
        return false;
    }
    if (!gpInputMgrPtr->Init()) {
        VK_LOG("engine", "Init failed: input");
        return false;
    }
    gpAnimationMgrPtr->Init();
    gpGraphicsMgrPtr->Init();
    RZTexture::InstallCameraHooks();
    gpPhysicMgrPtr->Init();
    // The animation, graphics and physics steps above return nothing that is tested, so a quit
    // request made meanwhile is what stops the start-up here.
    if (IsQuitRequested()) {
        VK_LOG("engine", "Init failed: quit flag set");
        return false;
    }
    if (!gpAudioMgrPtr->Init()) {
        VK_LOG("engine", "Init failed: audio");
        return false;
    }
    if (IsQuitRequested()) {
        VK_LOG("engine", "Init failed: quit flag set");
        return false;
    }
    // A missing movie manager is not an error: the engine runs without movies, and later uses test
    // the pointer again.
    if (gpMovieMgr && !gpMovieMgr->Init()) {
        VK_LOG("engine", "Init failed: movies");
        return false;
    }
    BUPerlinNoise::Init();
    BUDbvtNodePool::StaticInit();
    VK_LOG("engine", "Init done");
    return true;
}

void KNEngineMgr::LoadMainPackage() {
    PKPackageMgr* packages = gpPackageMgrPtr;
    // A close order (SIGINT, SIGTERM, a cancelled wake-up) ends every wait before the first
    // frame: the engine then quits without the main package.
    auto closeOrdered = [this] {
        if (!platform::AppletIsCloseOrdered() && !platform::AppletIsWokenByCancel()) return false;
        VK_LOG("engine", "close order while the main package loads: quitting");
        KNEngineMgrBC::Quit();
        return true;
    };
    PKPackage* main = packages->LoadPackage(kMainPackage, kNoObject, 0, kLoadingPriority_0);
    packages->ProcessLoadQueue(false);
    if (!main) {
        sStartUpError = "the main package L:/Main.pak is unknown";
        VK_LOG("engine", "main package unknown: quitting");
        KNEngineMgrBC::Quit();
        return;
    }
    // This first wait only watches the flags, which are read afresh at each step, and it ends on
    // failure as well as on completion.
    while ((main->GetStateFlags() & kPackageState_Loading) && !(main->GetStateFlags() & kPackageState_Failed)) {
        if (closeOrdered()) return;
        platform::SleepMilliseconds(kPackagePollMs);
    }
    gpStreamMgrPtr->SetPauseFlags(STStreamMgrBC::kPause_MainPackageLoaded);
    if (main->GetStateFlags() & kPackageState_Failed) {
        sStartUpError = "the main package L:/Main.pak failed to load (--log package shows why)";
        VK_LOG("engine", "main package failed to load: quitting");
        KNEngineMgrBC::Quit();
        return;
    }
    // The loading flag going down is not enough; one of the two completion flags must also be up.
    // No frames run yet, so the loop itself drives the package manager, with a zero step so that
    // no game time passes.
    while ((main->GetStateFlags() & kPackageState_Loading) ||
           !(main->GetStateFlags() & (kPackageState_Loaded | kPackageState_PostInitDone))) {
        if (closeOrdered()) return;
        packages->Update(0.0f, true);
        platform::SleepMilliseconds(kPackagePollMs);
    }
    packages->ActivatePackage(kMainPackage, true);
    VK_LOG("engine", "main package ready");
}

void KNEngineMgr::MainLoop() {
    // When the start is refused no frame runs, but EndMainLoop still does its forced package
    // update.
    if (BeginMainLoop()) {
        while (RunFrame()) {
        }
    }
    EndMainLoop();
}

bool KNEngineMgr::BeginMainLoop() {
    SetEngineState(kEngineState_None);
    gpAudioMgrPtr->StartStreamingDataLoading();
    LoadMainPackage();
    platform::SleepMicroseconds(0);
    // The timers start after the package wait, which keeps the loading time out of the first time
    // step and the first load measurement.
    mFrameTimer.Start();
    mWorkTimer.Start();
    // Almost no time has passed since the timer started, so this normally sleeps 16 ms, measures
    // about 0.016 s and returns the floor of 1/60 s as the first step.
    mfTimeStep = UpdateFrameTime();
    if (IsQuitRequested()) {
        VK_LOG("engine", "quit flag set before the first frame");
        return false;
    }
    return true;
}

void KNEngineMgr::RequestPass(bool firstPass) {
    SetEngineState(kEngineState_Requests);
    // Activations go before kills. RunFrame opens with firstPass true; the passes made through
    // MessagePass give false.
    gpGameObjMgrPtr->ProcessActivationRequests();
    gpGameObjMgrPtr->ProcessKillRequests(firstPass);
}

void KNEngineMgr::MessagePass(unsigned queue) {
    // Pending activations and kills are settled first, so the queue's messages are delivered to
    // the objects as they stand after them.
    RequestPass(false);
    gpLogicMgrPtr->ProcessPostedMessages(queue);
}

void KNEngineMgr::HandOverLanguageRequest() {
    if (muiRequestedLanguage == muiActiveLanguage) return;
    RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();
    // A busy loader leaves the request in place for the next frame. If language 2 and then 3 are
    // requested meanwhile, only 3 is handed over.
    if (loader.IsLanguageChangeRequested()) return;
    // The active language changes at the hand-over, before the loader has finished; the string
    // tables follow once it raises the language-changed flag.
    muiActiveLanguage = muiRequestedLanguage;
    loader.RequestLanguageChange();
}

void KNEngineMgr::NotifyLanguageListener() {
    // Having no listener, or a listener without a logic instance, is normal and sends nothing.
    GLLogicInstance* logic = mpLanguageListener ? mpLanguageListener->GetLogicInstance() : nullptr;
    if (!logic) return;
    VK_LOG("engine", "language changed: message %u to object 0x%08x", unsigned(kMsg_LanguageChanged),
           unsigned(mpLanguageListener->GetCachedHandle()));
    logic->SendMessage(kMsg_LanguageChanged, nullptr);
}

namespace {

// The 3D objects' view of this frame: counters, load factor, the cameras' mask and an empty
// frame memory for the morphs of the objects drawn.
void KNBegin3dObjFrame(const KNEngineMgr& engine) {
    GO3dObjFrameContext c;
    c.uiFrameCounter = engine.GetFrameCounter();
    c.uiRenderFrame = gpGraphicsMgrPtr ? gpGraphicsMgrPtr->GetRenderFrameCounter() : 0;
    c.fLoadFactor = engine.GetLoadFactor();
    // The real frame time: the measured time before the time scale applies to it.
    c.fRealFrameTime = engine.GetMeasuredFrameTime();
    c.uiCameraMask = gpCameraMgrPtr ? gpCameraMgrPtr->GetMainClipCamMask() : 0;
    // Without a graphics manager the aspect ratios keep the context's own initial values.
    if (gpGraphicsMgrPtr) {
        c.afScreenAspect[0] = gpGraphicsMgrPtr->GetScreenAspectRatio(0);
        c.afScreenAspect[1] = gpGraphicsMgrPtr->GetScreenAspectRatio(1);
    }
    GO3dObjBeginFrame(c);
}

}  // namespace

bool KNEngineMgr::RunFrame() {
    // Reset at the start and not at the end, so the finished frame's trace is still there when
    // LogFrame prints it.
    muiStateTraceCount = 0;
    // A local copy takes the time scale; mfTimeStep itself stays unscaled.
    float dt = mfTimeStep;
    mbInObjectUpdate = 1;
    HandOverLanguageRequest();
    // Must stay ahead of the scaling below, because it hands out the measured time as real time.
    KNBegin3dObjFrame(*this);

    // UpdateFrameTime returns at least 1/60 s, so this holds once BeginMainLoop has run. With the
    // initial step of 0, the frame would skip the updates and only render, play audio and keep
    // time.
    if (dt > 0.0f) {
        // Taken over once per frame, so all passes share one scale; a scale requested by this
        // frame's logic waits for the next frame.
        mfTimeScale = mfRequestedTimeScale;
        dt *= mfTimeScale;
        // Only the step was limited to 0.1 s. After a frame of 0.25 s at scale 0.5, dt is 0.05 and
        // the measured time 0.125.
        mfMeasuredFrameTime *= mfTimeScale;
        float measured = mfMeasuredFrameTime;

        // On a clock that follows the frames the frame starts once the loading threads have
        // done what they can, so that what it sees of their work never follows the host's speed.
        if (platform::ClockFollowsFrames()) gpResourceMgrPtr->WaitForBackgroundWork();
        RequestPass(true);
        SetEngineState(kEngineState_Packages);
        gpPackageMgrPtr->Update(dt, false);
        SetEngineState(kEngineState_Input);
        gpInputMgrPtr->Update(dt);

        SetEngineState(kEngineState_Requests);
        gpLogicMgrPtr->ProcessPostedDelayedMessages(dt, measured, mfTimeScale, GetFrameCounter());

        SetEngineState(kEngineState_Logic);
        gpLogicMgrPtr->Update(dt);
        SetEngineState(kEngineState_PostLogic);
        gpLogicMgrPtr->ProcessPostLogicUpdates();

        // Queue 0 is delivered after the logic and before the objects update, queue 1 after the
        // objects, and queue 2 after the physics and its animation updates.
        MessagePass(0);

        SetEngineState(kEngineState_Movie);
        // Movies get the measured time, so a slow frame does not hold them back: after 0.25 s at
        // scale 1 they advance by 0.25 s while the logic advances by 0.1 s.
        if (gpMovieMgr) gpMovieMgr->Update(measured);
        gpGameObjMgrPtr->Update(dt);
        // The flag has been up since the start of the frame, so it covers the logic and message
        // passes as well as the object update.
        mbInObjectUpdate = 0;

        MessagePass(1);

        SetEngineState(kEngineState_SaveGame);
        gpSaveGameMgrPtr->Update(dt);
        SetEngineState(kEngineState_Resources);
        gpResourceMgrPtr->Update(dt);

        SetEngineState(kEngineState_Physics);
        gpPhysicMgrPtr->SetEngineTimeScale(mfTimeScale);
        gpPhysicMgrPtr->Update(dt);
        gpGameObjMgrPtr->UpdatePostPhysicAnim(dt);
        ANProcedural::UpdatePostPhysicAnim(dt);

        MessagePass(2);

        SetEngineState(kEngineState_Graphics);
        gpGraphicsMgrPtr->Update(dt);

        if (mbLanguageChanged.load(std::memory_order_acquire)) {
            // Lowered before the work is done: a change that the loader announces meanwhile raises
            // it again and is handled next frame instead of being lost.
            mbLanguageChanged.store(0, std::memory_order_release);
            // The tables are swapped first, so the listener's logic and the HUD find the new texts
            // when they are told.
            gpPackageMgrPtr->SwapPendingStringTables();
            NotifyLanguageListener();
            gpHUDMgrPtr->UpdateActiveLanguage();
        }

        // A true answer leaves in mid-frame: nothing is rendered, no new time step is measured and
        // the frame counter does not move.
        if (KNEngineMgrImp::Update()) return false;
    }

    PassPause();
    SetEngineState(kEngineState_Render);
    gpGraphicsMgrPtr->Render();
    ++uiRenderCount;
    PassPause();
    gpRaycastMgrPtr->LaunchRaycastJobs();
    SetEngineState(kEngineState_Audio);
    // Audio follows the measured time, scaled but without the 0.1 s ceiling.
    gpAudioMgrPtr->Update(mfMeasuredFrameTime);
    if (gpMemoryMgr) gpMemoryMgr->Update();

    // The span runs from the restart below in the previous frame, so it includes the sleeps. One
    // frame of 0.04 s lifts a load factor of 1.0 to 1.1, and about ten frames within the limit
    // bring it back.
    UpdateLoadFactor(mWorkTimer.ElapsedSeconds(), gpGraphicsMgrPtr->IsLoadReliefRequested());
    mWorkTimer.Start();
    // Saved for the log, because UpdateFrameTime overwrites the member with the next frame's time.
    float measured = mfMeasuredFrameTime;
    mfTimeStep = UpdateFrameTime();
    if (gpProfileMgr) gpProfileMgr->Update();
    if (platform::LogEnabled("engine")) LogFrame(dt, measured);
    // Counted after the log line, so the first frame is logged as 0, while the quit message below
    // gives the number of frames completed.
    muiFrameCounter.fetch_add(1, std::memory_order_acq_rel);
    PassPause();

    if (IsQuitRequested()) {
        VK_LOG("engine", "quit flag seen: leaving the main loop after %u frame(s)", GetFrameCounter());
        return false;
    }
    return true;
}

void KNEngineMgr::EndMainLoop() { gpPackageMgrPtr->Update(0.0f, true); }

void KNEngineMgr::LogFrame(float dt, float measured) const {
    // Room for 12 characters per state, separator included, plus the terminator: 32 * 12 + 1 = 385
    // bytes. Longer names cut the text short.
    char states[kMaxStateTrace * 12 + 1];
    size_t used = 0;
    states[0] = 0;
    for (unsigned i = 0; i < muiStateTraceCount && used < sizeof(states); ++i) {
        int n = std::snprintf(states + used, sizeof(states) - used, "%s%s", i ? " " : "",
                              EngineStateName(muiStateTrace[i]));
        if (n < 0) break;
        // snprintf returns the length it wanted, so after a cut used can pass the buffer size; the
        // loop condition then stops before the subtraction can wrap.
        used += size_t(n);
    }
    VK_LOG("engine", "frame %u: dt %.6f measured %.6f load %.2f states %s", GetFrameCounter(), dt, measured,
           mfLoadFactor, states);
}

void KNEngineMgr::Terminate() {
    VK_LOG("engine", "Terminate");
    SetEngineState(kEngineState_Terminate);
    BUPerlinNoise::Terminate();
    // Cutscenes stop before the packages are freed, while all the managers still exist.
    gpCutsceneMgrPtr->StopAll();
    gpPackageMgrPtr->Free();
    // Both loading threads end before the resource manager is terminated, so neither is still
    // working on what it releases.
    gpResourceMgrPtr->GetRefResRequestThread().Stop();
    gpResourceMgrPtr->GetDiscardableLoader().Stop();

    gpAudioMgrPtr->Terminate();
    gpInputMgrPtr->Terminate();
    gpSaveGameMgrPtr->Terminate();
    gpCameraMgrPtr->FreeCameras(true);
    gpResourceMgrPtr->Terminate();
    gpGraphicsMgrPtr->StopRendering();
    gpStreamMgrPtr->Quit();

    // Destruction starts only after every service has been stopped. The order is fixed and is not
    // the reverse of construction; the stream manager goes last.
    Destroy(gpHUDMgrPtr);
    Destroy(gpGameObjMgrPtr);
    Destroy(gpPhysicMgrPtr);
    Destroy(gpRaycastMgrPtr);
    Destroy(gpSoftBodyMgrPtr);
    Destroy(gpLogicMgrPtr);
    delete gpMovieMgr;
    gpMovieMgr = nullptr;
    Destroy(gpVoiceMgrPtr);
    Destroy(gpAudioMgrPtr);
    Destroy(gpAnimationMgrPtr);
    gpAnimJobsMgrPtr = nullptr;
    Destroy(gpCutsceneMgrPtr);
    Destroy(gpCameraMgrPtr);
    Destroy(gpGraphicsMgrPtr);
    Destroy(gpInputMgrPtr);
    Destroy(gpPackageMgrPtr);
    Destroy(gpResourceMgrPtr);
    Destroy(gpSaveGameMgrPtr);
    Destroy(gpParamBlockMgrPtr);
    Destroy(gpStreamMgrPtr);

    // Init may have returned before creating this one; deleting a null pointer does nothing.
    delete gpProfileMgr;
    gpProfileMgr = nullptr;
    // Cleared last, so the destructors above can still reach the engine manager. From here on
    // FailRun only keeps its reason.
    gpEngineMgrPtr = nullptr;
    VK_LOG("engine", "Terminate done");
}
