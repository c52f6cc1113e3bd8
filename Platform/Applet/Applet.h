// The applet services as the game sees them: the close order and the other platform events
// (sleep, HOME button, power button), played from a script or raised by signals.
#pragma once

#include <cstdint>

namespace platform {

enum class AppletEventKind : uint8_t {
    kClose,         // the platform orders the application to close
    kSleep,         // lid closed: sleep query, then sleep for the argument's milliseconds
    kHome,          // HOME button pressed; the menu stays open for the argument's milliseconds
    kPower,         // power button pressed
    kWakeByCancel,  // woken up by cancel (acts like a close order)
};

struct AppletEvent {
    uint32_t frame;      // platform frame at which the event fires
    AppletEventKind kind;
    uint32_t argument;   // milliseconds for kSleep and kHome
};

// Forgets every event and order (tests). Main thread.
void AppletReset();

// Orders a close once the given number of platform frames have passed (0: never).
void AppletSetCloseAfterFrames(uint32_t frames);

// Reads an event script: one event per line, "<frame> <event> [milliseconds]" with events
// close, sleep, home, power, wakecancel; '#' starts a comment. False with a message on a
// malformed line (nothing is loaded then). Main thread, at start-up.
bool AppletLoadEventScript(const char* path, char* error, unsigned errorSize);

// Adds one event by hand (tests).
void AppletAddEvent(const AppletEvent& event);

// SIGINT and SIGTERM become a close order.
void AppletInstallSignalHandlers();

// Advances the platform's frame count by one and fires the events that fall due.
// The engine calls it once per frame from its platform step. Main thread.
void AppletAdvanceFrame();
uint32_t AppletFrame();

// Takes the next fired event that is not a close order (sleep, HOME, power), if any.
bool AppletPopEvent(AppletEvent* out);

// Close order state. Any thread.
void AppletOrderClose();
bool AppletIsCloseOrdered();
bool AppletIsWokenByCancel();

}  // namespace platform
