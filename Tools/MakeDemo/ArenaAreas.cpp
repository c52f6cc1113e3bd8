// The arena's areas.
#include "Tools/MakeDemo/ArenaAreas.h"

#include <cstdio>
#include <cstdlib>

namespace arena {

const std::vector<Area>& Areas() {
    // The courtyard's floor spans -5 to 5 on both axes. The walk goes from the south edge
    // through the fountain at the centre to the north-east; the checkpoint course runs along
    // the west wall; the camera demo walks north beyond the courtyard.
    static const std::vector<Area> areas = {
        {"Start", -2.0f, 5.0f, -5.0f, 5.0f, 0.0f, -4.0f, "walk", "the walk: the fountain's zone, the move and touch inputs"},
        {"Checkpoints", -5.0f, -2.0f, -5.0f, 5.0f, -2.75f, -4.5f, "checkpoints",
         "checkpoints A, B and C, 100 essence between A and B, a hazard that kills the hero, the respawn at B; "
         "west of A the slow zone (slowmo.txt)"},
        // North of the courtyard's wall, where the way is long enough for the camera demo.
        {"Cameras1", -5.0f, 5.0f, 6.0f, 36.0f, 0.0f, 12.0f, "camera-blend",
         "the camera system: the tower view's blend in and out, a screen shake and a refused one"},
        // West of it: the hero's own camera follows the walk, ducks under a beam and recovers.
        {"Cameras2", -16.0f, -6.0f, 6.0f, 62.0f, -11.0f, 12.0f, "camera-walk",
         "the hero's third-person camera: the walk, pushed in under a beam and back, turned by the camera stick"},
        // East of the camera demo: a long way north past a lantern post to a water trough.
        {"Sounds", 6.0f, 14.0f, 6.0f, 74.0f, 9.0f, 8.0f, "sounds",
         "placed sounds: a lantern's chime heard louder and to the side in passing, a trough's hum swelling on approach"},
        // West of the courtyard, a long way north: one zone per move camera of the hero.
        {"Cameras5", -31.0f, -21.0f, -2.0f, 70.0f, -26.0f, 0.0f, "camera-hero",
         "the hero's move cameras: swing, strike, running start and aerial attack views in their zones"},
        // East of the sounds' way, north of the gate: the level cameras (a rail beside the walk,
        // a fixed camera at a corner turning to watch, a focus camera framing the hero against a
        // statue).
        {"Cameras3", 16.0f, 44.0f, 22.0f, 58.0f, 19.0f, 24.0f, "camera-levelcams",
         "the level cameras: a rail camera beside the walk, a fixed camera turning at the corner, a focus camera on the statue"},
        // East of the level cameras, north of the gate: the scripted views (a key-framed camera along the colonnade,
        // a camera moment at the bell).
        {"Cameras4", 46.0f, 60.0f, 22.0f, 60.0f, 48.0f, 24.0f, "camera-scripted",
         "the scripted views: the colonnade's key-framed spline camera, the bell's camera moment"},
        // Between the hero camera's walk and the move cameras: ten essence pickups north along
        // x = -18.5.
        {"Collect", -21.0f, -16.0f, 6.0f, 36.0f, -18.5f, 7.0f, "collect",
         "essence pickups counted up by the essence counter, a marker on checkpoint C (at the edge, then on it)"},
        // North of the camera demo's way.
        {"Sparks", -5.0f, 5.0f, 36.0f, 40.0f, 0.0f, 36.5f, "sparks", "the spark zone: sparks sprinkle round the hero once it comes within 2 m"},
        // Far east, out of the lantern's and the garden's hearing: the gate whose zone plays the
        // level's cutscene.
        {"Gate", 40.0f, 50.0f, -5.0f, 20.0f, 45.0f, -4.0f, "gate",
         "the gate cutscene: DemoIntro plays behind black transitions, the music stopped, the hero's controls taken"},
        // East of everything, a flat field of its own: the hero stands, walks, runs, turns with
        // the stick and with the camera.
        {"HeroWalk", 62.0f, 102.0f, -5.0f, 55.0f, 82.0f, 0.0f, "hero-walk",
         "the hero walks and runs: idle, a slow walk, a run, a turn to the camera's right, a stop, the view turned", true},
        // East of the hero's field, a yard of its own (ground at 0): JumpGap, a trench 2.5 m wide
        // and 1.0 m deep across the yard 6 m ahead of the start; DropStep, a 3.0 m box 18 to 21 m
        // ahead whose far side drops to the yard floor.
        {"HeroJump", 104.0f, 114.0f, -5.0f, 35.0f, 109.0f, 0.0f, "hero-jump",
         "the hero jumps the gap, double-jumps onto the box, walks off its far side and lands", true},
        // East of the jump yard, a straight way north of its own: the hero is hit, stunned and
        // killed, and comes back at the checkpoint on the way.
        {"HeroHurt", 118.0f, 130.0f, -2.0f, 48.0f, 124.0f, 0.0f, "hero-hurt",
         "the hero is hurt: two hits inside the cool-down, a stun, checkpoint H, a deadly hit, the respawn at H", true},
        // Far east, a straight way north of its own: the contextual button's prompts and the
        // combat banner.
        {"Aim", 302.0f, 316.0f, -5.0f, 31.0f, 309.0f, 0.0f, "aim",
         "the contextual button: the switch's prompt, the key's over it, the key used, the switch's again; the combat banner",
         true},
        // Far east, a yard of its own (ground at 0): CrawlWall, a 6 m box whose faces the hero
        // crawls on, its top a roof; beyond it CrawlDuct, a 12 m duct along the way (+Z).
        {"HeroCrawl", 250.0f, 270.0f, -5.0f, 35.0f, 260.0f, 0.0f, "hero-crawl",
         "the hero crawls up the wall and over onto its roof, drops off, and crawls through the duct", true},
        // Far east, a field of its own: area blasts, a growing ring round BlastCentre and a single
        // cast round PostC, on three hittable posts and the hero.
        {"Blasts", 276.0f, 296.0f, -5.0f, 25.0f, 286.0f, 0.0f, "blasts",
         "area blasts: a ring growing to 8 m hits three posts and the hero once each, a pulse hits PostC", true},
        // East of the hurt way, a yard of its own: SwingRiver, a trench 9 m wide and 2 m deep 12 m
        // ahead of the start, a post on each bank with a web-zip node; the hero swings across.
        {"HeroSwing", 170.0f, 186.0f, -5.0f, 45.0f, 178.0f, 0.0f, "hero-swing",
         "the hero swings across the river from the far post's node and lands beyond it", true},
        // Far east, a yard of its own: two 8 m posts topped by perch nodes, a low wall with a node
        // to the side between them, a 2.5 m ledge and the crate PerchCrate beyond it.
        // Far east, a yard of its own: the beam LedgeBeam 4 m up between two pillars, a ledge along
        // its top with a zip node near its start.
        {"HeroLedge", 322.0f, 342.0f, -5.0f, 65.0f, 332.0f, 0.0f, "hero-ledge",
         "the hero zips onto the beam, runs along it and off its far end", true},
        {"HeroZip", 214.0f, 244.0f, -5.0f, 55.0f, 229.0f, 0.0f, "hero-zip",
         "the hero zips to a post and perches, gets off, leaps off a zip, and perches on the crate by itself", true},
        // East of the hurt way, a way north of its own: a grabber carries the hero, an off-limit
        // wall throws it back, the autopilot walks it round a low wall, a step down at the end.
        {"HeroDriven", 134.0f, 164.0f, -5.0f, 55.0f, 149.0f, 0.0f, "hero-driven",
         "the hero driven: grabbed and carried, thrown back by an off-limit wall, walked round a wall by the autopilot, a run off a step", true},
        // Far east, a yard of its own: a swing point 12 m up for the web climb, the crate GrabCrate
        // 8 m ahead and the target GrabDummy 10 m beyond it.
        {"HeroGrab", 346.0f, 366.0f, -5.0f, 65.0f, 356.0f, 0.0f, "hero-grab",
         "the hero climbs its web, grabs the crate with two lines, kicks it and throws it at the dummy", true},
        // Between the swing river and the zip yard, a way north of its own: HotFloor hurts while the
        // hero stands on it, HitPad hits hard, and the health grows back.
        // In the enemies' band, east of the grab yard: the sentry 10 m ahead, the wall WatchWall
        // between it and the way west.
        {"EnemySentry", 370.0f, 394.0f, -5.0f, 19.0f, 382.0f, 7.0f, "enemy-sentry",
         "a sentry turns to the hero only when it sees him (not behind the wall) and strikes him once per swing", true},
        {"Vitals", 190.0f, 202.0f, -5.0f, 35.0f, 196.0f, 0.0f, "vitals",
         "health: a hot floor that hurts every 0.5 s while stood on, a hard hit, the health growing back", true},
        // Far east, a yard of its own east of the sentry's (ground at 0): FallPit, a shaft 6 m long
        // across the yard with no bottom, 8 m ahead of the start.
        {"FallOut", 398.0f, 410.0f, -5.0f, 25.0f, 404.0f, 0.0f, "fall-out",
         "the hero runs into a shaft with no bottom, falls out of the level and is put back at the start", true},
        // Far east, a yard of its own east of the fall-out yard: an enemy template, and a spawn
        // point 8 m ahead whose copy stands idle and pauses with the game.
        {"EnemyIdle", 424.0f, 444.0f, -5.0f, 15.0f, 434.0f, 0.0f, "enemy-idle",
         "a spawn point copies the enemy template; the copy stands idle, pauses with the pause menu", true},
        // Far east, a yard of its own east of the idle enemy's: a U-shaped wall 12 m ahead with an
        // enemy copy inside it, open away from the start; PathGoal 5 m ahead.
        {"EnemyPaths", 460.0f, 490.0f, -5.0f, 25.0f, 475.0f, 0.0f, "enemy-paths",
         "an enemy inside a U-shaped wall finds its way out through the open back and round to a goal", true},
        // Far east, a yard of its own (ground at 0): two enemy copies facing the start, HitA 2 m
        // west and 6 m ahead, HitB 2 m east and 12 m ahead.
        {"EnemyHits", 616.0f, 640.0f, -5.0f, 25.0f, 628.0f, 0.0f, "enemy-hits",
         "the hero's punches land on two enemies: flinches, deaths, essence orbs picked up, the first corpse fading", true},
        // Far east, a yard of its own east of the enemy hits' (ground at 0): three enemy copies 18-20 m
        // ahead behind a low wall, the attack and patrol zones across it.
        {"EnemyCombat", 660.0f, 700.0f, -5.0f, 55.0f, 680.0f, 15.0f, "enemy-combat",
         "three enemies notice the hero, close in round a low wall to their slots, attack in turn and walk home when he leaves", true},
        // Far east, a yard of its own (ground at 0): a spawner at patrol point A, the points B, C on
        // a platform 1.5 m high with a ramp, and D above a drop; a wall 10 m ahead.
        {"EnemyPatrol", 744.0f, 774.0f, -5.0f, 35.0f, 759.0f, 0.0f, "enemy-patrol",
         "a spawned enemy patrols between weighted points, waits at B, drops down a ledge and notices the hero past the wall", true},
        // Far east, a yard of its own (ground at 0): five spawners 10-12 m ahead, the arena that
        // activates them in two waves, the zone that starts it and the gate its end arms.
        {"EnemyArena", 780.0f, 810.0f, -5.0f, 35.0f, 795.0f, 0.0f, "enemy-arena",
         "an arena sends two waves of enemies from its spawners, one per frame; the hero punches each down and the gate opens", true},
        // Far east, a yard of its own east of the arena's (ground at 0): three enemy copies 12 m
        // ahead and the pattern loader whose scripted attack they fight in.
        {"EnemyPattern", 820.0f, 850.0f, -5.0f, 25.0f, 835.0f, 0.0f, "enemy-pattern",
         "three enemies fight as a scripted group: one attacks at once, the others 1.5 s and 3 s later, in turn", true},
        // Far east, a straight way north of its own: the hero's HUD (hits, a full heal, energy, a
        // counted combo).
        {"HeroHud", 1170.0f, 1180.0f, -5.0f, 50.0f, 1175.0f, 0.0f, "hero-hud",
         "the hero's HUD: three hits shrink the health bar behind its trail, a full heal, the gauge filled twice, a combo counted", true},
        // Far east, beside the HUD's way, a yard of its own (ground at 0): three training dummies
        // and a platform 1.5 m high with a ramp up to it.
        {"HeroCombat", 1184.0f, 1204.0f, -5.0f, 45.0f, 1194.0f, 0.0f, "hero-combat",
         "the hero's combos: three punches on a dummy, the finisher's knock-back and freeze, a kill, a combo at a ledge", true},
        // Far east, beside the combat yard, a yard of its own (ground at 0): five training dummies
        // along the way, the bullet manager and the web shot's stand-in bullet.
        {"HeroSpecials", 1208.0f, 1232.0f, -5.0f, 60.0f, 1220.0f, 0.0f, "hero-specials",
         "the hero's special moves: two web shots from 12 m hit a training dummy", true},
        // Far west, a yard of its own (ground at 0): pads the hero walks over in turn, a sequence,
        // a countdown clock, a flash, two beacons and a button post.
        {"Wiring", -1010.0f, -990.0f, -5.0f, 55.0f, -1000.0f, 0.0f, "wiring",
         "pads count a goal and must come in order; a clock pulses, slides home, warns and flashes the screen"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a ferry called
        // by the hero comes in, bobs at its dock, turns under its own camera and leaves.
        {"Scripted", -1050.0f, -1030.0f, -5.0f, 45.0f, -1040.0f, 0.0f, "ferry",
         "a ferry's scripted events: called, it comes in, bobs at its dock, turns under its own camera and leaves"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a spike rising
        // from its swirl across the way, a slammer beside it and a manager's header spikes.
        {"Tentacles", -1340.0f, -1310.0f, -5.0f, 45.0f, -1325.0f, 0.0f, "tentacles",
         "tentacles burst from the floor: a spike blocks the way and shoves the hero back, a slammer pounds the floor three times, header spikes rise round a centre"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: rocks rain over
        // the way, barrels float up and are set down, gems glow gold and are picked up.
        {"Debris", -1180.0f, -1160.0f, -5.0f, 55.0f, -1170.0f, 0.0f, "debris",
         "debris and loot: rocks rain over the way until the hero passes, barrels float up and drop, gems picked up"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a goal banner, a
        // hard hit, a tutorial hint that waits for A, a note and a mannequin changing costume.
        {"Guidance", -1090.0f, -1070.0f, -5.0f, 55.0f, -1080.0f, 0.0f, "guidance",
         "the game tells the player what to do: a goal banner, a hard hit, a hint that waits for A, a note, a costume"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a turret a pad
        // switches on fires at the hero in its cone and sprays a wall; a stand glides on a rail,
        // another spins.
        {"Turrets", -1140.0f, -1110.0f, -5.0f, 55.0f, -1125.0f, 0.0f, "turrets",
         "turrets shoot at the hero: aimed bullets while he is in the barrel's cone, sprayed shots marking a wall; a stand glides, another spins"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a ground mine on
        // the way, a far one that only opens, a hovering seeker and a rocket stand a pad wakes.
        {"Mines", -1290.0f, -1260.0f, -5.0f, 65.0f, -1275.0f, 0.0f, "mines",
         "mines and rockets hunt the hero: a mine on the way blows up, a seeker locks its laser on and flies at him, homing rockets curve onto him"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem-21 band: a tracking
        // turret pops out and scorches the hero, a patrol turret sweeps red lasers, sees him and
        // fires until he hides behind a pillar, a laser fence hurts whoever crosses it.
        {"Sentries", -1240.0f, -1200.0f, -5.0f, 65.0f, -1220.0f, 0.0f, "sentries",
         "sentry turrets watch and burn: one pops out and scorches the hero, one sweeps red lasers and fires until he hides, a laser fence hurts"},
        // West of the common ground, a yard of its own (ground at 0): a lift a pad starts, a
        // drawbridge lowering as the hero comes near, a panel glowing brighter as he nears it.
        {"Props", -84.0f, -64.0f, -5.0f, 55.0f, -74.0f, 0.0f, "props",
         "the level's props: a lift speeding up, cruising and slowing down between its stops with its hum, a drawbridge lowering as the hero comes near, a panel glowing as the hero nears"},
        // Far east, beside the special moves' yard, a straight way north of its own (ground at
        // 0), the only place the hero's shield is on: two shield pads, the sense point with
        // three crates and a teleport pit.
        {"Hero3150", 1236.0f, 1248.0f, -5.0f, 48.0f, 1242.0f, 0.0f, "hero-3150",
         "the hero's shield blocks three hits and breaks, the sense wave lights three crates, the speed hums, a pit sends him back"},
        // East of the 3150 hero's way, a yard of its own (ground at 0): four training dummies
        // ahead, the hero's decoy and ghosts, pads handing over the main ability and the strikes.
        {"HeroGhost", 1252.0f, 1268.0f, -5.0f, 40.0f, 1260.0f, 0.0f, "hero-ghost",
         "the hero leaves a blue decoy the dummies attack while the world slows, three ghosts dash through three dummies, the hero dashes through the heavy one"},
        // East of the 3150 hero's way, a yard of its own (ground at 0): a pad beside a shaft
        // 160 m tall, the walls standing clear of every other area's cameras.
        {"HeroShaft", 1300.0f, 1340.0f, -5.0f, 20.0f, 1310.0f, 0.0f, "hero-freefall",
         "the 3150 hero free-falls down a shaft: the intro, a lane to the right, a boost, flying crates, the respawn at the bottom"},
        // Far west, a yard of its own (ground at 0), clear of the subsystem band: a pad starts a
        // radio exchange, the radio man on the TV view, the hero's reply off it.
        {"Dialogs", -1420.0f, -1400.0f, -5.0f, 45.0f, -1410.0f, 0.0f, "dialogs",
         "characters talk: a pad starts a radio exchange, the radio man on the TV while he speaks, the hero's reply off it"},
        // West of the props' yard, a yard of its own (ground at 0): a crate cracks under a blast,
        // throws its splinters and explodes into its wreck under a second.
        {"Breakables", -238.0f, -220.0f, -5.0f, 35.0f, -229.0f, 0.0f, "breakables",
         "things break: a crate cracks under a blast and throws clattering splinters, a second blast leaves its wreck"},
        // In the gameplay objects' band, a yard of its own (ground at 0): a gem that chimes and
        // goes when touched, a hidden golden collectible, a totem and the checkpoint that saves it.
        {"Treasure", -214.0f, -198.0f, -5.0f, 45.0f, -206.0f, 0.0f, "treasure",
         "treasure to find: a gem chimes and goes, a hidden golden collectible bursts into essence orbs that home onto the hero, a totem is saved at the checkpoint"},
        // In the gameplay objects' band, a yard of its own (ground at 0): a steam vent that warns
        // and scalds, a hot floor strip, and a cyan barrier switched off from a pad before it.
        // In the gameplay objects' band, a yard of its own (ground at 0): a cart on a straight
        // track, its start pad and the fuse that clears its obstacle.
        {"Escort", -272.0f, -244.0f, -5.0f, 55.0f, -258.0f, 0.0f, "escort",
         "escort: a cart rolls along its track, stalls at an obstacle until the hero picks up a fuse, and rolls on into its socket"},
        {"Hazards", -302.0f, -278.0f, -5.0f, 45.0f, -290.0f, 0.0f, "hazards",
         "hazards: a steam vent warns, then scalds whoever stands in it; a hot floor burns; a barrier goes off from its lever"},
        // In the gameplay objects' band, a yard of its own (ground at 0): a button tip stops the
        // game until L, a portal arch opens blue and hums near, a lever rings, the flux sphere.
        {"Paradox", -358.0f, -338.0f, -5.0f, 45.0f, -348.0f, 0.0f, "paradox",
         "time and teaching: a tip stops the game until L is pressed, a portal opens blue and hums while the hero is near, a lever rings a bell, the flux sphere closes round the hero"},
        // In the gameplay objects' band, a yard of its own (ground at 0): a lever and the gate it
        // opens.
        {"Doors", -192.0f, -168.0f, -5.0f, 65.0f, -180.0f, 0.0f, "doors",
         "gated paths: the hero pulls a lever and a double gate swings open; three key cards put out a vault's lock lights and it slides open"},
        // Far east, the enemy zoo's yards of their own (ground at 0). The riflemen: a Gunner and
        // one with a jump pack 14 m ahead, 3 m either side of the way.
        {"ZooGunner", 860.0f, 884.0f, -5.0f, 35.0f, 872.0f, 0.0f, "zoo-gunner",
         "riflemen shoot: each aims with a blinking laser sight and fires a burst of tracers; one rises on its jump pack and fires from the air", true},
        // The rocket trooper: a Ranger 14 m ahead on the way.
        {"ZooRanger", 886.0f, 910.0f, -5.0f, 35.0f, 898.0f, 0.0f, "zoo-ranger",
         "a rocket trooper leaps to its place, sweeps its laser onto the hero and fires a homing rocket", true},
        // The stun trooper: a Stunner 14 m ahead on the way.
        {"ZooStunner", 970.0f, 994.0f, -5.0f, 35.0f, 982.0f, 0.0f, "zoo-stunner",
         "a stun trooper rolls in, charges, dashes at the hero and stuns him, and shoots", true},
        // The club bearer: a Basher 18 m ahead on the way.
        {"ZooBasher", 712.0f, 736.0f, -5.0f, 35.0f, 724.0f, 0.0f, "zoo-basher",
         "a club bearer jumps to the hero, leaps, hangs in the air over a red marker, dives and swings its club", true},
        // Far east of everything, the boss yard: the boss 30 m ahead, its zone 4 to 6 m ahead.
        {"DravexYard", 2000.0f, 2060.0f, -5.0f, 55.0f, 2030.0f, 0.0f, "dravex-yard",
         "the boss runs at the hero or walks up, repels, taunts, staggers under his blows, guards behind its shield and regenerates", true},
        // East of the boss yard, the grab fight: the boss 20 m ahead, a 4 m wall 48 m ahead.
        {"DravexGrab", 2080.0f, 2140.0f, -5.0f, 55.0f, 2110.0f, 0.0f, "dravex-grab",
         "the boss charges and seizes the hero, rams him into a wall, grabs and smashes him, strikes with its fists and scissor blade, and throws its blades", true},
        // East of the grab fight, the web fight: the boss 20 m ahead, a zip post 30 m ahead.
        {"DravexWebs", 2160.0f, 2220.0f, -5.0f, 55.0f, 2190.0f, 0.0f, "dravex-webs",
         "the boss shoots white web balls at the hero; webbed three times in its charge it stands blinded; it charges and rams him, and zips onto a post 8 m up to shoot from there", true},
        // East of the boss yard in the bosses' band, the main fight: its pad 4 to 6 m ahead starts
        // stage 0, the boss 30 m ahead.
        {"DravexMain", 2320.0f, 2380.0f, -5.0f, 55.0f, 2350.0f, 0.0f, "dravex-main",
         "the main boss fight's first stage: the controller spawns the boss, which regenerates below 70 % and enters phase 1", true},
        // In the bosses' band, the first fight: its pad 2 to 4 m ahead starts stage 0, the boss
        // 16 m ahead.
        {"DravexTutorial", 2240.0f, 2300.0f, -5.0f, 55.0f, 2270.0f, 0.0f, "dravex-tutorial",
         "the first boss fight teaches: the boss taunts under its focus camera, and coloured tip boards show one by one, by its distance, each waiting for its button", true},
        // In the bosses' band, the last fight: its pad 2 to 4 m ahead starts stage 0, the boss
        // 14 m ahead.
        {"DravexChips", 2400.0f, 2460.0f, -5.0f, 55.0f, 2430.0f, 0.0f, "dravex-chips",
         "the last boss fight: three green chips glow on the boss's back while it is possessed; each timed break advances it, a slowed prompt asks for the hero's button during its charge, and the third break kills it", true},
        // In the bosses' band, the CEO's arena: a small low walled room round the start, the boss 3 m
        // ahead, its activation zone 0.5 to 0.8 m ahead, the zone that turns its evades off in the
        // room's south-east corner.
        {"CEOArena", 2500.0f, 2560.0f, -5.0f, 55.0f, 2530.0f, 0.0f, "ceo-arena",
         "the CEO paces and dash-strafes round the hero, evades his blows leaving three afterimages, then takes them into its phases and falls", true},
        // In the bosses' band, the portal fight: the CEO boss 20 m ahead, its zone 2 to 4 m ahead,
        // its portal 10 m east of the way.
        {"CEOPortal", 2580.0f, 2640.0f, -5.0f, 55.0f, 2610.0f, 0.0f, "ceo-portal",
         "the CEO boss fires rockets from its launchers, climbs into its portal and sweeps its red laser after the hero, falls when he shoots it there, and is finished at its last strength", true},
        // In the bosses' band, the tendril boss's door-hold stage: a door 30 m ahead, the boss 24 m
        // ahead, its zone 1 to 3 m ahead.
        {"TharnS13", 2700.0f, 2760.0f, -5.0f, 55.0f, 2730.0f, 0.0f, "tharn-s13",
         "the tendril boss holds a grey door shut while the hero webs its three tendrils down; the door gives, and it turns to choke the hero with gas, its prompt shown when he comes within 7 m", true},
        // In the bosses' band, the tendril boss's electrocution stage: the boss 38 m ahead, its zone 1
        // to 3 m ahead on the first floor-attack target, the second target 16 m ahead.
        {"TharnS15", 2780.0f, 2840.0f, -5.0f, 55.0f, 2810.0f, 0.0f, "tharn-s15",
         "the tendril boss strikes the floor under the hero from afar; its strikes on the two orange pads electrocute it, and only then do the hero's blows take its health; its tendrils reach out, seize the hero and throw him", true},
        // In the gameplay objects' band, a yard of its own (ground at 0): a goo spot that snares the
        // hero in a green cocoon until he mashes free, and a web-shot target that rings a bell.
        {"Fights", -332.0f, -308.0f, -5.0f, 45.0f, -320.0f, 0.0f, "fights",
         "fight furniture: a goo puddle wraps the hero in a green cocoon until he mashes A free, and snares him again when he comes back"},
        // The heavy: a Crasher 14 m ahead on the way, a 2 m ledge beside the way 6 m ahead.
        {"ZooHeavy", 1500.0f, 1530.0f, -5.0f, 35.0f, 1515.0f, 0.0f, "zoo-heavy",
         "an armoured crasher throws missiles, strikes left and right and stomps the ground, shrugging off punches", true},
        // The zombies: a cart 20 m ahead on the way and three zombies spawned against it 14 m ahead.
        {"ZooZombies", 1534.0f, 1564.0f, -5.0f, 35.0f, 1549.0f, 0.0f, "zoo-zombies",
         "zombies gnaw at a cart until the hero comes closer, then turn on him", true},
        // The ghost: two enemies 14 m ahead and a dormant ghost double beside the hero's way.
        {"ZooGhost", 1568.0f, 1592.0f, -5.0f, 35.0f, 1580.0f, 0.0f, "zoo-ghost",
         "a cyan ghost double of the hero wakes and fights the enemies at his side", true},
        // The Androids: one of class 36 and one of class 1 14 m ahead, 3 m either side of the way.
        {"ZooAndroid", 1028.0f, 1052.0f, -5.0f, 35.0f, 1040.0f, 0.0f, "zoo-android",
         "androids strike: a white android strikes three blows, another one, and each lobs a grenade that bursts at the hero's feet", true},
        // The Cleaner: one 14 m ahead on the way.
        {"ZooCleaner", 1056.0f, 1080.0f, -5.0f, 35.0f, 1068.0f, 0.0f, "zoo-cleaner",
         "a cleaner dashes in and grabs the hero, who mashes A until he breaks free", true},
        // The Blocker: one 14 m ahead on the way.
        {"ZooBlocker", 1084.0f, 1108.0f, -5.0f, 35.0f, 1096.0f, 0.0f, "zoo-blocker",
         "a blocker guards: it blocks the hero's punches twice and bashes on the third", true},
        // The LaserBot: one 14 m ahead on the way.
        {"ZooLaserBot", 1000.0f, 1024.0f, -5.0f, 35.0f, 1012.0f, 0.0f, "zoo-laserbot",
         "a laser robot burns the hero with a tracking beam", true},
        // The Duskfell: one of class 39 14 m ahead on the way (east of the other bands: the
        // enemies' band is taken where her yard would lie).
        {"ZooDuskfell", 3000.0f, 3030.0f, -5.0f, 35.0f, 3015.0f, 0.0f, "zoo-duskfell",
         "a magenta acrobat with a boss bar flips away from punches, kicks back, leaps and fans out violet darts, and turns berserk", true},
        // Her grabbing sister: one 14 m ahead on the way.
        {"ZooGrabber", 3034.0f, 3058.0f, -5.0f, 35.0f, 3046.0f, 0.0f, "zoo-grabber",
         "a violet grabber pulls the hero in with a laser beam and holds him for a second", true},
        // The creatures: two 3 m perch pillars 6 m either side of the way 18 m ahead, two
        // hatchlings spawned 16 m ahead and their mother 24 m ahead.
        {"ZooCreatures", 936.0f, 966.0f, -5.0f, 35.0f, 951.0f, 0.0f, "zoo-creatures",
         "green hatchlings leap onto pillars and sweep the ground with a burning laser, drop down to punch; their mother lays eggs that land and hatch", true},
    };
    return areas;
}

const Area* FindArea(const std::string& name) {
    for (const Area& a : Areas()) {
        if (name == a.name) return &a;
    }
    return nullptr;
}

const Area& RequireArea(const std::string& name) {
    const Area* a = FindArea(name);
    if (a == nullptr) {
        std::fprintf(stderr, "MakeDemo: no arena area %s\n", name.c_str());
        std::abort();
    }
    return *a;
}

const Area* AreaOutsidePackages(const std::vector<uint32_t>& packages) {
    for (const Area& a : Areas()) {
        bool found = false;
        for (uint32_t p : packages) found = found || p == a.package;
        if (!found) return &a;
    }
    return nullptr;
}

bool Inside(const Area& area, float minX, float maxX, float minZ, float maxZ) {
    return minX >= area.minX && maxX <= area.maxX && minZ >= area.minZ && maxZ <= area.maxZ;
}

std::string AreaTableText() {
    std::string text = "area          x from     to   z from     to  start x      z  package  script            demo\n";
    char line[512];
    for (const Area& a : Areas()) {
        std::snprintf(line, sizeof line, "%-12s %7.2f %6.2f  %7.2f %6.2f  %7.2f %6.2f  %7u  %-16s  %s\n", a.name, a.minX,
                      a.maxX, a.minZ, a.maxZ, a.startX, a.startZ, unsigned(a.package), (std::string(a.script) + ".txt").c_str(), a.demo);
        text += line;
    }
    std::snprintf(line, sizeof line, "areas: %zu\n", Areas().size());
    return text + line;
}

}  // namespace arena
