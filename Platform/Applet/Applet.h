// The applet services as the game sees them: the close order and the other platform events
// (sleep, HOME button, power button), played from a script or raised by signals, answered
// through the same protocol as on the console: the sleep query and the wake-up run as callbacks
// on the platform's own thread, a sleep query may be answered later by the main thread, and
// the HOME and power menus take control until the application is started again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class AppletEventKind : uint8_t {
    kClose,         // the platform orders the application to close
    kSleep,         // lid closed: sleep query, then sleep for the argument's milliseconds
    kHome,          // HOME button pressed; the menu stays open for the argument's milliseconds
    kPower,         // power button pressed; its menu stays open for the argument's milliseconds
    kWakeByCancel,  // woken up by cancel (acts like a close order)
};

struct AppletEvent {
    uint32_t frame;      // platform frame at which the event fires
    AppletEventKind kind;
    uint32_t argument;   // milliseconds for kSleep, kHome and kPower
    bool closeAfter = false;  // kHome, kPower: the user chose to close from the menu
};

// Answers to a sleep query.
enum AppletQueryReply : uint32_t {
    kAppletReply_Reject = 0,
    kAppletReply_Accept = 1,
    kAppletReply_Later = 2,  // the application answers with AppletReplySleepQuery later
};

// Callbacks the platform runs on its own thread (never the main thread).
using AppletSleepQueryCallback = AppletQueryReply (*)(uintptr_t argument);
using AppletAwakeCallback = void (*)(uintptr_t argument);

// Forgets every event, order and callback and stops the platform thread (tests). Main thread,
// with no other thread inside the applet services.
void AppletReset();

// Orders a close once the given number of platform frames have passed (0: never).
void AppletSetCloseAfterFrames(uint32_t frames);

// Largest frame number and duration an event script may give.
constexpr uint32_t kMaxScriptFrame = 0x7FFFFFFFu;
constexpr uint32_t kMaxScriptMilliseconds = 86400000u;  // one day

// Parses event script text: one event per line, "<frame> <event> [milliseconds] [close]" with
// events close, sleep, home, power, wakecancel; numbers are decimal; milliseconds only after
// sleep, home and power; "close" after home or power means the user chose to close from that
// menu; '#' starts a comment. False with "<name>:<line>: ..." in error on the first malformed
// line. Any thread.
bool AppletParseEventScript(const char* text, size_t length, const char* name, std::vector<AppletEvent>* out,
                            char* error, unsigned errorSize);

// Reads and parses an event script file and adds its events. False with a message when the
// file cannot be read or a line is malformed (nothing is loaded then). Main thread, at start-up.
bool AppletLoadEventScript(const char* path, char* error, unsigned errorSize);

// Adds one event by hand (tests). Main thread.
void AppletAddEvent(const AppletEvent& event);

// SIGINT and SIGTERM become a close order; a second one, while the first has not ended the
// program, ends the process at once (exit status 128 + the signal). SIGUSR1 is a HOME press and
// SIGUSR2 a sleep query (menu and sleep of 0 ms), both taken at the next platform frame.
void AppletInstallSignalHandlers();

// Installs the sleep-query and awake callbacks (null removes one). Main thread, while no
// platform event is in progress.
void AppletSetSleepQueryCallback(AppletSleepQueryCallback callback, uintptr_t argument);
void AppletSetAwakeCallback(AppletAwakeCallback callback, uintptr_t argument);

// Starts the platform's callback thread. Main thread, at start-up; idempotent.
void AppletEnable();

// Advances the platform's frame count by one and fires the events that fall due. A sleep event
// runs the sleep-query callback on the platform thread and returns once it has answered.
// The engine calls it once per frame from its platform step. Main thread.
void AppletAdvanceFrame();
uint32_t AppletFrame();

// Takes the next fired event that is not a close order (sleep, HOME, power), if any: a record
// of what the platform raised, for logs and tests. Main thread.
bool AppletPopEvent(AppletEvent* out);

// Close order state. Any thread.
void AppletOrderClose();
bool AppletIsCloseOrdered();
bool AppletIsWokenByCancel();

// False while the platform has control (HOME or power menu, sleep). Any thread.
bool AppletIsActive();

// Sleep. A sleep query that arrives while sleep is disabled waits until it is enabled again.
// Main thread.
void AppletEnableSleep();
void AppletDisableSleep();
bool AppletIsSleepEnabled();
// True while a query answered "later" waits for the application's reply. Main thread.
bool AppletIsExpectedToReplySleepQuery();
// Gives the reply. Accept puts the system to sleep on the platform thread for the event's
// duration; the awake callback runs when it wakes. Reject drops the query; Later keeps it.
void AppletReplySleepQuery(AppletQueryReply reply);

// Power button: true from a press until ProcessPowerButton takes it. Main thread.
bool AppletGetPowerButtonState();
// Hands control to the power menu; true when the caller must wait with AppletWaitForStarting.
bool AppletProcessPowerButton();

// HOME button: true from a press until the state is cleared. Main thread.
bool AppletIsExpectedToProcessHomeButton();
// Hands control to the HOME menu; the caller then waits with AppletWaitForStarting.
void AppletProcessHomeButton();
void AppletClearHomeButtonState();

// Blocks, without limit, until the platform returns control after a menu (at once when it
// has control of nothing). Main thread.
void AppletWaitForStarting();

}  // namespace platform
