#pragma once
// One session with the capture device through the device library's exports, as a front-end
// runs it: count, open, one frame taken from the worker, the device information, number,
// serial, production date and match threshold, the finger state, close.

#include "scenario_steps.h"

namespace fvreplay {

Steps RunExportsScenario();

}  // namespace fvreplay
