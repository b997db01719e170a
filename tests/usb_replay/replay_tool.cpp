// Records a session of the replay tests on the simulated device, or replays a recording to the
// libusb backend under umockdev. Either way it writes, into the given folder, what the session
// saw and the URBs the device was asked for, one a line; a replay also writes the real time of
// each step.
//
//   usb_replay_tool record <variant> <folder>   writes recording.rec, sim.txt, sim.urbs
//   usb_replay_tool replay <folder>             (under umockdev-run) writes replay.txt,
//                                               replay.urbs, replay.times
//
// Variants of the protocol session, on a 16-bit device: cold (gets its firmware), stall,
// short, unplug, unplug-mid (faults of a cold device), reenumerate (a cold device that comes
// back under a second id pair), control-timeout, bulk-timeout (a warm device that leaves a
// request unanswered). Variant exports: the library's exports on an 8-bit device.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "exports_scenario.h"
#include "fvplatform/clock.h"
#include "protocol/firmware_image.h"
#include "replay_device.h"
#include "scenario.h"
#include "sim_device/sim_device.h"
#include "trace_recording.h"

namespace {

using namespace fvreplay;
namespace fs = std::filesystem;

// The ids the cold device of "reenumerate" comes back with once its firmware runs.
constexpr unsigned kWarmVendor = 0xF0F1, kWarmProduct = 0x8253;
// How long the device of "bulk-timeout" takes to give back the frame read the library aborts.
constexpr int kSlowDiscardMs = 300;
// The device number, serial block and production date the device of "exports" carries.
constexpr std::int32_t kDeviceNumber = 7;
constexpr std::int32_t kProductionDate = 20240115;
constexpr char kSerial[] = "VEIN-0042";

bool WriteLines(const std::vector<std::string>& lines, const fs::path& path) {
  std::ofstream out(path);
  for (const std::string& line : lines) out << line << "\n";
  return static_cast<bool>(out);
}

// The library downloads the firmware image named by FV_FIRMWARE_IMAGE: here the placeholder
// image of the simulated device, for the recording and its replay alike.
bool UseFirmwareImage(const fs::path& folder) {
  const fs::path image = folder / "firmware.bin";
  std::ofstream out(image, std::ios::binary);
  out.write(reinterpret_cast<const char*>(dravex::kFirmwareImage.data()),
            static_cast<std::streamsize>(dravex::kFirmwareImage.size()));
  if (!out) return false;
  setenv("FV_FIRMWARE_IMAGE", image.c_str(), 1);
  return true;
}

// The trace's last request is a frame read still waiting.
bool PendingRead() {
  FvSimTraceEntry e{};
  return fvsim_trace_get(fvsim_trace_count() - 1, &e) && e.outcome == FVSIM_PENDING;
}

// A parameter block frame (magic 0x9876, signature "1234") with the device number, and a serial
// block, as a device set up by its club carries them.
void NumberDevice() {
  unsigned char block[96] = {0x76, 0x98};
  std::memcpy(block + 16, &kDeviceNumber, sizeof kDeviceNumber);
  std::memcpy(block + 92, "1234", 4);
  fvsim_set_memory(0, 0, block, sizeof block);
  unsigned char serial[25] = {};
  std::memcpy(serial, &kProductionDate, sizeof kProductionDate);
  std::memcpy(serial + 4, kSerial, sizeof kSerial);
  fvsim_set_memory(0, 180, serial, sizeof serial);
}

Steps RecordExports() {
  FvSimDeviceConfig config{};
  fvsim_default_config(2, &config);  // 8-bit frames of 320 x 240, no firmware
  fvsim_plug(&config);
  NumberDevice();
  fvsim_set_finger_seed(0, 5);
  fvsim_set_finger(0, 1);  // and kept there: the worker takes one frame, then only polls
  fvsim_trace_whole_data(1);
  fvsim_trace_clear();
  return RunExportsScenario();
}

std::optional<Steps> RecordProtocol(const std::string& variant) {
  FvSimDeviceConfig config{};
  fvsim_default_config(3, &config);  // two sensors, 16-bit frames, firmware to download
  config.cold = variant == "cold" || variant == "stall" || variant == "short" ||
                variant == "unplug" || variant == "unplug-mid" || variant == "reenumerate";
  fvsim_plug(&config);
  fvsim_set_finger_seed(0, 5);
  fvsim_set_finger(0, 1);
  fvsim_trace_whole_data(1);
  if (variant == "stall") {
    fvsim_inject_request(0, 0xB0, 1);  // the device information is refused
  } else if (variant == "short") {
    fvsim_inject_request_fault(0, 0xB4, FVSIM_FAULT_SHORT, 1);  // half a parameter block
  } else if (variant == "reenumerate") {
    fvsim_set_warm_ids(0, kWarmVendor, kWarmProduct);
  } else if (variant == "control-timeout") {
    fvsim_inject_request_fault(0, 0xB0, FVSIM_FAULT_STALL, 1);  // never answered
  } else if (variant != "cold" && variant != "unplug" && variant != "unplug-mid" &&
             variant != "bulk-timeout") {
    return std::nullopt;
  }
  fvsim_trace_clear();
  // Unplugged while the cold device's first frame read waits for an answer that never comes.
  // A session that ends without such a read ends the wait too; its lines then differ.
  std::atomic<bool> sessionOver{false};
  std::thread unplugger;
  if (variant == "unplug-mid") {
    unplugger = std::thread([&] {
      while (!sessionOver && (fvsim_trace_count() == 0 || !PendingRead())) {
        std::this_thread::yield();
      }
      fvsim_unplug(0);
    });
  }
  // The library's waits for answers that do not come pass on a fake clock, at once; only the
  // unplug during a wait needs the wait to last.
  std::optional<fvplat::ScopedFakeClock> fakeClock;
  if (variant != "unplug-mid") fakeClock.emplace();
  Steps steps = RunScenario([&] {
    if (variant == "unplug") fvsim_unplug(0);
    if (variant == "bulk-timeout") fvsim_inject(0, FVSIM_FAULT_STALL, 1);  // frame 2's read
  });
  sessionOver = true;
  if (unplugger.joinable()) unplugger.join();
  return steps;
}

int Record(const std::string& variant, const fs::path& folder) {
  if (!UseFirmwareImage(folder)) return 2;
  fvsim_reset();
  const std::optional<Steps> steps = variant == "exports" ? RecordExports() : RecordProtocol(variant);
  if (!steps) {
    std::fprintf(stderr, "unknown variant %s\n", variant.c_str());
    return 2;
  }
  Recording r = RecordingFromTrace();
  if (variant == "exports") r.session = Session::kExports;
  std::vector<std::string> described;
  for (Urb& u : r.urbs) {
    if (variant == "bulk-timeout" && u.kind == Urb::kPending) u.discardDelayMs = kSlowDiscardMs;
    if (u.kind == Urb::kAnswered || u.kind == Urb::kPending) described.push_back(Describe(u));
  }
  const bool written = WriteRecording(r, folder / "recording.rec") &&
                       WriteLines(steps->Lines(), folder / "sim.txt") &&
                       WriteLines(described, folder / "sim.urbs");
  return written ? 0 : 1;
}

int Replay(const fs::path& folder) {
  Recording r;
  if (!ReadRecording(folder / "recording.rec", &r)) {
    std::fprintf(stderr, "cannot read %s\n", (folder / "recording.rec").c_str());
    return 2;
  }
  if (!UseFirmwareImage(folder)) return 2;
  // Every id pair the device enumerates with, as a user lists them.
  std::set<std::pair<unsigned, unsigned>> pairs;
  std::string ids;
  for (const Enumeration& e : r.devices) {
    if (!pairs.insert({e.vendor, e.product}).second) continue;
    char pair[16];
    std::snprintf(pair, sizeof pair, "%04x:%04x", e.vendor, e.product);
    ids += (ids.empty() ? "" : ",") + std::string(pair);
  }
  setenv("FV_USB_IDS", ids.c_str(), 1);
  setenv("FV_USB_BACKEND", "libfvusb_libusb.so", 1);
  const Session session = r.session;
  ReplayDevice device(std::move(r));
  std::string error;
  if (!device.Start(&error)) {
    std::fprintf(stderr, "replay: %s\n", error.c_str());
    return 2;
  }
  const Steps steps = session == Session::kExports ? RunExportsScenario() : RunScenario({});
  for (const std::string& m : device.Mismatches()) std::fprintf(stderr, "mismatch: %s\n", m.c_str());
  if (device.Left() > 0) std::fprintf(stderr, "%zu recorded requests never asked for\n", device.Left());
  const bool exact = device.Mismatches().empty() && device.Left() == 0;
  std::vector<std::string> times;
  for (const Step& s : steps.All()) times.push_back(std::to_string(s.ms) + " " + s.line);
  const bool written = WriteLines(steps.Lines(), folder / "replay.txt") &&
                       WriteLines(device.Submitted(), folder / "replay.urbs") &&
                       WriteLines(times, folder / "replay.times");
  device.Stop();
  return written && exact ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "record" && argc == 4) return Record(argv[2], argv[3]);
  if (mode == "replay" && argc == 3) return Replay(argv[2]);
  std::fprintf(stderr, "usage: %s record <variant> <folder> | replay <folder>\n", argv[0]);
  return 2;
}
