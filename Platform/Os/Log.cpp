// Named logging channels kept in a small fixed table so that a check costs a few compares.
#include "Platform/Os/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

// Upper limit of the switch table; the static_assert after the channel list keeps that list within
// it.
constexpr int kMaxChannels = 128;
// Longest channel name without its terminator; LogEnableList passes over longer ones.
constexpr int kMaxName = 31;

// One slot of the switch table. The name is written before the slot is published through
// sChannelCount and is not changed afterwards; only the flag changes later. That lets readers
// compare names without a lock.
struct Channel {
    char name[kMaxName + 1];
    std::atomic<bool> enabled;
};

// Filled from the front and never shrunk or reordered, so a pointer returned by Find stays good.
// Slots at or beyond sChannelCount are not to be read.
Channel sChannels[kMaxChannels];
// Number of published slots. It is stored with release after a slot is filled and loaded with
// acquire in Find, so a reader that sees the new count also sees the finished name.
std::atomic<int> sChannelCount{0};
// Set by the name "all" and kept apart from the table: while it is true a channel counts as on
// even if its own flag is false.
std::atomic<bool> sAll{false};
// Becomes true at the first enable and is never reset, not even when everything is disabled again.
// False proves that nothing was switched on; true only means that the other flags must be looked
// at.
std::atomic<bool> sAny{false};
// Serialises the writers of the table in LogSetEnabled. LogEnabled does not take it and may run
// while a channel is being added.
std::mutex sTableLock;
// Recursive: a sink may itself log (its lines then reach it recursively, on the same thread).
std::recursive_mutex sWriteLock;
// The sink and its user pointer are a pair: both are read and written under sWriteLock, so a line
// never reaches one sink with another's pointer.
LogSink sSink = nullptr;
void* sSinkUser = nullptr;

// Linear search over the published slots, null when none has the name. Being in kKnownChannels is
// not enough to be found here: a slot exists only once LogSetEnabled has been called for the name.
Channel* Find(const char* name) {
    int count = sChannelCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(sChannels[i].name, name) == 0) return &sChannels[i];
    }
    return nullptr;
}

// Every channel the system writes to. A new channel is added here, or --log refuses its name.
const LogChannelInfo kKnownChannels[] = {
    {"engine", "managers constructed, initialised and destroyed; one line per frame; close and termination"},
    {"passes", "every manager call of a frame"},
    {"package", "package loads, activations, unloads and the package script"},
    {"resource", "resources loaded, shared by (CRC, type) and deleted"},
    {"loading", "chunk reading and corrupt chunks"},
    {"stream", "file streams, drive mappings and stream tasks"},
    {"fs", "ROM: mount and host file access"},
    {"memory", "heaps, pools, work buffer and allocation failures"},
    {"anim", "animation resources loaded and refused, key data acquired and released, damaged key streams"},
    {"cutscene", "cutscene preparation, play, skips and stops, chunk requests and releases with their counts, messages sent, sound-track feeds and starvation"},
    {"audio", "audio manager start and output mode, the streams table parsed and refused, audio resources loaded and refused"},
    {"thread", "engine threads created and ended"},
    {"gameobj", "game object chunks, objects created and killed, zones"},
    {"logic", "logic objects built, Init and PostInit, state machines, messages"},
    {"input", "the game's controls each frame"},
    {"hid", "raw scripted input samples each frame"},
    {"applet", "platform events: close orders, sleep, HOME and power menus"},
    {"platform", "the engine's answers to platform events"},
    {"savegame", "save-game operations and their results"},
    {"savedata", "data: mount and save files on the host"},
    {"demo", "the scripted game of the platform demo"},
    {"trace", "the logic trace tool's trace lines"},
    {"level", "the level manager's packages as they load, activate and unload; the world paused while a level is awaited; the controlled universe's switches"},
    {"gameinput", "the game's logic inputs whose value changed this frame"},
    {"zone", "zone watchers: objects entering and leaving the watched zones"},
    {"checkpoint", "checkpoints reached, refused and rolled back, respawns and skipped auto-saves"},
    {"gamesave", "the game's saves: the save-game manager's modules, popups and answers; images and slots refused by the parser"},
    {"game", "the game's busy, pause and disable-render flags and input mask as they change"},
    {"timescale", "the time scale of each frame while a slow-motion request runs, and requests as they end"},
    {"gamehud", "the game HUD: element states, forced actions on layers and elements, transitions covering the game"},
    {"gameaudio", "the game's audio stacks: each change of the music, ambiance and sound-mode top, mix snapshots applied and removed"},
    {"vo", "voice-over lines: added, refused with the reason, started and ended"},
    {"frontend", "the front end's start: the legal pages, the title, the front screen's menus and the way into a game"},
    {"gamecutscene", "the game's cutscene player: prepared, transition in, Ready -> Playing, skip prompt, skip, end reason, handed back"},
    {"gamemovie", "the game's movie player: requests queued, movies prepared, started, skipped and ended"},
    {"trigger", "level triggers firing (enter, exit, time, key) and trigger blocks refused"},
    {"section", "level sections started, their domes, ambiances and swing zones, checkpoints registered, reached and changed"},
    {"scripted", "scripted events started and ended, their zones registered and entered, their cameras on, off or refused"},
    {"tentacle", "tentacles: state changes, swirls, puffs, contact and web hits, impacts; the manager's floor attacks, header spawns and ticks"},
    {"projectile", "projectiles: launches, hits, area hits, wall marks, objects passed, ends and parking in the pool"},
    {"turret", "turret stands and weapons: state changes, attack and wait, aimed and off-target shots, turns at the ends, headings"},
    {"mine", "mines: state changes, targets, the detection laser, homing speeds, plain hits, explosions"},
    {"rocket", "soldier rockets: trigger and attack legs, speeds, evasions, passes, decoy hits, explosions"},
    {"dialog", "dialogs: plays, refusals and rolls, each line queued, ready, its wait, started, ended or cancelled, the TV on and off, remaining lists sent, done, slots killed"},
    {"pip", "picture-in-picture views: the manager's plays and each view's status changes"},
    {"sense", "the sense marks: objectives added, removed and refused, where each is drawn (edge or above) and its scale"},
    {"costume", "the costume manager: a universe's costume, damage level and geometry slots loaded, and the slot given to a costumed object"},
    {"ctx", "the contextual action button: the prompt shown (its type or none), actions done and finished"},
    {"cooldown", "cooldowns started, dropped, completed, renewed and cancelled"},
    {"reminder", "reminders counted, shown and hidden, challenge waypoints switched and measured, debug texts shown and hidden"},
    {"enemygroup", "notifications relayed to their listeners"},
    {"debris", "chunks made from a break, ring slots and evictions, rain chunks, anti-gravity lifts and releases, vacuum pulls"},
    {"pickable", "pickables registered, unregistered, picked up or blocked, halos, essence launches and grants"},
    {"mash", "the logic sandbox's button-mash probe: the meter's target, shown value and zone each frame"},
    {"target", "the logic sandbox's target probe: the best target of each query"},
    {"fx", "the effects: the effects timeline and effect events"},
    {"props", "the level's props: moves and arrivals, animations, fades, contact hits, material animation targets, cues"},
    {"camera", "the game's camera managers and holders: registrations, switches and transitions, idle, shakes, refused requests"},
    {"cameraview", "one line per frame and camera manager: the view, the point of interest, the hero and the lens offset"},
    {"hero", "the hero: state changes, activation, respawns, camera slot registrations, web-shot set-up"},
    {"heroobj", "the hero's own objects: the sense ability's wave and halos, registrations, level objects; the Ostral hero's clones and ground weapons"},
    {"combat", "the combo engine: each frame's input codes, pressed mask and chosen move; notices; movesets refused"},
    {"heroframe", "one line per frame and hero: state, position, velocity, flag word and ground distance"},
    {"aoe", "the area damage manager: each cast (slot, radius), each hit (object, distance, cast radius, damage), finished rings and dropped requests"},
    {"dmgsurf", "the damage surface manager: registered surfaces, each object's contact with a damaging surface (once a frame), its leaving, the effect started on a hurt victim"},
    {"health", "the health manager: damage, the 25% and 10% crossings down and up, heals, full heals, each regenerated total"},
    {"shield", "the shield manager: each absorption (damage, what is left, overflow), each change of the displayed condition"},
    {"bullets", "the bullet manager's pools: built, dropped and refused pooling"},
    {"dot", "damage over time: each tick (target, damage)"},
    {"special", "the special ability's energy: settings read, abilities started, stopped and refused, exhaustion, perfect starts, full bars"},
    {"flux", "the time paradox's flux: each change of the count, refused changes, attacks (flux, time), the drain and its end"},
    {"paradox", "the flux sphere (active with its time, closing, end, refusals) and the portals (open, close, the hero near or gone)"},
    {"prompt", "in-level prompts: button tips' state changes and answers, prompt windows and tutorial screens opened and closed, contextual buttons' state changes"},
    {"gallery", "the gallery: its menu's entries and save, pages opened and closed, each costume listed, bought and equipped, statistics lines and session fades"},
    {"hits", "hittable stand-ins: each hit taken (type, damage)"},
    {"enemy", "AI characters: state changes, the target seen or lost, each hit posted, orders pushed or refused"},
    {"enemyframe", "one line per frame and AI character: state, position, facing, target distance, visibility, ground, health"},
    {"boss", "the bosses: decisions (context, phase, state), forced and rejected decisions, phase changes, hits taken, grunts, regenerations, refused orders and states not built"},
    {"spawn", "spawners and arenas: activations, spawns, defeats and despawns, waves started and completed, arenas done, patrol points reached"},
    {"path", "path finding: each request, each search done (result, triangles, points, length), each object's triangle locks"},
    {"postfx", "post effects and lens settings: fog, bloom and halo requests, clears and blends per lens, field of view and clip overrides, shadow-map settings"},
    {"physics", "the physics step of each frame and activation-state changes of named bodies"},
    {"wallcrawl", "the crawl sphere's moves and the refreshes of its object cache"},
    {"softbody", "spring systems created, refused and destroyed, and the soft bodies simulated each frame"},
    {"autodeact", "objects switched off and on by their distance from the reference object"},
    {"discardable", "discardable resource data queued, loaded and unloaded by the loading thread"},
    {"emitter", "particle emitters: groups, particle memory and refused emitter records"},
    {"environment", "package environments: occluders, light grids and unreadable parts"},
    {"foliage", "foliage chunks of packages: loads, refusals, registration and deletion"},
    {"gpu", "the software GPU: transfers, fills, flush checks and PNG output"},
    {"hud", "HUD window libraries of packages and the windows built from them"},
    {"lightgrid", "light grid chunks and their refused headers or faces"},
    {"obj3d", "3D objects: animation updates, levels of detail, bones and shadows"},
    {"octree", "octree chunks refused as corrupt"},
    {"render", "clip lists, occluders and other render bookkeeping that runs out of memory"},
    {"shader", "shader containers read and refused"},
    {"shadow", "object shadows: casters and groups, projected shadow cache rebuilds, shadow texture pool"},
    {"raycast", "world queries: queued, refused and answered deferred rays per frame; refused records"},
    {"spline", "spline objects and their nodes"},
    {"string", "string tables of packages and the language column picked"},
    {"voice", "voices: buffers created and queued, plays, pauses, sample switches, frees; bus admissions and steals"},
    {"sound", "platform mixer: output device opened, underruns, WAV files written, damaged ADPCM frames"},
    {"text", "HUD text: characters a font has no glyph for, once per font and character"},
    {"subtitle", "subtitle announcements of voices, soundtracks and movies to the subtitle receiver"},
    {"texture", "texture headers and data loaded, device memory for textures"},
    {"navmesh", "navigation mesh maps loaded (meshes, triangles, blocks, groups, octree), refused, registered and unregistered"},
    {"collision", "environment collision maps loaded (version, triangles, materials, nodes, shapes), refused (reason, offset), registered and unregistered"},
    {"movie", "movies opened, refused or ended by their back end; ready, started, failed and ended messages, dropped pictures"},
    {"api", "every facade call: table.entry, handle, objects matched and result (tables filled while it is on)"},
    {"weapon", "enemy weapons: their owner, hit collision on and off, effect modes, throws, the fade and the end"},
    {"breakables", "breakable props: hits, stages, explosions and wrecks; debris chunks started, clicking on impact, fading and gone"},
    {"challenge", "the challenges: starts at their checkpoints, medals, ends, status and state changes, rewards owned, payouts and refused rows or payloads"},
    {"collect", "collectibles: pick-ups, hidden collectibles found, totems picked and saved, essence rewards, orb grants and the essence count"},
    {"web", "the web gear: zip nodes registered and removed, the nearest rail point, ropes stretching, fading and removed, the pull puzzle's states, progress and steps"},
    {"doors", "doors, switches and keys: door states, lock lights put out, switches turned on or off, key states and keys inserted"},
    {"cart", "the escorted cart: its states, the spline nodes it reaches with distance and speed, the hits it takes"},
    {"pickdrop", "pick-and-drop objects: their states from waiting for the hero to done"},
    {"hazard", "damage zones (each target's phases, damage over time started), force field states and damage surfaces registered"},
    {"fight", "fight furniture: goo spot states, radius and mash totals, web-shot target hits, evade clone states and opacity, finishing-prompt range"},
};

// Every known channel can be switched on at once (--log all of them by name).
static_assert(sizeof(kKnownChannels) / sizeof(kKnownChannels[0]) <= kMaxChannels);

}  // namespace

// The array is static, so the returned pointer stays valid. The count is written without a check
// and must not be null.
const LogChannelInfo* LogKnownChannels(unsigned* count) {
    *count = unsigned(sizeof(kKnownChannels) / sizeof(kKnownChannels[0]));
    return kKnownChannels;
}

// The name needs no terminator, because LogCheckList passes pieces of a longer string. Comparing
// lengths is what rules out prefixes: "gam" equals the first three letters of "game", but 4 is not
// 3, so it is refused.
bool LogIsKnownChannel(const char* name, unsigned length) {
    // "all" stands for sAll and has no entry in the list, so it is tested by itself.
    if (length == 3 && std::strncmp(name, "all", 3) == 0) return true;
    for (const LogChannelInfo& c : kKnownChannels) {
        if (std::strlen(c.name) == length && std::strncmp(c.name, name, length) == 0) return true;
    }
    return false;
}

// Stops at the first bad entry. *bad then points into the caller's list, where the name may run on
// into the next entry, so it must be read with *badLength; on success neither is written. For
// "engine,,fs" the first entry has length 6 and is known, the second has length 0, and the result
// is false with *badLength 0.
bool LogCheckList(const char* list, const char** bad, unsigned* badLength) {
    const char* p = list;
    for (;;) {
        const char* end = std::strchr(p, ',');
        const unsigned len = unsigned(end ? size_t(end - p) : std::strlen(p));
        // An empty list, a leading or trailing comma and a doubled comma all give length 0 and are
        // refused here, whereas LogEnableList skips them. Spaces are not trimmed, so " fs" is an
        // unknown name of length 3.
        if (len == 0 || !LogIsKnownChannel(p, len)) {
            *bad = p;
            *badLength = len;
            return false;
        }
        if (!end) return true;
        p = end + 1;
    }
}

// Finds the channel's slot or adds one, then stores the flag. The name is not checked against
// kKnownChannels; that is left to LogCheckList. Disabling a channel without a slot adds one too,
// switched off.
void LogSetEnabled(const char* channel, bool enabled) {
    if (std::strcmp(channel, "all") == 0) {
        // Switching "all" off clears only this flag: channels enabled by name keep their own and
        // go on logging. The table is not touched, so its lock is not needed.
        sAll.store(enabled, std::memory_order_release);
        // Stored after sAll, so a reader that sees sAny true through this store also sees sAll
        // true.
        if (enabled) sAny.store(true, std::memory_order_release);
        return;
    }
    // Held from the search until the slot is published; otherwise two threads enabling the same
    // new name could both miss it and add it twice, or fill the same slot.
    std::lock_guard<std::mutex> guard(sTableLock);
    Channel* c = Find(channel);
    if (!c) {
        // Relaxed is enough, as the count changes only under the lock held here.
        int count = sChannelCount.load(std::memory_order_relaxed);
        // With all 128 slots taken a new name is dropped without a message; channels that already
        // have a slot can still be switched.
        if (count >= kMaxChannels) return;
        c = &sChannels[count];
        // The slot still lies beyond the published count, so no reader looks at it while it is
        // being filled.
        std::snprintf(c->name, sizeof(c->name), "%s", channel);
        c->enabled.store(false, std::memory_order_relaxed);
        // Must come after the name and the flag: raising the count earlier would let Find compare
        // a half-written name.
        sChannelCount.store(count + 1, std::memory_order_release);
    }
    c->enabled.store(enabled, std::memory_order_release);
    // Comes last, because LogEnabled answers false without looking at the table until this is
    // true.
    if (enabled) sAny.store(true, std::memory_order_release);
}

// Cuts the list at the commas and enables each piece, known or not. A null or empty list does
// nothing, and "engine,,fs" enables engine and fs.
void LogEnableList(const char* list) {
    if (!list) return;
    const char* p = list;
    while (*p) {
        const char* end = std::strchr(p, ',');
        size_t len = end ? size_t(end - p) : std::strlen(p);
        // The upper limit keeps the copy inside the buffer: 31 characters fill bytes 0 to 30 and
        // the terminator takes byte 31.
        if (len > 0 && len <= size_t(kMaxName)) {
            char name[kMaxName + 1];
            std::memcpy(name, p, len);
            name[len] = 0;
            LogSetEnabled(name, true);
            std::fprintf(stderr, "Enabling logging id with name : %s\n", name);
        }
        if (!end) break;
        p = end + 1;
    }
}

// The tests run from cheapest to dearest, since VK_LOG makes this call at every use: with nothing
// ever enabled it costs one atomic load, with "all" on two, and only otherwise is the table
// searched.
bool LogEnabled(const char* channel) {
    if (!sAny.load(std::memory_order_acquire)) return false;
    if (sAll.load(std::memory_order_acquire)) return true;
    Channel* c = Find(channel);
    // A channel that was never switched has no slot and counts as off.
    return c && c->enabled.load(std::memory_order_acquire);
}

namespace {

// The common end of Log and LogAlways: formats the text, then hands it to the sink or, without
// one, to stderr. It does not ask whether the channel is on; that is the caller's part.
void WriteLine(const char* channel, const char* fmt, va_list args) {
    char text[1024];
    // Formatted on the caller's stack before the lock is taken, so other threads do not wait for
    // it. Text beyond 1023 characters is cut off.
    std::vsnprintf(text, sizeof(text), fmt, args);
    // Newlines at the end are removed because the stderr format adds its own: "a\n\n" shrinks from
    // length 3 to 1. Newlines inside the text stay.
    size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == '\n') text[--len] = 0;
    // Held during the sink call as well, so a slow sink holds up the other logging threads.
    std::lock_guard<std::recursive_mutex> guard(sWriteLock);
    if (sSink) {
        sSink(channel, text, sSinkUser);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", channel, text);
}

}  // namespace

void Log(const char* channel, const char* fmt, ...) {
    // VK_LOG has tested this already, but Log can also be called directly.
    if (!LogEnabled(channel)) return;
    va_list args;
    va_start(args, fmt);
    WriteLine(channel, fmt, args);
    va_end(args);
}

// Leaves out the LogEnabled test but still goes through WriteLine, so an installed sink receives
// these lines too.
void LogAlways(const char* channel, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    WriteLine(channel, fmt, args);
    va_end(args);
}

namespace {
char sProgramName[64] = "vk3380";
}  // namespace

// Copies the name, cut to 63 characters, so the caller's string may go away. It takes no lock, so
// call it before other threads can reach LogNotice.
void LogSetProgramName(const char* name) { std::snprintf(sProgramName, sizeof(sProgramName), "%s", name); }

// Does not go through WriteLine: the text goes to stderr even when a sink is installed, and
// newlines at its end are kept.
void LogNotice(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    // The same lock as in WriteLine, so a notice does not mix with channel lines.
    std::lock_guard<std::recursive_mutex> guard(sWriteLock);
    std::fprintf(stderr, "%s: %s\n", sProgramName, text);
}

// Waits for a line being written by another thread. Once it returns, no other thread is still
// inside the old sink, and the old user data is no longer passed to new lines.
void LogSetSink(LogSink sink, void* user) {
    std::lock_guard<std::recursive_mutex> guard(sWriteLock);
    sSink = sink;
    sSinkUser = user;
}

}  // namespace platform
