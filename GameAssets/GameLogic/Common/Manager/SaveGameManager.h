// The save-game manager: the one object that loads, saves and deletes "VK3380_Save.wsv" through
// the engine's save service. Each request is handed to a module with its own state machine (load,
// save, the existence check of an earlier game's save); the device step both load and save go
// through answers at once on this console. While a load or save runs the game is busy and the
// saving notice shows for at least a second; failures end in an error popup whose answer drives
// the module, or in going on without saving (auto-save off, the requester still answered).
// The previous file is only ever deleted on the player's "delete" answer. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameManagerLink.h"

class SaveGameManager;

// The payload of kMsg_SaveGameExistsRequest.
struct SaveGameExistsParams {
    GameObjHandle hRequester = kInvalidGameObjHandle;
};

// The common base of the load and save modules.
class SaveGameManager_Module : public BaseModule {
public:
    // The module's own numbers for the states both modules pass through.
    struct FlowStates {
        uint32_t uiCheck;
        uint32_t uiWork;  // load or save
        uint32_t uiDone;
        uint32_t uiDelete;
        uint32_t uiWait;
        uint32_t uiWorkMessage;  // the service's answer to the work
    };
    SaveGameManager_Module(uint32_t stateCount, const char* name, const FlowStates& states);
    ~SaveGameManager_Module() override;
    virtual void OnSelectDeviceDone(uint8_t deviceState) = 0;

    void SetParams(const SaveGameMgrMsgParameters& p);
    void Deactivate() override;

    uint8_t* mpGameData = nullptr;
    GameObjHandle mhRequester = kInvalidGameObjHandle;
    uint32_t muiTimer = kNoTimer;
    uint32_t muiBusyFlag = kNoHandle;
    uint8_t mucLastPopup = 0;

    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    static constexpr uint32_t kNoHandle = 0;

protected:
    // Logs the move and requests the state.
    void Go(uint32_t state);
    // Takes busy flag 12 unless held.
    void TakeBusy();
    // Starts the minimum-display timer (1 s on the manager's object).
    void StartTimer();
    // Shows error popup `type`, answered to the manager (and so to this module) when `answered`.
    void Popup(uint8_t type, bool answered);
    void AutoSaveOff();
    // Gives the service's buffer back.
    void ReleaseData();
    // Asks the service for its list; when accepted (1) or answered at once (0) the timer and
    // the notice start. The service's answer.
    int32_t StartCheck();
    // Gives back loaded data that is not this module's and asks for the delete; false when
    // the service refuses.
    bool StartDelete();
    // Answers the requester (done message by auto-save) and leaves every state.
    void Finish(bool saving);
    SaveGameManager* Owner() const;
    // To done, or to wait while the minimum-display timer runs.
    void DoneOrWait();
    // The service's answers, the timer and the popup messages, alike in both modules; the
    // module's own steps through the hooks below. Returns the message's result.
    int32_t HandleFlowMessage(uint32_t message, void* data);
    virtual void OnServiceError(uint8_t result, uint8_t deviceState) = 0;
    virtual void OnPopupAnswer(uint8_t answer, uint32_t type) = 0;
    // The work message (loaded or saved) with result 0.
    virtual void OnWorkDone() = 0;
    virtual void OnDeleted() {}

    const char* mpName;
    FlowStates mStates;
    uint8_t mucDeviceMode = 0;
};

class SaveGameManagerLoadModule : public SaveGameManager_Module {
public:
    enum State : uint32_t { kSelect = 0, kCheck = 1, kLoad = 2, kDone = 3, kDelete = 4, kWait = 5 };
    SaveGameManagerLoadModule();
    void Activate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;
    void OnSelectDeviceDone(uint8_t deviceState) override;

private:
    void EnterSelect(uint32_t);
    void EnterCheck(uint32_t);
    void EnterLoad(uint32_t);
    void EnterDone(uint32_t);
    void EnterDelete(uint32_t);
    void HandleLoadError(uint8_t result, uint8_t deviceState);
    void HandleTRCWindowResult(uint8_t answer, uint32_t type);
    // Message 10 with result 0: the loaded data to the image, or popup 8 when it is refused.
    void TakeLoaded();
    void OnServiceError(uint8_t result, uint8_t deviceState) override { HandleLoadError(result, deviceState); }
    void OnPopupAnswer(uint8_t answer, uint32_t type) override;
    void OnWorkDone() override { TakeLoaded(); }
    void OnDeleted() override { ReleaseData(); }
};

class SaveGameManagerSaveModule : public SaveGameManager_Module {
public:
    enum State : uint32_t { kPreSelect = 0, kSelect = 1, kCheck = 2, kSave = 3, kDone = 4, kDelete = 5, kWait = 6 };
    SaveGameManagerSaveModule();
    void Activate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;
    void OnSelectDeviceDone(uint8_t deviceState) override;

private:
    void EnterPreSelect(uint32_t);
    void EnterSelect(uint32_t);
    void EnterCheck(uint32_t);
    void EnterSave(uint32_t);
    void EnterDone(uint32_t);
    void EnterDelete(uint32_t);
    void ContinueWithoutSaving();
    void HandleSaveError(uint8_t result, uint8_t deviceState);
    void HandleTRCWindowResult(uint8_t answer, uint32_t type);
    void OnServiceError(uint8_t result, uint8_t deviceState) override { HandleSaveError(result, deviceState); }
    void OnPopupAnswer(uint8_t answer, uint32_t type) override { HandleTRCWindowResult(answer, type); }
    void OnWorkDone() override;
};

// The storage-device step. This console has one save medium and no device menu: the step
// reports "ready" at once to its owner module.
class SaveGameManager_SelectDeviceModule : public BaseModule {
public:
    SaveGameManager_SelectDeviceModule();
    // Runs the select step for `owner` (registering it as owner when none): device ready, the
    // owner told at once.
    void Select(SaveGameManager_Module* owner, uint32_t requiredSize);
    void DropOwner() { mpDeviceOwner = nullptr; }
    bool HasOwner() const { return mpDeviceOwner != nullptr; }

    uint32_t muiRequiredSize = 0;
    uint8_t mucDeviceReady = 0;
    uint8_t mucForceDeviceMenu = 0;
    uint8_t mucConfirmOverwrite = 0;

private:
    SaveGameManager_Module* mpDeviceOwner = nullptr;
};

class SaveGameManager_SaveGameExistsModule : public BaseModule {
public:
    SaveGameManager_SaveGameExistsModule();
    void Activate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;
    GameObjHandle mhRequester = kInvalidGameObjHandle;

private:
    void EnterCheck(uint32_t);
    void Answer(uint8_t exists);
};

class SaveGameManager : public BaseLogic {
public:
    static constexpr const char* kFileName = "VK3380_Save.wsv";

    explicit SaveGameManager(void* paramData);
    ~SaveGameManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Marks every slot empty.
    virtual void ClearSaveGame();

    static bool IsAutoSave() { return SaveGameManagerLink::smbAutoSave && !SaveGameManagerLink::smbSaveDisabledByCheat; }
    static void SetAutoSave(bool on) { SaveGameManagerLink::smbAutoSave = on; }
    static void ShowLoadingMsg();
    static void ShowSavingMsg();
    static void EndLoadingMsg();
    static void EndSavingMsg();
    // Parses a loaded image of `size` bytes and takes it; false (image untouched) when the byte
    // count, version or size is wrong. A slot refused by the parse is taken empty and, when
    // `damagedSlots` is given, counted there.
    static bool SetSaveData(const void* data, uint32_t size, uint32_t* damagedSlots = nullptr);
    // Stamps the current slot (clock, play time, the permanent copy) before a save.
    static void UpdateSaveDataForCurrentSlot();
    // The current slot into the live game.
    static void ApplyCurrentSlot();

    static inline uint32_t smuiCurrentSaveSlot = 0;
    static SaveGameData smSaveGameData;

    SaveGameManagerLoadModule mLoad;
    SaveGameManagerSaveModule mSave;
    SaveGameManager_SelectDeviceModule mSelect;
    SaveGameManager_SaveGameExistsModule mExists;

private:
    bool Pending() const;
};
