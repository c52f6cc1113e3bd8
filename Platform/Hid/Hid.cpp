// Scripted controls: a sorted list of state changes by frame, sampled once per input pass.
#include "Platform/Hid/Hid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Os/Log.h"
#include "Platform/Script/ScriptText.h"

namespace platform {
namespace {

// Plays back scripted input, or live input when no script is loaded, one frame at a time.
// HidLoadInputScript parses a whole text and then stores its lines through HidSetFrameState, which
// keeps this list sorted and free of duplicates. HidSample advances the frame, looks up the state
// in force and works out which buttons were pressed or released since the previous sample. The
// read functions then hand out that one stored result, so they fail until the first HidSample and
// repeat the same answer until the next. All of it lives in plain globals without a lock.
std::vector<HidScriptChange> sChanges;  // sorted by frame, one entry per frame
// Asked for input in HidSample as long as sChanges is empty; a single scripted change silences it.
HidLiveSource sLiveSource = nullptr;
void* sLiveContext = nullptr;
// HidSample raises this before its lookup, so the first sample is frame 1 and a change at frame 0
// is already in force there.
uint32_t sHidFrame = 0;
// Until this is set the read functions return false and leave their output alone.
bool sSampled = false;
bool sDebugConnected = false;
bool sInitialized = false;
std::string sStartArea;
bool sQuickStart = false;
HidFrameState sCurrent;
// Buttons of the previous sample, kept to find the edges.
uint32_t sPrevButtons = 0;
uint32_t sPrevDebugButtons = 0;
uint32_t sTrigger = 0, sRelease = 0;
uint32_t sDebugTrigger = 0, sDebugRelease = 0;

// Ties a word of the script to its button bit; words are matched exactly, in lower case.
struct ButtonName {
    const char* name;
    uint32_t bit;
};
const ButtonName kButtonNames[] = {
    {"a", kPad_A},         {"b", kPad_B},         {"x", kPad_X},       {"y", kPad_Y},
    {"l", kPad_L},         {"r", kPad_R},         {"start", kPad_Start}, {"select", kPad_Select},
    {"up", kPad_Up},       {"down", kPad_Down},   {"left", kPad_Left}, {"right", kPad_Right},
};

// Decimal integers, with a minus sign where lo is negative; "0x" hex only where hex is allowed.
bool ParseInt(std::string_view text, long lo, long hi, long* out, bool hex = false) {
    // The sign is kept apart from the digits, and the range is tested once at the end for both
    // notations.
    uint64_t magnitude = 0;
    bool negative = false;
    if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Ten characters are "0x" and eight digits, which keeps the value within 32 bits.
        if (text.size() > 10) return false;
        for (char c : text.substr(2)) {
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            magnitude = magnitude * 16 + uint64_t(d);
        }
    } else {
        // Where lo is 0 or more the minus sign stays in the text and is left for ParseDecimal to
        // judge.
        if (!text.empty() && text[0] == '-' && lo < 0) {
            negative = true;
            text.remove_prefix(1);
        }
        if (!ParseDecimal(text, 0x7FFFFFFF, &magnitude)) return false;
    }
    const long v = negative ? -long(magnitude) : long(magnitude);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseFloat(std::string_view text, float lo, float hi, float* out) {
    if (text.empty() || text.size() > 31) return false;
    // A string_view need not end in a zero, which strtof relies on, so the text is copied; 31
    // characters and the zero fill the buffer.
    char buf[32];
    text.copy(buf, text.size());
    buf[text.size()] = 0;
    char* end = nullptr;
    float v = std::strtof(buf, &end);
    // Anything left after the number is refused. The range test is written as a negated "inside"
    // so that NaN, which fails every comparison, is refused too.
    if (end == buf || *end != 0 || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

// Parses the items of one line (the words after the frame).
bool ParseItems(const std::vector<std::string_view>& words, size_t first, HidFrameState* state, bool* usesDebug) {
    // A frame number with nothing after it is an error; a line that releases everything has to say
    // "none".
    if (first >= words.size()) return false;
    for (size_t i = first; i < words.size(); ++i) {
        const std::string_view w = words[i];
        // Arguments are looked up relative to the item's own word; past the end of the line they
        // read as an empty word instead of running off the list.
        auto arg = [&](size_t k) -> std::string_view { return i + k < words.size() ? words[i + k] : std::string_view(); };
        bool known = false;
        // Button words add up, so "a b" holds both.
        for (const ButtonName& b : kButtonNames) {
            if (w == b.name) {
                state->buttons |= b.bit;
                known = true;
            }
        }
        if (known) continue;
        long a = 0, c = 0;
        if (w == "none") {
            if (words.size() - first != 1) return false;  // nothing held: no other item beside it
            continue;
        } else if (w == "pad") {
            if (!ParseInt(arg(1), -32768, 32767, &a) || !ParseInt(arg(2), -32768, 32767, &c)) return false;
            // The state is written once both numbers are good; the extra step of i passes the two
            // arguments, and the loop's own step passes the word "pad".
            state->stickX = int16_t(a);
            state->stickY = int16_t(c);
            i += 2;
        } else if (w == "touch") {
            if (!ParseInt(arg(1), 0, 319, &a) || !ParseInt(arg(2), 0, 239, &c)) return false;
            state->touched = true;
            state->touchX = uint16_t(a);
            state->touchY = uint16_t(c);
            i += 2;
        } else if (w == "dbg") {
            if (!ParseInt(arg(1), 0, 0xFFFF, &a, true)) return false;
            // The flag is raised here and not lowered elsewhere in this function, so one debug
            // item anywhere marks the whole script.
            state->debugButtons = uint32_t(a);
            *usesDebug = true;
            i += 1;
        } else if (w == "dstick") {
            // The four values go to left x, left y, right x and right y, in the order
            // HidReadDebugPad returns them. A bad one fails the line after earlier ones were
            // stored, which does no harm as the caller then drops the state.
            for (size_t k = 0; k < 4; ++k) {
                if (!ParseFloat(arg(k + 1), -1.0f, 1.0f, &state->debugSticks[k])) return false;
            }
            *usesDebug = true;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Goes back to frame 0 with no script, no held buttons and no debug pad. The live source and the
// initialized flag are left as they are.
void HidReset() {
    sChanges.clear();
    sStartArea.clear();
    sQuickStart = false;
    sHidFrame = 0;
    sSampled = false;
    sDebugConnected = false;
    sCurrent = HidFrameState{};
    sPrevButtons = sPrevDebugButtons = 0;
    sTrigger = sRelease = sDebugTrigger = sDebugRelease = 0;
}

void HidInitialize() { sInitialized = true; }

void HidFinalize() { sInitialized = false; }

bool HidIsInitialized() { return sInitialized; }

// Collects into local variables and hands them over at the end, so on failure out and usesDebug
// keep their old contents and error names the offending line.
bool HidParseInputScript(const char* text, size_t length, const char* name, std::vector<HidScriptChange>* out,
                         bool* usesDebug, char* error, unsigned errorSize) {
    std::vector<HidScriptChange> changes;
    bool debug = false;
    ScriptLines lines(text, length);
    std::vector<std::string_view> words;
    uint32_t lineNo = 0;
    while (lines.Next(&words, &lineNo)) {
        uint64_t frame = 0;
        // Each line starts from an empty state, so it says everything that is held from that frame
        // on: after "10 a", the line "20 b" releases a.
        HidScriptChange c{0, HidFrameState{}};
        if (!ParseDecimal(words[0], kMaxInputScriptFrame, &frame) || !ParseItems(words, 1, &c.state, &debug)) {
            std::snprintf(error, errorSize,
                          "%s:%u: expected '<frame> a|b|x|y|l|r|start|select|up|down|left|right|none, "
                          "pad X Y, touch X Y, dbg BITS, dstick LX LY RX RY' (decimal frame up to %u)",
                          name, lineNo, kMaxInputScriptFrame);
            return false;
        }
        // Lines follow each other in time: a frame at or before the last one would silently
        // replace or reorder what the script says.
        if (!changes.empty() && frame <= changes.back().frame) {
            std::snprintf(error, errorSize, "%s:%u: frame %u is not after frame %u of the line before", name, lineNo,
                          unsigned(frame), changes.back().frame);
            return false;
        }
        c.frame = uint32_t(frame);
        changes.push_back(c);
    }
    *out = std::move(changes);
    *usesDebug = debug;
    return true;
}

// Reading and parsing both succeed before any global changes, so a bad script leaves the current
// one in place.
bool HidLoadInputScript(const char* path, char* error, unsigned errorSize) {
    std::string text;
    if (!ReadScriptFile(path, "input script", &text, error, errorSize)) return false;
    std::vector<HidScriptChange> changes;
    bool usesDebug = false;
    if (!HidParseInputScript(text.data(), text.size(), path, &changes, &usesDebug, error, errorSize)) return false;
    // The changes are merged into those already stored: other frames stay and equal frames are
    // replaced. Call HidReset first to start from an empty list.
    for (const HidScriptChange& c : changes) HidSetFrameState(c.frame, c.state);
    sStartArea = HidFindStartArea(text.data(), text.size());
    sQuickStart = HidFindQuickStart(text.data(), text.size());
    if (sQuickStart) VK_LOG("hid", "input script %s quick-starts", path);
    if (!sStartArea.empty()) VK_LOG("hid", "input script %s starts in area %s", path, sStartArea.c_str());
    // Connects the debug pad when the script needs it, but a script without debug items does not
    // disconnect it.
    if (usesDebug) sDebugConnected = true;
    return true;
}

namespace {

// The words of each comment line that opens a script (before its first frame line), each line's
// words after the '#'; `visit` answers true to stop.
template <class Visit>
void HidVisitOpeningComments(const char* text, size_t length, Visit visit) {
    // A null text counts as empty, whatever length says.
    const std::string_view all(text != nullptr ? text : "", text != nullptr ? length : 0);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(pos, end - pos);
        // Passes the newline; after a last line without one, pos ends up beyond the size and the
        // loop stops.
        pos = end + 1;
        // The carriage return counts as blank, so lines ending in CR LF give the same words.
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() != '#') break;  // the first frame line ends the opening comments
        std::vector<std::string_view> words;
        // Starts behind the '#', so "#start x" and "# start x" read alike.
        size_t i = 1;
        while (i < line.size()) {
            while (i < line.size() && blank(line[i])) ++i;
            const size_t from = i;
            while (i < line.size() && !blank(line[i])) ++i;
            if (i > from) words.push_back(line.substr(from, i - from));
        }
        if (visit(words)) return;
    }
}

}  // namespace

// Returns the first well-formed name, or an empty string when there is none.
std::string HidFindStartArea(const char* text, size_t length) {
    std::string area;
    HidVisitOpeningComments(text, length, [&area](const std::vector<std::string_view>& words) {
        // "# start NAME": exactly these three words.
        if (words.size() != 2 || words[0] != "start" || words[1].size() > kMaxStartAreaName) return false;
        // A name with any other character does not end the search; a later comment line may still
        // supply a good one.
        const bool named = std::all_of(words[1].begin(), words[1].end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        });
        if (named) area = std::string(words[1]);
        return named;
    });
    return area;
}

// The comment has to hold this one word and nothing else. The flag is set anew for each line, but
// the search stops at the first match, so a later line cannot undo it.
bool HidFindQuickStart(const char* text, size_t length) {
    bool quick = false;
    HidVisitOpeningComments(text, length, [&quick](const std::vector<std::string_view>& words) {
        quick = words.size() == 1 && words[0] == "quick-start";
        return quick;
    });
    return quick;
}

bool HidScriptQuickStart() { return sQuickStart; }

const std::string& HidScriptStartArea() { return sStartArea; }

// Replaces the state when the frame already has an entry. HidSample searches this list by halves,
// so the order kept here is what makes its lookup right.
void HidSetFrameState(uint32_t frame, const HidFrameState& state) {
    // Finds the first entry at or after frame, which is both the one to replace and the place to
    // insert before.
    auto it = std::lower_bound(sChanges.begin(), sChanges.end(), frame,
                               [](const HidScriptChange& c, uint32_t f) { return c.frame < f; });
    if (it != sChanges.end() && it->frame == frame) {
        it->state = state;
    } else {
        sChanges.insert(it, HidScriptChange{frame, state});
    }
}

void HidSetDebugPadConnected(bool connected) { sDebugConnected = connected; }

// Call once per input pass: each call moves the script on by one frame, and a second call in the
// same pass would clear the press and release edges of a button still held.
void HidSample() {
    ++sHidFrame;
    // Finds the first change after this frame; the entry before it is the one in force. With
    // changes at 10 and 20, frame 15 takes that of 10 and frame 20 its own.
    auto it = std::upper_bound(sChanges.begin(), sChanges.end(), sHidFrame,
                               [](uint32_t f, const HidScriptChange& c) { return f < c.frame; });
    // Before the first change nothing is held. The live source, too, starts from this blank state.
    sCurrent = it == sChanges.begin() ? HidFrameState{} : (it - 1)->state;
    if (sLiveSource && sChanges.empty()) sLiveSource(&sCurrent, sLiveContext);
    // A press is a bit set now and clear before, a release the reverse: going from 0011 to 0110
    // gives trigger 0100 and release 0001.
    sTrigger = sCurrent.buttons & ~sPrevButtons;
    sRelease = sPrevButtons & ~sCurrent.buttons;
    sDebugTrigger = sCurrent.debugButtons & ~sPrevDebugButtons;
    sDebugRelease = sPrevDebugButtons & ~sCurrent.debugButtons;
    // Must follow the edge calculations, which still need the old values.
    sPrevButtons = sCurrent.buttons;
    sPrevDebugButtons = sCurrent.debugButtons;
    sSampled = true;
    VK_LOG("hid", "frame %u: buttons 0x%x pad %d %d touch %d (%u, %u) debug 0x%x", sHidFrame, sCurrent.buttons,
           sCurrent.stickX, sCurrent.stickY, int(sCurrent.touched), sCurrent.touchX, sCurrent.touchY,
           sCurrent.debugButtons);
}

uint32_t HidFrame() { return sHidFrame; }

void HidSetLiveSource(HidLiveSource source, void* context) {
    sLiveSource = source;
    sLiveContext = context;
}

void PadReader::SetStickClamp(int16_t minimum, int16_t maximum, StickClampMode) {
    mMinimum = minimum;
    mMaximum = maximum;
}

void PadReader::SetNormalizeStickScaleSettings(float scale, int16_t limit) {
    mScale = scale;
    mLimit = limit;
}

// Takes the dead zone off the stick's distance from the centre, not off each axis, so the
// direction is kept. The result's length runs from 0 to mMaximum - mMinimum.
void PadReader::ClampStick(int16_t rawX, int16_t rawY, int16_t* x, int16_t* y) const {
    double r = std::hypot(double(rawX), double(rawY));
    // With a minimum of 0 or more this also catches a centred stick, where r is 0 and the division
    // below would fail.
    if (r <= double(mMinimum) || mMaximum <= mMinimum) {
        *x = 0;
        *y = 0;
        return;
    }
    // With limits 40 and 140, raw (60, 80) has r = 100 and length 60, giving (36, 48); raw (300,
    // 400) is cut to length 100, giving (60, 80).
    double length = std::min(r, double(mMaximum)) - double(mMinimum);
    *x = int16_t(std::lround(double(rawX) / r * length));
    *y = int16_t(std::lround(double(rawY) / r * length));
}

// Expects the output of ClampStick and turns it into a vector no longer than 1, for a scale that
// is not negative.
void PadReader::NormalizeStickWithScale(int16_t clampedX, int16_t clampedY, float* x, float* y) const {
    float c = std::hypot(float(clampedX), float(clampedY));
    // Guards both divisions below: by the stick's length and by the limit.
    if (c <= 0.0f || mLimit <= 0) {
        *x = 0.0f;
        *y = 0.0f;
        return;
    }
    // With scale 1 and limit 100, (36, 48) has length 60, so n is 0.6 and the result is (0.36,
    // 0.48).
    float n = std::min(c * mScale / float(mLimit), 1.0f);
    *x = std::clamp(float(clampedX) / c * n, -1.0f, 1.0f);
    *y = std::clamp(float(clampedY) / c * n, -1.0f, 1.0f);
}

// The edges come from HidSample and are not used up by reading, so several readers in one frame
// see the same presses. The clamp limits, however, belong to each reader.
bool PadReader::ReadLatest(PadStatus* out) const {
    if (!sSampled) return false;
    out->hold = sCurrent.buttons;
    out->trigger = sTrigger;
    out->release = sRelease;
    ClampStick(sCurrent.stickX, sCurrent.stickY, &out->stickX, &out->stickY);
    return true;
}

bool HidReadTouch(TouchStatus* out) {
    if (!sSampled) return false;
    // Without a touch the position is given as 0, 0, even if the state still holds coordinates.
    out->touch = sCurrent.touched ? 1 : 0;
    out->x = sCurrent.touched ? sCurrent.touchX : 0;
    out->y = sCurrent.touched ? sCurrent.touchY : 0;
    return true;
}

bool HidReadDebugPad(DebugPadStatus* out) {
    // The debug pad also has to be connected, by HidSetDebugPadConnected or by a script that uses
    // it.
    if (!sSampled || !sDebugConnected) return false;
    out->hold = sCurrent.debugButtons;
    out->trigger = sDebugTrigger;
    out->release = sDebugRelease;
    out->leftStickX = sCurrent.debugSticks[0];
    out->leftStickY = sCurrent.debugSticks[1];
    out->rightStickX = sCurrent.debugSticks[2];
    out->rightStickY = sCurrent.debugSticks[3];
    return true;
}

}  // namespace platform
