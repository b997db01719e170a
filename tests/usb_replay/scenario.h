#pragma once
// One session with the capture device through the device library's protocol layer: count,
// open, device information, parameter block, exposure, two frames, close.

#include <functional>

#include "scenario_steps.h"

namespace fvreplay {

// `betweenFrames` runs after the first frame (a test may unplug the device there).
Steps RunScenario(const std::function<void()>& betweenFrames);

}  // namespace fvreplay
