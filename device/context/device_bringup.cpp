// What an open, a worker's reopen and a reconnect inside a frame grab share: the device
// brought up from its information and its parameter block.

#include <algorithm>

#include "api/last_error.h"
#include "common/dev_info.h"
#include "common/log.h"
#include "context/context_internal.h"
#include "context/device_ops.h"
#include "params/param_store.h"
#include "protocol/fvdev_protocol.h"

namespace dravex {
namespace {

void allocateFrameBuffers(FvDevContext& context) {
  std::size_t bytes = static_cast<std::size_t>(devInfoWidth(context.info)) * devInfoHeight(context.info);
  // The 16-bit grab always delivers a whole 640 x 480 frame, whatever size the device reports.
  if (isTwoSensorType(devInfoType(context.info))) bytes = std::max<std::size_t>(bytes, 640 * 480);
  context.raw.assign(bytes, 0);
  if (context.scratch.empty()) context.scratch.assign(kFrameBytes, 0);
}

// A device that came back inside a grab must be the kind the context's buffers were made for:
// the grab still writes into them.
bool sameKindStep(const FvDevInfo& held, const FvDevInfo& now) {
  if (devInfoType(held) == devInfoType(now) && devInfoWidth(held) == devInfoWidth(now) &&
      devInfoHeight(held) == devInfoHeight(now)) {
    return true;
  }
  logMessage(0, "reconnected device is of type %d, not %d\n", devInfoType(now), devInfoType(held));
  return false;
}

// A finger still lying there is seen anew, under a backlight the new device has not had yet.
void restartFingerStep(FvDevContext& context) {
  context.fingerState = 0;
  context.backlight = 0;
  context.newFrame = 0;
}

// The light the worker had on the device before it reconnected.
void restoreBacklightStep(FvDevContext& context) {
  if (context.backlight) {
    switchBacklightOn(&context);
  } else {
    switchBacklightOff(&context);
  }
}

bool afterReconnect(FvDevContext& context);

// The steps in order, on the context's device; the device lock is held.
bool bringUp(FvDevContext& context, BringUp kind) {
  FvDevInfo info{};
  // Without its information the device's frame size and type are unknown.
  if (!FVDEVLib_get_info(context.device.get(), &info)) return false;
  if (kind == BringUp::kReconnect && !sameKindStep(context.info, info)) return false;
  logMessage(0, "FVDEVLib_get_info, devtype=%d\n", devInfoType(info));
  context.info = info;
  noteDeviceType(devInfoType(info));
  if (kind != BringUp::kReconnect) allocateFrameBuffers(context);
  if (kind == BringUp::kOpen) FVDEVLib_set_backlight(context.device.get(), kBacklightDark);
  ContextMemory memory(context);
  loadParamBlock(memory, context.info, context.params);
  if (kind == BringUp::kReconnect) restoreBacklightStep(context);
  if (kind == BringUp::kReopen) restartFingerStep(context);
  context.openFlag = 1;
  // A reopen after a lost device keeps the exposure it had; a reconnected controller starts
  // from nothing.
  if (kind != BringUp::kReopen) setExposure(&context, context.params.startExposure);
  // Set once per device: a reconnect's bring-up runs inside this very hook.
  if (kind != BringUp::kReconnect) {
    context.device->onReconnect = [&context] { return afterReconnect(context); };
  }
  return true;
}

bool afterReconnect(FvDevContext& context) {
  std::lock_guard<std::recursive_mutex> lock(context.deviceLock);
  if (bringUp(context, BringUp::kReconnect)) return true;
  context.openFlag = 0;  // the worker's reopen takes over with fresh buffers
  return false;
}

}  // namespace

bool contextHealthy(FvDevContext& context) {
  std::lock_guard<std::recursive_mutex> lock(context.deviceLock);
  return context.openFlag && context.device && FVDEVLib_is_open(context.device.get());
}

std::unique_ptr<FvDevice> openUsbDevice(int index) {
  std::unique_ptr<FvDevice> device = FVDEVLib_open(index);
  logMessage(0, device ? "open %d FVDEV-device ok!\n" : "open %d FVDEV-device failed!\n", index);
  return device;
}

bool bringUpDevice(FvDevContext& context, std::unique_ptr<FvDevice> device, BringUp kind) {
  std::lock_guard<std::recursive_mutex> lock(context.deviceLock);
  context.device = std::move(device);
  if (context.device && bringUp(context, kind)) return true;
  FVDEVLib_close(std::move(context.device));
  return false;
}

}  // namespace dravex
