// Scripted platform events and the applet protocol. The close order may come from a signal
// handler, so it is an atomic flag; the script and the frame count belong to the main thread;
// the state shared with the platform thread (sleep, menus, callbacks) is under one mutex.
#include "Platform/Applet/Applet.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace platform {
namespace {

std::atomic<bool> sCloseOrdered{false};
std::atomic<bool> sWokenByCancel{false};
std::atomic<bool> sSignalHome{false};
std::atomic<bool> sSignalSleep{false};

// Main thread only.
uint32_t sFrame = 0;
uint32_t sCloseAfter = 0;
std::vector<AppletEvent> sScript;
size_t sNext = 0;
std::deque<AppletEvent> sFired;
std::deque<uint32_t> sSleepsWaiting;  // sleep queries held back while sleep is disabled

// A piece of work for the platform thread.
struct Job {
    enum Kind : uint8_t { kQuery, kSleep, kMenu, kStop } kind;
    uint32_t milliseconds;
    bool closeAfter;
};

// Shared with the platform thread, under sAppletLock.
std::mutex sAppletLock;
std::condition_variable sChanged;
std::deque<Job> sJobs;
std::thread sThread;
bool sThreadRunning = false;
bool sQueryAnswered = false;
AppletQueryReply sQueryReply = kAppletReply_Accept;
std::atomic<bool> sActive{true};
bool sStarted = true;  // false from a menu hand-over until the platform returns control
AppletSleepQueryCallback sSleepCallback = nullptr;
uintptr_t sSleepArgument = 0;
AppletAwakeCallback sAwakeCallback = nullptr;
uintptr_t sAwakeArgument = 0;

// Main thread only.
bool sSleepEnabled = true;
bool sExpectReply = false;
uint32_t sSleepMilliseconds = 0;  // duration of the query being answered
bool sHomePressed = false;
bool sHomeHandedOver = false;  // this press has already opened the menu
uint32_t sHomeMilliseconds = 0;
bool sHomeClose = false;
bool sPowerPressed = false;
uint32_t sPowerMilliseconds = 0;
bool sPowerClose = false;

const char* ReplyName(AppletQueryReply reply) {
    switch (reply) {
        case kAppletReply_Accept:
            return "accept";
        case kAppletReply_Later:
            return "later";
        default:
            return "reject";
    }
}

void OnCloseSignal(int) { sCloseOrdered.store(true, std::memory_order_release); }
void OnHomeSignal(int) { sSignalHome.store(true, std::memory_order_release); }
void OnSleepSignal(int) { sSignalSleep.store(true, std::memory_order_release); }

// The platform thread: runs callbacks and plays the menus and sleeps.
void ThreadBody() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(sAppletLock);
            sChanged.wait(lock, [] { return !sJobs.empty(); });
            job = sJobs.front();
            sJobs.pop_front();
        }
        switch (job.kind) {
            case Job::kStop:
                return;
            case Job::kQuery: {
                AppletSleepQueryCallback cb;
                uintptr_t arg;
                {
                    std::lock_guard<std::mutex> lock(sAppletLock);
                    cb = sSleepCallback;
                    arg = sSleepArgument;
                }
                AppletQueryReply reply = cb ? cb(arg) : kAppletReply_Accept;
                std::lock_guard<std::mutex> lock(sAppletLock);
                sQueryReply = reply;
                sQueryAnswered = true;
                sChanged.notify_all();
                break;
            }
            case Job::kSleep: {
                VK_LOG("applet", "system asleep for %u ms", job.milliseconds);
                SleepMilliseconds(job.milliseconds);
                AppletAwakeCallback cb;
                uintptr_t arg;
                {
                    std::lock_guard<std::mutex> lock(sAppletLock);
                    cb = sAwakeCallback;
                    arg = sAwakeArgument;
                }
                sActive.store(true, std::memory_order_release);
                VK_LOG("applet", "system awake");
                if (cb) cb(arg);
                break;
            }
            case Job::kMenu: {
                SleepMilliseconds(job.milliseconds);
                if (job.closeAfter) sCloseOrdered.store(true, std::memory_order_release);
                std::lock_guard<std::mutex> lock(sAppletLock);
                sActive.store(true, std::memory_order_release);
                sStarted = true;
                sChanged.notify_all();
                break;
            }
        }
    }
}

void StartThread() {
    std::lock_guard<std::mutex> lock(sAppletLock);
    if (sThreadRunning) return;
    sThread = std::thread(ThreadBody);
    sThreadRunning = true;
}

void StopThread() {
    {
        std::lock_guard<std::mutex> lock(sAppletLock);
        if (!sThreadRunning) return;
        sJobs.push_back(Job{Job::kStop, 0, false});
        sChanged.notify_all();
    }
    sThread.join();
    std::lock_guard<std::mutex> lock(sAppletLock);
    sThreadRunning = false;
    sJobs.clear();
}

// Joins the platform thread when the process ends normally.
struct ThreadStopper {
    ~ThreadStopper() { StopThread(); }
} sThreadStopper;

void Post(const Job& job) {
    StartThread();
    std::lock_guard<std::mutex> lock(sAppletLock);
    sJobs.push_back(job);
    sChanged.notify_all();
}

// Runs the sleep-query callback on the platform thread and acts on its answer.
void QuerySleep(uint32_t milliseconds) {
    {
        std::lock_guard<std::mutex> lock(sAppletLock);
        sQueryAnswered = false;
    }
    Post(Job{Job::kQuery, 0, false});
    AppletQueryReply reply;
    {
        std::unique_lock<std::mutex> lock(sAppletLock);
        sChanged.wait(lock, [] { return sQueryAnswered; });
        reply = sQueryReply;
    }
    VK_LOG("applet", "sleep query: the application answers %s", ReplyName(reply));
    sSleepMilliseconds = milliseconds;
    if (reply == kAppletReply_Later) {
        sExpectReply = true;
    } else if (reply == kAppletReply_Accept) {
        sActive.store(false, std::memory_order_release);
        Post(Job{Job::kSleep, milliseconds, false});
    }
}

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
            VK_LOG("applet", "frame %u: close order", sFrame);
            sCloseOrdered.store(true, std::memory_order_release);
            return;
        case AppletEventKind::kWakeByCancel:
            VK_LOG("applet", "frame %u: woken by cancel", sFrame);
            sWokenByCancel.store(true, std::memory_order_release);
            return;
        case AppletEventKind::kSleep:
            VK_LOG("applet", "frame %u: sleep requested (%u ms)", sFrame, e.argument);
            sSleepsWaiting.push_back(e.argument);
            break;
        case AppletEventKind::kHome:
            VK_LOG("applet", "frame %u: HOME button pressed (menu %u ms%s)", sFrame, e.argument,
                   e.closeAfter ? ", then close" : "");
            sHomePressed = true;
            sHomeHandedOver = false;
            sHomeMilliseconds = e.argument;
            sHomeClose = e.closeAfter;
            break;
        case AppletEventKind::kPower:
            VK_LOG("applet", "frame %u: power button pressed (menu %u ms%s)", sFrame, e.argument,
                   e.closeAfter ? ", then close" : "");
            sPowerPressed = true;
            sPowerMilliseconds = e.argument;
            sPowerClose = e.closeAfter;
            break;
    }
    if (sFired.size() < 256) sFired.push_back(e);
}

// Starts the next held sleep query when sleep is allowed and no other is being answered.
void StartWaitingSleep() {
    if (!sSleepEnabled || sExpectReply || sSleepsWaiting.empty() || !sActive.load(std::memory_order_acquire))
        return;
    uint32_t ms = sSleepsWaiting.front();
    sSleepsWaiting.pop_front();
    QuerySleep(ms);
}

void HandOver(uint32_t milliseconds, bool closeAfter) {
    {
        std::lock_guard<std::mutex> lock(sAppletLock);
        sStarted = false;
    }
    sActive.store(false, std::memory_order_release);
    Post(Job{Job::kMenu, milliseconds, closeAfter});
}

}  // namespace

void AppletReset() {
    StopThread();
    sCloseOrdered.store(false);
    sWokenByCancel.store(false);
    sSignalHome.store(false);
    sSignalSleep.store(false);
    sFrame = 0;
    sCloseAfter = 0;
    sScript.clear();
    sNext = 0;
    sFired.clear();
    sSleepsWaiting.clear();
    {
        std::lock_guard<std::mutex> lock(sAppletLock);
        sQueryAnswered = false;
        sStarted = true;
        sSleepCallback = nullptr;
        sAwakeCallback = nullptr;
        sSleepArgument = sAwakeArgument = 0;
    }
    sActive.store(true);
    sSleepEnabled = true;
    sExpectReply = false;
    sSleepMilliseconds = 0;
    sHomePressed = sHomeClose = sHomeHandedOver = false;
    sPowerPressed = sPowerClose = false;
    sHomeMilliseconds = sPowerMilliseconds = 0;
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
        char probe[2];
        if (std::sscanf(line, "%1s", probe) <= 0) continue;  // blank line
        char word[32] = {0};
        char tail[32] = {0};
        char extra[2] = {0};
        unsigned frame = 0, arg = 0;
        int n = std::sscanf(line, "%u %31s %u %31s %1s", &frame, word, &arg, tail, extra);
        AppletEvent e{frame, AppletEventKind::kClose, n >= 3 ? arg : 0, false};
        bool good = n >= 2 && n <= 4 && ParseKind(word, &e.kind);
        if (good && n == 4) {
            // Only a menu may end in a close.
            good = std::strcmp(tail, "close") == 0 &&
                   (e.kind == AppletEventKind::kHome || e.kind == AppletEventKind::kPower);
            e.closeAfter = good;
        }
        if (!good) {
            std::snprintf(error, errorSize,
                          "%s:%d: expected '<frame> close|sleep|home|power|wakecancel [ms] [close]'", path,
                          lineNo);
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
    std::signal(SIGINT, OnCloseSignal);
    std::signal(SIGTERM, OnCloseSignal);
    std::signal(SIGUSR1, OnHomeSignal);
    std::signal(SIGUSR2, OnSleepSignal);
}

void AppletSetSleepQueryCallback(AppletSleepQueryCallback callback, uintptr_t argument) {
    std::lock_guard<std::mutex> lock(sAppletLock);
    sSleepCallback = callback;
    sSleepArgument = argument;
}

void AppletSetAwakeCallback(AppletAwakeCallback callback, uintptr_t argument) {
    std::lock_guard<std::mutex> lock(sAppletLock);
    sAwakeCallback = callback;
    sAwakeArgument = argument;
}

void AppletEnable() { StartThread(); }

void AppletAdvanceFrame() {
    ++sFrame;
    while (sNext < sScript.size() && sScript[sNext].frame <= sFrame) Fire(sScript[sNext++]);
    if (sSignalHome.exchange(false)) Fire(AppletEvent{sFrame, AppletEventKind::kHome, 0, false});
    if (sSignalSleep.exchange(false)) Fire(AppletEvent{sFrame, AppletEventKind::kSleep, 0, false});
    if (sCloseAfter != 0 && sFrame >= sCloseAfter && !sCloseOrdered.load()) {
        VK_LOG("applet", "frame %u: close order (frame limit)", sFrame);
        sCloseOrdered.store(true);
    }
    StartWaitingSleep();
}

uint32_t AppletFrame() { return sFrame; }

bool AppletPopEvent(AppletEvent* out) {
    if (sFired.empty()) return false;
    *out = sFired.front();
    sFired.pop_front();
    return true;
}

void AppletOrderClose() { sCloseOrdered.store(true, std::memory_order_release); }
bool AppletIsCloseOrdered() { return sCloseOrdered.load(std::memory_order_acquire); }
bool AppletIsWokenByCancel() { return sWokenByCancel.load(std::memory_order_acquire); }

bool AppletIsActive() { return sActive.load(std::memory_order_acquire); }

void AppletEnableSleep() {
    sSleepEnabled = true;
    StartWaitingSleep();
}

void AppletDisableSleep() { sSleepEnabled = false; }

bool AppletIsSleepEnabled() { return sSleepEnabled; }

bool AppletIsExpectedToReplySleepQuery() { return sExpectReply; }

void AppletReplySleepQuery(AppletQueryReply reply) {
    if (!sExpectReply) return;
    VK_LOG("applet", "sleep query: the application replies %s", ReplyName(reply));
    if (reply == kAppletReply_Later) return;
    sExpectReply = false;
    if (reply == kAppletReply_Accept) {
        sActive.store(false, std::memory_order_release);
        Post(Job{Job::kSleep, sSleepMilliseconds, false});
    }
}

bool AppletGetPowerButtonState() { return sPowerPressed; }

bool AppletProcessPowerButton() {
    if (!sPowerPressed) return false;
    sPowerPressed = false;
    VK_LOG("applet", "power menu open");
    HandOver(sPowerMilliseconds, sPowerClose);
    return true;
}

bool AppletIsExpectedToProcessHomeButton() { return sHomePressed; }

void AppletProcessHomeButton() {
    if (!sHomePressed || sHomeHandedOver) return;
    sHomeHandedOver = true;
    VK_LOG("applet", "HOME menu open");
    HandOver(sHomeMilliseconds, sHomeClose);
}

void AppletClearHomeButtonState() {
    sHomePressed = false;
    sHomeHandedOver = false;
}

void AppletWaitForStarting() {
    std::unique_lock<std::mutex> lock(sAppletLock);
    sChanged.wait(lock, [] { return sStarted; });
}

}  // namespace platform
