// Bounded parameter reads and the camera log's object names.
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

#include <cstdio>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

namespace camparams {

Reader::Reader(const void* block) : mpData(static_cast<const uint8_t*>(block)), muiSize(0) {
    if (mpData == nullptr) return;
    std::memcpy(&muiSize, mpData, sizeof muiSize);
    if (muiSize < 4) mpData = nullptr, muiSize = 0;
}

uint32_t Reader::U32(uint32_t offset, uint32_t fallback) const {
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    uint32_t v;
    std::memcpy(&v, mpData + offset, sizeof v);
    return v;
}

float Reader::F32(uint32_t offset, float fallback) const {
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    float v;
    std::memcpy(&v, mpData + offset, sizeof v);
    return v;
}

BXVector3 Reader::Vec(uint32_t offset, const BXVector3& fallback) const {
    if (mpData == nullptr || uint64_t(offset) + 12 > muiSize) return fallback;
    return BXVector3(F32(offset, 0.0f), F32(offset + 4, 0.0f), F32(offset + 8, 0.0f));
}

uint32_t Reader::ArrayElement(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const {
    if (count != nullptr) *count = 0;
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return 0;
    uint16_t rel = 0, n = 0;
    std::memcpy(&rel, mpData + offset, 2);
    std::memcpy(&n, mpData + offset + 2, 2);
    if (count != nullptr) *count = n;
    if (index >= n) return 0;
    const uint64_t table = uint64_t(offset) + rel;
    if (table + 4 > muiSize) return 0;
    uint32_t stride = 0;
    std::memcpy(&stride, mpData + table, 4);
    const uint64_t element = table + uint64_t(index) * stride;
    if (element + bytes > muiSize || element == 0) return 0;
    return uint32_t(element);
}

}  // namespace camparams

namespace camlog {
namespace {

struct KnownName {
    uint32_t uiCRC;
    char szName[40];
};
constexpr uint32_t kKnownCapacity = 64;
// The camera objects of the game's demo data, then the names tools and tests add.
KnownName gaKnown[kKnownCapacity];
uint32_t guiKnownCount = 0;
constexpr const char* kGameCameraNames[] = {"TowerView", "DemoHeroCam", "CamManager0", "CamHolder0", "CamLens0",
                                            "CamListener0", "CourtOrbit", "DemoSceneCamera"};
// The end-of-cutscene camera is found by a fixed CRC rather than by its name's.
constexpr uint32_t kEndCutsceneCamCRC = 0xF445E0BBu;
bool gbGameNamesAdded = false;

void AddKnownNameWithCrc(const char* name, uint32_t crc) {
    for (uint32_t i = 0; i < guiKnownCount; ++i) {
        if (gaKnown[i].uiCRC == crc) return;
    }
    if (guiKnownCount >= kKnownCapacity) return;
    gaKnown[guiKnownCount].uiCRC = crc;
    std::snprintf(gaKnown[guiKnownCount].szName, sizeof gaKnown[guiKnownCount].szName, "%s", name);
    ++guiKnownCount;
}

}  // namespace

void AddKnownName(const char* name) {
    if (name != nullptr) AddKnownNameWithCrc(name, BUCRCGenerate(name));
}

Name::Name(GameObjHandle h) {
    if (!gbGameNamesAdded) {
        gbGameNamesAdded = true;
        for (const char* name : kGameCameraNames) AddKnownName(name);
        AddKnownNameWithCrc("EndCutsceneCam", kEndCutsceneCamCRC);
    }
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        std::snprintf(szText, sizeof szText, "-");
        return;
    }
    const uint32_t crc = gpAPIGameObj->GetGameObjCRC(h, nullptr);
    for (uint32_t i = 0; i < guiKnownCount; ++i) {
        if (gaKnown[i].uiCRC == crc) {
            std::snprintf(szText, sizeof szText, "%s", gaKnown[i].szName);
            return;
        }
    }
    std::snprintf(szText, sizeof szText, "%s", LogNames::Of(crc).sz);
}

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

}  // namespace camlog
