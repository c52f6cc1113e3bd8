// Scripted platform events. The close order may come from a signal handler, so it is an
// atomic flag; everything else is touched by the main thread only.
#include "Platform/Applet/Applet.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> sCloseOrdered{false};
std::atomic<bool> sWokenByCancel{false};
uint32_t sFrame = 0;
uint32_t sCloseAfter = 0;
std::vector<AppletEvent> sScript;
size_t sNext = 0;
std::deque<AppletEvent> sFired;

void OnSignal(int) { sCloseOrdered.store(true); }

bool ParseKind(const char* word, AppletEventKind* kind) {
    struct Name {
        const char* text;
        AppletEventKind kind;
    };
    static const Name kNames[] = {{"close", AppletEventKind::kClose},
                                  {"sleep", AppletEventKind::kSleep},
                                  {"home", AppletEventKind::kHome},
                                  {"power", AppletEventKind::kPower},
                                  {"wakecancel", AppletEventKind::kWakeByCancel}};
    for (const Name& n : kNames) {
        if (std::strcmp(word, n.text) == 0) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

void Fire(const AppletEvent& e) {
    switch (e.kind) {
        case AppletEventKind::kClose:
            sCloseOrdered.store(true);
            break;
        case AppletEventKind::kWakeByCancel:
            sWokenByCancel.store(true);
            break;
        default:
            sFired.push_back(e);
            break;
    }
}

}  // namespace

void AppletReset() {
    sCloseOrdered.store(false);
    sWokenByCancel.store(false);
    sFrame = 0;
    sCloseAfter = 0;
    sScript.clear();
    sNext = 0;
    sFired.clear();
}

void AppletSetCloseAfterFrames(uint32_t frames) { sCloseAfter = frames; }

bool AppletLoadEventScript(const char* path, char* error, unsigned errorSize) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::snprintf(error, errorSize, "cannot open event script %s", path);
        return false;
    }
    std::vector<AppletEvent> events;
    char line[256];
    int lineNo = 0;
    bool ok = true;
    while (std::fgets(line, sizeof(line), f)) {
        ++lineNo;
        if (char* hash = std::strchr(line, '#')) *hash = 0;
        char word[32];
        unsigned frame = 0, arg = 0;
        int n = std::sscanf(line, "%u %31s %u", &frame, word, &arg);
        if (n <= 0) {
            char probe[2];
            if (std::sscanf(line, "%1s", probe) <= 0) continue;  // blank line
        }
        AppletEvent e{frame, AppletEventKind::kClose, n >= 3 ? arg : 0};
        if (n < 2 || !ParseKind(word, &e.kind)) {
            std::snprintf(error, errorSize, "%s:%d: expected '<frame> close|sleep|home|power|wakecancel [ms]'",
                          path, lineNo);
            ok = false;
            break;
        }
        events.push_back(e);
    }
    std::fclose(f);
    if (!ok) return false;
    for (const AppletEvent& e : events) AppletAddEvent(e);
    return true;
}

void AppletAddEvent(const AppletEvent& event) {
    // Kept sorted by frame; events of one frame keep their order.
    auto it = sScript.begin() + long(sNext);
    while (it != sScript.end() && it->frame <= event.frame) ++it;
    sScript.insert(it, event);
}

void AppletInstallSignalHandlers() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void AppletAdvanceFrame() {
    ++sFrame;
    while (sNext < sScript.size() && sScript[sNext].frame <= sFrame) Fire(sScript[sNext++]);
    if (sCloseAfter != 0 && sFrame >= sCloseAfter) sCloseOrdered.store(true);
}

uint32_t AppletFrame() { return sFrame; }

bool AppletPopEvent(AppletEvent* out) {
    if (sFired.empty()) return false;
    *out = sFired.front();
    sFired.pop_front();
    return true;
}

void AppletOrderClose() { sCloseOrdered.store(true); }
bool AppletIsCloseOrdered() { return sCloseOrdered.load(); }
bool AppletIsWokenByCancel() { return sWokenByCancel.load(); }

}  // namespace platform
