// DialogManager: the dialog resources read into line tables and the five player slots.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns play and stop actions into running dialog players. PlayDialog reads the dialog's parameter
// block through the bounds-checked View, resolves each line's resources and speaker into a table,
// then copies the template player, sends it the table and activates it. maSlots remembers which
// copy plays which dialog, and muiNextSlot is where the next search for a slot begins. A finished
// player reports back with kMsg_DialogPlayerDone and is killed here; a stop action, kMsg_Reset and
// kMsg_VOHeroDied kill copies as well.
GameObjHandle DialogManager::smhMyHandle = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kMgrNone = 0xFFFFFFFFu;
constexpr uint32_t kMgrVOResourceType = 12;
constexpr uint32_t kMgrAnimResourceType = 23;
constexpr uint32_t kMgrPlainObjType = 257;
constexpr uint32_t kMgrAnyObjType = 264;

// The returned pointer points into the caller's `t`, so it lives as long as that buffer and a
// later call with another buffer leaves it intact.
const char* DialogLogName(uint32_t crc, LogNames::Text& t) {
    t = LogNames::Of(crc);
    return t.sz;
}

}  // namespace

namespace DialogArgs {

bool View::Open(uint32_t resource) {
    *this = View();
    // The view was cleared just above, so after a refusal Line gives null and U32 gives 0 instead
    // of reading an earlier block.
    if (gpAPIResource == nullptr || resource == kMgrNone) return false;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(resource);
    if (pb == nullptr || pb->GetData() == nullptr || pb->GetSize() < kBlockSize) return false;
    pBegin = static_cast<const uint8_t*>(pb->GetData());
    pEnd = pBegin + pb->GetSize();
    const auto* lines = reinterpret_cast<const GLArgBlockArray<DialogLineArgs>*>(pBegin + kOffLines);
    // Every element must hold the line's fields: a shorter stride would read into its neighbour.
    if (lines->GetCount() != 0 && lines->IsInside(pBegin, pEnd) && lines->GetStride() >= kLineSize) {
        uiCount = lines->GetCount();
    }
    return true;
}

// The index is checked against uiCount, which Open sets only for an array inside the block, so the
// cast never touches an unchecked array.
const uint8_t* View::Line(uint32_t i) const {
    if (i >= uiCount) return nullptr;
    return reinterpret_cast<const GLArgBlockArray<DialogLineArgs>*>(pBegin + kOffLines)->GetElementData(i);
}

uint32_t View::U32(const uint8_t* at) const {
    uint32_t v = 0;
    // The difference is signed, so a position past the end gives a negative number and is refused.
    // In a block of 24 bytes, offset 20 leaves 4 bytes and is read; offset 21 leaves 3 and yields
    // 0. The memcpy needs no alignment of `at`.
    if (at != nullptr && at >= pBegin && pEnd - at >= 4) std::memcpy(&v, at, 4);
    return v;
}

// Reinterprets the word's bits, without a numeric conversion. A position outside the block gives
// 0.0f, since U32 returns 0 there.
float View::F32(const uint8_t* at) const {
    const uint32_t w = U32(at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

}  // namespace DialogArgs

DialogManager::DialogManager(void* paramData)
    : BaseLogic(0, paramData), mhTemplate(kInvalidGameObjHandle), muiNextSlot(0) {
    // The handle is published in two places, here and in PlayerData; the destructor has to clear
    // both, or one would keep naming a dead manager.
    smhMyHandle = trigger::Self();
    PlayerData::smhDialogManager = smhMyHandle;
}

DialogManager::~DialogManager() {
    smhMyHandle = kInvalidGameObjHandle;
    PlayerData::smhDialogManager = kInvalidGameObjHandle;
}

void DialogManager::Init() {}

void DialogManager::PostInit() {
    // A miss here is not final: PlayDialog repeats the search while mhTemplate is still invalid.
    if (gpAPIGameObj != nullptr) mhTemplate = gpAPIGameObj->FindGameObjFromCRC(kMgrPlainObjType, kTemplateCRC);
    if (mhTemplate == kInvalidGameObjHandle) VK_LOG("dialog", "F%u no template player", trigger::Frame());
}

void DialogManager::KillSlot(uint32_t slot) {
    DialogPlayersCopy& s = maSlots[slot];
    // The copy may have been killed by something else already, so it is asked first; the slot is
    // cleared in either case and becomes free.
    if (s.hCopy != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(s.hCopy, nullptr)) {
        gpAPIGameObj->Kill(s.hCopy, nullptr);
        VK_LOG("dialog", "F%u slot %u killed", trigger::Frame(), slot);
    }
    s = DialogPlayersCopy();
}

void DialogManager::KillAll() {
    for (uint32_t i = 0; i < kSlots; ++i) KillSlot(i);
    muiNextSlot = 0;
}

// Checks come first and changes last: up to the choice of a slot, a refusal returns with the
// running dialogs and muiNextSlot untouched. The same dialog may occupy several slots, as no step
// looks for a copy already playing it.
void DialogManager::PlayDialog(uint32_t crc) {
    LogNames::Text name;
    DialogLogName(crc, name);
    if (gpAPIResource == nullptr || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    // 1. The resource and its block.
    const uint32_t dialog = gpAPIResource->FindResourceFromCRC(DialogArgs::kResourceType, crc);
    DialogArgs::View view;
    if (!view.Open(dialog)) {
        VK_LOG("dialog", "F%u play %s refused no dialog resource or block", trigger::Frame(), name.sz);
        return;
    }
    // 2. The chance: 0 never, exactly 1 always, else the roll.
    const float chance = view.F32(view.pBegin + DialogArgs::kOffChance);
    if (chance == 0.0f) {
        VK_LOG("dialog", "F%u play %s refused chance 0", trigger::Frame(), name.sz);
        return;
    }
    if (chance != 1.0f) {
        // A roll equal to the chance still plays. With chance 0.25, a Rand of 16384 gives about
        // 0.500 and refuses, while 8000 gives about 0.244 and plays. Without the utility API the
        // roll is 0, which passes any positive chance.
        const float roll = float(gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) * (1.0f / 32767.0f);
        VK_LOG("dialog", "F%u play %s roll %.3f chance %.3f", trigger::Frame(), name.sz, double(roll), double(chance));
        if (chance < roll) return;
    }
    // 3. The line table.
    DialogInitData init;
    uint32_t count = view.uiCount;
    if (count > DialogInitData::kMaxLines) {
        VK_LOG("dialog", "F%u play %s has %u lines: the first %u kept", trigger::Frame(), name.sz, count,
               DialogInitData::kMaxLines);
        count = DialogInitData::kMaxLines;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = view.Line(i);
        DialogLineData& line = init.aLines[i];
        line.ucOnTV = view.U32(e + DialogArgs::kLineOffOnTV) != 0 ? 1 : 0;
        const uint32_t voCRC = view.U32(e + DialogArgs::kLineOffVO);
        line.hVO = voCRC == kMgrNone ? kMgrNone : gpAPIResource->FindResourceFromCRC(kMgrVOResourceType, voCRC);
        // One line without a voice-over refuses the whole dialog, because a player advances on
        // voice-over messages and such a line would get none. A missing animation or speaker does
        // not refuse.
        if (line.hVO == kMgrNone) {
            VK_LOG("dialog", "F%u play %s refused no voice-over on line %u", trigger::Frame(), name.sz, i);
            return;
        }
        line.hAnim = gpAPIResource->FindResourceFromCRC(kMgrAnimResourceType, view.U32(e + DialogArgs::kLineOffAnim));
        line.fMinDelay = view.F32(e + DialogArgs::kLineOffMinDelay);
        line.fMaxDelay = view.F32(e + DialogArgs::kLineOffMaxDelay);
        const uint32_t speakerCRC = view.U32(e + DialogArgs::kLineOffSpeaker);
        if (speakerCRC != kMgrNone) {
            line.hSpeaker = gpAPIGameObj->FindGameObjFromCRC(kMgrAnyObjType, speakerCRC);
            if (line.hSpeaker != kInvalidGameObjHandle) {
                // Stays at the none value when the speaker does not answer, and the speaker found
                // by CRC is then kept.
                uint32_t redirect = kMgrNone;
                gpAPILogic->SendMessage(line.hSpeaker, nullptr, kMsg_GetRedirectObject, &redirect);
                if (redirect != kMgrNone) line.hSpeaker = redirect;
            }
        }
        const uint32_t boneCRC = view.U32(e + DialogArgs::kLineOffBone);
        if (line.hSpeaker != kInvalidGameObjHandle && boneCRC != kMgrNone && gpAPI3dObj != nullptr) {
            const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(line.hSpeaker, nullptr, boneCRC);
            // The table has one byte for the bone, so a larger index is clamped to 255, the value
            // for no bone, instead of wrapping onto some other bone: 256 would otherwise become 0.
            line.ucBone = uint8_t(bone > 255 ? 255 : bone);
        }
    }
    init.uiCount = count;
    init.hDialog = dialog;
    init.hTV = gpAPIResource->FindResourceFromCRC(DialogArgs::kResourceType, view.U32(view.pBegin + DialogArgs::kOffTV));
    // A template that loaded after the manager is found now.
    if (mhTemplate == kInvalidGameObjHandle) mhTemplate = gpAPIGameObj->FindGameObjFromCRC(kMgrPlainObjType, kTemplateCRC);
    if (mhTemplate == kInvalidGameObjHandle) {
        VK_LOG("dialog", "F%u play %s refused no template player", trigger::Frame(), name.sz);
        return;
    }
    // 4. The slot: the next free one from the next index; all busy, the one at the index (the
    // oldest, as the index moves past each slot it fills) is replaced.
    uint32_t slot = muiNextSlot % kSlots;
    uint32_t walked = 0;
    while (maSlots[slot].hCopy != kInvalidGameObjHandle && walked < kSlots) {
        slot = (slot + 1) % kSlots;
        ++walked;
    }
    // The old copy goes before the new one exists, so if the copy below fails the slot is left
    // empty and the replaced dialog is gone.
    if (maSlots[slot].hCopy != kInvalidGameObjHandle) KillSlot(slot);
    // 5. A copy of the template gets the table and is activated.
    const GameObjHandle copy = gpAPIGameObj->Copy(mhTemplate, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) {
        VK_LOG("dialog", "F%u play %s refused no copy of the template", trigger::Frame(), name.sz);
        return;
    }
    maSlots[slot].hCopy = copy;
    maSlots[slot].uiDialogCRC = crc;
    muiNextSlot = (slot + 1) % kSlots;
    VK_LOG("dialog", "F%u play %s slot %u", trigger::Frame(), name.sz, slot);
    // The table is sent before the activation, so the copy has its lines and has queued the first
    // one by the time it is activated. `init` is a local, which is why the player takes its own
    // copy of it.
    gpAPILogic->SendMessage(copy, nullptr, kMsg_DialogInit, &init);
    gpAPIGameObj->Activate(copy, nullptr, 1);
}

int32_t DialogManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_DialogPlayerDone:
        if (data != nullptr) {
            GameObjHandle player;
            std::memcpy(&player, data, sizeof player);
            for (uint32_t i = 0; i < kSlots; ++i) {
                // A report from a copy that is no longer in any slot, for instance one just
                // replaced, matches nothing and is ignored.
                if (maSlots[i].hCopy != player) continue;
                KillSlot(i);
                // The next search starts at the slot just freed, so the next dialog goes there
                // without a walk.
                muiNextSlot = i;
            }
        }
        break;
    case kMsg_Reset:
    case kMsg_VOHeroDied:
        KillAll();
        break;
    default:
        break;
    }
    // The base gets the message in every case, also after it was handled here.
    return BaseLogic::HandleMessage(message, data);
}

int32_t DialogManager::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return 0;
    uint32_t crc = kMgrNone;
    switch (a.uiAction) {
    case kAction_PlayDialog:
        if (a.Word(0, crc)) PlayDialog(crc);
        return 1;
    case kAction_StopDialog:
        // The stop names its dialog one word later than the play.
        if (a.Word(1, crc)) {
            // The loop does not stop at the first match, so each copy of this dialog is killed.
            // With copies in slots 1 and 3 both go, and the index ends at 3.
            for (uint32_t i = 0; i < kSlots; ++i) {
                if (maSlots[i].hCopy == kInvalidGameObjHandle || maSlots[i].uiDialogCRC != crc) continue;
                KillSlot(i);
                muiNextSlot = i;
            }
        }
        return 1;
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(DialogManager)
