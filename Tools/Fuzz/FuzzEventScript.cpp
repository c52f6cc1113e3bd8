// libFuzzer target: arbitrary bytes parsed as an event script (--events). A parse either fails
// with a message naming the script and a line, or gives events within the script's limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Applet/Applet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::AppletEventKind;
    std::vector<platform::AppletEvent> events;
    char error[512] = {0};
    const char* text = reinterpret_cast<const char*>(data);
    if (!platform::AppletParseEventScript(text, size, "fuzz", &events, error, sizeof(error))) {
        if (std::strncmp(error, "fuzz:", 5) != 0 || !events.empty()) __builtin_trap();
        return 0;
    }
    for (const platform::AppletEvent& e : events) {
        const bool menu = e.kind == AppletEventKind::kHome || e.kind == AppletEventKind::kPower;
        const bool timed = menu || e.kind == AppletEventKind::kSleep;
        if (e.frame > platform::kMaxScriptFrame || e.argument > platform::kMaxScriptMilliseconds) __builtin_trap();
        if ((e.closeAfter && !menu) || (e.argument != 0 && !timed)) __builtin_trap();
    }
    return 0;
}
