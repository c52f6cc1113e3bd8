// Scripted package commands for demo and test runs.
#include "Engine/Package/PKDebugScript.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "BaseUtils/Stream/BUFileStream.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/KNEngineMgr.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgrBC.h"
#include "Engine/Package/PKStringTables.h"
#include "Platform/Os/Log.h"
#include "Platform/Script/ScriptText.h"

// Turns a text script into a queue of package commands and plays it against the package manager
// frame by frame. Parse reads lines such as "30 load 12 1F" (frame 30, package 12, hexadecimal
// flags 1F), logs and skips malformed ones, and appends the rest in file order; Load feeds it from
// a file. Step then runs the queue from uiNext and never sorts it, so a line for frame 50 placed
// after one for frame 100 waits until 100. Packages named by "optional" lines go to a separate
// list that IsOptional searches.
bool PKDebugScript::Parse(const char* text, uint32_t length) {
    struct OpName {
        const char* text;
        Op_e op;
        uint32_t minArgs;  // numbers after the command
        uint32_t maxArgs;
    };
    static const OpName kOps[] = {{"load", kOp_Load, 1, 2},
                                  {"unload", kOp_Unload, 1, 1},
                                  {"forceunload", kOp_ForceUnload, 1, 1},
                                  {"activate", kOp_Activate, 1, 1},
                                  {"deactivate", kOp_Deactivate, 1, 1},
                                  {"language", kOp_Language, 1, 1},
                                  {"environment", kOp_Environment, 3, 3},
                                  {"strings", kOp_Strings, 1, 1},
                                  {"delay", kOp_Delay, 2, 2},
                                  {"optional", kOp_Optional, 1, 1}};
    platform::ScriptLines lines(text, length);
    std::vector<std::string_view> words;
    uint32_t line = 0;
    while (lines.Next(&words, &line)) {
        uint64_t frame = 0, index = 0;
        // The size test comes first because it guards the reads of words[0] and words[2].
        if (words.size() < 3 || !platform::ParseDecimal(words[0], 0x7FFFFFFF, &frame) ||
            !platform::ParseDecimal(words[2], 0xFFFFFFFF, &index)) {
            VK_LOG("package", "package script line %u: expected \"<frame> <command> <index>\" (decimal numbers)", line);
            continue;
        }
        const OpName* op = nullptr;
        for (const OpName& o : kOps) {
            if (words[1] == o.text) op = &o;
        }
        if (!op) {
            VK_LOG("package", "package script line %u: unknown command \"%.*s\"", line, int(words[1].size()),
                   words[1].data());
            continue;
        }
        // Counts the index as well, which is why the smallest minArgs in the table is 1.
        const uint32_t args = uint32_t(words.size() - 2);
        Command c{uint32_t(frame), uint32_t(index), op->op, 0, {0, 0}};
        bool ok = args >= op->minArgs && args <= op->maxArgs;
        if (ok && op->op == kOp_Load && args == 2) {
            // Load flags are hexadecimal.
            const std::string flags(words[3]);
            char* end = nullptr;
            // strtoul needs a terminated string, which a view into the script text is not, hence
            // the copy in flags.
            const unsigned long v = std::strtoul(flags.c_str(), &end, 16);
            // Requiring the end of the string rejects trailing characters such as "1Fz"; the upper
            // bound matters where unsigned long is 64 bits wide and the cast below would cut the
            // value.
            ok = !flags.empty() && *end == '\0' && v <= 0xFFFFFFFFul;
            c.uiLoadFlags = uint32_t(v);
        }
        if (ok && op->op == kOp_Delay) {
            uint64_t v = 0;
            ok = platform::ParseDecimal(words[3], 0x7FFFFFFF, &v);
            c.auiArgs[0] = uint32_t(v);
        }
        // The argument count was checked above, so words[3] and words[4] exist here. "60
        // environment 5 2 3" gives index 5 and arguments 2 and 3: environment 2 of package 5,
        // parts 0x03.
        for (uint32_t a = 0; ok && op->op == kOp_Environment && a < 2; ++a) {
            uint64_t v = 0;
            ok = platform::ParseDecimal(words[3 + a], 0xFFFFFFFF, &v);
            c.auiArgs[a] = uint32_t(v);
        }
        if (!ok) {
            VK_LOG("package", "package script line %u: bad arguments for \"%s\"", line, op->text);
            continue;
        }
        // The frame number must still parse but is not used, since the package is listed at once
        // and takes no place in the command queue.
        if (op->op == kOp_Optional) {
            if (uiOptionalCount < kMaxOptional) mauiOptional[uiOptionalCount++] = uint32_t(index);
            else VK_LOG("package", "package script line %u: more than %u optional packages, ignored", line, kMaxOptional);
            continue;
        }
        // Stops the whole parse, so "optional" lines after this point are not read either.
        if (uiCount == kMaxCommands) {
            VK_LOG("package", "package script: more than %u commands, the rest ignored", kMaxCommands);
            break;
        }
        mCommands[uiCount++] = c;
    }
    // Only queued commands count: a script of nothing but "optional" lines returns false, yet its
    // packages stay listed.
    return uiCount != 0;
}

bool PKDebugScript::IsOptional(uint32_t index) const {
    for (uint32_t i = 0; i < uiOptionalCount; ++i) {
        if (mauiOptional[i] == index) return true;
    }
    return false;
}

// Returns false when the file does not open, is empty, is larger than 64 KiB or leaves no command
// queued. The count is not reset here or in Parse, so loading a second script appends to the
// first.
bool PKDebugScript::Load(const char* path) {
    BUFileStream f;
    if (!f.Open(path, BUStream::kAcc_Read)) return false;
    const uint64_t size = f.GetSize();
    if (size == 0 || size > 0x10000) return false;
    char* text = new char[size];
    const uint32_t got = f.Read(text, uint32_t(size));
    f.Close();
    // Parse gets the number of bytes actually read, as the buffer has no terminator. Commands hold
    // only numbers, not views into the text, so the buffer can be deleted right after.
    const bool ok = Parse(text, got);
    delete[] text;
    VK_LOG("package", "package script \"%s\": %u commands", path, uiCount);
    return ok;
}

// Runs every command that is due, several in one call if need be; comparing with <= also catches
// up on frames for which Step was not called. A command that has to wait returns without advancing
// uiNext, which holds back everything queued behind it and keeps the script's order.
void PKDebugScript::Step(uint32_t frame, PKPackageMgrBC& mgr) {
    while (uiNext < uiCount && mCommands[uiNext].uiFrame <= frame) {
        const Command& c = mCommands[uiNext];
        switch (c.eOp) {
            case kOp_Load:
                VK_LOG("package", "frame %u: script loads package %u", frame, c.uiIndex);
                // The result is not looked at and the queue moves on; a later "activate" or
                // "environment" line does the waiting for the package.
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
                // Without an engine manager the request is dropped, not retried.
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
            case kOp_Delay:
                // A refused delay is passed over without a log line, and the script continues.
                if (mgr.SetLoadDelay(c.uiIndex, c.auiArgs[0])) {
                    VK_LOG("package", "frame %u: script delays every load of package %u by %u frames", frame, c.uiIndex,
                           c.auiArgs[0]);
                }
                break;
            case kOp_Activate:
            case kOp_Deactivate: {
                const bool on = c.eOp == kOp_Activate;
                PKPackage* p = mgr.GetPackage(c.uiIndex);
                // A missing or failed package is given up here, because waiting for it would hold
                // up the rest of the queue; one that is merely not ready falls through to the
                // retry below.
                if (!p || (p->GetStateFlags() & kPackageState_Failed)) {
                    VK_LOG("package", "frame %u: script: package %u cannot be %s", frame, c.uiIndex,
                           on ? "activated" : "deactivated");
                    break;
                }
                if (!mgr.ActivatePackage(c.uiIndex, on)) return;  // not loaded yet: retried next frame
                VK_LOG("package", "frame %u: script %s package %u", frame, on ? "activates" : "deactivates", c.uiIndex);
                break;
            }
            case kOp_Optional:  // kept at parsing, never queued
                break;
        }
        // Reached only through a break out of the switch, so the cases that return leave the same
        // command next in line.
        ++uiNext;
    }
}

// Logs each row of each string table of the package, to show what the lookup by name CRC really
// yields. A missing package, missing tables or a missing HUD manager all end in the same log line.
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
            // Leaves room for the terminator: at most 95 characters are copied and longer text is
            // cut. UTF-16 units from 0x80 up become '?', so a character stored as a surrogate pair
            // shows as two.
            for (; text[n] && n + 1 < sizeof(ascii); ++n) ascii[n] = text[n] < 0x80 ? char(text[n]) : '?';
            ascii[n] = 0;
            VK_LOG("string", "frame %u: package %u column %u: row %08X -> handle %08X \"%s\"", frame, index,
                   p->GetActiveLanguageColumn(), row.uiCRC, h, ascii);
        }
    }
}
