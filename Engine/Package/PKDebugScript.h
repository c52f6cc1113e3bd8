// PKDebugScript: a scripted series of package loads, activations and unloads for test runs of
// the demo, read from "T:/PackageScript.txt" (the card's debug folder) when that file exists.
#pragma once

#include <cstdint>

class PKPackageMgrBC;

// One command per line: "<frame> load|unload|forceunload|activate|deactivate <index>" (a load
// may add hexadecimal load flags, e.g. "30 load 6 4"), "<frame> delay <index> <frames>" (from
// then on every load of the package, whoever asks, starts no earlier than that many frames
// after it was asked); "<frame> optional <index>" (a failed load of the package, reported as
// always, does not end the run; the frame is not used);
// '#' starts a comment. A command runs at the first package update whose engine frame is at
// least its frame; an activation that the package cannot take yet is retried each frame.
class PKDebugScript {
public:
    static constexpr uint32_t kMaxCommands = 64;
    enum Op_e : uint8_t {
        kOp_Load, kOp_Unload, kOp_ForceUnload, kOp_Activate, kOp_Deactivate,
        kOp_Language,     // <frame> language <language id>: a language change request
        kOp_Environment,  // <frame> environment <package> <environment> <parts mask>
        kOp_Strings,      // <frame> strings <package>: every row's text, resolved through its name
        kOp_Delay,        // <frame> delay <package> <frames>: later loads of it start that late
        kOp_Optional      // <frame> optional <package>: its failed load does not end the run
    };
    static constexpr uint32_t kMaxOptional = 8;

    struct Command {
        uint32_t uiFrame;
        uint32_t uiIndex;
        Op_e eOp;
        uint32_t uiLoadFlags;  // load: optional hexadecimal load flags after the index
        uint32_t auiArgs[2];
    };

    // Parses script text (bad lines are logged and skipped). False when nothing was read.
    bool Parse(const char* text, uint32_t length);
    // Reads the script from a file of the card; false when it does not exist. Main thread.
    bool Load(const char* path);
    // Runs the commands due at this engine frame. Main thread.
    void Step(uint32_t frame, PKPackageMgrBC& mgr);
    uint32_t GetCount() const { return uiCount; }
    // Command i (i below GetCount()).
    const Command& GetCommand(uint32_t i) const { return mCommands[i < kMaxCommands ? i : 0]; }
    bool IsDone() const { return uiNext >= uiCount; }
    // Whether an "optional" line names the package.
    bool IsOptional(uint32_t index) const;

private:
    void LogStrings(uint32_t frame, PKPackageMgrBC& mgr, uint32_t index);

    Command mCommands[kMaxCommands] = {};
    uint32_t uiCount = 0;
    uint32_t uiNext = 0;
    uint32_t mauiOptional[kMaxOptional] = {};
    uint32_t uiOptionalCount = 0;
};
