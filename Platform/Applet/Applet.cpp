// Scripted platform events and the applet protocol. The close order may come from a signal
// handler, so it is an atomic flag; the script and the frame count belong to the main thread;
// the state shared with the platform thread (sleep, menus, callbacks) is under one mutex.
#include "Platform/Applet/Applet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Script/ScriptText.h"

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

// Close signals received since the last reset (lock-free, so the handler may count them).
std::atomic<int> sCloseSignals{0};

// The first SIGINT or SIGTERM orders an orderly close. A second one means that close has not
// ended the program (a wait that cannot see the order, a blocking host call): the process then
// ends at once, with the status a shell gives a process the signal killed.
void OnCloseSignal(int signal) {
    if (sCloseSignals.fetch_add(1, std::memory_order_acq_rel) > 0) {
        static const char kText[] = "close signal repeated: exiting at once\n";
        const ssize_t written = ::write(2, kText, sizeof(kText) - 1);
        (void)written;
        ::_exit(128 + signal);
    }
    sCloseOrdered.store(true, std::memory_order_release);
}
void OnHomeSignal(int) { sSignalHome.store(true, std::memory_order_release); }
void OnSleepSignal(int) { sSignalSleep.store(true, std::memory_order_release); }

// Sleeps the given time in short steps, ending early once a close order arrives (SIGINT and
// SIGTERM only set a flag, so a long scripted sleep or menu must look at it).
void WaitUnlessClosing(uint32_t milliseconds) {
    constexpr int64_t kStepUs = 20000;
    // A clock that follows the frames stands still while a menu or a sleep holds the game (no
    // frame is shown), so such a wait is measured in host time; the game is held meanwhile, so
    // what it shows does not depend on it.
    const bool hostTime = ClockFollowsFrames();
    const auto hostStart = std::chrono::steady_clock::now();
    const int64_t end = GetTicks() + SecondsToTicks(double(milliseconds) / 1000.0);
    for (;;) {
        int64_t left;
        if (hostTime) {
            const int64_t spentUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - hostStart).count();
            left = SecondsToTicks(double(int64_t(milliseconds) * 1000 - spentUs) / 1e6);
        } else {
            left = end - GetTicks();
        }
        if (left <= 0) return;
        if (sCloseOrdered.load(std::memory_order_acquire)) {
            VK_LOG("applet", "close order: wait cut short by %.3f s", TicksToSeconds(left));
            return;
        }
        const int64_t us = left >= kTicksPerSecond ? kStepUs : (left * 1000000 + kTicksPerSecond - 1) / kTicksPerSecond;
        if (hostTime) {
            HostSleepMicroseconds(us < kStepUs ? us : kStepUs);
        } else {
            SleepMicroseconds(us < kStepUs ? us : kStepUs);
        }
    }
}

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
                WaitUnlessClosing(job.milliseconds);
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
                WaitUnlessClosing(job.milliseconds);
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

bool ParseKind(std::string_view word, AppletEventKind* kind) {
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
        if (word == n.text) {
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
    sCloseSignals.store(0);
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

bool AppletParseEventScript(const char* text, size_t length, const char* name, std::vector<AppletEvent>* out,
                            char* error, unsigned errorSize) {
    std::vector<AppletEvent> events;
    ScriptLines lines(text, length);
    std::vector<std::string_view> words;
    uint32_t lineNo = 0;
    while (lines.Next(&words, &lineNo)) {
        AppletEvent e{0, AppletEventKind::kClose, 0, false};
        uint64_t frame = 0;
        bool good = words.size() >= 2 && ParseDecimal(words[0], kMaxScriptFrame, &frame) && ParseKind(words[1], &e.kind);
        e.frame = uint32_t(frame);
        // Sleep and the menus take an optional duration; only a menu may end in "close".
        const bool timed = e.kind == AppletEventKind::kSleep || e.kind == AppletEventKind::kHome ||
                           e.kind == AppletEventKind::kPower;
        const bool menu = e.kind == AppletEventKind::kHome || e.kind == AppletEventKind::kPower;
        size_t at = 2;
        if (good && timed && at < words.size() && words[at] != "close") {
            uint64_t ms = 0;
            good = ParseDecimal(words[at], kMaxScriptMilliseconds, &ms);
            e.argument = uint32_t(ms);
            ++at;
        }
        if (good && menu && at < words.size() && words[at] == "close") {
            e.closeAfter = true;
            ++at;
        }
        if (!good || at != words.size()) {
            std::snprintf(error, errorSize,
                          "%s:%u: expected '<frame> close|sleep|home|power|wakecancel [milliseconds] [close]' "
                          "(decimal frame up to %u, milliseconds up to %u; close only after home or power)",
                          name, lineNo, kMaxScriptFrame, kMaxScriptMilliseconds);
            return false;
        }
        events.push_back(e);
    }
    *out = std::move(events);
    return true;
}

bool AppletLoadEventScript(const char* path, char* error, unsigned errorSize) {
    std::string text;
    if (!ReadScriptFile(path, "event script", &text, error, errorSize)) return false;
    std::vector<AppletEvent> events;
    if (!AppletParseEventScript(text.data(), text.size(), path, &events, error, errorSize)) return false;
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
