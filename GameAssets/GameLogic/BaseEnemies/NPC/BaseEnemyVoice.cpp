// The enemy base: its grunts, drawn from the class's weighted voice lists.
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kGruntTableAt = 12;
// The row ends with its third weight, at byte 24 + 4 * 2 = 32, which takes it to byte 36.
constexpr uint32_t kGruntRowBytes = 36;  // words 3 to 8 read
constexpr uint32_t kGruntSoundType = 12;
constexpr uint32_t kGruntVOPriority = 6;

}  // namespace

// Returns false for a record that is not valid or has no such row, and then leaves the output
// untouched, so callers must check the result before they use the row.
bool BaseEnemy::ReadGruntRow(const void* record, uint32_t type, GruntRow& out) {
    const camparams::Reader r(record, "BaseEnemyExtraData");
    if (!r.Valid()) return false;
    const uint32_t at = r.ArrayElement(kGruntTableAt, type, kGruntRowBytes, nullptr);
    if (at == 0) return false;
    out.uiVoiceA = r.U32(at + 12, 0xFFFFFFFFu);
    out.uiSound = r.U32(at + 16, 0xFFFFFFFFu);
    out.uiVoiceB = r.U32(at + 20, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 3; ++i) out.auiWeights[i] = r.U32(at + 24 + 4 * i, 0);
    return true;
}

// Maps a draw onto voice A (0), voice B (1) or silence (2). With weights 50, 30 and 20, a draw of
// 49 gives A, 50 to 79 give B, and 80 or more gives silence. Force always gives A. The sum is
// taken in 64 bits so that large weights cannot wrap.
uint32_t BaseEnemy::GruntChoice(uint32_t r, const GruntRow& row, bool force) {
    const uint64_t a = row.auiWeights[0], b = row.auiWeights[1];
    if (force || r < a) return 0;
    return r < a + b ? 1 : 2;
}

void BaseEnemy::TryPlayGrunt(uint32_t type, bool force) {
    GruntRow row;
    if (!ReadGruntRow(DataRecord(muiExtraDataCRC), type, row)) return;
    const uint64_t total = uint64_t(row.auiWeights[0]) + row.auiWeights[1] + row.auiWeights[2];
    // The draw takes signed bounds, so a larger total is cut to the highest int32 value. If all
    // weights are 0, no draw is below them and the grunt is silent unless forced.
    const int32_t top = total > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(total);
    const uint32_t choice = GruntChoice(uint32_t(MathUtil::RandNbr(0, top)), row, force);
    // Silence also skips the row's sound event, not just the voice.
    if (choice == 2) {
        VK_LOG("enemy", "F%u %s grunt %u silence", camlog::Frame(), LogName(), type);
        return;
    }
    const uint32_t voice = choice == 0 ? row.uiVoiceA : row.uiVoiceB;
    // The voice and the sound event are looked up separately, so a missing one does not stop the
    // other.
    const ResourceHandle cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kGruntSoundType, voice) : 0xFFFFFFFFu;
    VK_LOG("enemy", "F%u %s grunt %u %s %08X", camlog::Frame(), LogName(), type, choice == 0 ? "A" : "B", voice);
    if (cue != 0xFFFFFFFFu) VOManager::AddVO(cue, kGruntVOPriority, mhOwnObject, 0, kInvalidGameObjHandle, 1.0f, false, 1);
    const ResourceHandle sound = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kGruntSoundType, row.uiSound) : 0xFFFFFFFFu;
    if (sound != 0xFFFFFFFFu) FXUtil::StartSoundEvent(mhOwnObject, nullptr, sound, 2, 0xFFFFFFFFu, false, 0xFFFFFFFFu, false, BUVector3(0.0f, 0.0f, 0.0f));
}
