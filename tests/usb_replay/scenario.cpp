/*
 * Runs one session through the device library and logs each call as a Steps line. Counts are
 * written as numbers, and the info struct, parameter block and frames as hex digests, so two runs
 * compare line by line. Only a failed open ends the session early; any other failure is logged and
 * the later steps still run.
 */
#include "scenario.h"

#include <cstdint>

#include "content_hash.h"
#include "protocol/fvdev_protocol.h"

namespace fvreplay {

Steps RunScenario(const std::function<void()>& betweenFrames) {
  using namespace dravex;
  Steps steps;
  const int count = FVDEVLib_get_count();
  steps.Add("count", count > 0, std::to_string(count));
  auto device = FVDEVLib_open(0);
  steps.Add("open", device != nullptr);
  // With no handle no later call can run, so the session is just its count and open lines.
  if (device == nullptr) return steps;
  FvDevInfo info{};
  const bool infoOk = FVDEVLib_get_info(device.get(), &info);
  steps.Add("info", infoOk, fvtools::Hex(fvtools::Fnv1a(&info, sizeof info)));
  std::uint8_t block[96] = {};
  const bool blockOk = FVDEVLib_read_mem(device.get(), block, 0, sizeof block);
  steps.Add("parameter block", blockOk, fvtools::Hex(fvtools::Fnv1a(block, sizeof block)));
  steps.Add("exposure", FVDEVLib_set_exposure2(device.get(), 0, 700, 32, 32, 32, 32));
  std::vector<std::uint8_t> frame(kFrame16Pixels, 0);
  for (int i = 1; i <= 2; ++i) {
    // The buffer's full size is passed in as the length. The digest below covers the whole buffer,
    // not only the bytes the grab reports.
    unsigned length = kFrame16Pixels;
    const bool ok = FVDEVLib_grab16(device.get(), 0, frame.data(), &length);
    // A failed grab has no detail, so its line is just "frame 1 failed" or "frame 2 failed".
    steps.Add("frame " + std::to_string(i), ok,
              ok ? fvtools::Hex(fvtools::Fnv1a(frame.data(), frame.size())) : "");
    // This runs after the first grab whether it succeeded or not, and never after the second.
    if (i == 1 && betweenFrames) betweenFrames();
  }
  FVDEVLib_close(std::move(device));
  steps.Add("close", true);
  return steps;
}

}  // namespace fvreplay
