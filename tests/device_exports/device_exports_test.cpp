// The device family of exports on the simulated device, through the shared library itself.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "dravex.h"
#include "fvplatform/clock.h"
#include "sim_device/sim_device.h"

namespace {

// Starts at -1, so the caller gets -1 if fv_Get_Error writes nothing into it.
int TakeError() {
  int code = -1;
  fv_Get_Error(&code);
  return code;
}

// Bounded real-time wait for what a worker thread does on its own.
bool WaitFor(const std::function<bool()>& done) {
  // The deadline is 60 s of real time, polled every 200 µs; a false result lets the caller's
  // assertion report the time-out instead of hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is checked before the deadline, so it gets one last look even when the time is
  // already up.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class DeviceExports : public ::testing::Test {
 protected:
  // Resetting the simulator means no device is plugged at the start of each test; the error code
  // is then read once and discarded.
  void SetUp() override {
    fvsim_reset();
    TakeError();
  }
  // Every handle still in opened_ is closed before the reset, so a test that closes a handle
  // itself must remove it first (Closed or pop_back) to avoid a second close.
  void TearDown() override {
    for (FvDevHandle handle : opened_) fvdev_close_ex(handle);
    fvsim_reset();
  }
  FvDevHandle Open(int index = 0) {
    FvDevHandle handle = nullptr;
    // This is a non-fatal check, so the test goes on with whatever handle came back, and that
    // handle is recorded for TearDown either way.
    EXPECT_EQ(fvdev_open_ex(index, nullptr, &handle), 1);
    opened_.push_back(handle);
    return handle;
  }
  // Removes every copy of the handle from opened_, so TearDown leaves it alone.
  void Closed(FvDevHandle handle) { std::erase(opened_, handle); }

  // Grabs into a buffer of `capacity` bytes; the blob's length when a frame was taken, else 0.
  unsigned Grab(FvDevHandle handle, unsigned capacity = 30000) {
    // The buffer is refilled with zeros at the requested size on each grab; `length` goes in as
    // the capacity and comes back as the size of the blob.
    blob_.assign(capacity, 0);
    unsigned length = capacity;
    return fvdev_grab_ex(handle, blob_.data(), &length) == 1 ? length : 0;
  }
  unsigned GrabWhenReady(FvDevHandle handle) {
    unsigned length = 0;
    // The lambda stores each attempt's length, so the value returned is the one from the grab that
    // succeeded.
    EXPECT_TRUE(WaitFor([&] { return (length = Grab(handle)) != 0; }));
    return length;
  }
  // A failed query gives -1, which differs from the states the tests wait for (0 and 3).
  static int State(FvDevHandle handle) {
    int state = -1;
    return fvdev_get_state_ex(handle, &state) == 1 ? state : -1;
  }

  fvplat::ScopedFakeClock clock_;
  std::vector<FvDevHandle> opened_;
  // Holds the last grab's bytes, which tests read after Grab returns.
  std::vector<unsigned char> blob_;
};

// With nothing plugged, each export in the table must return its expected result and leave its own
// error code.
TEST_F(DeviceExports, ErrorsWithoutADevice) {
  int state = 0;
  unsigned char buffer[16];
  unsigned length = sizeof buffer;
  const struct {
    const char* what;
    std::function<int()> call;
    int result, error;
  } cases[] = {
      {"open past the count", [] { return fvdev_open(0, nullptr); }, 0, 7},
      {"close with nothing open", [] { return fvdev_close(); }, 0, 2},
      {"state", [&] { return fvdev_get_state(&state); }, 0, 2},
      {"led", [] { return fvdev_set_led(0, 1); }, 0, 2},
      {"grab", [&] { return fvdev_grab(buffer, &length); }, 0, 9},
      {"flush level out of range", [] { return fvdev_set_led_bFlush(256, 0); }, 0, 16},
      {"no such led", [] { return fvdev_set_led(2, 1); }, 0, 255},
      {"is open", [] { return isDevOpen(); }, 0, 255},
      {"buzzer", [] { return fvdev_set_buzzer(1, 1); }, 0, 255},
      {"backlight", [] { return fvdev_openBackLight(); }, 0, 255},
      {"calibration", [] { return fvdev_setpara(); }, 0, 255},
  };
  // SCOPED_TRACE puts the case's name on any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(TakeError(), c.error);
  }
  // The default threshold is answered even without a device.
  float threshold = 0;
  EXPECT_EQ(fv_get_default_threshold(&threshold), 1);
  EXPECT_FLOAT_EQ(threshold, 0.63f);
  FvDevInfo info{};
  // The sentinel 0x7777 shows whether anything was written, since the call still returns 1.
  info.marker0 = 0x7777;
  EXPECT_EQ(fv_Get_Dev_Info(&info), 1);
  EXPECT_EQ(info.marker0, 0x7777) << "nothing written without a device";
}

TEST_F(DeviceExports, OpenRefusesBadIndexesAndNullOutputs) {
  // With one device plugged, index 1 is past the count and -1 is below it; both are refused with
  // code 7.
  fvsim_plug_type(1);
  FvDevHandle handle = nullptr;
  for (int index : {1, -1}) {
    EXPECT_EQ(fvdev_open_ex(index, nullptr, &handle), 0);
    EXPECT_EQ(TakeError(), 7);
  }
  // A null output is refused with 16 even at the valid index 0.
  EXPECT_EQ(fvdev_open_ex(0, nullptr, nullptr), 0);
  EXPECT_EQ(TakeError(), 16);
  EXPECT_EQ(fvdev_get_count(nullptr), 0);
  EXPECT_EQ(TakeError(), 16);
  int count = 0;
  EXPECT_EQ(fvdev_get_count(&count), 1);
  EXPECT_EQ(count, 1);
}

// Opening into a handle that already holds an open device succeeds and leaves the handle
// unchanged.
TEST_F(DeviceExports, OpenIntoAHealthyHandleKeepsIt) {
  fvsim_plug_type(1);
  FvDevHandle handle = Open();
  FvDevHandle again = handle;
  EXPECT_EQ(fvdev_open_ex(0, nullptr, &again), 1);
  EXPECT_EQ(again, handle);
  EXPECT_EQ(fvdev_open(0, nullptr), 1) << "the current device is healthy";
  EXPECT_EQ(isDevOpen(), 1);
}

// Device a is opened first and b second; closing a through its handle leaves no current device, so
// the handle-less state query fails with 2 while b stays usable through its handle.
TEST_F(DeviceExports, ClosingAnotherDeviceLeavesNoCurrentDevice) {
  fvsim_plug_type(1);
  fvsim_plug_type(1);
  FvDevHandle a = Open(0);
  FvDevHandle b = Open(1);
  ASSERT_EQ(fvdev_close_ex(a), 1);
  Closed(a);
  int state = 0;
  EXPECT_EQ(fvdev_get_state(&state), 0);
  EXPECT_EQ(TakeError(), 2);
  EXPECT_EQ(isDevOpen_ex(b), 1);
  EXPECT_EQ(State(b), 0);
}

// b is current because it was opened last; closing it hands on to a, so isDevOpen stays 1 until
// the second close.
TEST_F(DeviceExports, ClosingTheCurrentDeviceHandsOnToTheFirstOpen) {
  fvsim_plug_type(1);
  fvsim_plug_type(1);
  FvDevHandle a = Open(0);
  Open(1);
  ASSERT_EQ(fvdev_close(), 1);  // b, the current one
  // b was pushed last, so pop_back drops it from opened_.
  opened_.pop_back();
  EXPECT_EQ(isDevOpen(), 1);
  ASSERT_EQ(fvdev_close(), 1);  // a
  Closed(a);
  EXPECT_EQ(isDevOpen(), 0);
}

TEST_F(DeviceExports, AClosedHandleIsRefusedEverywhere) {
  fvsim_plug_type(1);
  FvDevHandle stale = Open();
  ASSERT_EQ(fvdev_close_ex(stale), 1);
  Closed(stale);
  fvsim_plug_type(1);
  FvDevHandle fresh = Open();  // may reuse the old context's memory
  // The new handle must differ from the closed one even if the library reuses its memory.
  EXPECT_NE(fresh, stale);
  // Every _ex call given the stale handle must be refused.
  EXPECT_EQ(fvdev_close_ex(stale), 0);
  EXPECT_EQ(TakeError(), 2);
  EXPECT_EQ(State(stale), -1);
  EXPECT_EQ(TakeError(), 2);
  EXPECT_EQ(isDevOpen_ex(stale), 0);
  EXPECT_EQ(Grab(stale), 0u);
  EXPECT_EQ(TakeError(), 9);
  EXPECT_EQ(fvdev_openBackLight_ex(stale), 0);
  EXPECT_EQ(isDevOpen_ex(fresh), 1);
}

TEST_F(DeviceExports, LedsAndFlushLevels) {
  fvsim_plug_type(1);
  FvDevHandle handle = Open();
  // Each row turns one LED on or off and gives the levels both slots should then hold; e.g. row
  // three turns on LED 1, which becomes 5, and LED 0 goes from 255 back to 0.
  const struct { int led, on; unsigned char level0, level1; } leds[] = {
      {0, 1, 5, 0}, {0, 0, 255, 0}, {1, 1, 0, 5}, {1, 0, 0, 255}};
  for (const auto& c : leds) {
    ASSERT_EQ(fvdev_set_led_ex(handle, c.led, c.on), 1);
    FvSimDeviceState state{};
    fvsim_get_state(0, &state);
    EXPECT_EQ(state.led[0], c.level0);
    EXPECT_EQ(state.led[1], c.level1);
  }
  // The flush export writes both levels directly: 7 and 200 here.
  EXPECT_EQ(fvdev_set_led_bFlush_ex(handle, 7, 200), 1);
  FvSimDeviceState state{};
  fvsim_get_state(0, &state);
  EXPECT_EQ(state.led[0], 7);
  EXPECT_EQ(state.led[1], 200);
  // Like 256 in the device-less test, -1 is refused with 16.
  EXPECT_EQ(fvdev_set_led_bFlush_ex(handle, 0, -1), 0);
  EXPECT_EQ(TakeError(), 16);
}

TEST_F(DeviceExports, GrabTakesTheFrameOfAPlacedFinger) {
  fvsim_plug_type(1);
  FvDevHandle handle = Open();
  // No finger means no frame, and the grab sets no error code, so the 255 read here is the same
  // value the device-less "is open" case expects.
  EXPECT_EQ(Grab(handle), 0u) << "no finger, no frame";
  EXPECT_EQ(TakeError(), 255) << "a grab without a frame leaves no code";

  fvsim_set_finger(0, 1);
  // The test waits for state 3 after the finger goes down and only then grabs.
  ASSERT_TRUE(WaitFor([&] { return State(handle) == 3; }));
  const unsigned length = GrabWhenReady(handle);
  ASSERT_GT(length, 0u);
  // The frame's length is a multiple of 16, and fv_isEncry returns 1 for it.
  EXPECT_EQ(length % 16, 0u);
  EXPECT_EQ(fv_isEncry(blob_.data(), static_cast<int>(length)), 1);
  int out[4] = {-1, -1, -1, -1};
  ASSERT_EQ(fv_quality_ex(blob_.data(), static_cast<int>(length), out), 1);
  EXPECT_EQ(out[0], 0) << "the device's frames are good enough to enrol";

  // Lifting the finger brings the state back to 0.
  fvsim_set_finger(0, 0);
  EXPECT_TRUE(WaitFor([&] { return State(handle) == 0; }));
}

TEST_F(DeviceExports, DeviceNumberAndInformation) {
  fvsim_plug_type(1);
  FvDevHandle handle = Open();
  // The number 4321 written must read back unchanged, and a null output for it is refused with 16.
  ASSERT_EQ(fvdev_setno_ex(handle, 4321), 1);
  int number = 0;
  ASSERT_EQ(fvdev_getno_ex(handle, &number), 1);
  EXPECT_EQ(number, 4321);
  EXPECT_EQ(fvdev_getno_ex(handle, nullptr), 0);
  EXPECT_EQ(TakeError(), 16);

  FvDevInfo info{};
  ASSERT_EQ(fv_Get_Dev_Info_ex(handle, &info), 1);
  EXPECT_EQ(info.marker0, 0x0200);
  EXPECT_EQ(info.marker1, 0x2015);
  EXPECT_EQ(info.marker2, 0x0123);
  // Index 18 - 6, i.e. 12, of deviceInfo holds the plugged type 1.
  EXPECT_EQ(info.deviceInfo[18 - 6], 1) << "device type";
  // A null handle still returns 1, as the handle-less fv_Get_Dev_Info does.
  EXPECT_EQ(fv_Get_Dev_Info_ex(nullptr, &info), 1);
}

}  // namespace

namespace {

struct ProgramRun {
  // The raw status from pclose, to be read with the WIF macros.
  int status;
  std::string out;
};

// An exit that hangs is ended after a minute (status 124) rather than holding up the test.
ProgramRun runProgram(const std::string& command, const std::string& environment = "") {
  // The environment assignments come first, so the shell applies them to the command; timeout
  // sends a TERM after 60 s and a KILL 5 s later, and exits with 124 on time-out.
  FILE* program = popen((environment + " timeout -k 5 60 " + command).c_str(), "r");
  // A popen failure is reported as status -1 with no output.
  if (program == nullptr) return {-1, ""};
  std::string out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, program) != nullptr) out += chunk;
  // The read loop runs until the child closes its output, and pclose then waits for it to end.
  return {pclose(program), out};
}

void expectCleanEnd(const ProgramRun& run) {
  // This is a fatal check, because WEXITSTATUS means nothing unless the process exited normally.
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(WEXITSTATUS(run.status), 0)
      << "124: still running after its minute; 128 + n: ended by signal n";
  // Both lines must appear in the output: the library opened device 0 and then went through its
  // exit.
  EXPECT_NE(run.out.find("open 0 FVDEV-device ok!\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lib usb exit.\n"), std::string::npos) << run.out;
}

TEST(LibraryExit, AProcessReturningFromMainWithADeviceOpenEndsCleanly) {
  // Single quotes keep the program path as one shell word.
  expectCleanEnd(runProgram(std::string("'") + FV_EXIT_PROGRAM + "'"));
}

TEST(LibraryExit, AProcessReturningFromMainWhileAThreadTakesFramesEndsCleanly) {
  // The program holds its exit where the static objects go, once after all of them and once
  // after those the first frame builds; a few runs for good measure.
  for (const char* pause : {"", " after-open"}) {
    for (int run = 0; run < 3; ++run) {
      // An empty pause is labelled " before the load", since the pause is then registered before
      // the library loads.
      SCOPED_TRACE(::testing::Message() << "pause" << (*pause ? pause : " before the load") << ", run " << run);
      // The grabbing thread is still running when the leak check stops the process to scan it,
      // and the check's own tracer trips over the thread-local blocks of the image library it
      // reads then; leaks are not what this program is about.
      const char* asan = std::getenv("ASAN_OPTIONS");
      // The caller's ASAN_OPTIONS are kept, and detect_leaks=0 is appended after them.
      const ProgramRun ended = runProgram(
          std::string("'") + FV_EXIT_INSIDE_GRAB_PROGRAM + "'" + pause,
          "ASAN_OPTIONS='" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0'");
      expectCleanEnd(ended);
      EXPECT_NE(ended.out.find("frames taken before the end: "), std::string::npos) << ended.out;
    }
  }
}

}  // namespace
