// Bounded parameter reads and the camera log's object names.
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"

namespace camparams {

// Reads fields out of parameter blocks, keeps blended camera orientations level and turns object
// CRCs into text for the camera log. A Reader takes the block's size word once, when built; a null
// block or a size under 4 leaves it empty, so every later read returns its fallback. U32 and
// F32Raw hand back the stored value unjudged, while the other scalar reads pass it through
// ParamCheck. The log's name table is process-wide: AddKnownName may add to it early, the first
// Name built adds the game's own entries, and each Name then searches it by CRC.
Reader::Reader(const void* block, const char* className)
    : mpData(static_cast<const uint8_t*>(block)), muiSize(0), mszClass(className) {
    if (mpData == nullptr) return;
    std::memcpy(&muiSize, mpData, sizeof muiSize);
    if (muiSize < 4) mpData = nullptr, muiSize = 0;
}

uint32_t Reader::U32(uint32_t offset, uint32_t fallback) const {
    // The sum is taken in 64 bits because an offset such as 0xFFFFFFFE plus 4 would wrap to 2 in
    // 32 bits and pass the test.
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    uint32_t v;
    std::memcpy(&v, mpData + offset, sizeof v);
    return v;
}

float Reader::F32(uint32_t offset, float fallback) const {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Infinite bounds leave the range open, so only the check for a finite number remains.
    return F32In(offset, fallback, -kInf, kInf);
}

float Reader::F32Raw(uint32_t offset, float fallback) const {
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    float v;
    std::memcpy(&v, mpData + offset, sizeof v);
    return v;
}

float Reader::F32In(uint32_t offset, float fallback, float low, float high) const {
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    float v;
    std::memcpy(&v, mpData + offset, sizeof v);
    return ParamCheck::F32(mpData, mszClass, offset, v, fallback, low, high);
}

uint32_t Reader::U32In(uint32_t offset, uint32_t fallback, uint32_t low, uint32_t high) const {
    // Tested here as well as in U32, so that a missing field returns the fallback directly and is
    // not judged against the range.
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return fallback;
    return ParamCheck::U32(mpData, mszClass, offset, U32(offset, fallback), fallback, low, high);
}

BXVector3 Reader::Vec(uint32_t offset, const BXVector3& fallback) const {
    if (mpData == nullptr || uint64_t(offset) + 12 > muiSize) return fallback;
    constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
    // NaN as the fallback marks a component that was refused, so one bad component discards the
    // whole vector instead of mixing stored and default values.
    const BXVector3 v(F32(offset, kNotANumber), F32(offset + 4, kNotANumber), F32(offset + 8, kNotANumber));
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) ? fallback : v;
}

// Follows the self-relative offset to a table whose first word is the stride, then steps from the
// table's start. With offset 16, relative offset 24 and stride 32, the table is at 40 and element
// 2 at 40 + 64 = 104; element 0 begins on the stride word itself.
uint32_t Reader::ArrayElement(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const {
    if (count != nullptr) *count = 0;
    if (mpData == nullptr || uint64_t(offset) + 4 > muiSize) return 0;
    uint16_t rel = 0, n = 0;
    std::memcpy(&rel, mpData + offset, 2);
    std::memcpy(&n, mpData + offset + 2, 2);
    // Written before the index is tested, so a caller learns the count even when the element is
    // refused.
    if (count != nullptr) *count = n;
    if (index >= n) return 0;
    const uint64_t table = uint64_t(offset) + rel;
    if (table + 4 > muiSize) return 0;
    uint32_t stride = 0;
    std::memcpy(&stride, mpData + table, 4);
    const uint64_t element = table + uint64_t(index) * stride;
    // Offset 0 is the failure answer, so an element that would land there is refused too.
    if (element + bytes > muiSize || element == 0) return 0;
    return uint32_t(element);
}

}  // namespace camparams

namespace camview {

void SlerpLevel(BXMatrix3& out, const BXMatrix3& a, const BXMatrix3& b, float u) {
    out.Slerp(a, b, u);
    // If either end is tilted by 1e-3 or more, the roll is taken as intended and the plain slerp
    // stands.
    if (std::fabs(a.row[0].y) >= 1e-3f || std::fabs(b.row[0].y) >= 1e-3f) return;
    const BXVector3 at = out.row[2];
    // Within about 2.6 degrees of vertical the view axis nearly parallels the wanted up, which
    // would leave the side axis ill-defined, so the slerp is kept.
    if (std::fabs(at.y) < 0.999f) out.FromAtAndWantedUp(at, BXVector3(0.0f, 1.0f, 0.0f));
}

}  // namespace camview

namespace camlog {
namespace {

struct KnownName {
    uint32_t uiCRC;
    char szName[40];
};
// The game's own names take up to 37 entries: 15 by name, the cutscene camera and 21 slot cameras.
constexpr uint32_t kKnownCapacity = 96;
// The camera objects of the game's demo data, then the names tools and tests add.
KnownName gaKnown[kKnownCapacity];
uint32_t guiKnownCount = 0;
constexpr const char* kGameCameraNames[] = {"TowerView", "DemoHeroCam", "CamManager0", "CamHolder0", "CamLens0",
                                            "CamListener0", "CourtOrbit", "DemoSceneCamera", "SideRail", "CornerFix",
                                            "StatueFocus", "StatueDelegate", "ColonnadeCam", "BellView", "BellMoment"};
// The end-of-cutscene camera is found by a fixed CRC rather than by its name's.
constexpr uint32_t kEndCutsceneCamCRC = 0xF445E0BBu;
// The hero's slot cameras carry the CRCs of the hero's camera set; the demo data names them
// HeroSlotCam<slot>.
struct SlotCamName {
    uint32_t uiSlot, uiCRC;
};
// Slot 12 has no entry, so each row carries its slot number instead of relying on its position.
constexpr SlotCamName kHeroSlotCams[] = {
    {1, 0x151F1D6Du},  {2, 0xA2BE8018u},  {3, 0xC9381F7Fu},  {4, 0x725D658Bu},  {5, 0x626A164Cu},  {6, 0xCEC557ECu},
    {7, 0x11A9AB08u},  {8, 0xAF5E43A6u},  {9, 0xB79EC39Cu},  {10, 0xC5E3A506u}, {11, 0xAACA375Eu}, {13, 0x733051F3u},
    {14, 0x95F8E6B0u}, {15, 0xC236432Eu}, {16, 0x6315EB19u}, {17, 0x137FE82Du}, {18, 0x129DED2Au}, {19, 0x5F58D003u},
    {20, 0x32CCEB44u}, {21, 0x6A5A53BFu}, {22, 0x5B9E57FAu},
};
bool gbGameNamesAdded = false;

// The first name given for a CRC stays; later ones, and names arriving when the table is full, are
// dropped silently. Names over 39 characters are cut.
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
    // Names added before this point keep their entries, since the game's are skipped where the CRC
    // is already known.
    if (!gbGameNamesAdded) {
        gbGameNamesAdded = true;
        for (const char* name : kGameCameraNames) AddKnownName(name);
        AddKnownNameWithCrc("EndCutsceneCam", kEndCutsceneCamCRC);
        for (const SlotCamName& cam : kHeroSlotCams) {
            char name[24];
            std::snprintf(name, sizeof name, "HeroSlotCam%u", cam.uiSlot);
            AddKnownNameWithCrc(name, cam.uiCRC);
        }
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
    // Not in the table, so LogNames supplies the text for the CRC.
    std::snprintf(szText, sizeof szText, "%s", LogNames::Of(crc).sz);
}

// Answers 0 while the engine table is not set, so logging works that early.
uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

}  // namespace camlog
