// libFuzzer target: arbitrary bytes parsed as an input script (--input). A parse either fails
// with a message naming the script and a line, or gives changes whose values lie in range; the
// start line's area is a well-formed name or none.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Hid/Hid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<platform::HidScriptChange> changes;
    bool usesDebug = false;
    char error[512] = {0};
    const char* text = reinterpret_cast<const char*>(data);
    // The start line's area: a name of the allowed characters and length, or none.
    const std::string area = platform::HidFindStartArea(text, size);
    if (area.size() > platform::kMaxStartAreaName) __builtin_trap();
    for (char c : area) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') __builtin_trap();
    }
    if (!platform::HidParseInputScript(text, size, "fuzz", &changes, &usesDebug, error, sizeof(error))) {
        if (std::strncmp(error, "fuzz:", 5) != 0 || !changes.empty()) __builtin_trap();
        return 0;
    }
    for (const platform::HidScriptChange& c : changes) {
        const platform::HidFrameState& s = c.state;
        if (c.frame > platform::kMaxInputScriptFrame || s.touchX > 319 || s.touchY > 239 || s.debugButtons > 0xFFFF)
            __builtin_trap();
        if (!s.touched && (s.touchX != 0 || s.touchY != 0)) __builtin_trap();
        for (float v : s.debugSticks) {
            if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
        }
        if ((s.debugButtons != 0) && !usesDebug) __builtin_trap();
    }
    return 0;
}
