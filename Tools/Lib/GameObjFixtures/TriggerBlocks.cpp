// Level trigger blocks.
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"

#include <cstring>
#include <string>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"

namespace tools {

namespace {

// Turns trigger descriptions into parameter blocks, and reads such blocks back to check a level's
// objects. TriggerBlock::Bytes fills the fixed words, then the action lists, then uses Messages
// for the two message lists. ZoneOnlyStandIns goes the other way, decoding the mode and the list
// counts from the raw little-endian bytes.
void Messages(ParamBlockBuilder& b, size_t header, const std::vector<TriggerMessage>& messages) {
    const std::vector<size_t> elements = b.List(header, uint32_t(messages.size()), sizeof(DemoTrigger::MessageArgs));
    for (size_t i = 0; i < messages.size(); ++i) {
        b.U32(elements[i] + 12, messages[i].uiTargetCRC);
        b.U32(elements[i] + 16, messages[i].uiMessage);
        b.U32(elements[i] + 20, uint32_t(messages[i].words.size()));
        for (size_t w = 0; w < messages[i].words.size() && w < DemoTrigger::kMaxPayloadWords; ++w) {
            b.U32(elements[i] + 24 + 4 * w, messages[i].words[w]);
        }
    }
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // A word that would run past the end reads as 0, so a list header beyond a short block counts
    // as an empty list.
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24
                              : 0;
}

// The element count of the list whose header lies at `at` (its high half word).
uint32_t ListCount(const std::vector<uint8_t>& b, size_t at) { return Le32(b, at) >> 16; }

}  // namespace

std::vector<std::string> ZoneOnlyStandIns(const std::vector<PakGameObj>& objects) {
    std::vector<std::string> out;
    for (const PakGameObj& o : objects) {
        if (!o.hasLogic || o.logic.className != "DemoTrigger" || !o.logic.hasParamBlock) continue;
        const std::vector<uint8_t>& b = o.logic.paramBlock.blob;
        // The size is tested before the mode because Le32 gives 0 for a missing word, and the
        // header lists 0 as the zone mode.
        if (b.size() < DemoTrigger::kBlockSize || Le32(b, DemoTrigger::kOffMode) != DemoTrigger::kMode_Zone) continue;
        if (ListCount(b, DemoTrigger::kOffEnterMessages) == 0 && ListCount(b, DemoTrigger::kOffExitMessages) == 0) {
            out.push_back(o.name);
        }
    }
    return out;
}

uint32_t TriggerBlock::Seconds(float seconds) {
    uint32_t bits;
    // Copies the bits instead of converting the number: 1.0f gives 0x3F800000, where a cast would
    // give 1.
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

std::vector<uint8_t> TriggerBlock::Bytes() const {
    const bool hitter = mode == DemoTrigger::kMode_Hitter;
    // Only the hitter mode gets its own block size and the four hit words; in the other modes the
    // hit fields are ignored.
    ParamBlockBuilder b(hitter ? DemoTrigger::kHitterBlockSize : DemoTrigger::kBlockSize);
    if (hitter) {
        b.U32(DemoTrigger::kOffHitType, hitType);
        b.U32(DemoTrigger::kOffHitEffect, hitEffect);
        // Negative damage keeps its two's complement bits: -1 is stored as 0xFFFFFFFF.
        b.U32(DemoTrigger::kOffHitDamage, uint32_t(hitDamage));
        b.F32(DemoTrigger::kOffHitDelay, hitDelay);
    }
    b.U32(DemoTrigger::kOffMode, mode);
    b.U32(DemoTrigger::kOffChannel, channel);
    b.U32(DemoTrigger::kOffParam, param);
    b.U32(DemoTrigger::kOffFlags, activeAtLoad ? DemoTrigger::kFlag_ActiveAtLoad : 0);
    b.Text(DemoTrigger::kOffName, name, DemoTrigger::kNameBytes);
    b.Actions(DemoTrigger::kOffEnterActions, enterActions);
    b.Actions(DemoTrigger::kOffExitActions, exitActions);
    Messages(b, DemoTrigger::kOffEnterMessages, enterMessages);
    Messages(b, DemoTrigger::kOffExitMessages, exitMessages);
    return b.Bytes();
}

}  // namespace tools
