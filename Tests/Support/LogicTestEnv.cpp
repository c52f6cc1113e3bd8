// Test set-up of the logic framework over the resource and package managers.
#include "Support/LogicTestEnv.h"

#include <new>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace test {

namespace {

constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kTestPackage = 1;

}  // namespace

// The package environment comes first because it publishes the resource manager that LogicCode
// looks classes up in. The three managers here are built by placement new in static buffers, so
// the destructor has to run their destructors by hand and must not delete them.
LogicTestEnv::LogicTestEnv(bool withStreaming) : mpPackages(new PackageTestEnv(withStreaming)) {
    gpParamBlockMgrPtr = new (guiParamBlockMgrBuf) GLParamBlockMgr();
    gpLogicMgrPtr = new (guiLogicMgrBuf) GLLogicMgr();
    GOGameObj::StaticInit();
    gpGameObjMgrPtr = new (guiGameObjMgrBuf) GOGameObjMgr();
    gpLogicMgrPtr->SetFrameCounter(0);
}

// The order matters. Detached instances go while the logic manager still exists, then the game
// object manager, then the logic codes, which have to be released before mpPackages is reset
// because that deletes the resource manager. The reset is explicit since leaving it to member
// destruction would run it after the parameter block manager is gone.
LogicTestEnv::~LogicTestEnv() {
    for (GLLogicInstance* instance : mDetached) delete instance;
    gpGameObjMgrPtr->~GOGameObjMgr();
    gpGameObjMgrPtr = nullptr;
    for (RZLogicCode* code : mCodes) code->Release();
    gpLogicMgrPtr->~GLLogicMgr();
    gpLogicMgrPtr = nullptr;
    mpPackages.reset();
    gpParamBlockMgrPtr->~GLParamBlockMgr();
    gpParamBlockMgrPtr = nullptr;
}

GLLogicMgr& LogicTestEnv::Logic() { return *gpLogicMgrPtr; }

// Looks the class up by the CRC of its name; on a miss it writes a library holding just that logic
// resource, loads it for the test package and looks again. Each successful call adds an entry to
// mCodes, repeats of the same class included, and the destructor releases once per entry.
RZLogicCode* LogicTestEnv::LogicCode(const std::string& className) {
    const uint32_t crc = BUCRCGenerate(className.c_str());
    RZResource* found = gpResourceMgrPtr->GetResourceByCRC(kRes_LogicCode, crc);
    if (found == nullptr) {
        tools::PakWriter w;
        tools::WriteLibrary(w, kLogicLibrary, {tools::LogicResource(className)});
        mpPackages->LoadChunkBytes(w.Data(), kTestPackage);
        found = gpResourceMgrPtr->GetResourceByCRC(kRes_LogicCode, crc);
        if (found == nullptr) return nullptr;
    }
    mCodes.push_back(static_cast<RZLogicCode*>(found));
    return static_cast<RZLogicCode*>(found);
}

GOGameObj* LogicTestEnv::MakeObject(const std::string& name, const std::string& className, bool run,
                                    const std::vector<uint8_t>& paramBlob) {
    RZLogicCode* code = LogicCode(className);
    // One CRC of the name serves as the object's key, name and identifier, so two objects made
    // with the same name would share all three.
    const uint32_t crc = BUCRCGenerate(name.c_str());
    GOGameObj* object = new GOGameObj(crc, kGOType_GameObj);
    object->SetNameCRC(crc);
    object->SetIdentifier(crc);
    object->SetPackageIndex(musObjectPackage);
    gpGameObjMgrPtr->SetObjectHandle(kGOType_GameObj, crc, object->GetHandle());
    GLLogicInstance* logic = new GLLogicInstance;
    // Without logic code the instance gets the all-ones handle, and the rest of the set-up still
    // runs.
    logic->SetLogicCodeHandle(code != nullptr ? code->GetHandle() : 0xFFFFFFFFu);
    if (!paramBlob.empty()) {
        GLParamBlock* block = nullptr;
        gpParamBlockMgrPtr->Create(paramBlob.data(), block);
        logic->SetParamBlock(block);
    }
    // Object and logic are linked both ways, and the parameter block is attached, before
    // Constructor runs, so the logic class can reach its owner and its parameters while it is
    // being constructed.
    object->SetLogicInstance(logic);
    logic->SetOwner(object);
    logic->Constructor();
    object->Init();
    object->PostInit();
    object->SetFlags(run ? 0x1u : 0x0u);
    if (run) object->Activate();
    else object->DeActivate(false);
    gpGameObjMgrPtr->Register(object);
    return object;
}

// The instance has no owning object to delete it, so it is kept in mDetached and deleted by the
// destructor; callers must not delete it. A RecorderLogic run this way logs the invalid handle as
// its target.
GLLogicInstance* LogicTestEnv::MakeDetachedInstance(const std::string& className) {
    RZLogicCode* code = LogicCode(className);
    GLLogicInstance* logic = new GLLogicInstance;
    logic->SetLogicCodeHandle(code != nullptr ? code->GetHandle() : 0xFFFFFFFFu);
    logic->Constructor();
    mDetached.push_back(logic);
    return logic;
}

void LogicTestEnv::Frame(float dt, float measured, float timeScale) {
    if (measured < 0.0f) measured = dt;
    GLLogicMgr& logic = *gpLogicMgrPtr;
    gpGameObjMgrPtr->ProcessActivationRequests();
    gpGameObjMgrPtr->ProcessKillRequests(true);
    logic.ProcessPostedDelayedMessages(dt, measured, timeScale, muiFrame);
    logic.Update(dt);
    logic.ProcessPostLogicUpdates();
    for (uint32_t queue = 0; queue < 3; ++queue) {
        // Requests are handled again ahead of each queue, so an activation or kill asked for by a
        // handler of queue 0 is processed before queue 1 is delivered.
        gpGameObjMgrPtr->ProcessActivationRequests();
        gpGameObjMgrPtr->ProcessKillRequests(false);
        logic.ProcessPostedMessages(queue);
    }
    // The counter moves at the end: the first call runs its passes with frame 0 and leaves the
    // logic manager at 1 for the next.
    ++muiFrame;
    logic.SetFrameCounter(muiFrame);
}

}  // namespace test
