/*
 * Each port call finds the backend, either the one a test installed or else the driver module,
 * which is loaded once on first use, and forwards to it. With no backend, calls report zero
 * devices, an invalid handle or failure. UsbOverlapped records a request's outcome under its own
 * lock and then signals its event. UsbIoctl completes that record itself when the backend finishes
 * at once, so callers wait the same way on every request.
 */
#include "fvplatform/usb_driver.h"

#include <cstdlib>

#include "fvplatform/debug_output.h"
#include "fvplatform/module.h"

namespace fvplat {
namespace {

// Guards the three variables below, which SetUsbBackend and every port call may touch from
// different threads.
std::mutex g_backendMutex;
UsbBackend* g_override = nullptr;
UsbBackend* g_module = nullptr;
bool g_moduleTried = false;

// Falls back to the simulated device's module when FV_USB_BACKEND is unset or empty. A module
// without the entry point yields no backend, and it is not tried again.
UsbBackend* LoadModuleBackend() {
  const char* name = std::getenv(kUsbBackendEnv);
  if (name == nullptr || *name == '\0') name = kDefaultUsbBackend;
  // The module stays loaded for the process: pending requests may point into it.
  HMODULE module = LoadLibraryA(name);
  if (module == nullptr) {
    OutputDebugStringA("USB driver module not found.\n");
    return nullptr;
  }
  auto entry = reinterpret_cast<UsbBackendEntry>(GetProcAddress(module, kUsbBackendEntryName));
  return entry != nullptr ? entry() : nullptr;
}

UsbBackend* Backend() {
  std::lock_guard<std::mutex> lock(g_backendMutex);
  // The override wins before any module load, so installing a test backend never loads the module.
  if (g_override != nullptr) return g_override;
  if (!g_moduleTried) {
    g_module = LoadModuleBackend();
    g_moduleTried = true;  // after the load: a load cut short by an exception is tried again
  }
  return g_module;
}

}  // namespace

void UsbOverlapped::Complete(std::uint32_t bytes, bool ok) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    ok_ = ok;
    bytes_ = bytes;
  }
  event_.Set();
}

bool UsbOverlapped::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

bool UsbOverlapped::Result(std::uint32_t* bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A failed but finished request still reports its byte count; a running one reports 0.
  if (bytes != nullptr) *bytes = finished_ ? bytes_ : 0;
  return finished_ && ok_;
}

UsbBackend::~UsbBackend() = default;

int UsbCount(const UsbClassId& deviceClass) {
  UsbBackend* backend = Backend();
  return backend != nullptr ? backend->Count(deviceClass) : 0;
}

UsbHandle UsbOpen(const UsbClassId& deviceClass, int index) {
  UsbBackend* backend = Backend();
  return backend != nullptr ? backend->Open(deviceClass, index) : kInvalidUsbHandle;
}

bool UsbBackendSimulated() {
  UsbBackend* backend = Backend();
  return backend != nullptr && backend->Simulated();
}

bool UsbClose(UsbHandle handle) {
  UsbBackend* backend = Backend();
  return backend != nullptr && handle != kInvalidUsbHandle && backend->Close(handle);
}

UsbIo UsbIoctl(UsbHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
               void* out, std::uint32_t outLength, UsbOverlapped& overlapped,
               std::uint32_t* bytes) {
  std::uint32_t count = 0;
  UsbIo result = UsbIo::kFailed;
  UsbBackend* backend = Backend();
  if (backend != nullptr && handle != kInvalidUsbHandle) {
    result = backend->Ioctl(handle, code, in, inLength, out, outLength, overlapped, count);
  }
  // The port completes the record for an immediate answer, so a backend returning kDone need not.
  if (result == UsbIo::kDone) overlapped.Complete(count, true);
  if (bytes != nullptr) *bytes = result == UsbIo::kDone ? count : 0;
  return result;
}

void SetUsbBackend(UsbBackend* backend) {
  std::lock_guard<std::mutex> lock(g_backendMutex);
  g_override = backend;
}

}  // namespace fvplat
