/*
 * Drives one session through the device library's exported functions and records each step in a
 * Steps list with its outcome and a detail string. A failed open ends the session early. Otherwise
 * the frame is polled for until one arrives or the limit passes. The frame and the device
 * information are reduced to fvtools::Fnv1a hashes, so a replay can be compared by value. The
 * steps after open run whether or not the earlier ones passed.
 */
#include "exports_scenario.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "content_hash.h"
#include "dravex.h"

namespace fvreplay {
namespace {

// The worker takes its frame within a few exposure steps; a session that has none by then has
// failed, also when replayed slowly under a sanitizer.
constexpr auto kFrameLimit = std::chrono::seconds(30);
constexpr auto kFramePoll = std::chrono::milliseconds(5);

// Turns the library's last error code into the detail text of a failed step, e.g. "error 5".
std::string ErrorCode() {
  int code = 0;
  fv_Get_Error(&code);
  return "error " + std::to_string(code);
}

}  // namespace

Steps RunExportsScenario() {
  Steps steps;
  int count = 0;
  fvdev_get_count(&count);
  steps.Add("count", count > 0, std::to_string(count));
  // Only a return of 1 counts as opened.
  const bool opened = fvdev_open(0, nullptr) == 1;
  steps.Add("open", opened, opened ? "" : ErrorCode());
  if (!opened) return steps;

  std::vector<unsigned char> blob(256 * 1024);
  unsigned length = 0;
  bool grabbed = false;
  const auto limit = std::chrono::steady_clock::now() + kFrameLimit;
  while (!grabbed && std::chrono::steady_clock::now() < limit) {
    // The length is set back to the buffer's full size before each try, because after a success it
    // is read as the frame's size.
    length = static_cast<unsigned>(blob.size());
    grabbed = fvdev_grab(blob.data(), &length) == 1;
    // With a 5 ms pause between tries, the 30 s limit allows roughly 6000 tries.
    if (!grabbed) std::this_thread::sleep_for(kFramePoll);
  }
  steps.Add("frame", grabbed,
            grabbed
                ? fvtools::Hex(fvtools::Fnv1a(blob.data(), length)) + " " + std::to_string(length)
                : "");

  FvDevInfo info{};
  fv_Get_Dev_Info(&info);
  // This step always passes because the call's result is not checked; only the hash of the filled
  // structure is kept.
  steps.Add("info", true, fvtools::Hex(fvtools::Fnv1a(&info, sizeof info)));
  int number = 0;
  const bool numbered = fvdev_getno(&number) == 1;
  steps.Add("device number", numbered, std::to_string(number));
  char serial[64] = {};
  const bool serialRead = fvdev_GetdevNumber(serial) == 1;
  // The serial buffer starts zeroed, so a failed read still gives an empty, terminated string.
  steps.Add("serial", serialRead, serial);
  int date = 0;
  const bool dated = fvdev_getPD(&date) == 1;
  steps.Add("production date", dated, std::to_string(date));
  float threshold = 0;
  fv_get_default_threshold(&threshold);
  char text[32];
  // Four decimals, e.g. a threshold of 0.35 gives "0.3500".
  std::snprintf(text, sizeof text, "%.4f", threshold);
  steps.Add("threshold", true, text);
  int state = -1;
  const bool stated = fvdev_get_state(&state) == 1;
  steps.Add("finger", stated, std::to_string(state));
  steps.Add("close", fvdev_close() == 1);
  return steps;
}

}  // namespace fvreplay
