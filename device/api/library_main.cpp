// Start and stop of the library with its module: the engine comes up at load and goes down at
// unload, after every open device has been closed and its worker joined.

#include <cstdlib>
#include <mutex>
#include <vector>

#include "blob/image_blob.h"
#include "common/frame_size.h"
#include "common/log.h"
#include "context/device_context.h"
#include "veltrum.h"

namespace dravex {
namespace {

std::mutex g_startLock;
bool g_started = false;  // guarded by g_startLock

// A process that returns from main with devices open destroys static objects before the
// module's own unload runs; the image codecs' registry goes with them while callers may still
// take frames. This runs before that: it is registered after a first encoding has built the
// registry, which is otherwise built on first use.
void onProcessEnd() { endDeviceUse(); }

void prepareForProcessEnd() {
  try {
    const std::vector<std::uint8_t> frame(kFrameBytes, 0);
    encodeImageBlob(frame.data());
  } catch (...) {  // without memory now, the first real use builds it instead
  }
  std::atexit(onProcessEnd);
}

__attribute__((constructor)) void onLibraryLoad() {
  std::lock_guard<std::mutex> lock(g_startLock);
  if (g_started) return;
  logMessage(0, "lib usb init.\n");
  VLT_FV_Init(0);
  prepareForProcessEnd();
  g_started = true;
}

__attribute__((destructor)) void onLibraryUnload() {
  std::lock_guard<std::mutex> lock(g_startLock);
  if (!g_started) return;
  logMessage(0, "lib usb exit.\n");
  closeAllDeviceContexts();
  VLT_FV_Release();
  g_started = false;
}

}  // namespace
}  // namespace dravex
