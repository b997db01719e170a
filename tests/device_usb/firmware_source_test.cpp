// Which image a cold controller is given: the file the user names, exactly 8192 bytes, or the
// built-in placeholder on the simulated device only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "fvplatform/debug_output.h"
#include "fvplatform/usb_driver.h"
#include "protocol/firmware_image.h"
#include "protocol/firmware_source.h"
#include "protocol/fvdev_protocol.h"
#include "scope_exit.h"
#include "sim_fixture.h"

// Returns the simulated USB backend that RealDriver wraps.
extern "C" fvplat::UsbBackend* FvUsbBackendEntry();

namespace {

using namespace dravex;
namespace fs = std::filesystem;

// 640 × 480 = 307200 bytes, used both as the frame buffer's size and as the capacity passed to the
// grab.
constexpr unsigned kVga = 640 * 480;

// The simulated device as a real driver module would present it.
class RealDriver final : public fvplat::UsbBackend {
 public:
  // Every call is forwarded unchanged, so the device behaves as simulated; only the installed
  // backend object differs, and the last placeholder test shows the placeholder is then withheld.
  int Count(const fvplat::UsbClassId& c) override { return sim_->Count(c); }
  fvplat::UsbHandle Open(const fvplat::UsbClassId& c, int i) override { return sim_->Open(c, i); }
  bool Close(fvplat::UsbHandle h) override { return sim_->Close(h); }
  fvplat::UsbIo Ioctl(fvplat::UsbHandle h, std::uint32_t code, const void* in, std::uint32_t inLength,
                      void* out, std::uint32_t outLength, fvplat::UsbOverlapped& o,
                      std::uint32_t& bytes) override {
    return sim_->Ioctl(h, code, in, inLength, out, outLength, o, bytes);
  }

 private:
  // Taken once, when the object is built.
  fvplat::UsbBackend* sim_ = FvUsbBackendEntry();
};

class FirmwareSource : public fvtest::SimTest {
 protected:
  // Each process gets its own temporary folder, and all debug output is collected into log_ while
  // the previous sink is kept.
  void SetUp() override {
    SimTest::SetUp();
    dir_ = fs::temp_directory_path() / ("fv_firmware_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    setDebugLevelValue(0);
    previousSink_ = fvplat::SetDebugOutputSink([this](std::string_view text) { log_ += text; });
  }
  // Undoes SetUp in reverse order and unsets the image variable, so a later test does not see this
  // test's file.
  void TearDown() override {
    fvplat::SetDebugOutputSink(previousSink_);
    setDebugLevelValue(kDefaultDebugLevel);
    ::unsetenv(kFirmwareImageEnv);
    fs::remove_all(dir_);
    SimTest::TearDown();
  }

  // Writes `size` bytes of a known pattern, which a download can be checked against; a size of 0
  // leaves an empty file.
  fs::path WriteImage(const std::string& name, std::size_t size) {
    std::vector<char> bytes(size);
    // For example, bytes 0, 1 and 2 are 3, 10 and 17, and byte 36 wraps to 255.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
  }

  // A cold 16-bit device's grab: the firmware it received (empty when none came).
  std::vector<std::uint8_t> GrabOnColdDevice() {
    // The device is plugged as type 3, and the grab's outcome is kept in grabbed_.
    fvsim_plug_type(3);
    auto device = FVDEVLib_open(0);
    EXPECT_NE(device, nullptr);
    std::vector<std::uint8_t> frame(kVga);
    unsigned length = kVga;
    grabbed_ = FVDEVLib_grab16(device.get(), 0, frame.data(), &length);
    FvSimDeviceState state{};
    fvsim_get_state(0, &state);
    // If the simulator counted no download, an empty vector is returned, which is the refusal
    // case.
    if (state.firmwareDownloads == 0) return {};
    std::vector<std::uint8_t> received(kFirmwareImageSize);
    // Reads a fixed kFirmwareImageSize bytes of what the device received.
    fvsim_get_firmware(0, received.data(), kFirmwareImageSize);
    return received;
  }

  fs::path dir_;
  std::string log_;
  bool grabbed_ = false;
  fvplat::DebugSink previousSink_;
};

TEST_F(FirmwareSource, TheNamedFileOfExactly8192BytesIsDownloaded) {
  const fs::path file = WriteImage("controller.img", 8192);
  ::setenv(kFirmwareImageEnv, file.c_str(), 1);
  const std::vector<std::uint8_t> received = GrabOnColdDevice();
  ASSERT_EQ(received.size(), 8192u);
  for (std::size_t i = 0; i < received.size(); ++i) {
    // Every byte must match the written pattern, and the failure message names its index.
    ASSERT_EQ(received[i], (i * 7 + 3) & 0xFF) << i;
  }
  EXPECT_TRUE(grabbed_);
}

TEST_F(FirmwareSource, AnyOtherFileIsRefusedWithALineAndNothingIsSent) {
  const struct {
    std::string file;
    std::string line;
  } cases[] = {
      {WriteImage("short.img", 8191).string(), "has 8191 bytes, not 8192"},
      {WriteImage("long.img", 8193).string(), "has 8193 bytes, not 8192"},
      {WriteImage("empty.img", 0).string(), "has 0 bytes, not 8192"},
      {dir_.string(), "is not a file"},
      {(dir_ / "absent.img").string(), "cannot be read"},
  };
  // For each case the simulator, log and trace are reset, so each case's refusal line and request
  // trace are checked on their own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fvsim_reset();
    log_.clear();
    ::setenv(kFirmwareImageEnv, c.file.c_str(), 1);
    fvsim_trace_clear();
    EXPECT_TRUE(GrabOnColdDevice().empty());
    EXPECT_FALSE(grabbed_);
    // No vendor request 0xA0 may appear in the trace for a refused file.
    EXPECT_TRUE(fvtest::VendorRequests(0xA0).empty()) << "the controller is never held";
    EXPECT_NE(log_.find("firmware image " + c.file), std::string::npos) << log_;
    EXPECT_NE(log_.find(c.line), std::string::npos) << log_;
  }
}

TEST_F(FirmwareSource, ThePlaceholderStartsOnlyTheSimulatedDevice) {
  const std::vector<std::uint8_t> simulated = GrabOnColdDevice();
  // std::equal reads only as many elements as `simulated` has, and is true when it is empty, so
  // the size comparison is also needed.
  EXPECT_TRUE(std::equal(simulated.begin(), simulated.end(), kFirmwareImage.begin()) &&
              simulated.size() == kFirmwareImage.size());
  EXPECT_TRUE(grabbed_);

  fvsim_reset();
  RealDriver real;
  fvplat::SetUsbBackend(&real);
  // The backend is reset to nullptr when the scope ends, even if an assertion returns early.
  const fvtest::ScopeExit restore([] { fvplat::SetUsbBackend(nullptr); });
  fvsim_trace_clear();
  EXPECT_TRUE(GrabOnColdDevice().empty());
  EXPECT_FALSE(grabbed_);
  EXPECT_TRUE(fvtest::VendorRequests(0xA0).empty());
  // No image variable is set here, and the log says so.
  EXPECT_NE(log_.find("no firmware image for the controller: FV_FIRMWARE_IMAGE names none"),
            std::string::npos)
      << log_;
}

TEST_F(FirmwareSource, ARepeatedRefusalIsLoggedOnceUntilTheOutcomeChanges) {
  ::setenv(kFirmwareImageEnv, WriteImage("short.img", 100).c_str(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(firmwareForDownload());
  const std::string line = "has 100 bytes, not 8192";
  // The first and last positions of the line must be the same.
  EXPECT_EQ(log_.find(line), log_.rfind(line)) << log_;
  ::setenv(kFirmwareImageEnv, WriteImage("good.img", 8192).c_str(), 1);
  EXPECT_TRUE(firmwareForDownload());
  ::setenv(kFirmwareImageEnv, WriteImage("short.img", 100).c_str(), 1);
  EXPECT_FALSE(firmwareForDownload());
  // After a file is taken, the same refusal is logged again, so the line now appears twice.
  EXPECT_NE(log_.find(line), log_.rfind(line)) << "logged again after an image was taken";
}

}  // namespace
