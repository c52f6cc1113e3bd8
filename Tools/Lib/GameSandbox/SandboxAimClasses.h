// The sandbox's probes of the hero's choices:
// - SandboxMasher: a ButtonMashingHelper at its defaults (logic input 42); each frame it writes
//   `F<frame> mash target <t> shown <v> zone <z>` on the `mash` channel.
// - SandboxTargetProbe: at its second frame registers the objects named TargetA (type 0,
//   priority 3), TargetB (type 0, priority 5) and TargetC (type 1, priority 3) with the target
//   manager (a spawned TargetManager), searching from itself; at its third it runs query 1
//   (type 0, distance scoring) and query 2 (type 1, the input 60 degrees off TargetC) and
//   writes `F<frame> target q<k> best <name> prio <p> score <s>` on the `target` channel.
// - SandboxWebshotTarget: registers itself as a web-shot target (type 4, priority 3) at its
//   first frame.
#pragma once

#include <cstdint>

class BaseObject;

namespace sandbox {

BaseObject* GLInstanciateSandboxMasher(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateSandboxTargetProbe(void* paramData, uint32_t* out1, uint32_t* out2);
BaseObject* GLInstanciateSandboxWebshotTarget(void* paramData, uint32_t* out1, uint32_t* out2);

}  // namespace sandbox
