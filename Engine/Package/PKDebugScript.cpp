// Scripted package commands for demo and test runs.
#include "Engine/Package/PKDebugScript.h"

#include <string_view>
#include <vector>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/Package/PKPackageMgrBC.h"
#include "Platform/Os/Log.h"
#include "Platform/Script/ScriptText.h"

bool PKDebugScript::Parse(const char* text, uint32_t length) {
    struct OpName {
        const char* text;
        Op_e op;
    };
    static const OpName kOps[] = {{"load", kOp_Load},
                                  {"unload", kOp_Unload},
                                  {"forceunload", kOp_ForceUnload},
                                  {"activate", kOp_Activate},
                                  {"deactivate", kOp_Deactivate}};
    platform::ScriptLines lines(text, length);
    std::vector<std::string_view> words;
    uint32_t line = 0;
    while (lines.Next(&words, &line)) {
        uint64_t frame = 0, index = 0;
        if (words.size() != 3 || !platform::ParseDecimal(words[0], 0x7FFFFFFF, &frame) ||
            !platform::ParseDecimal(words[2], 0xFFFFFFFF, &index)) {
            VK_LOG("package", "package script line %u: expected \"<frame> <command> <index>\" (decimal numbers)", line);
            continue;
        }
        Command c{uint32_t(frame), uint32_t(index), kOp_Load};
        bool known = false;
        for (const OpName& o : kOps) {
            if (words[1] == o.text) {
                c.eOp = o.op;
                known = true;
            }
        }
        if (!known) {
            VK_LOG("package", "package script line %u: unknown command \"%.*s\"", line, int(words[1].size()),
                   words[1].data());
            continue;
        }
        if (uiCount == kMaxCommands) {
            VK_LOG("package", "package script: more than %u commands, the rest ignored", kMaxCommands);
            break;
        }
        mCommands[uiCount++] = c;
    }
    return uiCount != 0;
}

bool PKDebugScript::Load(const char* path) {
    BUFileStream f;
    if (!f.Open(path, BUStream::kAcc_Read)) return false;
    const uint64_t size = f.GetSize();
    if (size == 0 || size > 0x10000) return false;
    char* text = new char[size];
    const uint32_t got = f.Read(text, uint32_t(size));
    f.Close();
    const bool ok = Parse(text, got);
    delete[] text;
    VK_LOG("package", "package script \"%s\": %u commands", path, uiCount);
    return ok;
}

void PKDebugScript::Step(uint32_t frame, PKPackageMgrBC& mgr) {
    while (uiNext < uiCount && mCommands[uiNext].uiFrame <= frame) {
        const Command& c = mCommands[uiNext];
        switch (c.eOp) {
            case kOp_Load:
                VK_LOG("package", "frame %u: script loads package %u", frame, c.uiIndex);
                mgr.LoadPackage(c.uiIndex, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
                break;
            case kOp_Unload:
                VK_LOG("package", "frame %u: script unloads package %u", frame, c.uiIndex);
                mgr.UnloadPackage(c.uiIndex);
                break;
            case kOp_ForceUnload:
                VK_LOG("package", "frame %u: script force-unloads package %u", frame, c.uiIndex);
                mgr.ForceUnloadPackage(c.uiIndex);
                break;
            case kOp_Activate:
            case kOp_Deactivate: {
                const bool on = c.eOp == kOp_Activate;
                PKPackage* p = mgr.GetPackage(c.uiIndex);
                if (!p || (p->GetStateFlags() & kPackageState_Failed)) {
                    VK_LOG("package", "frame %u: script: package %u cannot be %s", frame, c.uiIndex,
                           on ? "activated" : "deactivated");
                    break;
                }
                if (!mgr.ActivatePackage(c.uiIndex, on)) return;  // not loaded yet: retried next frame
                VK_LOG("package", "frame %u: script %s package %u", frame, on ? "activates" : "deactivates", c.uiIndex);
                break;
            }
        }
        ++uiNext;
    }
}
