// logicsandbox: runs one game logic class in the logic sandbox from a scenario script and
// prints the trace; lists the class registry and the message table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLGetLogicFn.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "BaseUtils/BUCrc.h"
#include "Tools/Lib/GameObjFixtures/CEOBlocks.h"
#include "Tools/Lib/GameObjFixtures/CombatBlocks.h"
#include "Tools/Lib/GameObjFixtures/ComboMovesets.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameObjFixtures/MovieBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TharnBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"
#include "Tools/Lib/GameSandbox/SandboxScript.h"
#include "Tools/Lib/GameSandbox/SandboxDialogStage.h"
#include "Tools/Lib/GameSandbox/SandboxPiPStage.h"
#include "Tools/Lib/GameSandbox/SandboxScriptedStage.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace {

const char kUsage[] =
    "usage: logicsandbox --class NAME [--params FILE] [--package N] [--script FILE] [--frames N] [--dt S]\n"
    "                   [--log CHANNELS]\n"
    "       logicsandbox --list | --messages | --areas\n"
    "Runs one logic class on an object of a generated package, with the real logic, object and HUD\n"
    "managers and recording fakes of the other facade tables, and prints the trace.\n"
    "options:\n"
    "  --class NAME    the class under test (its object is named after it)\n"
    "  --params FILE   its parameter block (lines: u8|u16|u32|i32|f32 <values> or hex <bytes>)\n"
    "  --package N     the package index of its object (default 2)\n"
    "  --script FILE   the scenario: '<frame> <action> ...' lines\n"
    "  --frames N      frames to run (default: the script's last frame, at least 1)\n"
    "  --dt S          seconds per frame (default 0.0333333)\n"
    "  --log LIST      print only the trace lines of these channels (comma-separated: camera,zone)\n"
    "  --list          print the class registry\n"
    "  --messages      print the message table\n"
    "  --areas         print the game ROM arena's areas (where input scripts start)\n"
    "  --help          print this help and exit\n";

int List() {
    sandbox::RegisterSandboxClasses();
    uint32_t built = 0;
    uint32_t demo = 0;
    uint32_t added = 0;
    const uint32_t count = GLLogicClassCount();
    for (uint32_t i = 0; i < count; ++i) {
        GLLogicClassInfo info{};
        if (!GLLogicClassAt(i, &info)) break;
        const char* kind = info.eKind == kLogicClass_Game   ? "game"
                           : info.eKind == kLogicClass_Demo ? "demo"
                                                            : "sandbox";
        std::printf("%3u %-40s %-7s %s\n", i + 1, info.szName, kind, info.bBuilt ? "built" : "-");
        if (info.eKind == kLogicClass_Game && info.bBuilt) ++built;
        if (info.eKind == kLogicClass_Demo) ++demo;
        if (info.eKind == kLogicClass_Added) ++added;
    }
    std::printf("classes: %u registered, %u built, %u demo, %u sandbox\n", kGameLogicClassCount, built, demo, added);
    return 0;
}

int Messages() {
    uint32_t count = 0;
    const GameMessageInfo* table = GameMessageTable(&count);
    std::map<uint32_t, std::string> byValue;
    std::map<std::string, uint32_t> byName;
    uint32_t duplicates = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const GameMessageInfo& m = table[i];
        if (m.uiPayloadSize == kGMsgAnySize) std::printf("0x%08X %-40s any\n", m.uiValue, m.szName);
        else std::printf("0x%08X %-40s %u\n", m.uiValue, m.szName, m.uiPayloadSize);
        auto v = byValue.find(m.uiValue);
        if (v != byValue.end() && v->second != m.szName) ++duplicates;
        auto n = byName.find(m.szName);
        if (n != byName.end() && n->second != m.uiValue) ++duplicates;
        byValue.emplace(m.uiValue, m.szName);
        byName.emplace(m.szName, m.uiValue);
    }
    std::printf("messages: %u, duplicates: %u\n", count, duplicates);
    return duplicates == 0 ? 0 : 1;
}

bool ReadText(const char* path, std::string* text) {
    std::vector<uint8_t> bytes;
    if (!tools::ReadHostFile(path, bytes)) return false;
    text->assign(bytes.begin(), bytes.end());
    return true;
}

// The trace lines of the listed channels ("camera,zone"), each ending in a newline.
std::string OnlyChannels(const std::vector<std::string>& lines, const std::string& list) {
    std::vector<std::string> tags;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) tags.push_back(" [" + list.substr(start, end - start) + "] ");
        start = end + 1;
    }
    std::string out;
    for (const std::string& l : lines) {
        for (const std::string& tag : tags) {
            if (l.find(tag) == std::string::npos) continue;
            out += l + "\n";
            break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    const char* className = nullptr;
    const char* paramsPath = nullptr;
    const char* scriptPath = nullptr;
    const char* logList = nullptr;
    uint32_t package = 2;
    uint32_t frames = 0;
    bool framesGiven = false;
    float dt = 1.0f / 30.0f;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--list") == 0) return List();
        if (std::strcmp(a, "--messages") == 0) return Messages();
        if (std::strcmp(a, "--areas") == 0) {
            const std::string table = arena::AreaTableText();
            std::fwrite(table.data(), 1, table.size(), stdout);
            return 0;
        }
        if (i + 1 >= argc) return tools::RefuseUsage(kUsage);
        const char* v = argv[++i];
        if (std::strcmp(a, "--class") == 0) {
            className = v;
        } else if (std::strcmp(a, "--params") == 0) {
            paramsPath = v;
        } else if (std::strcmp(a, "--script") == 0) {
            scriptPath = v;
        } else if (std::strcmp(a, "--log") == 0) {
            logList = v;
        } else if (std::strcmp(a, "--package") == 0) {
            if (!tools::ReadNumberOption("logicsandbox", "package index", v, 2, &package, 4095)) return 2;
        } else if (std::strcmp(a, "--frames") == 0) {
            if (!tools::ReadNumberOption("logicsandbox", "frame count", v, 1, &frames, 100000)) return 2;
            framesGiven = true;
        } else if (std::strcmp(a, "--dt") == 0) {
            char* end = nullptr;
            dt = std::strtof(v, &end);
            if (*end != 0 || !(dt > 0.0f && dt <= 1.0f)) {
                std::fprintf(stderr, "logicsandbox: bad frame time '%s' (seconds, above 0 and at most 1)\n", v);
                return 2;
            }
        } else {
            return tools::RefuseUsage(kUsage);
        }
    }
    if (className == nullptr) return tools::RefuseUsage(kUsage);
    std::vector<uint8_t> params;
    std::vector<sandbox::ScriptLine> script;
    std::string text;
    std::string error;
    if (paramsPath != nullptr) {
        if (!ReadText(paramsPath, &text)) {
            std::fprintf(stderr, "logicsandbox: cannot read %s\n", paramsPath);
            return 2;
        }
        if (!sandbox::ParseParams(text, &params, &error)) {
            std::fprintf(stderr, "logicsandbox: %s: %s\n", paramsPath, error.c_str());
            return 2;
        }
    }
    if (scriptPath != nullptr) {
        if (!ReadText(scriptPath, &text)) {
            std::fprintf(stderr, "logicsandbox: cannot read %s\n", scriptPath);
            return 2;
        }
        if (!sandbox::ParseScript(text, &script, &error)) {
            std::fprintf(stderr, "logicsandbox: %s: %s\n", scriptPath, error.c_str());
            return 2;
        }
        const std::string path = scriptPath;
        const size_t slash = path.rfind('/');
        if (!sandbox::LoadScriptResources(&script, slash == std::string::npos ? std::string(".") : path.substr(0, slash), &error)) {
            std::fprintf(stderr, "logicsandbox: %s: %s\n", scriptPath, error.c_str());
            return 2;
        }
    }
    if (!framesGiven) {
        frames = 1;
        for (const sandbox::ScriptLine& l : script) frames = l.frame > frames ? l.frame : frames;
    }
    int status = 0;
    {
        sandbox::LogicSandbox sb;
        if (GLGetLogicFn(className) == nullptr) {
            std::fprintf(stderr, "logicsandbox: no built class named %s\n", className);
            return 2;
        }
        sandbox::SpawnOptions options;
        options.package = package;
        // The game HUD's classes find their windows in their package.
        if (std::strncmp(className, "HUD", 3) == 0) sandbox::AddGameHudResources(options);
        sandbox::AddSandboxClassResources(className, options);
        // The movie player without a block of its own plays the game's movies.
        if (params.empty() && std::strcmp(className, "MoviePlayer") == 0) params = tools::MoviePlayerBlock(tools::GameMovies());
        // The combo score manager without a block of its own scores the demo's patterns.
        if (params.empty() && std::strcmp(className, "ComboScoreManager") == 0) params = tools::DemoComboScoreBlock();
        // The cutscene player without a block of its own plays the cutscene DemoIntro.
        if (params.empty() && std::strcmp(className, "CutscenePlayer") == 0) {
            tools::ParamBlockBuilder b(40);
            b.U32(16, BUCRCGenerate("DemoIntro"));
            params = b.Bytes();
        }
        // The counter and the multi-timer without a block of their own run the sandbox's
        // (thresholds 3 and 5 with wrap; 10 s down with events at 8, 5 and 2).
        if (params.empty() && std::strcmp(className, "CounterTrigger") == 0) params = tools::SandboxCounterBlock();
        // The CEO boss: its fight block (the sandbox's, CEOFight), Walk turning only; its zip
        // target is the object named 0xC0DE0002.
        if (params.empty() && std::strcmp(className, "CEO") == 0) {
            tools::CEOObject ceo;
            ceo.uiFightCRC = BUCRCGenerate("CEOFight");
            ceo.uiUsePaths = 0;
            ceo.zipTargets = {0xC0DE0002u};
            params = tools::CEOObjectBlock(ceo);
        }
        // The tendril boss without a block of its own: stage 1 without tendrils; phase 0 slow
        // walks with the tendrils off (hits stun it), phases 1 to 5 pursue by the pursuit table's
        // indices 0 to 4.
        if (params.empty() && std::strcmp(className, "MonsterTharn") == 0) {
            tools::TharnArgs tharn;
            tharn.tendrils.clear();
            tharn.phases = {{2, {2}}, {0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}};
            params = tools::TharnArgsBlock(tharn);
        }
        if (params.empty() && std::strcmp(className, "MultiTimerTrigger") == 0) params = tools::SandboxMultiTimerBlock();
        // The combat manager without a block of its own fights with the level's rows and music.
        if (params.empty() && std::strcmp(className, "CombatManager") == 0) params = tools::LevelCombatManagerBlock();
        // The streamed level control without a block of its own: sections 1 (its own package),
        // 2 (package 53, loaded once the sandbox runs) and 3 (package 54, never loaded),
        // checkpoints 10 and 11 in section 1, 20 in section 2 and 30 in section 3.
        const bool streamedLevel = params.empty() && std::strcmp(className, "StreamedLevelControl") == 0;
        if (streamedLevel) {
            tools::ParamBlockBuilder b(28);
            const std::vector<size_t> sections = b.List(16, 3, 20);
            const uint32_t packages[3] = {options.package, 53u, 54u};
            for (uint32_t i = 0; i < 3; ++i) {
                b.U32(sections[i] + 16, i + 1);
                const std::vector<size_t> p = b.List(sections[i] + 12, 1, 28);
                b.U32(p[0] + 12, packages[i]);
                b.U32(p[0] + 20, 1);
            }
            const uint32_t checkpoints[4][2] = {{10, 1}, {11, 1}, {20, 2}, {30, 3}};
            const std::vector<size_t> cps = b.List(20, 4, 24);
            for (uint32_t i = 0; i < 4; ++i) {
                b.U32(cps[i] + 12, checkpoints[i][0]);
                b.U32(cps[i] + 16, checkpoints[i][1]);
                b.U32(cps[i] + 20, 0xFFFFFFFFu);
            }
            b.U32(24, 10);
            params = b.Bytes();
        }
        // The scripted events without a block of their own play the ferry on its stage.
        const bool ferry = params.empty() && std::strcmp(className, "SimpleScriptedEvents") == 0;
        if (ferry) {
            params = sandbox::FerryEventsBlock();
            sandbox::PlaceFerryStage(sb);
            if (options.name.empty()) options.name = "Ferry";
        }
        // The dialog manager and player without a block of their own play the dialog stage's
        // dialogs, the class under test named as level data names it.
        if (params.empty() && (std::strcmp(className, "DialogManager") == 0 || std::strcmp(className, "DialogPlayer") == 0)) {
            sandbox::PlaceDialogStage(sb, className, options);
        }
        // The picture-in-picture views play on the stage of the manager and a second view.
        sandbox::PlacePiPStage(sb, className, &params);
        // The streaming manager the control declares its sections to is there before it, and
        // the level goes on from checkpoint 10 (so it starts in section 1).
        if (streamedLevel) {
            sb.Spawn("LevelStreamingManager");
            GameManager::smuiCheckpointIndex = 10;
        }
        const sandbox::Obj o = sb.Spawn(className, params, options);
        if (ferry && sb.Start()) sandbox::StartFerryStage(sb);
        if (streamedLevel && sb.Start()) LevelManager::FindLevel(53, true)->uiState = LevelManager::kState_Loaded;
        if (!sb.Start() || sb.Handle(o) == 0xFFFFFFFFu) {
            std::fprintf(stderr, "logicsandbox: the sandbox did not start\n");
            status = 1;
        } else {
            sandbox::ScriptRunner runner(sb, o);
            runner.RunFrame(script, 0);
            for (uint32_t f = 1; f <= frames; ++f) {
                sb.BeginFrame();
                runner.RunFrame(script, f);
                if (!sb.Step(dt)) break;
            }
        }
        const std::string trace = logList != nullptr ? OnlyChannels(sb.Trace(), logList) : sb.TraceText();
        std::fwrite(trace.data(), 1, trace.size(), stdout);
    }
    return status;
}
