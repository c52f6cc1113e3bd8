// Level trigger blocks.
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"

#include <cstring>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"

namespace tools {

namespace {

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

}  // namespace

uint32_t TriggerBlock::Seconds(float seconds) {
    uint32_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

std::vector<uint8_t> TriggerBlock::Bytes() const {
    const bool hitter = mode == DemoTrigger::kMode_Hitter;
    ParamBlockBuilder b(hitter ? DemoTrigger::kHitterBlockSize : DemoTrigger::kBlockSize);
    if (hitter) {
        b.U32(DemoTrigger::kOffHitType, hitType);
        b.U32(DemoTrigger::kOffHitEffect, hitEffect);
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
