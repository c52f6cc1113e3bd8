// The logic manager's portable part: the update list, the state-change notification, the
// current-logic stack, the post-logic list, the posted and delayed message queues and the 37
// facade tables.
#pragma once

#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"
#include "Engine/GameLogic/GLMessageList.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameObj/GOGameObjHandle.h"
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

class GLBaseAPI;
class GLLogicInstance;
class GLPostedDelayedMessage;
class GOGameObj;
class PKPackage;
struct GetObjParams;

class GLLogicMgrBC {
public:
    static constexpr uint32_t kAPICount = 37;
    // Number of posted queues; queue -1 asks for the automatic choice.
    static constexpr uint32_t kQueueCount = 3;
    // Messages a pass delivers beyond those queued when it began (posted by its own handlers).
    static constexpr uint32_t kMaxFollowUpsPerPass = 4096;
    // Removal candidates collected by one logic pass.
    static constexpr uint32_t kMaxIdleCandidates = 2048;

    // Builds the 37 facade tables (GLBaseAPI::Init on each in initialisation order), the
    // post-logic list, the pools of instances, blocks and messages, and points the main
    // thread's delayed-message list at the manager's. Main thread, once.
    GLLogicMgrBC();
    // Empties the lists (queued messages are abandoned) and frees the post-logic storage.
    ~GLLogicMgrBC();

    // Adds an instance to the tail of the update list (when not there yet) and marks it
    // registered. Any thread (update-list lock).
    void Register(GLLogicInstance* instance);
    // Unregisters an instance (deferring its exits or not) and unlinks it when it was in the
    // list. Any thread (update-list lock).
    void Unregister(GLLogicInstance* instance, bool defer);
    // Marks the running logic (its owner for a module) for a transition at the next pass and
    // registers it when its game object runs. Needs a running logic; any thread.
    void NotifyObjStateChange();

    // The calling thread's current-logic stack (32 deep). A push onto a full stack is not
    // recorded and its pop is then not applied either (both reported). Any thread.
    static void PushLogicInstance(GLLogicInstance* instance);
    static void PopLogicInstance();
    // The top entry (the logic running now) and the bottom entry; null when empty.
    static GLLogicInstance* GetCurrentLogicInstance();
    static GLLogicInstance* GetFirstLogicInstance();
    // The game object of the entry just below the top: the sender of the message being
    // handled; -1 with fewer than two entries or no object.
    static GameObjHandle GetSender();
    // Pushes made on this thread and not yet popped (recorded or not).
    static uint32_t GetLogicStackDepth();
    // The list that receives the delayed messages posted on the calling thread: the manager's
    // list on the main thread, the package's pending list on a package loading thread (set by
    // the package's loading thread before it loads). Any thread, for itself.
    static GLMessageList* GetThreadDelayedList();
    static void SetThreadDelayedList(GLMessageList* list);
    // The engine's loading-thread test: true when the outermost running logic's object
    // belongs to a package other than the main package that is still loading. Any thread.
    static bool IsInPackageLoadingThread();
    // The package whose index an object (a logic instance's owner) holds, looked up in the
    // package manager's table; null without an object, a package manager or a package at
    // that index (4096 or more included). Any thread.
    static PKPackage* GetPackageOf(const GOGameObj* object);
    static PKPackage* GetPackageOf(const GLLogicInstance* instance);
    // True for a package that is still loading (state flag 4). Any thread.
    static bool IsPackageLoading(const PKPackage* package);

    // Appends (instance, dt) to the post-logic list. Main thread (post-logic lock).
    void AddPostLogicUpdate(GLLogicInstance* instance, float dt);
    // Runs the queued post-logic updates in order, then empties the list. Main thread.
    void ProcessPostLogicUpdates();

    // Posts a message to `target` (a handle or query handle with `query`) on queue 0, 1 or 2,
    // or -1 for automatic (0 on a package loading thread, else the current queue). The payload
    // is copied (size 0: the pointer is passed as is). A message that cannot be allocated is
    // dropped with a report. Any thread (message lock).
    void PostMessage(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query, uint32_t message,
                     void* data, uint32_t size, int32_t queue);
    // Posts a message delivered no earlier than `frames` frames from now and after `delay`
    // seconds of `clock`. It joins the calling thread's delayed list (the manager's on the
    // main thread, the package's pending list on a loading thread). Any thread.
    void PostDelayedMessage(GLLogicInstance* sender, GameObjHandle target, const GetObjParams* query,
                            uint32_t message, void* data, uint32_t size, uint32_t frames, MsgTimeDelayTypes_e clock,
                            float delay, uint32_t cancelMask);
    // Appends an already built delayed message to the manager's list (a package hands over
    // what it held during its load). Any thread.
    void PostDelayedMessage(GLPostedDelayedMessage* message);
    // Moves every message of a package's pending list to the manager's list, each keeping the
    // frames it had left counted from `frame`. Main thread.
    void HandOverDelayedMessages(GLMessageList& pending, uint32_t frame);
    // Cancels every delayed message whose cancel mask shares a bit with `mask`; they are
    // dropped when they fall due. Any thread.
    void CancelPostedDelayedMessages(uint32_t mask);
    // Frees every message of a list without delivering it, lowering the senders' pending
    // counts (a package that is destroyed before handing over its held messages). Any thread.
    void DiscardMessages(GLMessageList& list);

    uint32_t GetUpdateListCount() const { return muiUpdateCount; }
    GLLogicInstance* GetFirstInUpdateList() const { return mpUpdateFirst; }
    uint32_t GetCurrentQueue() const { return muiCurrentQueue; }
    // The engine's frame counter; without an engine manager, the one set below.
    uint32_t GetFrameCounter() const;
    // The frame counter used while no engine manager runs (drivers of the passes in tests and
    // tools). Main thread.
    void SetFrameCounter(uint32_t frame) { muiFrameCounter = frame; }
    uint32_t GetQueueCount(uint32_t queue) const { return mQueues[queue].uiCount; }
    uint32_t GetDelayedCount() const { return mDelayed.uiCount; }
    GLBaseAPI* GetAPI(uint32_t index) const { return mapAPI[index]; }
    // Walks the update list and the message lists and checks links and counts; for tests.
    bool Validate() const;

protected:
    struct PostLogicEntry {
        GLLogicInstance* pInstance;
        float fDt;
    };

    // Unlinks an instance from the update list (caller holds the update-list lock).
    void UnlinkInstance(GLLogicInstance* instance);
    // Delivers queue q (caller: the public class).
    void DeliverQueue(uint32_t queue);
    void DeliverDelayed(float step, float measured, float timeScale, uint32_t frame);

    GLMessageList mQueues[kQueueCount + 1];  // queues 0 to 2, then the stall scratch list
    GLMessageList mDelayed;
    GLLogicInstance* mpUpdateFirst;
    GLLogicInstance* mpUpdateLast;
    uint32_t muiUpdateCount;
    mutable BUCriticalSection mUpdateLock;
    mutable BUCriticalSection mMessageLock;
    BUCriticalSection mPostLogicLock;
    PostLogicEntry* mpPostLogic;
    uint32_t muiPostLogicCount;
    uint32_t muiPostLogicCapacity;
    uint32_t muiCurrentQueue;
    uint32_t muiQueueBoundLogged;  // a bit per queue whose pass bound was reported
    uint32_t muiFrameCounter;
    void* mapAPIStruct[kAPICount];
    GLBaseAPI* mapAPI[kAPICount];
    GLAPIGameObj mAPIGameObj;
    GLAPIDebug mAPIDebug;
    GLAPIInput mAPIInput;
    GLAPILogic mAPILogic;
    GLAPIHUD mAPIHUD;
    GLAPICamera mAPICamera;
    GLAPIPhysic mAPIPhysic;
    GLAPIAudio mAPIAudio;
    GLAPI3dObj mAPI3dObj;
    GLAPIUtil mAPIUtil;
    GLAPIString mAPIString;
    GLAPIEmitter mAPIEmitter;
    GLAPIPackage mAPIPackage;
    GLAPIEnvironment mAPIEnvironment;
    GLAPINavMesh mAPINavMesh;
    GLAPIResource mAPIResource;
    GLAPIEngine mAPIEngine;
    GLAPIWindows mAPIWindows;
    GLAPIWII mAPIWII;
    GLAPIXBOX360 mAPIXBOX360;
    GLAPIGraphics mAPIGraphics;
    GLAPILight mAPILight;
    GLAPISaveGame mAPISaveGame;
    GLAPIMovie mAPIMovie;
    GLAPINetwork mAPINetwork;
    GLAPIOnline mAPIOnline;
    GLAPIBSpline mAPIBSpline;
    GLAPIZone mAPIZone;
    GLAPICurve mAPICurve;
    GLAPISoftBody mAPISoftBody;
    GLAPIMoveRecognition mAPIMoveRecognition;
    GLAPIAnimation mAPIAnimation;
    GLAPIDataMining mAPIDataMining;
    GLAPIContent mAPIContent;
    GLAPIPS3 mAPIPS3;
    GLAPICutscene mAPICutscene;
    GLAPI3DS mAPI3DS;
};
