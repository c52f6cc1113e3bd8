// Fuzz target: every built game class (the sandbox's HUD element, the level trigger, the stand-in
// hero and the effects utility's driver too) constructed, initialised and stepped for three frames in the logic
// sandbox with the input as its parameter block (an empty input: no block). With libFuzzer (the
// sanitizer build) it is a libFuzzer target; otherwise a driver that runs seeded mutations of the
// seeds (--runs N) or each INPUT file once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Animation/ANMaterialAnim.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/SimpleProjectile/SimpleProjectileData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BossCEO/Boss/CEO.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Common/FX/FXManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/Common/Cutscene/CutscenePlayer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Fuzz/LogicParamSeeds.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/PakWriter/HostFile.h"

namespace {

// Reads its parameter block as each of the effect argument blocks and runs the effects utility
// with it (placements, spawns, kills, trails, emitters); the block's first 60 bytes also go to
// itself as effect requests.
class FXUtilFuzzDriver : public BaseLogic {
public:
    // Hands the block to BaseLogic, installs Update as the update function of state 0 and asks for
    // that state. It is the one state set here, so every pass over the effect argument readers
    // goes through Update, once for each frame in which the state machine runs it.
    explicit FXUtilFuzzDriver(void* params) : BaseLogic(1, params) {
        SetStateFn(0, UpdateFn(&FXUtilFuzzDriver::Update), nullptr, nullptr);
        SetNextState(0);
    }
    // Tries the same bytes as five different argument blocks, one after another. Each Read fills a
    // zeroed local and returns false when it refuses the bytes, and the matching FXUtil call runs
    // only on a block that was accepted. One input may therefore take several of these paths in a
    // single frame, or none of them.
    void Update(float) {
        const uint8_t* block = static_cast<const uint8_t*>(GetParamData());
        // An empty input gives no block. With fewer than 4 input bytes the size word below is not
        // read either, so nothing is run.
        if (block == nullptr || smuiInputSize < 4) return;
        uint32_t size = 0;
        std::memcpy(&size, block, sizeof size);
        // The size word in the block may be any number, so it is cut down to the real input length
        // before a reader relies on it. With 40 input bytes, a word of 1000 becomes 40, while a
        // word of 16 stays 16 and the readers are told of just those 16 bytes.
        size = size > smuiInputSize ? smuiInputSize : size;
        ParamDescBlocks::FXSpawnObjArgs spawn{};
        if (ParamDescBlocks::FXSpawnObjArgs::Read(block, size, spawn)) {
            // The driver passes itself as the object to spawn at, a handle that holds good during
            // its own update.
            const GameObjHandle h = FXUtil::SpawnGameObject(&spawn, 0, kGameObjHandle_Self);
            // The spawned object is killed in the same frame. Update runs again in the following
            // frames and for later inputs, and without this each accepted block would leave one
            // more object behind. An invalid handle means nothing was spawned, so there is nothing
            // to kill.
            if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(h, nullptr);
        }
        ParamDescBlocks::FXKillParentedObjArgs kill{};
        if (ParamDescBlocks::FXKillParentedObjArgs::Read(block, size, kill)) FXUtil::KillParentedObj(&kill, kGameObjHandle_Self);
        ParamDescBlocks::FXMotionTrailArgs trail{};
        if (ParamDescBlocks::FXMotionTrailArgs::Read(block, size, trail)) FXUtil::StartFXEnableMotionTrail(&trail);
        ParamDescBlocks::FXActivateFXEmitterOnObjectArgs emitter{};
        if (ParamDescBlocks::FXActivateFXEmitterOnObjectArgs::Read(block, size, emitter)) {
            FXUtil::ActivateFXEmitterOnObject(&emitter);
        }
        ParamDescBlocks::FXPlayArgs play{};
        if (ParamDescBlocks::FXPlayArgs::Read(block, size, play)) {
            // The boolean argument follows the lowest bit of the clamped size, so both values come
            // up without using an input byte: 41 gives true, 40 gives false. The result slot is a
            // member and not a local, so its address stays good after Update returns.
            FXUtil::StartFxEventPosAtObjectThreadSafe(kGameObjHandle_Self, nullptr, &play, (size & 1) != 0, &mSlot);
        }
        // PostMessage is told to take sizeof(FXRequestData) bytes from the block, so the clamped
        // size has to cover that many. Testing the block's own size word instead would allow a
        // read past the input.
        if (size >= sizeof(FXRequestData) && gpAPILogic != nullptr) {
            // The same request bytes go out under all three request messages, so one input reaches
            // the in-world, at-object and parent-at-bone handling alike. They are posted to the
            // driver's own handle.
            const uint32_t messages[] = {kMsg_FXRequestInWorld, kMsg_FXRequestAtObject, kMsg_FXRequestParentAtBone};
            for (uint32_t m : messages) {
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, m, block, sizeof(FXRequestData),
                                        static_cast<EngineStates_e>(0xFFFFFFFFu));
            }
        }
    }
    // Real length of the current input. The object receives only a pointer to its block, so the
    // length travels through this static, which LLVMFuzzerTestOneInput sets before it spawns
    // anything.
    static uint32_t smuiInputSize;
    // Filled in by StartFxEventPosAtObjectThreadSafe. It lives as long as the driver object,
    // across the frames it is stepped for.
    FXResultSlot mSlot;
};
// Stays 0 until the first input arrives; with 0 the length test in Update returns before touching
// the block.
uint32_t FXUtilFuzzDriver::smuiInputSize = 0;
// Ties the class to the logic factory scheme. Sandbox() registers the resulting
// GLInstanciateFXUtilFuzzDriver under the class name, which is how Spawn can create the driver by
// name.
GL_LOGIC_FACTORY(FXUtilFuzzDriver)

// The fixture cutscene DemoIntro's settings block: the settings type word, then the input.
constexpr uint32_t kFuzzCutsceneResource = 0xC5000000u;  // the sandbox's first cutscene resource
// Doubles as a switch: while its data pointer is null the GetParamBlock handler gives no answer
// for the cutscene resource. RunCutsceneSettings sets it for the length of one run and puts null
// back afterwards.
GLParamBlock gFuzzCutsceneSettings;
// The tuning block of a door, switch or key under test: its type word, then the input.
constexpr uint32_t kFuzzGatedResource = 0xC6000000u;
// Works as the switch for three sandbox handlers at once (parameter block, geometry and resource
// lookup). It must be null whenever RunGatedSettings is not active, or the other classes would be
// given the fuzzed resource too.
GLParamBlock gFuzzGatedSettings;

// One sandbox for the process: the engine starts once.
sandbox::LogicSandbox& Sandbox() {
    // Created by the first call and kept until the process ends; nothing deletes it. Later inputs
    // reuse the same sandbox, so whatever one input changes in the world or in static tables is
    // still there for the next unless a helper puts it back.
    static sandbox::LogicSandbox* sb = [] {
        // Registered while the sandbox is being set up, which is before LLVMFuzzerTestOneInput
        // asks for the class count. The class loop there then meets the driver in the same way as
        // the built-in classes.
        GLAddLogicClass("FXUtilFuzzDriver", &GLInstanciateFXUtilFuzzDriver);
        sandbox::LogicSandbox* s = new sandbox::LogicSandbox;
        // Without a running engine no input could be tested, so this ends the process instead of
        // reporting inputs as passed.
        if (!s->Start()) std::abort();
        // The cutscene has to exist before RunCutsceneSettings spawns a player that names it. It
        // is set up once here and shared by all inputs.
        s->World().SetCutscene("DemoIntro", 6.0f, 2);
        // The handlers are installed once and capture nothing. They look at the two global blocks
        // at the time of each call, so setting or clearing a block changes the answers without
        // installing anything again.
        s->Answer("APIResource.GetParamBlock", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Both conditions must hold: the right resource id, and a block in place at this
            // moment. If either fails, control goes on to the cutscene test below, whose id
            // differs, so one handler serves both resources.
            if (uint32_t(c.values[0].i) == kFuzzGatedResource && gFuzzGatedSettings.GetData() != nullptr) {
                return sandbox::Value::Ptr(&gFuzzGatedSettings);
            }
            // An empty optional means that this handler has no answer for the call. It covers all
            // other resource ids, and the cutscene id while no settings block is set.
            if (uint32_t(c.values[0].i) != kFuzzCutsceneResource || gFuzzCutsceneSettings.GetData() == nullptr) return std::nullopt;
            // The address of a global is handed out, so the pointer itself remains valid for the
            // whole process. Only the data behind it comes and goes with each run.
            return sandbox::Value::Ptr(&gFuzzCutsceneSettings);
        });
        // While a door, switch or key runs on the input as its tuning, its geometry and its
        // data resource are the fuzzed block.
        s->Answer("API3dObj.GeometryGet", [](const sandbox::Call&) -> std::optional<sandbox::Value> {
            // This handler does not look at which object asks: while a gated block is set, every
            // geometry query gets the fuzzed resource. That is why the block is set only while the
            // object under test is alive, and why the handler gives no answer the rest of the
            // time.
            if (gFuzzGatedSettings.GetData() == nullptr) return std::nullopt;
            return sandbox::Value::Int(kFuzzGatedResource);
        });
        s->Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            // Answers just the lookup whose first value is 21, and only while a gated block is
            // set. Other lookups get no answer from here even during a gated run.
            if (gFuzzGatedSettings.GetData() == nullptr || uint32_t(c.values[0].i) != 21) return std::nullopt;
            return sandbox::Value::Int(kFuzzGatedResource);
        });
        return s;
    }();
    return *sb;
}

// The cutscene player on the fixture cutscene, its settings block the input: prepared, played,
// skipped and stopped over a few frames.
void RunCutsceneSettings(sandbox::LogicSandbox& sb, const std::vector<uint8_t>& input) {
    // Layout of the settings blob: total size at byte 0, type word at byte 4, input from byte 8.
    // The size counts the header as well, so 10 input bytes make an 18-byte blob whose first word
    // is 18, and an empty input leaves the bare 8-byte header.
    std::vector<uint8_t> blob(8 + input.size());
    const uint32_t size = uint32_t(blob.size()), type = CutscenePlayer::kSettingsTypeCRC;
    std::memcpy(blob.data(), &size, 4);
    std::memcpy(blob.data() + 4, &type, 4);
    if (!input.empty()) std::memcpy(blob.data() + 8, input.data(), input.size());
    // From here the GetParamBlock handler answers the cutscene resource with this blob, so it must
    // be in place before the player is spawned. The blob is a local: the global is reset to null
    // below before it goes out of scope.
    gFuzzCutsceneSettings.SetParamBlock(blob.data());
    // This buffer leaves out the first 4 bytes of the player's block, while the kOff constants
    // count from the start of the full block. Hence the length and both offsets are lowered by 4.
    // Changing one of them without the others would put the words 4 bytes away from where the
    // player reads them.
    std::vector<uint8_t> own(CutscenePlayer::kOwnBlockSize - 4, 0);
    const uint32_t prepare = 1, cutscene = 0xF35965E9u;  // DemoIntro
    // The player's own block is fixed apart from these two words and otherwise zero. Only the
    // settings resource varies with the input, so a player can be spawned for every input and the
    // fuzzing falls on the settings reader.
    std::memcpy(own.data() + CutscenePlayer::kOffPrepareNow - 4, &prepare, 4);
    std::memcpy(own.data() + CutscenePlayer::kOffResource - 4, &cutscene, 4);
    const sandbox::Obj o = sb.Spawn("CutscenePlayer", own);
    // The own block is well formed whatever the input, so a refused spawn counts as a failure and
    // stops the run.
    if (!o.Valid()) __builtin_trap();
    sb.Send(o, kMsg_CutscenePlay);
    // Eight steps of 0.05 add up to 0.4 of playing time before the skip arrives. The skip and the
    // stop then get one step each, so that their effects are carried out before the next order or
    // the unload.
    for (int frame = 0; frame < 8; ++frame) sb.Step(0.05f);
    sb.Send(o, kMsg_CutsceneSkip);
    sb.Step(0.05f);
    sb.Send(o, kMsg_CutsceneStop);
    sb.Step(0.05f);
    // The player has to be gone before its settings are taken away in the next statement. Clearing
    // them first would let a living object lose its block in the middle of a run.
    if (!sb.Unload(o)) __builtin_trap();
    gFuzzCutsceneSettings.SetParamBlock(nullptr);
    // Drops what the sandbox recorded during this run, so it is not carried into the next one.
    sb.ClearRecord();
}

// Declared ahead because RunGatedSettings needs it, while its definition stands further down
// beside the action table.
void SendActionRecord(sandbox::LogicSandbox& sb, sandbox::Obj o, uint32_t action, const std::vector<uint8_t>& input);

// The doors, switches and keys with the input as their tuning block (and as their own block),
// their messages and actions sent with it, stepped a few frames.
void RunGatedSettings(sandbox::LogicSandbox& sb, const std::vector<uint8_t>& input) {
    // One row for each class under test. The type word and the actions belong to the class; the
    // messages sent further down are common to all four.
    struct Gated {
        const char* szClass;
        // Goes to byte 4 of the tuning blob, behind the size word. SimpleDoor has 0 here, and its
        // blob carries that 0 in the same place.
        uint32_t uiType;
        // Unused slots are 0 and are skipped by the send loop. Key names two actions, so its last
        // two slots are zero-filled and only two records go out.
        uint32_t auiActions[4];
    };
    const Gated gated[] = {
        {"Switch", 0xC81B4D32u, {0x77EAB7FBu, 0xA6574556u, 0xBF83C546u, 0x6109D824u}},
        {"SecurityDoor", 0xE4D63EFCu, {0x5A301B34u, 0x7FB1883Bu, 0xE6A59C9Bu, 0x828FA833u}},
        {"Key", 0xA8810581u, {0x31604A58u, 0xAB75080Du}},
        {"SimpleDoor", 0u, {0xB3D7361Fu, 0x621DC616u, 0x8BC39B2Au, 0xC5EA5806u}},
    };
    // Each class gets a full round of its own: build the blob, set it, spawn, act, unload, clear.
    // The four never live side by side, which matters because they would all be given the one
    // global tuning block.
    for (const Gated& g : gated) {
        // Same layout as the cutscene settings: size, type, input. It is rebuilt for each class
        // because the type word at byte 4 differs from row to row.
        std::vector<uint8_t> blob(8 + input.size());
        const uint32_t size = uint32_t(blob.size());
        std::memcpy(blob.data(), &size, 4);
        std::memcpy(blob.data() + 4, &g.uiType, 4);
        if (!input.empty()) std::memcpy(blob.data() + 8, input.data(), input.size());
        // Set before the spawn, so that the object finds the fuzzed tuning from its construction
        // on, through its geometry as well as through the resource lookup.
        gFuzzGatedSettings.SetParamBlock(blob.data());
        // The raw input is also the object's own block, without the 8-byte header. The same bytes
        // thus reach two different readers in one run.
        const sandbox::Obj o = sb.Spawn(g.szClass, input);
        if (!o.Valid()) __builtin_trap();
        // One frame before the orders, so that they reach an object that has already been stepped
        // once and not one fresh from its constructor.
        sb.Step();
        // The actions come first and the plain messages after them, with no frame in between. The
        // object has to cope with all of them piling up in one state.
        for (uint32_t id : g.auiActions) {
            if (id != 0) SendActionRecord(sb, o, id, input);
        }
        // All four classes receive the same eight messages, whether or not they handle them, each
        // with the full input as its payload. An id a class does not know should simply have no
        // effect.
        for (uint32_t id : {0x2FBC73E6u, 0x102F3F92u, 0x6D28B38Eu, 0xD006E7D6u, 0x8BD02F69u, 0xCC7564CBu, 0xBB9510F7u, 5u}) {
            sb.Send(o, id, input);
        }
        for (int frame = 0; frame < 3; ++frame) sb.Step();
        // Unload first, then clear the tuning, for the same reason as in the cutscene run: a
        // living object must not lose the block it may still be reading.
        if (!sb.Unload(o)) __builtin_trap();
        gFuzzGatedSettings.SetParamBlock(nullptr);
        sb.ClearRecord();
    }
}

// Messages of the lens and camera classes that carry records, sent with the input as their
// payload too.
struct ClassMessages {
    // Compared with strcmp against the name of the spawned class. A row whose name matches no
    // spawned class is never sent, and nothing reports it, so a typing error here quietly loses
    // coverage.
    const char* szClass;
    // Eight slots at most; a class that needs more takes further rows. Slots left out are zero,
    // and the sender skips a 0 wherever it stands in the row.
    uint32_t auiMessages[8];
};
// Rows are sent in table order, and so are the ids within a row, so the order is part of the test.
// The first CEO row activates the boss, hits it twice, resets it, activates and hits it again,
// then resets and deactivates it. Ids may be repeated on purpose in this way. All rows of one
// class go to the same object, so a later row starts from the state the earlier rows left behind.
constexpr ClassMessages kPayloadMessages[] = {
    {"TargetManager", {0xC597CF90u, 0x47CDEBBCu, 0xE4046D64u}},
    {"CooldownManager", {0x151CEDEEu, 0x017DD0C3u, 0xE49EFA16u, 0x2DE0D24Cu}},
    {"ReminderManager", {0x7AF0C361u, 0x2BD6CA6Du, 0x1F42918Fu, 0x40DBB101u, 0x95C00BC6u, 0x6DCA9F99u, 0x13E5F310u}},
    {"ChallengeWaypoint", {0x81DD8878u, 0xCACAED46u, 0xD8FA3370u, 0x13E5F310u}},
    // The boss: activated, then its phase, forced decision, hold, hit, forwarded and heal orders.
    {"DemoDravex", {0x705598E1u, 0x090F81E9u, 0xE09CDC2Bu, 0x4ECDCA59u, 0xCC7564CBu, 0xBB9510F7u, 0x5B9B7C7Du, 6u}},
    {"Dravex1", {0x705598E1u, 0x090F81E9u, 0xE09CDC2Bu, 0x4ECDCA59u, 0xCC7564CBu, 0xBB9510F7u, 0x5B9B7C7Du, 6u}},
    // The first fight's controller: its timers, the boss's reports and its own orders.
    {"Dravex1Controller", {5u, 0xB177981Du, 0xB4F4BF1Eu, 0x39579484u, 0x13E5F310u, 0xAC9C2961u, 0xDD850708u, 0x2D7DD0A6u}},
    // (The forwarded animation event carries a pointer to its record: the sandbox tests send it.)
    {"Dravex1Controller", {0x35B7245Du, 0xE6538808u, 0x4B741F1Du, 0xAC5A1623u, 0xD52EB691u, 0x12BE032Au, 0xAC6A160Fu}},
    {"Dravex1Controller", {0x5380A5F5u, 0x278270C9u, 0x2BEC860Cu, 0xB8DDEEBFu, 0x6C1D6BC0u, 0xA3D29F4Bu, 0x4662BF58u, 0x3CEC065Du}},
    {"Dravex1Controller", {0xCEFACB0Eu, 0xEEA00DFFu, 0xA9BAD96Bu}},
    // The CEO boss: activated, hit, reset, deactivated.
    {"CEO", {kMsg_Activate, kMsg_HitData, kMsg_HitData, kMsg_RespawnReset, kMsg_Activate, kMsg_HitData, kMsg_Reset, kMsg_Deactivate}},
    // Its events, contacts, shots, vortex and grab orders, prompts, cues and queries.
    {"CEO", {kMsg_Activate, 6u, 7u, 32u, 35u, kMsg_PostAnimEvent, CEO::kMsg_CEOShootRocket, CEO::kMsg_CEOStartVortexFX}},
    {"CEO", {kMsg_BossVortexPuff, kMsg_BossVortexPuffEnd, CEO::kMsg_BossGrabSeize, CEO::kMsg_CEOIgnoreGrabbed,
             CEO::kMsg_CEOReleaseHero, kMsg_BossPromptShow, kMsg_BossPromptHide, kMsg_BossPromptDone}},
    {"CEO", {CEO::kMsg_PlayPortalFallCue, kMsg_IsDead, kMsg_GetWebAttachPoint, kMsg_GetTargetBone, kMsg_QueryEyeBone,
             kMsg_GetPlayerStateFlags, kMsg_GetVOSpeakerClass, kMsg_GetEnemyClass}},
    {"CEO", {5u, kMsg_Deactivate, kMsg_Reset}},
    // The tendril boss: activation, hits, forwarded records, events, timers, contacts, then its
    // own orders (teleport, grab placement and orientation, seize, puffs, damper, control, reset).
    {"MonsterTharn", {kMsg_Activate, kMsg_HitData, kMsg_ForwardAnimEvent, 6u, 5u, 7u, kMsg_PostAnimEvent, kMsg_GetWebAttachPoint}},
    {"MonsterTharn", {kMsg_TharnTeleportNow, kMsg_TharnGrabPlace, kMsg_TharnGrabOrient, kMsg_GrabPostureReset,
                      kMsg_BossVortexPuff, 105u, kMsg_TharnControlHero, kMsg_Reset}},
    // The chip fight's boss (activated, its phase, chip, health bar and decision orders) and its
    // controller (its stage, spawn, spot, cutscene, position and camera messages).
    {"Dravex6", {0x705598E1u, 0x090F81E9u, 0xADA8A939u, 0xB4727F06u, 0xA83B276Fu, 0xC431E976u, 0x0A58EEB9u, 0xADA8A939u}},
    {"Dravex6Controller", {0xB4F4BF1Eu, 0xB177981Du, 0x6FF2A522u, 0x6B2F275Fu, 0x22E9620Au, 0xCEFACB0Eu, 0x35AFD125u, 0x9C63446Du}},
    // Its web shot, goo and finishing prompt; the web shot's target and launch records; the
    // controller's goo spots and finishing input.
    {"DemoDravex", {0x705598E1u, 0xDF9D0577u, 0xBD5D640Eu, 0x1A17FFCAu, 0x6BCA2B5Au, 0x414C02BBu, 6u}},
    {"Dravex_WebShot", {0xAA40F690u, 0x0DBC5C97u, 0xD1644869u, 0xAA40F690u, 5u}},
    {"DemoDravexController", {0x22E9620Au, 0x61E43789u, 0x1C923BC5u, 0xE59BDB39u}},
    // Its grabs and attacks: the claw order, animation events (the grab connect among them), the
    // blades, the escaped grab, the release, the aggressor notice and the lethal-grab query.
    {"DemoDravex", {0x705598E1u, 0x7C392C8Cu, 6u, 0x944658F3u, 0xB9ED5F92u, 0x51BC6863u, 0x7CB8E52Fu, 0x5FFDA0DAu}},
    {"Dravex5", {0x705598E1u, 0x090F81E9u, 0xE09CDC2Bu, 0xCC7564CBu, 0xBB9510F7u, 6u, 5u}},
    // The main fight's controller: its queries, the goo's launch and release, the phase report,
    // the stillness timer and the cutscene record.
    {"DravexController", {0x22E9620Au, 0x61E43789u, 0x6B2F275Fu, 0x1C923BC5u, 0xB4F4BF1Eu, 5u, 0xCEFACB0Eu, 0xF27BC714u}},
    {"DravexController", {0x38C668FFu, 0x916FB73Eu, 0x28F09571u, 0xAE64E7DFu, 0x13E5F310u, 0xAC9C2961u, 0xDA166F17u}},
    {"DebugGameText", {0x37C79084u, 0x2DE0D24Cu, 5u}},
    {"SimpleScriptedEvents", {0xF1F4A1B3u, 0xF78F9C91u, 0x38B548ACu, 0x5FADCD98u, 0x88D915ECu, 6u, 0x2DE0D24Cu, 18}},
    // (A section start naming its own section asks for the hero's respawn, which the sandbox's
    // level without a level control never completes: the starts are the sandbox tests'.)
    {"GenericSectionControl", {0x88A247A5u, 0x9E1A5193u, 0xAC9C2961u, 0xCE31ED8Cu, 0x2DE0D24Cu, 18}},
    {"StreamedLevelControl", {0x0376710Cu, 0x319282D7u, 0x653C50AFu, 0x7B74773Du, 0x0E199652u, 0x20ADB635u, 0x3651623Cu}},
    {"CostumeManager", {0x100B2E4Du, 0xEC40BB2Du, 0x6AD906C4u, 0xBDA8DD0Cu, 0xADE03A29u, 0x759E8B41u, 0x2DE0D24Cu}},
    {"HUDButtonTip", {0xE15292B6u, 0xA983C2C8u, 0x049B34B5u, 0x54F6611Au, 0xC204DB85u, 0xFBCF4EEDu}},
    {"HUDPrompt3D", {0x705598E1u, 0x049B34B5u, 0x4C465AB4u, 0x54F6611Au, 0xC204DB85u, 0xFBCF4EEDu}},
    {"HUDVelkarSense", {0xF17D7DA5u, 0x59F5394Du, 0x1FD540ECu, 0x344941A4u, 0x049B34B5u, 0xFBCF4EEDu}},
    {"HUDGoalReminder", {0xB5617056u, 0x40ED59E5u, 0x4BFC18C7u, 0x7BF218ABu, 0xA092365Cu, 0x049B34B5u, 18u}},
    {"HUDTutorialHints", {0x049B34B5u, 0x1161DAAAu, 0x0649D236u, 0x25E776B5u, 0xA82CFF84u}},
    {"EnemyGroupManager", {0x549138F7u, 0xBB0A855Au, 0xCCDD41F7u, 0x2BCB1512u, 0x8BA794DEu, 0x154CF831u, 0x17F0B3F5u, 0x13E5F310u}},
    {"FXEnvForceFieldManager", {0x0269F331u, 5u}},
    {"PreparedCue", {12u, 0xA7C97DFDu}},
    {"MovingObject", {0x650A8D2Cu, 0xA715F990u, 0xCC7564CBu, 7u, 0x6B36D297u, 5u, 100u, 0xA7C97DFDu}},
    {"Simple3DObj", {0x7CC00014u, 7u, 5u, 0x38B548ACu, 0xB7ED1DABu, 0xF78F9C91u, 18u, 0x13E5F310u}},
    {"Simple3DObjAnimated", {0u, 18u, 0x6492B74Au, 0xF78F9C91u, 0x38B548ACu, 0xB7ED1DABu}},
    {"SimpleCostumedObject", {0x88D915ECu, 0x6AD906C4u}},
    {"AnimatedObject", {0u, 6u, 0x76130A5Au, 0x38B548ACu, 0x20CE505Du, 0x2DE0D24Cu, 0xCD45BC84u, 0xE354A62Au}},
    {"SplineAnimatedObject", {0u, 0x76130A5Au, 0xE354A62Au, 0x2DE0D24Cu}},
    {"NotificationsManager", {0x5EE3F515u, 0x4A82C838u}},
    {"DestructibleChunkManager", {0x13E5F310u}},
    {"RainChunkSpawnerManager", {0x705598E1u, 0x13E5F310u}},
    {"PickableManager", {0x1FBFF9B5u, 0xB737BD5Du, 0x9AF5DEA6u, 0x41D0B86Bu, 0xAE768DB0u, 0xCE2FF3ADu, 0x705598E1u}},
    {"VacuumManager", {0x705598E1u, 0x676DF513u}},
    {"AntiGravityManager", {0x733B012Eu, 0x0342E917u, 0xCFFBEA7Bu, 0x13E5F310u}},
    {"VelkarEssenceLauncher", {0xBF3DE17Au}},
    {"ContextualActionManager", {0x2DE0D24Cu}},
    {"HUDContextualAction", {0xDE0B8BC3u, 0x51DA1ED9u, 0x4D9A331Eu}},
    {"HUDInteractButton", {0x705598E1u, 0xF5A9CE6Cu, 0x4C465AB4u}},
    {"HUDCombatVelkar", {0x049B34B5u, 0x13E5F310u}},
    {"DemoContextual", {0x2FBC73E6u}},
    {"DamageSurfaceManager", {0xF07C5F5Cu, 0x1A515036u, 0x305B06E5u}},
    {"HealthManager", {0x040E0212u, 0x9FBD931Au, 0x7703A852u, 0x78348C62u, 0x18AAB0BDu, 0x1F34A494u, 0x2C671CBAu, 104}},
    {"ShieldManager", {0x87120F25u, 0x955ABB6Au, 0x390FBE6Cu, 0x2C671CBAu, 35, 0x1115F217u, 0xF5349B92u, 0x2DE0D24Cu}},
    {"PostFXManager", {0x20CE505Du, 0x705598E1u, 0x1A2EC460u}},
    {"CamPropertiesManager", {18, 0x13E56674u, 0x3E478003u, 0x67408154u, 0x676DF513u, 0x987AAEAEu, 0xF51589ACu}},
    {"PostFXInitializer", {0x6207B796u, 0xF5EEB3E4u, 0x6D375619u, 18}},
    {"ShadowMapInitializer", {18, 0x40E4E38Bu}},
    {"FXFogUtil", {0x705598E1u, 0x1EB6B017u, 0xF5A9CE6Cu, 0xAFB17CA4u}},
    {"CameraRubberBand", {0xA7C97DFDu, 18}},
    {"CameraWebSwing", {0x2AAA6442u, 0xA130E5D8u, 0xA7C97DFDu}},
    {"CameraWebStrike", {18, 0x3BFB8A34u, 0x6905E93Eu}},
    {"CameraWebStrikeEvade", {18}},
    {"CameraAerialAttack", {18}},
    {"CameraMarketing", {0xB657F09Du, 0xF2E5D4CCu, 0xA3570A99u}},
    {"CameraZorbastic", {0xC7E82A9Fu, 0x12A549F0u, 0x30207D49u, 0x7F28FFF1u, 18}},
    {"CameraFocus", {0xC6C5DF5Du, 18}},
    {"CameraRail", {0xC6C5DF5Du, 18}},
    {"CameraFix", {0xC0724323u, 18}},
    {"CameraSpline", {18}},
    {"CameraSplineCrawl", {0x6FFD5BFCu, 0x5AE3DF0Bu, 0x5F660557u, 0x18E7862Cu, 0xB4F17FD3u, 18}},
    {"CameraFocusAdvance", {0xC6C5DF5Du, 0x2945086Du, 18}},
    {"CameraDuoFocus", {0x0F6011FCu, 0xC0724323u, 18}},
    {"CameraChase", {0x2945086Du, 0x2296B307u, 0xEED74E77u, 0xAF2755F0u, 0xD591A039u, 0x2DE0D24Cu, 18}},
    {"SimpleCamMoment", {0x79ED6569u, 0x2DE0D24Cu}},
    {"FXEmitter", {0x94D9120Cu, 0x321A0B63u, 0x20CE505Du, 0x1BAE9201u, 0x38B548ACu, 0x405388E7u, 31, 18}},
    {"FXEmitterFadeOut", {0x94D9120Cu, 0x321A0B63u, 0xF5A9CE6Cu, 18}},
    {"FXEmitterPositionUpdater", {0x94D9120Cu, 0x705598E1u, 18}},
    {"FX3dObj", {0x20CE505Du, 0x705598E1u, 0xF5A9CE6Cu, 0x2DE0D24Cu, 5, 18}},
    {"FXSimpleInZoneSpawner", {0x705598E1u, 0x8E994834u, 0x13E5F310u}},
    {"DemoHeroVK", {0x786620A9u, 0x6C1D2E43u, 0xD7CB4675u, 0x98A80A28u, 0x0E1759A5u, 0x09F39AD2u, 0x1FE209CAu, 0x9C988044u}},
    // The bosses' placement, spawn notice and control update.
    {"DemoHeroVK", {0xDE9BD958u, 0x35291B2Bu, 0x91318711u}},
    {"VK3150", {0x786620A9u, 0x203A278Fu, 0x0B995A87u, 0xC0AF279Bu, 0x1DED6142u, 0xD7CB4675u, 0x6AD906C4u}},
    // The free fall: its start record (a short one refused), the setters, the end.
    {"VK3150", {0x796F6ED8u, 0x3D2AF27Fu, 0xF625C333u, 0xA0A934AEu, 0xFFC249D9u, 0x4E27042Bu, 0x911C9398u, 0xD7CB4675u}},
    {"StartFreefall", {0xFD095DD7u, 0xAC9C2961u}},
    {"FreefallCamTarget", {0x6FFD5BFCu, 0x78277284u}},
    {"FlyingCarSpawner", {0xDC02E92Eu, 0x705598E1u, 0xF5A9CE6Cu}},
    {"FlyingCar", {0xCA56E456u}},
    {"VK3150Ghost", {kMsg_SetDecoyOwner, kMsg_ControllerUpdate, kMsg_HitData, kMsg_DecoyStart, kMsg_Activate, 5, 32}},
    {"VK3150Ghost", {kMsg_ExternalControl, kMsg_DecoyNotifyOwner, kMsg_CostumeChanged, kMsg_DecoyStop}},
    {"VK3150_CombatGhost", {kMsg_GhostStrike, kMsg_Activate, kMsg_SetSpecialAttackPassThrough, kMsg_CostumeChanged,
                            kMsg_GetPlayerStateFlags, kMsg_Respawn}},
    {"VelkarSense3150", {0x10B23F30u, 0xF2A4A35Cu, 0xBE308466u, 0x46168CCBu, 0x2DE0D24Cu}},
    {"VelkarSenseOstral", {0x10B23F30u, 0xF2A4A35Cu, 0xBE308466u, 0x46168CCBu}},
    {"VKOstral", {kMsg_SpecialAbilityStarted, kMsg_HitData, kMsg_AttackEvaded, kMsg_EvadeCloneDone, kMsg_RenewCooldown,
                  kMsg_SetSpeedFactor, kMsg_AddTrailClone, kMsg_EvadeCloneWebShot}},
    {"VKOstral", {kMsg_CostumeChanged, kMsg_PairedObjectEvent, kMsg_ControllerUpdateRecord, kMsg_ProjectileQueryIgnore,
                  kMsg_KillPendingObject, kMsg_SpecialAbilityChanged}},
    {"VKOEvadeTrailClone", {kMsg_TrailCloneStart, kMsg_TrailCloneStopRefresh, kMsg_TrailCloneStart}},
    {"GroundWeapon", {kMsg_Activate, 7, 18, kMsg_Explode, kMsg_GroundWeaponDetonate, kMsg_LevelRespawned}},
    {"EvadeClone", {kMsg_StartEvadeClone, kMsg_AnimEvent, kMsg_StartEvadeClone}},
    {"FXDecalManager", {0xF53A33FAu}},
    {"FXLayeredDecalObj", {0x705598E1u, 0xA6DC7EF7u, 0x1514A24Bu, 0xF5A9CE6Cu, 0x13E5F310u, 0xACD3BB77u}},
    {"OpacityManager", {0x4381C8A1u, 0xC847360Cu, 0x705598E1u, 0x7E2E2D33u}},
    {"EnvironmentMatAnim", {0x480E86C7u, 35, 0x3218E163u, 35, 35}},
    {"FXMatAnimWorld", {0x705598E1u, 0xD2D0808Fu, 0xF5A9CE6Cu, 0x13E5F310u}},
    {"FXMatSwapper", {0xACD3BB77u, 0xAC9C2961u, 0x705598E1u, 0x13E5F310u, 18, 0xF5A9CE6Cu}},
    {"DemoImpactMaker", {0x705598E1u}},
    {"FXBSplineObject", {5, 0x20CE505Du, 0xEA760F21u, 0xF75B4665u, 0x13E5F310u, 0x705598E1u, 0xBA62D7E5u, 0x93DBC3C3u}},
    {"FXBoneToBone", {0x705598E1u, 0xACD3BB77u, 0x8E994834u, 0xBA62D7E5u, 5, 18}},
    {"FXSplashOnCamera", {0x705598E1u, 0xACD3BB77u, 0x13E5F310u, 18}},
    {"FXTimeRewinder", {0x705598E1u, 0xCAD8C5E0u, 5, 18}},
    {"FXGravityControl", {0x705598E1u, 0x8E994834u, 5, 6, 18, 0x13E5F310u}},
    {"FXPhysicObject", {7, 32, 0x0CF4EA8Au, 5, 18, 0xD6A2A2CFu, 0xC03F43DBu, 0x705598E1u}},
    {"FXPhysicObjectSpawner", {0xF6BB8D05u, 0xB737BD5Du, 5, 18, 0x13E5F310u}},
    {"FXHandleAnimationMessage", {0x4EC96EB2u}},
    {"FXZoneActivator", {0x705598E1u, 0xF5A9CE6Cu, 0x13E5F310u, 18}},
    {"ManagedLight", {0x705598E1u, 0xF5A9CE6Cu, 0xA7C97DFDu}},
    {"LightManager", {0xE8909EE4u, 0x5F65138Fu, 0x13E5F310u, 0x7EA38781u}},
    {"SimpleLight", {0x705598E1u, 0xF5A9CE6Cu}},
    {"FXLightAnimated", {0x705598E1u, 0xACD3BB77u, 0xF5A9CE6Cu, 0x2DE0D24Cu, 0xC48EE08Eu}},
    {"GlowManager", {0xEFBEA9A6u, 0xF3A22C42u, 0x52A11227u}},
    {"FXEmitterAnimationTime", {6, 35, 0x13E5F310u, 0x3D5E3BEFu, 0x38B548ACu, 0x6492B74Au, 0x705598E1u, 0xF5A9CE6Cu}},
    {"FXEmitterLight", {0xF75B4665u, 0x7617DCFEu, 0xF61B054Cu, 0x20CE505Du, 0x2E9E5D23u}},
    {"FXMultipleEmitterOnObject", {0x705598E1u, 0xACD3BB77u, 0xF5A9CE6Cu}},
    {"WebZipNode", {0x9389EB6Au, 0xCA56E456u, 0xC58587D5u, 0xF793F5CCu, 0x7637CD4Eu, 0x705598E1u, 0x6AF41BF3u, 0xF5A9CE6Cu}},
    // (kMsg_SetNearestToPos and kMsg_RegisterWebZipNode carry pointers: sent within the process only.)
    {"WebZipNode", {0xF7D055D8u, 0x93C546B4u, 0x5A4A4636u, 0x7876D2C1u, 0xC03B8EA4u, 0x466399F4u, 0x4082F08Bu, 0x1B775E3Du}},
    {"WebZipSpline", {0x1DD2AB29u, 0x6FFD5BFCu, 18, 0xF7D055D8u, 0x7876D2C1u, 0x93C546B4u, 0x6AF41BF3u, 0x9389EB6Au}},
    {"WebPP", {0x2FBC73E6u, 0xD88EE329u, 0x5D46F0F9u, 0xB22BA45Bu, 0x705598E1u, 0xBB9510F7u, 0x0D25EB49u, 0xA7C97DFDu}},
    {"WebPP", {0x7EC041D6u, 0xFC86B92Au, 0x2DE0D24Cu, 0x5D3D2690u}},
    {"HUDWebPP", {0x049B34B5u, 0x13E5F310u}},
    {"WebShotTarget", {kMsg_HitData, kMsg_Reset, kMsg_RespawnReset, kMsg_Activate}},
    {"SchmuSpot", {kMsg_AnimCueEnd, kMsg_MaterialAnimEnded, kMsg_Activate, kMsg_SchmuSpotStartTrap, kMsg_SchmuSpotLaunch,
                   kMsg_SchmuSpotRecall, kMsg_SchmuSpotLowThreshold, kMsg_Reset}},
    // (kMsg_ForwardAnimEvent carries a pointer to the animation's end record: sent within the process only.)
    {"SchmuSpot", {kMsg_ExternalControlEnded, kMsg_ExternalControlHitQuery, kMsg_Respawned, kMsg_SchmuSpotRemove,
                   kMsg_Deactivate, kMsg_StopAndRemove}},
    {"PromptFinish", {kMsg_PromptFinishKill, kMsg_Respawned}},
    {"EvadeClone", {kMsg_StartEvadeClone, kMsg_AnimCueEnd, kMsg_CostumeChanged, kMsg_Activate}},
    {"SpecialAbilityManager", {kMsg_SavingActive, kMsg_StartSpecialAbility, kMsg_StopSpecialAbility, kMsg_TryPerfect,
                               kMsg_AddSpecialEnergy, kMsg_PlayerDamaged, kMsg_GetMaxSpecialEnergy, kMsg_RewardUnlocked}},
    {"TimeParadoxManager", {kMsg_SetFlux, kMsg_StartFluxAttack, kMsg_AddFlux, kMsg_CanStartFluxAttack, kMsg_InfiniteFlux,
                            kMsg_RespawnReset}},
    {"HUDSpecialAttack", {kMsg_CooldownStarted, kMsg_CooldownEnded, kMsg_CooldownCancelled, kMsg_LevelRespawned}},
    {"HUDTimeParadoxFlux", {kMsg_FluxRatio, kMsg_HUDForcedFadeOut, kMsg_HUDForcedFadeIn, kMsg_UniverseChanged, kMsg_FluxHUDIgnored}},
    {"HUDTimeParadoxHidden", {kMsg_Activate, kMsg_Deactivate, kMsg_HUDForceHide}},
    {"ZoneTrigger", {kMsg_ZoneTriggerEntered, kMsg_ZoneTriggerLeft, kMsg_CheckpointReachedBroadcast, kMsg_Respawned}},
    {"TimerTrigger", {kMsg_TimerTriggerSetTime, kMsg_TimerTriggerGetTime, kMsg_CheckpointReachedBroadcast, kMsg_Respawned,
                      kMsg_RespawnReset}},
    {"ButtonTrigger", {kMsg_ButtonTriggerPressed, kMsg_ButtonTriggerSecondary, kMsg_Activate}},
    {"SyncObjGroup", {kMsg_SyncGroupAllActive}},
    {"HUDDoorTimer", {kMsg_DoorTimerSetTotal, kMsg_DoorTimerSetRemaining, kMsg_DoorTimerPause, kMsg_LevelRespawned}},
    {"HUDObjectiveCounter", {kMsg_ObjectiveCounterUpdate, kMsg_Activate, kMsg_Deactivate, kMsg_LevelRespawned}},
    {"HUDKey", {kMsg_KeyCollected, kMsg_KeyCollected, kMsg_KeyCollected, kMsg_KeyCollected, kMsg_KeyUsed, kMsg_LevelRespawned}},
    {"LegalScreen", {kMsg_LegalStart, kMsg_LegalReady, kMsg_LegalStart}},
    {"LegalControl", {kMsg_LegalReady, kMsg_LegalReady}},
    // The challenge classes (their pointer-carrying messages are left out).
    {"ChallengeManager", {kMsg_SetChallengeState, kMsg_SetChallengeRewardState, kMsg_SetRewardPackageState, kMsg_SetRewarded,
                          kMsg_GrantAllRewards, kMsg_UnlockRewardPreset, kMsg_EssenceCountChanged, kMsg_CheckpointReachedBroadcast}},
    {"ChallengeControl", {kMsg_IsChallengeRunCounted, kMsg_RespawnReset, kMsg_StartChallenge, kMsg_GetHudChallengeInfo,
                          kMsg_EndChallenge, kMsg_TrackChallenge, kMsg_StopChallenge, kMsg_UntrackChallenge}},
    {"TimerChallengeControl", {kMsg_StartChallenge, kMsg_TrackChallenge, kMsg_GetHudChallengeInfo, kMsg_StopChallenge,
                               kMsg_EndChallenge}},
    {"ComboChallengeControl", {kMsg_StartChallenge, kMsg_GetHudChallengeInfo, kMsg_EndChallenge}},
    {"CollectibleChallengeControl", {kMsg_StartChallenge, kMsg_GetHudChallengeInfo, kMsg_EndChallenge}},
    {"MinimizeHitChallengeControl", {kMsg_StartChallenge, kMsg_HeroHitNotify, kMsg_HeroHitNotify, kMsg_GetHudChallengeInfo,
                                     kMsg_EndChallenge}},
    // The challenge hub's shop and document screens.
    {"HUDUpgrade", {kMsg_Activate, kMsg_HUDGlobalsOpened, kMsg_CouldBuyReward, kMsg_InputEvent, kMsg_WindowResult,
                    kMsg_HUDAnimEnd, kMsg_HUDGlobalsClosed, kMsg_Deactivate}},
    {"HUDMemo", {kMsg_Activate, kMsg_InputEvent, kMsg_WindowResult, kMsg_Deactivate, kMsg_HUDGenericSelectorOutroDone}},
    {"HUDNewspaper", {kMsg_Activate, kMsg_SelectNewspaper, kMsg_HUDGenericSelectorIntroDone, kMsg_InputEvent,
                      kMsg_WindowResult, kMsg_Deactivate, kMsg_HUDGenericSelectorOutroDone}},
    {"FrontScreenControl", {kMsg_TitlePassed, kMsg_FrontStartGame, kMsg_Activate, 5, GameMessages::kMsg_CutsceneEnd,
                            kMsg_CutsceneStart, GameMessages::kMsg_CutscenePrepared, kMsg_Deactivate}},
    {"CacheManager", {kMsg_CacheWake, kMsg_CacheWakeAlt}},
    {"HUDStartScreen", {kMsg_Activate, kMsg_InputEvent, 5, kMsg_SaveGameExistsResult, kMsg_SelectStorage,
                        kMsg_StartScreenShowTitle, kMsg_SaveGameLoaded, kMsg_Deactivate}},
    {"HUDSavegameSelect", {kMsg_Activate, kMsg_HUDGlobalsOpened, kMsg_InputEvent, kMsg_WindowResult, kMsg_SaveGameSaved,
                           kMsg_SaveGameDoneWithoutAutoSave, kMsg_HUDGlobalsClosed, kMsg_Deactivate}},
    // (kMsg_StartLevel holds the loading busy flag until the start timer, which keeps the
    // package from unloading within the three frames.)
    {"HUDGameScreen", {kMsg_Activate, kMsg_HUDGlobalsOpened, kMsg_InputEvent, kMsg_StartMenuReset,
                       kMsg_SubScreenClosed, kMsg_HUDGlobalsClosed, 5}},
    {"HUDLevelSelect", {kMsg_Activate, kMsg_InputEvent, kMsg_WindowResult, kMsg_SaveGameSaved,
                        kMsg_HUDGenericSelectorOutroDone}},
    {"ActionFigureControl", {kMsg_FigureEnterView, kMsg_FigurePostFx, kMsg_FigureLighting, kMsg_FigureBackdrop,
                             kMsg_Deactivate}},
    {"HUDActionsFiguresOp", {kMsg_Activate, kMsg_InputEvent, kMsg_FigureBusy, kMsg_FigureReady, kMsg_FigureViewEnded,
                             kMsg_HUDLeftArrowPressed, kMsg_HUDRightArrowPressed}},
    {"HUDComicsMoviesOp", {kMsg_Activate, kMsg_InputEvent, kMsg_TransitionCovered, GameMessages::kMsg_MovieStarted, GameMessages::kMsg_MovieEnded,
                           kMsg_HUDGenericSelectorOutroDone}},
    {"HUDCharacterBiosOp", {kMsg_Activate, kMsg_InputEvent, kMsg_HUDGenericSelectorOutroDone}},
    {"HUDConceptArtOp", {kMsg_Activate, kMsg_InputEvent, kMsg_ConceptArtFadeDone, kMsg_HUDGenericSelectorOutroDone}},
    {"HUDConceptArtViewer", {kMsg_MemberCallWithArg, kMsg_MemberCallWithArg, kMsg_Deactivate}},
    {"HUDDebugLevelSelection", {kMsg_Activate, kMsg_Deactivate}},
    {"ComboScoreManager", {kMsg_ComboRecordMove, kMsg_ComboRecordMoveRequest, kMsg_ComboMarkLast, kMsg_ComboParse,
                           kMsg_ComboResetCurrent, kMsg_Reset}},
    {"ComboTrace", {kMsg_ComboInputReleased, kMsg_ComboChargeStarted, kMsg_ComboHoldStarted, kMsg_ComboHoldCompleted}},
    {"HUDHealth", {kMsg_HUDUniverseChanged, kMsg_MaxHealthChanged, kMsg_HealthSet, kMsg_HUDForcedFadeOut, kMsg_HUDForcedFadeIn}},
    {"HUDCombo", {kMsg_ComboMeterChanged, 5u, kMsg_HUDAppear}},
    {"HUDBossHealthBar", {kMsg_HUDValueUpdate, kMsg_HUDUniverseChanged, kMsg_HUDForcedFadeOut, kMsg_HUDForcedFadeIn}},
    {"HUDSpecialAbility", {kMsg_HUDForcedFadeOut, kMsg_HUDForcedFadeIn, kMsg_SpecialSettingsChanged}},
    {"HUDVelkarSenseButton", {kMsg_HUDForceHide, kMsg_Activate, kMsg_ShowVelkarSenseButton, kMsg_Deactivate}},
    {"LedgeRunSpline", {0x9389EB6Au, 0xDF8563EAu, 0x542A93BEu, 0x0470E5BAu, 0x7B6E56CDu, 0x22120D7Fu, 0xCA56E456u, 0x6AF41BF3u}},
    {"DemoSpawnPoint", {kMsg_LevelActivated, kMsg_LevelActivated}},
    {"DemoSentry", {kMsg_HitData, kMsg_ActivateAttackCol, kMsg_SetNextStateDeferred, kMsg_ExternalControl, kMsg_DemoAIProbe,
                    0, 6, 7}},
    {"DemoEnemy", {kMsg_GrabbedLift, kMsg_WebPull, kMsg_WebSlamOuch, kMsg_PullToPoint, kMsg_SetImpactAoe,
                   kMsg_PlayImpactSound, kMsg_StorePendingHit, kMsg_ForceCombatIdleFor}},
    {"DemoEnemy", {kMsg_Spawn, kMsg_QuerySpawnTargetPos, kMsg_GoToPatrolPoint, kMsg_ReplaceVOAnim, kMsg_WebStunned,
                   kMsg_TryToStartMoving, kMsg_StartBodyFX, kMsg_DeactivateAttackCol}},
    {"EnemyHuman", {kMsg_GrenadeWarning, kMsg_QueryLeapAttack, kMsg_HeroSpecialAttack, kMsg_RollMoveAdjust, kMsg_WebGrabWeapon,
                    kMsg_IncomingProjectile, 6, 7}},
    {"EnemyHuman", {kMsg_LookAwayFromPoint, kMsg_IsInCombatState, kMsg_StopShooting}},
    {"EnemyHuman", {119, kMsg_HeroStunnedWhileHeld, kMsg_ExternalControlEnded, kMsg_PreHit, 32, kMsg_SetAggressor}},
    {"EnemyCreature", {kMsg_GetPerchObject, kMsg_CanBeGrabbed, kMsg_WebStrikeEnded, kMsg_PreHit, 6, 7, 5}},
    {"EnemyCreatureMother", {kMsg_GetPerchObject, kMsg_CanBeGrabbed, kMsg_KillAndReward, 6, 7}},
    {"EnemyHeavy", {kMsg_QueryLeapAttack, kMsg_CanBeGrabbed, kMsg_ForwardAnimEvent, 6, 7}},
    {"Enemy_Zombie", {kMsg_CartDestroyed, kMsg_ZombieRetarget, kMsg_Spawn, 7}},
    // The start message carries a pointer: sent by RunGhostStarted with a record, never from data.
    {"Enemy_Ghost3150", {kMsg_IsDecoy, kMsg_DecoyNotifyOwner, kMsg_ExternalControl, kMsg_IsExternallyControlled, kMsg_PSDamperUpdate,
                         kMsg_DecoyEnergyHigh, 5, 7}},
    {"Enemy_Ghost3150", {kMsg_DecoyStop}},
    {"Enemy_Duskfell", {kMsg_FireVolley, kMsg_ProjectileQueryIgnore, kMsg_SplineEndReached, kMsg_ShowBossBar, kMsg_HideBossBar,
                        kMsg_EndLaserGrab, kMsg_GoBerserk, 6}},
    {"Enemy_Duskfell", {kMsg_LaserConnected, kMsg_PreHit, 7}},
    {"MissileHUD3150", {kMsg_MissileHUDAdd, kMsg_MissileHUDSetTarget, kMsg_HUDAppear, kMsg_MissileHUDRemove, kMsg_HUDAppear}},
    {"EnemyGrenade", {108, kMsg_ProjectileWallHit, kMsg_EffectFinished, kMsg_SetPooled, kMsg_HitResult}},
    {"EnemyEgg", {kMsg_EggPatrolZone, kMsg_EggCombatZone, kMsg_EggGeneration, kMsg_ProjectileWallHit, kMsg_EffectFinished}},
    // The weapons' hit source carries a pointer (sent within the process only): never from data.
    {"EnemyBaseWeapon", {kMsg_SetWeaponData, kMsg_ThrowObject, kMsg_WeaponMode}},
    {"EnemyMeleeWeapon", {kMsg_SetWeaponData, kMsg_ThrowObject, kMsg_WeaponMode}},
    {"EnemyShield", {kMsg_SetWeaponData, kMsg_ThrowObject, kMsg_WeaponMode}},
    {"EnemyRangedWeapon", {kMsg_SetWeaponData, kMsg_EnemyShoot, kMsg_FireShot, kMsg_StopShooting, kMsg_QueryIsShooting,
                           kMsg_StartLoopSound, kMsg_Activate, 7}},
    {"DemoCombatDummy", {kMsg_HitData, kMsg_IsDead, kMsg_GetPlayerStateFlags, kMsg_GetEnemyClass, kMsg_GetTargetBone,
                         kMsg_CanBeGrabbed, kMsg_EnvCheckAllowed, kMsg_GetEnvCheckPoint}},
    {"DemoCombatDummy", {kMsg_SetAggressor, kMsg_PullToPoint, kMsg_ForceCombatIdle, kMsg_HeroSpecialAttack,
                         kMsg_GetWebAttachPoint}},
    {"DemoWebBullet", {kMsg_SetPooled, kMsg_LaunchProjectile, kMsg_GetProjectileSpeed, kMsg_RespawnReset}},
    {"SpikeTentacle", {kMsg_HitData, kMsg_TentacleEmerge, kMsg_TentacleOneHitLeft, kMsg_TentacleRegisterPathBlock,
                       kMsg_TentacleRetracted, kMsg_HitResult, kMsg_VortexFixPosition, 7}},
    {"SlammerTentacle", {kMsg_AnimEvent, kMsg_TentacleEmerge, kMsg_TentacleClosingPuff, 0, 5, 7, kMsg_HitResult,
                         kMsg_TentacleIsHidden}},
    {"InLoopOutTentacle", {kMsg_TentacleSetAnims, kMsg_TentacleEmerge, kMsg_AnimEvent, 0, 7, kMsg_TentacleLoopOut,
                           kMsg_TentacleClosingPuff, kMsg_RenderCamMaskChanged}},
    {"MultiTentacleManager", {kMsg_MultiTentacleFloorAttack, kMsg_MultiTentacleSpawnHeader, kMsg_MultiTentacleSetLoopAnims,
                              kMsg_MultiTentacleLoopEmerge, kMsg_MultiTentacleLoopOut, kMsg_MultiTentacleHeaderTick,
                              kMsg_RespawnReset, kMsg_MultiTentacleFloorAttack}},
    {"DemoLoot", {kMsg_PickablePickedUp}},
    {"SimpleProjectile", {kMsg_SetCollisionListener, kMsg_ProjectileWallHit, kMsg_ProjectileHitPending,
                          kMsg_ProjectileHitCheck, kMsg_HitResult, kMsg_SetPooled, kMsg_EffectFinished, kMsg_RespawnReset}},
    {"Cannon", {kMsg_WeaponSetOwnerData, kMsg_WeaponStart, kMsg_WeaponUpdate, kMsg_SetAggressor, kMsg_HitResult,
                kMsg_CannonShotOnTarget, kMsg_CannonShotOffTarget, 5}},
    {"BaseCannon", {kMsg_WeaponSetOwnerData, kMsg_WeaponStart, kMsg_WeaponUpdate, kMsg_WeaponStop, kMsg_HitResult,
                    kMsg_LevelRespawned, kMsg_UniverseChanged, 5}},
    {"BaseStand", {kMsg_HitResult, kMsg_StandGetOwnerMode, kMsg_SyncGroupRegister, kMsg_LevelRespawned, 86, 0, kMsg_Respawned,
                   18}},
    {"SplineStand", {kMsg_LevelRespawned, kMsg_SyncGroupRegister, kMsg_HitResult, 86}},
    {"RotatingStand", {kMsg_LevelRespawned, kMsg_HitResult, 86, kMsg_StandGetOwnerMode}},
    {"StaticMine", {7, kMsg_Explode, kMsg_Respawned, kMsg_HitData, 86, kMsg_RespawnReset, 5}},
    {"HomingMine", {5, 32, kMsg_SetAggressor, kMsg_MineLaserOff, kMsg_Explode, 7, kMsg_HitData, kMsg_Respawned}},
    {"HomingMineIndicator", {kMsg_Activate, kMsg_LevelRespawned}},
    {"SoldierSIEGERocket", {kMsg_Explode, kMsg_SetAggressor, 108, 119, 7, 32, 5, kMsg_RemoveExploded}},
    {"Laser", {kMsg_WeaponSetOwnerData, kMsg_WeaponStart, kMsg_WeaponUpdate, kMsg_LaserOptimisation, kMsg_LaserTurnRed,
               kMsg_LaserGetLength, kMsg_HitResult, kMsg_MaterialAnimEnded}},
    {"FlameThrower", {kMsg_WeaponSetOwnerData, kMsg_WeaponStart, kMsg_WeaponUpdate, kMsg_HitResult, kMsg_WeaponStop, 5}},
    {"PatrolStand", {kMsg_HitData, kMsg_PatrolLaserUpdate, kMsg_MaterialAnimEnded, kMsg_GetTargetBone, kMsg_LevelRespawned,
                     kMsg_UniverseChanged, 0, 86}},
    {"TrackingStand", {kMsg_HitData, kMsg_SetAggressor, kMsg_MaterialAnimEnded, kMsg_GetTargetBone,
                       kMsg_LevelRespawned, kMsg_UniverseChanged, 0, 86}},
    {"DialogPlayer", {kMsg_DialogInit, kMsg_VOStarted, kMsg_VOCueEnd, kMsg_VOStopped, kMsg_IsDialogPlaying, kMsg_LevelRespawned,
                      kMsg_Reset}},
    {"DialogManager", {kMsg_DialogPlayerDone, kMsg_Reset, kMsg_VOHeroDied}},
    {"PiPManager", {kMsg_PiPPlay}},
    // (kMsg_ForwardAnimEvent carries a pointer to the animation event's record: sent within the process only.)
    {"PiPTVControl", {kMsg_PiPGetIndex, kMsg_PiPIsActive, kMsg_PiPSetWantedStatus, kMsg_DialogLineStart, kMsg_DialogLineEnd,
                      kMsg_DialogEnd, kMsg_PiPTVPlayPendingTalk, kMsg_PiPStopped}},
    {"PiPControl", {kMsg_PiPSetWantedStatus, kMsg_PiPStop, kMsg_PiPStopped, kMsg_PiPRenderOptimisation, kMsg_CutsceneAnimEvent,
                    kMsg_RespawnReset, kMsg_PiPSwitchMainRender}},
    {"PiPTimerControl", {kMsg_PiPSetWantedStatus, 5, kMsg_PiPNextStep, kMsg_PiPSuccess, kMsg_PiPTimerPause,
                         GameMessages::kMsg_CutscenePrepared, GameMessages::kMsg_CutsceneEnd, kMsg_PiPStop}},
    {"PiPNarrativeControl", {kMsg_PiPSetWantedStatus, GameMessages::kMsg_CutscenePrepared, GameMessages::kMsg_CutsceneEnd,
                             kMsg_PiPGetCameraInfo, kMsg_PiPStopped}},
    {"PiPDangerControl", {kMsg_PiPSetWantedStatus, kMsg_PiPSuccess, GameMessages::kMsg_CutscenePrepared,
                          GameMessages::kMsg_CutsceneEnd, kMsg_PiPStop}},
    {"PiPWhiteFlash", {kMsg_WhiteFlashStart, kMsg_WhiteFlashStop, kMsg_Reset}},
    {"HUDTimeLine", {kMsg_HUDAppear, kMsg_HUDForceHide, kMsg_HUDForceFadeIn, kMsg_HUDForceFadeOut, kMsg_HUDGetBaseWindow}},
    {"HUDPiPTimeLine", {kMsg_PiPTimeLineGameplay, kMsg_PiPTimeLinePiP, kMsg_PiPTimeLineStop, kMsg_HUDAppear, kMsg_HUDForceHide,
                        kMsg_HUDGetBaseWindow}},
    {"HUDPipReminder", {kMsg_Activate, kMsg_Deactivate, kMsg_HUDForceHide, kMsg_HUDAppear}},
    {"HUDPiP", {kMsg_HUDAppear, kMsg_HUDForceHide}},
    {"WebRope", {0x35F1DECCu, 0x1C663F33u, 0xA3F0E43Fu, 0xDF84249Au, 0xC29F0FA6u, 0xFC09E5B5u, 0x87CE86CCu, 0x13E5F310u}},
    {"Destructible", {0xCC7564CBu, 0xEBB59BD9u, 0x9CA9097Bu, 0x2AD08C5Fu, 0x33268D0Du, 0x7CB439ADu, 0x7E4168EDu, 0x13E5F310u}},
    {"DestructibleChunk", {0xAD2E7588u, 0x9281541Au, 0x59148845u, 0x4A5A0117u, 0xD1A982E0u, 32u, 0x6685B74Eu, 0xCC7564CBu}},
    {"InteractiveObject", {0x13E5F310u}},
    {"Collectible", {0x13E5F310u, 0x705598E1u}},
    {"HiddenVelkar", {0x30867869u, 0x38E156EAu, 0x4CBDF288u, 0x2E5C66D6u, 0x572244B1u, 0x56BEE927u, 0x89DA80CFu}},
    {"VelkarTotem", {0x2DE0D24Cu, 0x4CBDF288u, 0x2E5C66D6u, 0x30867869u, 0x31C211E6u, 0xD9843601u, 0x5D3D2690u, 0x9F5E9EAFu}},
    {"VelkarEssence", {5u, 0xD023787Du, 0x6A5892DAu, 0xC03F43DBu, 0x77E2FA71u, 0x572244B1u, 0x391E274Eu, 0x13E5F310u}},
    {"TimeParadoxSphere", {kMsg_FluxAttackTime, kMsg_GetTimeParadoxTimeLeft, kMsg_MaterialAnimEnded, kMsg_RespawnReset}},
    {"FXPortal", {kMsg_FXPortalOpen, kMsg_MaterialAnimEnded, kMsg_FXPortalLoopModel, kMsg_FXPortalLoopSelf, kMsg_FrontScreenEntered, kMsg_FXPortalNoIntroPause, kMsg_LevelRespawned, kMsg_FXPortalClose}},
    {"ButtonTip", {kMsg_ReloadParams}},
    {"ButtonPromptWindow", {kMsg_ReloadParams, kMsg_WindowResult}},
    {"TutorialScreen", {kMsg_ReloadParams, kMsg_WindowResult}},
    {"ContextualActionButton", {kMsg_Activate, kMsg_DoContextualAction, kMsg_CheckpointReachedBroadcast, kMsg_RespawnReset, kMsg_Respawned}},
    {"GalleryControl", {kMsg_LevelActivated, kMsg_Activate, kMsg_WindowResult, kMsg_Deactivate}},
    {"HUDGalleryOptions", {kMsg_Activate, kMsg_HUDGlobalsOpened, kMsg_InputEvent, kMsg_GalleryDataChanged,
                           kMsg_SubScreenClosed, kMsg_GalleryMenuReshow, kMsg_HUDGlobalsClosed, kMsg_CreditsEnded}},
    {"HUDCostumesOp", {kMsg_CostumeDataReady, kMsg_Activate, kMsg_InputEvent, kMsg_WindowResult, kMsg_RefreshButtonHelper,
                       kMsg_HUDGenericSelectorOutroDone}},
    {"HUDUnlockableStats", {kMsg_Activate, kMsg_HUDAppear, kMsg_HUDGetBaseWindow, kMsg_Deactivate}},
    {"HUDCurrentSession", {kMsg_CurrentSessionShow, kMsg_HUDAppear, 18u, kMsg_HUDGetBaseWindow}},
};

// Actions of the effect classes sent with the input as their arguments.
struct ClassActions {
    // Matched by name in the same way as in the message table, and again a class may have several
    // rows.
    const char* szClass;
    // Up to four action ids, with 0 for an unused slot. Each id is wrapped in an action record by
    // SendActionRecord and not sent as a message id of its own.
    uint32_t auiActions[4];
};
// SendPayloadMessages goes through this table before the message table, so actions reach an object
// that has not yet seen the plain messages. Longer lists are spread over rows of four:
// MonsterTharn fills six rows and uses two slots of a seventh, 26 actions in all, sent in that
// order to one object.
constexpr ClassActions kClassActions[] = {
    {"StartFreefall", {0x9AC1600Au}},
    {"FlyingCarSpawner", {0xFDB1B17Du}},
    {"OpacityManager", {0x7D1BD363u, 0xF2AF377Du, 0xADB124C5u}},
    {"Spawner", {0x57058C20u, 0x6A1F9C7Au, 0x0BC8E86Bu, 0xE53FA131u}},
    {"ArenaController", {0xEBE98884u, 0x1E66C286u, 0x30D13289u, 0xB32DA68Eu}},
    {"ChallengeWaypoint", {0x96F4C886u, 0x339DD03Au, 0xC0BFEEBBu}},
    {"DebugGameText", {0x7BB9DE04u, 0xB3A85D83u}},
    {"RainChunkSpawnerManager", {kAction_RainChunksStart, kAction_RainChunksStop}},
    {"VacuumManager", {kAction_VacuumStart, kAction_VacuumStop}},
    {"AntiGravityManager", {kAction_AntiGravityStart, kAction_GravityRestore}},
    {"Destructible", {kAction_DestructibleNextStage, kAction_ApplyImpulse, kAction_Activate, kAction_Deactivate}},
    {"VelkarEssenceLauncher", {kAction_LaunchVelkarEssences}},
    {"EnvironmentMatAnim", {0xBC8A5257u, 0x4E3025BBu}},
    {"FXMatAnimWorld", {0x6F9D377Du, 0xEF13622Au}},
    {"FXMatSwapper", {0x0A6BCE9Fu, 0x2FBD4E26u}},
    {"FXMatAnimByDistance", {0xFE2FECFBu, 0xA890B194u, 0xFDB1B17Du, 0x385494D0u}},
    {"PreparedCue", {0xE44FAB40u, 0xFCDBC800u, 0x0390634Cu}},
    {"MovingObject", {0x8280F954u, 0xBAFDBEB0u, 0x4776EC33u, 0xAE3540FCu}},
    {"Simple3DObj", {0xFDB1B17Du, 0x385494D0u}},
    {"AnimatedObject", {0xC83114D2u, 0x304D6448u, 0x38B7E9F5u}},
    {"Collectible", {kAction_CollectibleShow, kAction_CollectibleEnable, kAction_CollectibleHide, kAction_CollectibleMoveToSender}},
    {"HiddenVelkar", {kAction_Activate}},
    {"FXPortal", {kAction_FXPortalOpen, kAction_FXPortalLight, kAction_FXPortalClose}},
    {"ButtonTip", {kAction_ButtonTipShow, kAction_ButtonTipHide}},
    {"ButtonPromptWindow", {kAction_ButtonPromptOpen}},
    {"TutorialScreen", {kAction_TutorialScreenOpen}},
    {"ContextualActionButton", {kAction_ContextualButtonEnable, kAction_ContextualButtonDisable}},
    {"TimeParadoxManager", {kAction_AddFlux, kAction_FillFlux, kAction_EmptyFlux, kAction_UnlockFlux}},
    {"ZoneTrigger", {kAction_ZoneTriggerEnable, kAction_ZoneTriggerDisable}},
    {"ProximityTrigger", {kAction_ProximityTriggerEnable, kAction_ProximityTriggerDisable}},
    {"ButtonTrigger", {kAction_ButtonTriggerEnable, kAction_ButtonTriggerDisable}},
    {"TimerTrigger", {kAction_TimerStart, kAction_TimerReset, kAction_TimerStop}},
    {"MultiTimerTrigger", {kAction_TimerStart, kAction_TimerPause, kAction_TimerStop}},
    {"RandomTimerTrigger", {kAction_RandomTimerStart, kAction_RandomTimerStop}},
    {"CounterTrigger", {kAction_CounterIncrement, kAction_CounterDecrement, kAction_CounterCheck, kAction_CounterReset}},
    {"SequenceTrigger", {kAction_SequenceStep, kAction_SequenceReset}},
    {"RelayTrigger", {kAction_RelayOpen, kAction_RelayFire, kAction_RelayClose}},
    {"LoadingTrigger", {kAction_LoadingTriggerStart}},
    {"VOTrigger", {kAction_VOTriggerPlay, kAction_VOTriggerIdle}},
    {"ObjectiveCounter", {kAction_ObjectiveShow, kAction_ObjectiveIncrement, kAction_ObjectiveReset, kAction_ObjectiveHide}},
    {"HUDGenericTimer", {kAction_GenericTimerStart, kAction_GenericTimerPause, kAction_GenericTimerResume, kAction_GenericTimerHide}},
    {"HUDDoorTimer", {kAction_DoorTimerStart}},
    {"HUDFlash", {kAction_HUDFlashStart, kAction_HUDFlashStop}},
    {"FrontScreenControl", {kAction_IntroFrontScreen}},
    // The challenge manager's actions that read plain words (the list-carrying ones trust their data).
    {"ChallengeManager", {kAction_UnlockMovieReward, kAction_StopChallenge, kAction_OpenChallenge, kAction_UnlockRewardPackage}},
    {"ChallengeManager", {kAction_CountChallengeKill, kAction_UnlockCostumeReward, kAction_GrantReward, kAction_EndChallenge}},
    {"ChallengeManager", {kAction_UnlockNewspaperPackage, kAction_SetChallengeTimeModifier, kAction_UnlockScriptReward,
                          kAction_UnlockNewspaperReward}},
    {"CostumeManager", {kAction_ChangeCostume, kAction_SetCostumeDamageLevel}},
    {"RotatingStand", {kAction_StandActive, kAction_StandReverseRotation, kAction_StandSetRotation, kAction_StandOff}},
    {"SplineStand", {kAction_StandActive, kAction_StandResetMovement, kAction_StandWeaponsOn, kAction_StandOff}},
    {"BaseStand", {kAction_StandActive, kAction_StandWeaponsOn, kAction_StandWeaponsOff, kAction_Activate}},
    {"Cannon", {kAction_WeaponStart, kAction_WeaponStop}},
    {"StaticMine", {kAction_MineActivate, kAction_MineDeactivate}},
    {"HomingMine", {kAction_MineActivate, kAction_MineDeactivate}},
    {"PatrolStand", {kAction_StandActive, kAction_StandOff, kAction_Activate, kAction_Deactivate}},
    {"TrackingStand", {kAction_StandActive, kAction_StandShieldOn, kAction_StandShieldOff, kAction_StandOff}},
    {"DialogManager", {kAction_PlayDialog, kAction_StopDialog}},
    {"PiPManager", {kAction_PiPPlayIfSection, kAction_PiPPlayTV, kAction_PiPStopTV, kAction_PiPStopIndex}},
    {"PiPManager", {kAction_PiPTimeScale, kAction_PiPGlitch, kAction_PiPCustomMotion, kAction_PiPSuccess}},
    {"PiPControl", {kAction_PiPTimeScale, kAction_PiPGlitch, kAction_PiPCustomMotion, kAction_PiPSwitchMainRender}},
    {"PiPTimerControl", {kAction_PiPTimerResume, kAction_PiPTimerPause, kAction_PiPSuccess}},
    {"PiPDangerControl", {kAction_PiPSuccess, kAction_PiPTimeScale, kAction_PiPGlitch}},
    {"PiPWhiteFlash", {kAction_WhiteFlashStart, kAction_WhiteFlashStop}},
    {"HUDTimeLine", {kAction_HUDTimeLineShow, kAction_HUDDisappear}},
    {"EnvironmentManager",
     {kAction_ColMaterialSetFlags, kAction_ColMaterialSetBasicFlags, kAction_PackageSetRenderCamMask, kAction_LevelActivate}},
    // The CEO boss's level actions (the action's arguments are the input).
    {"CEO", {CEO::kAction_BossActivate, CEO::kAction_BossSetTarget, CEO::kAction_BossSetTentacleManager, CEO::kAction_CEOShowTentacle}},
    {"CEO", {CEO::kAction_CEOShowTentacle2, CEO::kAction_CEOShowStagedTentacle, CEO::kAction_CEOHideTentacle, CEO::kAction_CEOHideTentacle2}},
    {"CEO", {CEO::kAction_CEOTentacleAttack, CEO::kAction_CEOTentacleAttack2, CEO::kAction_CEOEnableEvade, CEO::kAction_CEODisableEvade}},
    {"CEO", {CEO::kAction_BossTeleport, CEO::kAction_BossStartPhase, CEO::kAction_CEOTransition, CEO::kAction_CEOQueueWebShot}},
    // The tendril boss's level actions (the action's arguments are the input).
    {"MonsterTharn", {0xFDCF3EA7u, 0xF18F8E59u, 0xD0E55C99u, 0x36D80080u}},
    {"MonsterTharn", {0xA9919BDFu, 0xD99ABA28u, 0xDF2B7C6Du, 0xB829E720u}},
    {"MonsterTharn", {0xB29C2D2Au, 0xF57993C1u, 0x6F096B30u, 0x1F625EB5u}},
    {"MonsterTharn", {0x7A7B6E58u, 0x1D059C39u, 0x6E4F8E3Cu, 0xDEE99CAAu}},
    {"MonsterTharn", {0xACB4ED25u, 0x3C7E37F6u, 0x55A42702u, 0x44E9FBD8u}},
    {"MonsterTharn", {0x18404BD6u, 0x6E20B3C8u, 0xC693606Eu, 0x60F98EACu}},
    {"MonsterTharn", {kAction_Activate, kAction_Deactivate}},
};

// Sends one action record {0, action, 0, input..., zeros} to the object.
void SendActionRecord(sandbox::LogicSandbox& sb, sandbox::Obj o, uint32_t action, const std::vector<uint8_t>& input) {
    // The receiver gets a bare pointer to the record and no length. The zeros behind the input are
    // there for handlers whose arguments are longer than the input: they read zeros inside this
    // buffer and do not run off its end. With 10 input bytes the arguments fill bytes 12 to 21 and
    // the zeros begin at byte 22.
    std::vector<uint8_t> record(12 + input.size() + FXManager::kTrustedRecordBytes, 0);
    if (!input.empty()) std::memcpy(record.data() + 12, input.data(), input.size());
    // The action id is the second of the three header words; the first and the third stay 0 from
    // the vector's fill.
    std::memcpy(record.data() + 4, &action, 4);
    DoActionData data{};
    // No object stands behind the action, so a handler that looks up its sender has to cope with
    // an invalid handle.
    data.hSender = kInvalidGameObjHandle;
    // The message carries the address of this local record, which is good only until the function
    // returns. The record must therefore not be moved into a smaller scope or resized after this
    // point.
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    // The message payload is the DoActionData structure itself, copied byte by byte, pointer
    // included. The input is reached only through pAction and is not part of the payload.
    std::memcpy(bytes.data(), &data, sizeof data);
    sb.Send(o, kMsg_DoAction, bytes);
}

// The FX manager gets every action of its table with the input as the action's arguments (the
// record's three header words, then the input, then zeros).
void SendEveryFXAction(sandbox::LogicSandbox& sb, sandbox::Obj o, const std::vector<uint8_t>& input) {
    // Takes the ids from FXManager's own table, so an action added there is covered without a
    // change here. No frame is stepped between them, so the requests of all the actions are
    // waiting together when the caller steps the sandbox.
    for (uint32_t action : FXManager::kActions) SendActionRecord(sb, o, action, input);
}

// The decal manager gets kMsg_RequestDecal with a description block made of the input (its
// size word first) and a placement matrix from the input's first 64 bytes; the harness owns
// both and passes their addresses.
void SendDecalRequests(sandbox::LogicSandbox& sb, sandbox::Obj o, const std::vector<uint8_t>& input) {
    // The size word counts itself: 20 input bytes make a block of 24. An empty input still gives a
    // valid 4-byte block that holds nothing but its size.
    std::vector<uint8_t> block(4 + input.size(), 0);
    const uint32_t size = uint32_t(block.size());
    std::memcpy(block.data(), &size, 4);
    if (!input.empty()) std::memcpy(block.data() + 4, input.data(), input.size());
    // Starting from the identity keeps the elements that a short input does not reach at sensible
    // values. With 8 input bytes the first two floats come from the input and the other fourteen
    // stay as in the identity matrix.
    BXMatrix4 matrix = BXMatrix4::sIdentity;
    // The copy is capped at the size of the matrix, so a longer input does not write beyond it.
    // The floats are taken as raw bits, and NaN and infinity can therefore occur.
    if (!input.empty()) std::memcpy(matrix.af, input.data(), input.size() < sizeof matrix.af ? input.size() : sizeof matrix.af);
    // Holds the addresses of two locals, and so does the copy made of it below. Block and matrix
    // both have to stay alive and unchanged until the last of the sends.
    FXDecalRequestData request{block.data(), &matrix};
    std::vector<uint8_t> bytes(sizeof request);
    std::memcpy(bytes.data(), &request, sizeof request);
    // The identical request goes out twelve times with no frame in between, so the manager has to
    // deal with a dozen pending requests for one description and one placement.
    for (int i = 0; i < 12; ++i) sb.Send(o, kMsg_RequestDecal, bytes);
}

// The dialog manager plays the input as a dialog resource's block (found by the first word of
// its action record) with a template player and the voice-over manager beside it.
void PlayFuzzDialog(sandbox::LogicSandbox& sb, sandbox::Obj o, const std::vector<uint8_t>& block) {
    // Links the two halves of the test: the input is stored as a resource under this id, and the
    // action record below carries the same id as its first argument word.
    constexpr uint32_t kFuzzDialog = 0xD1A10F22u;
    // Stored in the sandbox's world and not in the object, so it is set again for each input
    // before the dialog is played.
    sb.World().SetBinary(kFuzzDialog, block);
    sb.World().SetCue("FuzzLine", 0.1f);
    // The template player and the voice-over manager are spawned before the play action is sent,
    // so that the dialog manager finds both when it handles the action.
    const sandbox::Obj templ = sb.Spawn("DialogPlayer", {}, {.name = "0x166F3336"});
    const sandbox::Obj vo = sb.Spawn("VOManager", {}, {.name = "VOManager"});
    // The action's whole argument is this one word; SendActionRecord places it at byte 12 of the
    // record and adds zeros behind it.
    std::vector<uint8_t> words(4);
    std::memcpy(words.data(), &kFuzzDialog, 4);
    SendActionRecord(sb, o, kAction_PlayDialog, words);
    // The dialog gets four frames of its own here. The messages that SendPayloadMessages sends
    // next then meet a manager that has already worked on the fuzzed dialog.
    for (int frame = 0; frame < 4; ++frame) sb.Step();
    // Unlike the other helpers this one accepts a failed spawn and unloads only what exists. The
    // id comparison prevents a second unload when both names led to the same object. The dialog
    // manager itself is left alone, because it belongs to the caller.
    if ((templ.Valid() && !sb.Unload(templ)) || (vo.Valid() && vo.id != templ.id && !sb.Unload(vo))) __builtin_trap();
}

// Feeds one object everything the tables know for its class, in a fixed order: first the
// preparations special to the class, then its actions, then its messages. It never steps the
// sandbox itself apart from the dialog run, so the caller must step afterwards for queued work to
// be carried out. Both the class loop and the helpers for run-time copies go through here, which
// keeps templates and copies on the same sequence.
void SendPayloadMessages(sandbox::LogicSandbox& sb, sandbox::Obj o, const char* cls, const std::vector<uint8_t>& payload) {
    if (std::strcmp(cls, "DialogManager") == 0) PlayFuzzDialog(sb, o, payload);
    // The CEO boss's fight block and its own block read from the input (its size word first).
    if (std::strcmp(cls, "CEO") == 0) {
        // Built for the two readers alone and not given to the object. The size word counts
        // itself, so an empty payload gives a 4-byte block.
        std::vector<uint8_t> block(4 + payload.size(), 0);
        const uint32_t size = uint32_t(block.size());
        std::memcpy(block.data(), &size, 4);
        if (!payload.empty()) std::memcpy(block.data() + 4, payload.data(), payload.size());
        CEOFightArgs fight;
        CEOArgs args;
        // Both readers are expected to accept any block whose size word is true, however short it
        // is, and to fall back on their own values for what is absent. A refusal therefore traps,
        // even for an empty payload.
        if (!fight.Read(block.data(), "CEO") || !args.Read(block.data())) __builtin_trap();
        // The counts are checked before they are used: the loop below indexes aPhases up to
        // uiPhaseCount, so a count above the cap would make this check itself read past the array.
        if (fight.uiTendrilCount > CEOFightArgs::kMaxTendrils || fight.uiPhaseCount > CEOFightArgs::kMaxPhases) __builtin_trap();
        // The result is thrown away. The call is made to run the computation on ratios of any bit
        // pattern and any hit point count, where a bad conversion would show up in a sanitizer
        // build.
        for (uint32_t p = 0; p < fight.uiPhaseCount; ++p) (void)CEO::PhaseThreshold(fight.aPhases[p].fRatio, fight.uiHitPoints);
    }
    // A projectile's launch record from the input; its hit filters (function pointers) stay null.
    if (std::strcmp(cls, "SimpleProjectile") == 0 || std::strcmp(cls, "SoldierSIEGERocket") == 0 || std::strcmp(cls, "EnemyGrenade") == 0 ||
        std::strcmp(cls, "EnemyEgg") == 0) {
        // Starts as a default record, and at most kWireSize bytes of it are overwritten. A short
        // input changes the leading fields and leaves the rest at their defaults; a longer one is
        // cut off at kWireSize.
        SimpleProjectileData launch;
        if (!payload.empty()) {
            std::memcpy(&launch, payload.data(), std::min<size_t>(payload.size(), SimpleProjectileData::kWireSize));
        }
        // Done after the copy, so that no input bytes can end up in a filter slot. A slot filled
        // from the input would be called as a function at an arbitrary address.
        for (HitFilterFn& f : launch.apHitFilters) f = nullptr;
        std::vector<uint8_t> bytes(sizeof launch);
        std::memcpy(bytes.data(), &launch, sizeof launch);
        sb.Send(o, kMsg_LaunchProjectile, bytes);
    }
    // The scan goes on after a match, because a class may own several rows. For the CEO boss that
    // means sixteen actions from four rows before its first plain message.
    for (const ClassActions& a : kClassActions) {
        if (std::strcmp(a.szClass, cls) != 0) continue;
        for (uint32_t id : a.auiActions) {
            if (id != 0) SendActionRecord(sb, o, id, payload);
        }
    }
    for (const ClassMessages& m : kPayloadMessages) {
        if (std::strcmp(m.szClass, cls) != 0) continue;
        // Each message gets the same unchanged payload, whatever length its record normally has.
        // The handlers have to reject a payload that is too short by themselves, and they must
        // accept messages that come after a deactivation or reset sent earlier in the same row.
        for (uint32_t id : m.auiMessages) {
            if (id != 0) sb.Send(o, id, payload);
        }
    }
}

// The hero standing, running, then in the airborne states (jump, jump out, double jump, fail
// jump, fall, land) with the moves unlocked, with the input as its tuning: the stick from the
// input's first eight bytes and the airborne ground distance from the next four (any floats; a
// NaN lets the probe measure), jump pressed on each state's first frame, each frame with the
// physics pre- and post-update.
void RunHeroGround(sandbox::LogicSandbox& sb, sandbox::Obj o, const std::vector<uint8_t>& params) {
    // Used as they stand when the input has fewer than 8 bytes. The values are not limited here,
    // so stick positions far outside the normal range, infinities and NaN all reach the hero.
    float stick[2] = {0.5f, -1.0f};
    if (params.size() >= sizeof stick) std::memcpy(stick, params.data(), sizeof stick);
    float airGround = 0.5f;
    // Needs 12 bytes in all. An input of 8 to 11 bytes sets the stick but keeps the default ground
    // distance of 0.5.
    if (params.size() >= sizeof stick + sizeof airGround) std::memcpy(&airGround, params.data() + sizeof stick, sizeof airGround);
    for (uint32_t reward : {ChallengeManager::kReward_Jump, ChallengeManager::kReward_DoubleJump,
                            ChallengeManager::kReward_WebClimbJump}) {
        // The flag is written to the manager's static table and not to the hero, so unloading the
        // hero does not take it back. It has to be set before the loop, since the jump presses
        // below are meant to find the moves unlocked.
        ChallengeManager::smRewardDesc[reward].ucFlags = 1;
    }
    // States 4 and 5 are the ones on the ground; the other six are airborne. All eight are forced
    // on the same object in turn, so each starts from wherever the previous one left the hero.
    for (uint32_t state : {4u, 5u, 8u, 9u, 11u, 12u, 13u, 16u}) {
        // The record is three 4-byte words: the state, a zero and the ground distance. State 8
        // with the default distance is sent as 8, 0, 0.5.
        uint8_t record[12] = {};
        // On the ground the distance is fixed at 0, so the float from the input plays a part only
        // in the airborne states.
        const float ground = state <= 5u ? 0.0f : airGround;
        std::memcpy(record, &state, 4);
        std::memcpy(record + 8, &ground, 4);
        sb.Send(o, 0x6C1D2E43u, std::vector<uint8_t>(record, record + sizeof record));  // kMsg_DemoHeroVKSetState
        // Inputs 35 and 36 are the two stick axes. They keep their values in the world until they
        // are changed, so they hold for all three frames of the state.
        sb.World().SetInput(35, stick[0]);
        sb.World().SetInput(36, stick[1]);
        for (int frame = 0; frame < 3; ++frame) {
            // Input 56 is the jump button. It is down in the first of the three frames and up in
            // the other two, so every airborne state sees a fresh press and not a button that is
            // held on. Over the 24 frames of the loop that makes six presses; states 4 and 5 get
            // none.
            sb.World().SetInput(56, frame == 0 && state > 5u ? 1.0f : 0.0f);
            PSRedirector_Base_MsgData step;
            // The record carries a step of one thirtieth of a second. The same record goes out
            // with the pre-update and then the post-update, and only then does the sandbox step,
            // so the hero's logic runs after a complete physics exchange.
            step.fStep = 1.0f / 30.0f;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&step);
            const std::vector<uint8_t> payload(bytes, bytes + sizeof step);
            sb.Send(o, kMsg_PSRedirectorPreUpdate, payload);
            sb.Send(o, kMsg_PSRedirectorPostUpdate, payload);
            sb.Step();
        }
    }
    // The inputs belong to the shared world and would outlive the hero. Without this reset the
    // classes tested after it would run with the stick still pushed.
    sb.World().SetInput(35, 0.0f);
    sb.World().SetInput(36, 0.0f);
    sb.World().SetInput(56, 0.0f);
}

// The hero's grunt, footstep and effects blocks (data of the hero's tuning) read from the input
// as a block: every grunt record's draw, every footstep record and the effects block.
void RunHeroVoiceBlocks(const std::vector<uint8_t>& params) {
    // Works on static readers only, so it needs neither a spawned hero nor the sandbox. The size
    // word counts itself: 100 input bytes give a block that says 104.
    std::vector<uint8_t> block(params.size() + 4);
    const uint32_t size = uint32_t(block.size());
    std::memcpy(block.data(), &size, 4);
    if (!params.empty()) std::memcpy(block.data() + 4, params.data(), params.size());
    // Tries 64 type numbers. A type for which the block holds no readable record is passed over,
    // so a short input may run the draw for none of them.
    for (uint32_t type = 0; type < 64; ++type) {
        BaseHeroVK::GruntItem g;
        if (!BaseHeroVK::ReadGruntItem(block.data(), type, &g)) continue;
        // The draw is tried at the edges of the random range: the two smallest values, the largest
        // signed 32-bit value and the largest unsigned one. These are where a signed conversion or
        // a remainder would go wrong. Odd types pass true as the last argument and even ones
        // false, so both settings come up.
        for (uint32_t random : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            const BaseHeroVK::GruntDraw draw = BaseHeroVK::DrawGrunt(g.aiWeights, random, (type & 1) != 0);
            // Whatever weights the input holds, negative or zero ones included, the draw has to be
            // one of the known results. kGrunt_LineB is taken as the highest of them, so a result
            // added behind it needs this bound moved.
            if (draw > BaseHeroVK::kGrunt_LineB) __builtin_trap();
        }
    }
    uint32_t surface = 0, crcs[3] = {};
    // The work is done in the loop condition: the reader is called for each index until it returns
    // false, which ends the list. The limit of 65536 records keeps the loop finite even if the
    // reader never refused an index.
    for (uint32_t i = 0; i < 0x10000 && BaseHeroVK::ReadFootstepRecord(block.data(), i, &surface, crcs); ++i) {
    }
    // The effects block: cue overrides within their cap, group offsets finite.
    BaseHeroVK::HeroEffectsData effects;
    // The checks apply only to a block that was accepted; after a refusal the contents of effects
    // are not looked at.
    if (BaseHeroVK::ReadHeroEffects(block.data(), &effects)) {
        if (effects.uiCueOverrideCount > BaseHeroVK::kMaxCueOverrides) __builtin_trap();
        for (const BaseHeroVK::EffectGroupData& g : effects.aGroups) {
            // The offsets come from raw input bits, so NaN and infinity are common among them. An
            // accepted block must have them filtered out, or a single bad component could spread
            // into every position worked out from it.
            if (!std::isfinite(g.vOffset.x) || !std::isfinite(g.vOffset.y) || !std::isfinite(g.vOffset.z)) __builtin_trap();
        }
    }
}

// A run-time copy of an enemy class on the input's block with the enemy class written into it,
// activated, sent its payload messages and stepped for three frames.
void RunCopyOfClass(sandbox::LogicSandbox& sb, const char* cls, const std::vector<uint8_t>& params, uint32_t enemyClass) {
    // A copy, because the class word is written into it and the caller goes on using its own input
    // for the next class.
    std::vector<uint8_t> block = params;
    // The class word takes up bytes 12 to 15, so the block must have at least 16. A 5-byte input
    // is filled up with zeros from byte 5, and the class word then overwrites the last four bytes.
    if (block.size() < 16) block.resize(16, 0);
    std::memcpy(&block[12], &enemyClass, 4);
    const sandbox::Obj copy = sb.Spawn(cls, block, {.name = "0xFFFFFFFF"});
    // An arbitrary block has to be enough to create any of these classes, so a refused spawn is
    // treated as a failure.
    if (!copy.Valid()) __builtin_trap();
    // Activated before the table's orders, so that these meet an enemy that has been switched on.
    sb.Send(copy, 0x705598E1u, {1});
    // Passes the changed block and not the raw input, so the payload of every message also holds
    // the chosen class in bytes 12 to 15 and is never shorter than 16 bytes.
    SendPayloadMessages(sb, copy, cls, block);
    for (int frame = 0; frame < 3; ++frame) sb.Step();
    if (!sb.Unload(copy)) __builtin_trap();
}

// A ghost copy started with the input as the hero's ghost record (its size word set to the
// input's length, as a loaded record's is), hit, stopped and started again.
void RunGhostStarted(sandbox::LogicSandbox& sb, const std::vector<uint8_t>& params) {
    // The size word replaces the first four input bytes and is not put in front of them, unlike in
    // the helpers that build a block around the input. A 10-byte input stays 10 bytes long and its
    // first word becomes 10. Inputs below 4 bytes are filled up so that the word fits.
    std::vector<uint8_t> record = params;
    if (record.size() < 4) record.resize(4, 0);
    const uint32_t size = uint32_t(record.size());
    std::memcpy(record.data(), &size, 4);
    // The ghost's own block is the unchanged input; only the record sent with the start message
    // has the corrected size word.
    const sandbox::Obj ghost = sb.Spawn("Enemy_Ghost3150", params, {.name = "0xFFFFFFFF"});
    if (!ghost.Valid()) __builtin_trap();
    // The start message carries the address of the record and not its bytes. The record must stay
    // alive and must not be resized as long as the ghost may read it, so it is declared at
    // function level and is released only after the ghost has been unloaded.
    const void* pointer = record.data();
    std::vector<uint8_t> start(sizeof pointer);
    std::memcpy(start.data(), &pointer, sizeof pointer);
    sb.Send(ghost, kMsg_DecoyStart, start);
    sb.Step();
    // The last message the table holds for this class is kMsg_DecoyStop. The two hits that follow
    // therefore reach a ghost that has already been told to stop.
    SendPayloadMessages(sb, ghost, "Enemy_Ghost3150", params);
    sb.Send(ghost, kMsg_HitData, params);
    sb.Send(ghost, kMsg_HitData, params);
    // This is the second stop in a row, with no start since the one from the table, so stopping a
    // ghost that is already stopped has to be harmless.
    sb.Send(ghost, kMsg_DecoyStop, {});
    // Starts the ghost again from the same record, which shows whether a stop leaves it in a state
    // from which it can start anew. The three frames below then run the restarted ghost.
    sb.Send(ghost, kMsg_DecoyStart, start);
    for (int frame = 0; frame < 3; ++frame) sb.Step();
    if (!sb.Unload(ghost)) __builtin_trap();
}

}  // namespace

// Entry point for both builds: libFuzzer calls it by this name, and main passes it to its own
// driver. For one input it takes the registered classes in turn, each spawned, sent its messages,
// stepped and unloaded before the next, and then makes three passes over data that needs a setup
// of its own. A broken rule ends the process through a trap, so a normal return means that the
// input passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Up to 4096 bytes are taken; a longer input returns without running anything. One input goes
    // through every class and each message copies it, so its length weighs on the time of a run
    // many times over.
    if (size > 0x1000) return 0;
    sandbox::LogicSandbox& sb = Sandbox();
    // A null pointer with size 0, which main passes, gives an empty vector here. The helpers test
    // for empty before each memcpy, since the vector's data pointer may then be null.
    const std::vector<uint8_t> params(data, data + size);
    // Must be set before the loop: the FXUtilFuzzDriver object has no other way to learn how long
    // its block really is.
    FXUtilFuzzDriver::smuiInputSize = uint32_t(size);
    // Taken after Sandbox() has been called, because the first call adds the driver class to the
    // registry.
    const uint32_t count = GLLogicClassCount();
    for (uint32_t i = 0; i < count; ++i) {
        GLLogicClassInfo info{};
        // A class that is registered but not built has nothing to create, so it is passed over and
        // not counted as a failed spawn.
        if (!GLLogicClassAt(i, &info) || !info.bBuilt) continue;
        // The game's classes, the HUD element base through the sandbox's subclass, the level
        // trigger, impact maker and grabber stand-ins (their blocks are level data), the effects utility's
        // driver, the stand-in hero (activated first), the demo's no-swing zones, the contextual
        // action's, the sentry's, the training dummy's and the loot's stand-ins, the combo tracer.
        if (info.eKind != kLogicClass_Game && std::strcmp(info.szName, "SandboxHudElement") != 0 &&
            std::strcmp(info.szName, "DemoTrigger") != 0 && std::strcmp(info.szName, "DemoImpactMaker") != 0 &&
            std::strcmp(info.szName, "FXUtilFuzzDriver") != 0 && std::strcmp(info.szName, "DemoHeroVK") != 0 &&
            std::strcmp(info.szName, "NoSwingZone") != 0 && std::strcmp(info.szName, "DemoContextual") != 0 &&
            std::strcmp(info.szName, "DemoConfinedCrawl") != 0 && std::strcmp(info.szName, "DemoGrabber") != 0 &&
            std::strcmp(info.szName, "ComboTrace") != 0 &&
            std::strcmp(info.szName, "DemoSentry") != 0 && std::strcmp(info.szName, "DemoEnemy") != 0 &&
            std::strcmp(info.szName, "DemoSpawnPoint") != 0 && std::strcmp(info.szName, "DemoCombatDummy") != 0 &&
            std::strcmp(info.szName, "DemoWebBullet") != 0 &&
            std::strcmp(info.szName, "DemoLoot") != 0) {
            continue;
        }
        const sandbox::Obj o = sb.Spawn(info.szName, params);
        // Every class that gets this far must accept any bytes as its block, and also no block at
        // all. Refusing to spawn is a failure, not a way to reject bad data.
        if (!o.Valid()) __builtin_trap();
        // The hero is activated before its messages.
        if (std::strcmp(info.szName, "DemoHeroVK") == 0 || std::strcmp(info.szName, "DemoSentry") == 0 ||
            std::strcmp(info.szName, "VK3150") == 0 || std::strcmp(info.szName, "VKOstral") == 0) {
            // Goes to the hero, the sentry and the two other playable-hero classes named above,
            // ahead of everything in the tables. Other classes are activated only if their own
            // rows say so.
            sb.Send(o, 0x705598E1u, {1});
        }
        // The common part comes first and the extra passes for single classes follow on the same
        // object. They start from whatever state the table's messages left, and the three frames
        // below then run the result of everything together.
        SendPayloadMessages(sb, o, info.szName, params);
        if (std::strcmp(info.szName, "FXManager") == 0) SendEveryFXAction(sb, o, params);
        if (std::strcmp(info.szName, "FXDecalManager") == 0) SendDecalRequests(sb, o, params);
        if (std::strcmp(info.szName, "DemoHeroVK") == 0) RunHeroGround(sb, o, params);
        for (int frame = 0; frame < 3; ++frame) sb.Step();
        // An object that cannot be unloaded after this treatment, for example because it still
        // holds a loading flag, counts as a failure. It would also stay behind and disturb the
        // classes that follow.
        if (!sb.Unload(o)) __builtin_trap();
        // The enemies both as a template (named) and as a run-time copy (no name CRC); the human
        // enemy's class (any of 0-39, or beyond) comes from the input's block.
        if (std::strcmp(info.szName, "DemoEnemy") == 0 || std::strcmp(info.szName, "EnemyHuman") == 0 ||
            std::strcmp(info.szName, "EnemyCreature") == 0 || std::strcmp(info.szName, "EnemyCreatureMother") == 0 ||
            std::strcmp(info.szName, "EnemyHeavy") == 0 || std::strcmp(info.szName, "Enemy_Zombie") == 0 ||
            std::strcmp(info.szName, "Enemy_Ghost3150") == 0 || std::strcmp(info.szName, "Enemy_Duskfell") == 0) {
            // Spawned after the named template has been unloaded, so the two never exist together.
            // The copy takes the same input and the same messages but is activated first, which
            // the template was not.
            const sandbox::Obj copy = sb.Spawn(info.szName, params, {.name = "0xFFFFFFFF"});
            if (!copy.Valid()) __builtin_trap();
            sb.Send(copy, 0x705598E1u, {1});
            SendPayloadMessages(sb, copy, info.szName, params);
            for (int frame = 0; frame < 3; ++frame) sb.Step();
            if (!sb.Unload(copy)) __builtin_trap();
        }
        // A shooting kind's copy (Ranger, Gunner, the two Stunners, the hovering Gunner; one per
        // input, chosen by its length) on the input's block with its class.
        if (std::strcmp(info.szName, "EnemyHuman") == 0) {
            // The input length picks the class, so no input byte is spent on the choice. A length
            // of 12 leaves remainder 2 and picks the third entry of each list: 9 here and 10 among
            // the robots. Five neighbouring lengths together cover all entries. Both divisors are
            // the list lengths and must change with them.
            constexpr uint32_t kShooters[] = {3u, 4u, 9u, 28u, 31u};
            // And a robot's (Android, Blocker, Cleaner, LaserBot, the three-blow Android).
            constexpr uint32_t kRobots[] = {1u, 7u, 10u, 13u, 36u};
            // Two further copies for each input, one from each list. Together with the template
            // and the copy on the unchanged block above, the human enemy is spawned four times.
            for (const uint32_t enemyClass : {kShooters[params.size() % 5], kRobots[params.size() % 5]}) {
                RunCopyOfClass(sb, info.szName, params, enemyClass);
            }
        }
        // The heavy's two Crasher classes and a Berserker's on the input's block; the ghost copy
        // started with the input as the hero's ghost record.
        if (std::strcmp(info.szName, "EnemyHeavy") == 0) {
            // With only three classes there is no need to choose by length: each input runs all of
            // them, one after another.
            for (const uint32_t enemyClass : {17u, 29u, 30u}) RunCopyOfClass(sb, info.szName, params, enemyClass);
        }
        // Separate from the ordinary copy above, which never gets a start message, as that message
        // needs a real record behind its pointer.
        if (std::strcmp(info.szName, "Enemy_Ghost3150") == 0) RunGhostStarted(sb, params);
        // The Duskfell's three classes: the one who teleports away, the grabbing kind, the berserker.
        if (std::strcmp(info.szName, "Enemy_Duskfell") == 0) {
            // All three run for each input, as with the heavy, because the class decides which of
            // the enemy's behaviours the same block drives.
            for (const uint32_t enemyClass : {20u, 21u, 39u}) RunCopyOfClass(sb, info.szName, params, enemyClass);
        }
        // Cleared once for each class, after its template and all of its copies, so the record
        // does not grow over the whole class list.
        sb.ClearRecord();
    }
    // These passes come after the loop because each puts a fuzzed resource in place that the
    // classes in the loop must not see. Up to here both global blocks are null, so a cutscene
    // player or a door met in the loop ran without fuzzed settings.
    RunCutsceneSettings(sb, params);
    RunGatedSettings(sb, params);
    RunHeroVoiceBlocks(params);
    return 0;
}

#ifndef VK_LIBFUZZER
// Only built without libFuzzer, which brings a main of its own. The same entry point is used
// either way, so both builds apply the same checks.
int main(int argc, char** argv) {
    // The default of 200 runs is given twice, in the usage text and as a number behind it; the two
    // have to be changed together.
    const fuzz::DriverSetup setup{
        "fuzz_logic_params",
        "usage: fuzz_logic_params [--runs N] | INPUT...\n"
        "  runs every built game class for three frames in the logic sandbox on N seeded mutations of\n"
        "  the seed parameter blocks (default 200), or on each INPUT file once\n",
        200, 1000000ul};
    unsigned long runs = 0;
    // A result of 0 or more is final and becomes the exit code. A negative one means that the
    // mutation runs are still to be done here, with their number left in runs.
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    // The empty input is run once on purpose, whatever the mutations produce: it is the case in
    // which the classes get no parameter block at all.
    LLVMFuzzerTestOneInput(nullptr, 0);
    fuzz::RunMutations(tools::LogicParamSeeds(), runs, 0x3380, 4, LLVMFuzzerTestOneInput);
    // Reached only if no input trapped or aborted, since either of these ends the process at once.
    // The count covers the mutated inputs and leaves out the empty one above.
    std::printf("fuzz_logic_params: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
