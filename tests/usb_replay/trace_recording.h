#pragma once

#include "recording.h"

namespace fvreplay {

// The recording of everything in the simulator's trace (kept with whole data). The device's
// ids and descriptors are the ones it answered; after a reconnect that changed them it
// enumerates anew as the new ones, after any other reconnect it stays.
Recording RecordingFromTrace();

}  // namespace fvreplay
