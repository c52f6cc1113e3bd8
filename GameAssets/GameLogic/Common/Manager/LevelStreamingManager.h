// The level streaming manager: a streamed level is cut into sections of up to seven packages.
// When another section becomes current, the packages of the old one the new one does not need
// are killed, the new one's packages are loaded and activated, and its streamed packages are
// loaded afterwards in the background, all through the level manager. Driven by messages (the
// level's control adds the sections and sets the current one; loading screens and triggers
// query it); smuiLoadingState tells the loading screen how far it is. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct StreamedSectionPackage {
    static constexpr uint8_t kFlag_Streamed = 0x1;
    static constexpr uint8_t kFlag_Activate = 0x2;
    static constexpr uint8_t kFlag_Hidden = 0x4;
    uint32_t uiPackage = 7;
    uint8_t ucFlags = 0;
    uint8_t aucPad[3] = {};
};

// Also the payload of kMsg_AddSection.
struct StreamedSection {
    static constexpr uint32_t kMaxPackages = 7;
    uint32_t uiSectionId = 0xFFFFFFFFu;
    GameObjHandle hSectionControl = kInvalidGameObjHandle;
    uint32_t uiPackageCount = 0;
    StreamedSectionPackage aPackages[kMaxPackages];
    uint32_t uiNonStreamedCount = 0;
};
static_assert(sizeof(StreamedSection) == 72, "a section record is 72 bytes");

class LevelStreamingManager : public BaseObject {
public:
    static constexpr uint32_t kMaxSections = 75;
    static constexpr uint32_t kNoSection = kMaxSections;
    static constexpr uint32_t kMaxPrerequisites = 24;
    enum State_e : uint32_t {
        kState_None = 0,
        kState_Idle = 1,
        kState_Deleting = 2,
        kState_Loading = 3,
        kState_Activating = 4,
        kState_Streaming = 5,
        kState_Unloading = 6,
        kStateCount = 7,
    };
    // smuiLoadingState values.
    enum LoadingState_e : uint32_t {
        kLoading_Idle = 0,
        kLoading_WaitingNextLevel = 1,
        kLoading_FirstHalf = 2,
        kLoading_SecondHalf = 3,
        kLoading_Loaded = 4,
        kLoading_Activating = 5,
    };
    enum PackageState_e : uint32_t {
        kPackageState_Unasigned = 0,
        kPackageState_Unloaded = 1,
        kPackageState_Loaded = 2,
        kPackageState_Activated = 3,
    };
    struct Prerequisite {
        uint32_t uiPackage;
        uint32_t uiRequiredPackage;
    };

    explicit LevelStreamingManager(void* paramData);
    // smhLevelStreamingManager = -1.
    ~LevelStreamingManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // False (with one `level` line) for a section without packages or with more than 7, an
    // invalid id, or a full table.
    bool AddSection(const StreamedSection& section);
    void SetCurrentSection(uint32_t id);
    void InitAllValues();
    // Index of the section with that id, else kNoSection.
    uint32_t FindSectionArrayIndex(uint32_t id) const;
    bool IsSectionReadyEx(uint32_t index);
    bool IsSectionActivatedEx(uint32_t index, bool streamed) const;
    bool IsSectionStreamingArrayIndexFinish(uint32_t index);
    bool HandleIsCurrentSectionActivated() const;
    bool IsPreviousSectionUnloaded() const;
    bool IsPackageOnSection(uint32_t index, uint32_t package) const;
    bool IsIntermediatePackageUnload(uint32_t package, uint32_t depth = 0) const;
    static uint32_t GetPackageState(uint32_t package);

    uint32_t GetSectionCount() const { return muiSectionCount; }
    uint32_t GetCurrentSectionIndex() const { return muiCurrentSection; }
    uint32_t GetPrerequisiteCount() const { return muiPrerequisiteCount; }
    const StreamedSection& GetSection(uint32_t index) const { return maSections[index]; }

    static GameObjHandle smhLevelStreamingManager;
    // The streamed level's control while one runs; -1 when none (no such control runs yet).
    static GameObjHandle smhCurrentStreamedLevelControl;
    static uint32_t smuiLoadingState;

private:
    void EnterIdle(uint32_t previous);
    void EnterDeleting(uint32_t previous);
    void UpdateDeleting(float dt);
    void EnterLoading(uint32_t previous);
    void UpdateLoading(float dt);
    void EnterActivating(uint32_t previous);
    void UpdateActivating(float dt);
    void EnterStreaming(uint32_t previous);
    void UpdateStreaming(float dt);
    void EnterUnloading(uint32_t previous);
    void UpdateUnloading(float dt);
    // Changes state unless Unloading is already requested.
    void GoTo(uint32_t state);
    // Tells the data-mining recorder the phase entered, with the current and previous sections.
    void ReportPhase(const char* phase) const;
    void LoadPackages(uint32_t index, bool streamed);
    void ActivatePackages(uint32_t index, bool streamed);
    // Consumes the prerequisites of the section's packages whose streamed flag equals
    // `streamed`; false while one is not activated.
    bool CheckPrerequisites(uint32_t index, bool streamed);
    bool ValidIndex(uint32_t index) const { return index < muiSectionCount; }
    // The section index of a query's leading section id (written to *id); none without a payload.
    uint32_t QueriedSection(const void* data, uint32_t* id) const;

    float mfLoadingTime;
    StreamedSection maSections[kMaxSections];
    uint32_t muiSectionCount;
    uint32_t muiCurrentSection;
    uint32_t muiPreviousSection;
    Prerequisite maPrerequisites[kMaxPrerequisites];
    uint32_t muiPrerequisiteCount;
};
