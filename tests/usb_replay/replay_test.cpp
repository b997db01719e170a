// Sessions recorded on the simulated device and replayed to the libusb driver module under
// umockdev: the device library sees the same device either way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recording.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fv_usb_replay_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Before a tool run: one still going after two minutes has hung, and is ended (status 124).
  static constexpr const char* kTimeLimit = "timeout -k 5 120 ";
  // Records `variant` on the simulator and replays it; both runs' findings stay in a folder
  // of the variant's own.
  void RecordAndReplay(const std::string& variant) {
    const std::string tool = FV_REPLAY_TOOL;
    folder_ = dir_ / variant;
    fs::create_directories(folder_);
    ASSERT_EQ(Run(kTimeLimit + tool + " record " + variant + " " + folder_.string()), 0);
    // The backend module and the library load from the tool's folder. Under AddressSanitizer
    // umockdev's preload comes before the sanitizer's runtime, which is sound here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string env = "ASAN_OPTIONS='" + std::string(asan != nullptr ? asan : "") +
                            ":verify_asan_link_order=0' ";
    EXPECT_EQ(Run(env + kTimeLimit + FV_UMOCKDEV_RUN + " -- " + tool + " replay " + folder_.string()), 0)
        << "every request matched the recording, none left over";
    sim_ = Lines(folder_ / "sim.txt");
    replay_ = Lines(folder_ / "replay.txt");
  }
  // The real milliseconds the replayed step starting with `prefix` took; -1 when none did.
  long long ReplayedMs(const std::string& prefix) const {
    for (const std::string& line : Lines(folder_ / "replay.times")) {
      std::istringstream fields(line);
      long long ms = -1;
      std::string step;
      fields >> ms;
      std::getline(fields >> std::ws, step);
      if (StartsWith(step, prefix)) return ms;
    }
    return -1;
  }
  int FirmwareWrites() const {
    int firmware = 0;
    for (const std::string& u : Lines(folder_ / "replay.urbs")) firmware += u.find("sent 40a0") != std::string::npos;
    return firmware;
  }

  fs::path dir_, folder_;
  std::vector<std::string> sim_, replay_;
};

TEST_F(Replay, ColdDeviceSessionIsTheSimulatedOne) {
  RecordAndReplay("cold");
  ASSERT_GE(sim_.size(), 8u);
  EXPECT_EQ(sim_[0], "count ok 1");
  EXPECT_EQ(sim_[1], "open ok");
  EXPECT_TRUE(StartsWith(sim_[5], "frame 1 ok")) << sim_[5];
  EXPECT_TRUE(StartsWith(sim_[6], "frame 2 ok")) << sim_[6];
  EXPECT_EQ(replay_, sim_) << "the same steps, the same frames";
  EXPECT_EQ(Lines(folder_ / "replay.urbs"), Lines(folder_ / "sim.urbs")) << "the same requests in the same order";
  EXPECT_EQ(FirmwareWrites(), 2 + 8192 / 64) << "hold, the image in 64-byte chunks, release";
}

// A controller that runs its downloaded firmware comes back as another device: the reset
// takes it off the bus, and 300 ms of real time later it enumerates under its second id pair.
// The driver waits for it on libusb's device list, in real time.
TEST_F(Replay, DeviceBackUnderItsNewIdsAfterTheFirmware) {
  RecordAndReplay("reenumerate");
  fvreplay::Recording recording;
  ASSERT_TRUE(fvreplay::ReadRecording((folder_ / "recording.rec").string(), &recording));
  ASSERT_EQ(recording.devices.size(), 2u) << "one re-enumeration";
  EXPECT_EQ(recording.devices[1].vendor, 0xF0F1);
  EXPECT_EQ(recording.devices[1].product, 0x8253);
  EXPECT_NE(recording.devices[0].vendor, 0xF0F1);
  ASSERT_GE(sim_.size(), 8u);
  EXPECT_TRUE(StartsWith(sim_[5], "frame 1 ok")) << sim_[5];
  EXPECT_TRUE(StartsWith(sim_[6], "frame 2 ok")) << sim_[6];
  EXPECT_EQ(replay_, sim_) << "the session carries on against the device found again";
  EXPECT_EQ(Lines(folder_ / "replay.urbs"), Lines(folder_ / "sim.urbs"));
  EXPECT_EQ(FirmwareWrites(), 2 + 8192 / 64);
}

TEST_F(Replay, FaultsEndAsOnTheSimulatedDevice) {
  const struct {
    const char* variant;
    const char* failedStep;
  } cases[] = {{"stall", "info failed"},
               {"short", "parameter block failed"},
               {"unplug", "frame 2 failed"},
               {"unplug-mid", "frame 1 failed"}};  // during a read: it fails, nothing hangs
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    RecordAndReplay(c.variant);
    bool found = false;
    for (const std::string& line : sim_) found = found || StartsWith(line, c.failedStep);
    EXPECT_TRUE(found) << "the simulated device shows the fault";
    EXPECT_EQ(replay_, sim_);
  }
}

// A request the device never answers ends at the library's limit, through libusb's own
// transfers and cancellation: these measure real time. The lower bounds hold any limit a
// thousand times shorter out; the upper ones leave room for the sanitizer builds.
TEST_F(Replay, UnansweredRequestsEndAtTheLibraryLimits) {
  const struct {
    const char* variant;
    const char* step;  // the replayed step and how it ends
    long long atLeastMs, atMostMs;
  } cases[] = {
      // A control request has 10 s; after them the device counts as lost and nothing more is
      // sent, so every later step fails at once.
      {"control-timeout", "info failed", 9900, 20000},
      // A frame read has 1000 ms, then its pipe is aborted; this device takes 300 ms to give
      // the aborted read back, which the driver waits for. The next read brings the frame.
      {"bulk-timeout", "frame 2 ok", 1000 + 300 - 50, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    RecordAndReplay(c.variant);
    EXPECT_EQ(replay_, sim_);
    EXPECT_EQ(Lines(folder_ / "replay.urbs"), Lines(folder_ / "sim.urbs"));
    const long long ms = ReplayedMs(c.step);
    EXPECT_GE(ms, c.atLeastMs);
    EXPECT_LE(ms, c.atMostMs);
  }
}

// The library's exports over libusb: its worker polls the finger as often as time allows, so
// the device answers each request by what it is, not by its place.
TEST_F(Replay, ExportsSessionIsTheSimulatedOne) {
  RecordAndReplay("exports");
  const std::vector<std::string> expectedStart = {"count ok 1", "open ok"};
  ASSERT_EQ(sim_.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(sim_.begin(), sim_.begin() + 2), expectedStart);
  EXPECT_TRUE(StartsWith(sim_[2], "frame ok")) << sim_[2];
  EXPECT_EQ(sim_[4], "device number ok 7");
  EXPECT_EQ(sim_[5], "serial ok VEIN-0042");
  EXPECT_EQ(sim_[6], "production date ok 20240115");
  EXPECT_EQ(sim_[8], "finger ok 3");
  EXPECT_EQ(sim_[9], "close ok");
  EXPECT_EQ(replay_, sim_) << "the same results, information, blocks and frame";
}

}  // namespace
