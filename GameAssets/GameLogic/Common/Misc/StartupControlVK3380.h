// The start-up level's control: plays the three opening movies (ids 1, 0, 2) with the jingle
// that accompanies them, with only logic input bit 0 let through meanwhile; asks for and waits
// for the front-screen packages (101 and 3) behind the loading screen, activates the front
// screen and the game HUD (999), and removes itself. Movie 0 starting kills the start-up level
// (package 4). Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class StartupControlVK3380 : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Movies = 0, kState_Loading = 1, kState_Done = 2, kStateCount = 3 };
    static constexpr uint32_t kStartupPackage = 4;
    static constexpr uint32_t kFrontScreenPackage = 3;
    static constexpr uint32_t kFrontScreenDataPackage = 101;
    static constexpr uint32_t kGameHudPackage = 999;
    static constexpr uint32_t kJingleObjectCRC = 0x1066EB86u;
    static constexpr uint32_t kJingleCueCRC = 0x06B82A2Cu;
    static constexpr uint32_t kSoundSnapshotCRC = 0x6AAD5AA8u;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit StartupControlVK3380(void* paramData);
    // Removes its music and sound statuses if held.
    ~StartupControlVK3380() override;
    void PostInit() override;
    // kMsg_MovieEnded and kMsg_MovieStarted; then BaseLogic's.
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t GetMoviesPending() const { return muiMoviesPending; }
    uint32_t GetJingleHandle() const { return muiJingleHandle; }

private:
    void EnterMovies(uint32_t previous);
    void UpdateMovies(float dt);
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void ExitLoading(uint32_t next);
    void MovieEnded(const void* data);
    static bool FrontScreenLoaded();

    uint32_t muiMusicStatusHandle;
    uint32_t muiSoundStatusHandle;
    uint32_t muiMoviesPending;
    uint32_t muiInputMaskHandle;
    uint32_t muiSavedPausableMask;
    uint32_t muiJingleHandle;
};
