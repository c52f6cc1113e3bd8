// Scripted package commands for demo and test runs.
#include "Engine/Package/PKDebugScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgrBC.h"
#include "Engine/Package/PKStringTables.h"
#include "Platform/Os/Log.h"

bool PKDebugScript::Parse(const char* text, uint32_t length) {
    uint32_t pos = 0;
    uint32_t line = 0;
    while (pos < length) {
        char buf[128];
        uint32_t n = 0;
        while (pos < length && text[pos] != '\n') {
            if (n + 1 < sizeof(buf)) buf[n++] = text[pos];
            ++pos;
        }
        ++pos;
        ++line;
        buf[n] = 0;
        if (char* hash = std::strchr(buf, '#')) *hash = 0;
        unsigned frame = 0, index = 0;
        char op[24] = {}, arg0[16] = {}, arg1[16] = {};
        const int got = std::sscanf(buf, "%u %23s %u %15s %15s", &frame, op, &index, arg0, arg1);
        if (got <= 0) continue;
        // Load flags are hexadecimal; the other commands' arguments are numbers in C notation.
        const uint32_t a0 = uint32_t(std::strtoul(arg0, nullptr, 0));
        const uint32_t a1 = uint32_t(std::strtoul(arg1, nullptr, 0));
        Command c{frame, index, kOp_Load, uint32_t(std::strtoul(arg0, nullptr, 16)), {a0, a1}};
        if (got < 3) {
            VK_LOG("package", "package script line %u: expected \"<frame> <command> <index>\"", line);
            continue;
        }
        if (!std::strcmp(op, "load")) c.eOp = kOp_Load;
        else if (!std::strcmp(op, "unload")) c.eOp = kOp_Unload;
        else if (!std::strcmp(op, "forceunload")) c.eOp = kOp_ForceUnload;
        else if (!std::strcmp(op, "activate")) c.eOp = kOp_Activate;
        else if (!std::strcmp(op, "deactivate")) c.eOp = kOp_Deactivate;
        else if (!std::strcmp(op, "language")) c.eOp = kOp_Language;
        else if (!std::strcmp(op, "environment") && got == 5) c.eOp = kOp_Environment;
        else if (!std::strcmp(op, "strings")) c.eOp = kOp_Strings;
        else {
            VK_LOG("package", "package script line %u: unknown command \"%s\"", line, op);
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
                mgr.LoadPackage(c.uiIndex, PKPackageMgrBC::kNoRequester, c.uiLoadFlags, kLoadingPriority_2);
                break;
            case kOp_Unload:
                VK_LOG("package", "frame %u: script unloads package %u", frame, c.uiIndex);
                mgr.UnloadPackage(c.uiIndex);
                break;
            case kOp_ForceUnload:
                VK_LOG("package", "frame %u: script force-unloads package %u", frame, c.uiIndex);
                mgr.ForceUnloadPackage(c.uiIndex);
                break;
            case kOp_Language:
                VK_LOG("package", "frame %u: script requests language %u", frame, c.uiIndex);
                if (gpEngineMgrPtr) gpEngineMgrPtr->SetRequestedLanguage(Languages_e(c.uiIndex));
                break;
            case kOp_Environment: {
                PKPackage* p = mgr.GetPackage(c.uiIndex);
                if (!p || !(p->GetStateFlags() & kPackageState_Loaded)) return;  // retried next frame
                VK_LOG("package", "frame %u: script sets environment %u of package %u to parts 0x%02X", frame,
                       c.auiArgs[0], c.uiIndex, c.auiArgs[1]);
                p->ActivateEnvironment(c.auiArgs[0], c.auiArgs[1]);
                break;
            }
            case kOp_Strings:
                LogStrings(frame, mgr, c.uiIndex);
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

void PKDebugScript::LogStrings(uint32_t frame, PKPackageMgrBC& mgr, uint32_t index) {
    PKPackage* p = mgr.GetPackage(index);
    const PKStringTables* set = p ? p->GetStringTables() : nullptr;
    HUDMgrBC* hud = GetHUDMgr();
    if (!set || !hud) {
        VK_LOG("string", "frame %u: package %u has no string tables", frame, index);
        return;
    }
    for (uint32_t t = 0; t < set->GetTableCount(); ++t) {
        for (const PKStringTables::Row& row : set->GetTable(t).mRows) {
            // Resolved as a game would: name CRC -> handle -> text.
            const StringHandle h = hud->FindStringHandle(row.uiCRC);
            const char16_t* text = mgr.GetLocalizedString(h, 0);
            char ascii[96];
            uint32_t n = 0;
            for (; text[n] && n + 1 < sizeof(ascii); ++n) ascii[n] = text[n] < 0x80 ? char(text[n]) : '?';
            ascii[n] = 0;
            VK_LOG("string", "frame %u: package %u column %u: row %08X -> handle %08X \"%s\"", frame, index,
                   p->GetActiveLanguageColumn(), row.uiCRC, h, ascii);
        }
    }
}
