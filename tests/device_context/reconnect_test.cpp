// A device replugged while a 16-bit grab retries: the firmware download's reconnect finds
// whatever device now answers at the index, which is brought up as at open, or given up to the
// worker's reopen when it is another kind of device.
#include <algorithm>

#include "acquire/acquire_frame.h"
#include "common/dev_info.h"
#include "context/context_internal.h"
#include "context/device_ops.h"
#include "sim_fixture.h"

namespace {

using fvtest::vendorRequests;
using fvtest::waitFor;

constexpr int kDrifted = 1999;  // an exposure the worker never starts from

class Reconnect : public fvtest::SimDeviceTest {
 protected:
  // A warm 16-bit device with a finger on it and an accepted frame, its worker then stopped so
  // the test runs the acquisition steps itself.
  dravex::ContextRef openAndStop() {
    FvSimDeviceConfig warm{};
    fvsim_default_config(3, &warm);
    warm.cold = 0;
    fvsim_plug(&warm);
    fvsim_set_finger(0, 1);
    dravex::ContextRef context = dravex::lookupContext(open());
    EXPECT_NE(context, nullptr);
    if (!context) return nullptr;
    EXPECT_TRUE(waitFor([&] { return context->newFrame != 0; }));
    dravex::stopWorker(*context);
    EXPECT_TRUE(take(context));
    dravex::setExposure(context.get(), kDrifted);
    return context;
  }

  // The device at index 0 replaced by a new one of `type`, its finger placed; the trace then
  // holds only what reaches the new device.
  static void swapDevice(int type, bool cold) {
    fvsim_unplug(0);
    FvSimDeviceConfig config{};
    fvsim_default_config(type, &config);
    config.cold = cold ? 1 : 0;
    fvsim_plug(&config);
    fvsim_set_finger(0, 1);
    fvsim_trace_clear();
  }

  static int requestsToTheDevice(int request) {
    int n = 0;
    const int count = fvsim_trace_count();
    for (int i = 0; i < count; ++i) {
      FvSimTraceEntry e{};
      fvsim_trace_get(i, &e);
      n += e.kind == FVSIM_TRACE_IOCTL && e.device == 0 && (e.requestType & 0x60) == 0x40 &&
           e.request == request;
    }
    return n;
  }

  static bool take(const dravex::ContextRef& context) {
    std::vector<std::uint8_t> blob(100000);
    unsigned length = static_cast<unsigned>(blob.size());
    return dravex::takeHeldFrame(context.get(), blob.data(), &length);
  }

  std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(76800);
};

TEST_F(Reconnect, ADeviceOfTheSameKindIsBroughtUpAsAtOpen) {
  auto context = openAndStop();
  ASSERT_NE(context, nullptr);
  swapDevice(3, /*cold=*/true);

  EXPECT_EQ(dravex::acquireFrame(context.get(), frame_.data()), 0)
      << "a frame read before the light came back on is no capture";
  EXPECT_TRUE(dravex::contextHealthy(*context));
  EXPECT_EQ(fvtest::deviceState().cold, 0) << "the new controller got its firmware";
  // Brought up after the reconnect: information, parameter block, the finger's backlight on
  // again, the start exposure.
  EXPECT_GE(requestsToTheDevice(0xB0), 1);
  EXPECT_GE(requestsToTheDevice(0xB4), 1);
  const auto backlight = vendorRequests(0xB5);
  ASSERT_FALSE(backlight.empty());
  EXPECT_EQ(backlight.back().data,
            std::vector<unsigned char>(context->params.backlightOn, context->params.backlightOn + 8));
  EXPECT_NE(backlight.back().data[0], 0);
  const FvSimDeviceState state = fvtest::deviceState();
  EXPECT_EQ(state.exposure[0], context->params.startExposure);
  EXPECT_NE(context->params.exposure, kDrifted);

  // The worker goes on with the finger it knows: frames again.
  dravex::startWorker(*context);
  ASSERT_TRUE(waitFor([&] { return context->newFrame != 0; }));
  EXPECT_NE(fvtest::deviceState().backlight[0], 0);
}

TEST_F(Reconnect, AnotherKindOfDeviceIsLeftToTheWorkersReopen) {
  auto context = openAndStop();
  ASSERT_NE(context, nullptr);
  swapDevice(1, /*cold=*/false);

  EXPECT_EQ(dravex::acquireFrame(context.get(), frame_.data()), 0);
  EXPECT_FALSE(dravex::contextHealthy(*context));
  EXPECT_EQ(context->openFlag, 0);
  EXPECT_EQ(requestsToTheDevice(0xA0), 0) << "no firmware for an 8-bit device";

  dravex::startWorker(*context);
  ASSERT_TRUE(waitFor([&] { return context->newFrame != 0; }));
  EXPECT_EQ(dravex::devInfoType(context->info), 1);
  EXPECT_EQ(context->raw.size(), 640u * 480u);
  EXPECT_EQ(requestsToTheDevice(0xA0), 0);
}

}  // namespace
