// Loads the device library as a front-end does and returns from main while another thread
// keeps taking frames, with the device's preview drawn into a window: the process must end
// cleanly all the same. A pause at exit holds the process in the span where static objects are
// being destroyed, so a grab that still reached a destroyed one is caught every time:
//   exit_inside_grab               the pause comes after everything the library and the image
//                                  library set up is gone (it is registered before the load);
//   exit_inside_grab after-open    it comes after what only the first frame sets up is gone.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fvplatform/module.h"
#include "fvplatform/window.h"
#include "sim_device/sim_device.h"

namespace {

using OpenFn = int (*)(int, HWND);
using GrabFn = int (*)(unsigned char*, unsigned*);
using LevelFn = int (*)(int);

std::atomic<int> taken{0};

void takeFramesForever(GrabFn grab) {
  std::vector<unsigned char> blob(100000);
  for (;;) {
    unsigned length = static_cast<unsigned>(blob.size());
    if (grab(blob.data(), &length) == 1) ++taken;
  }
}

}  // namespace

void pauseAtExit() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

int main(int argc, char** argv) {
  const bool afterOpen = argc > 1 && std::string(argv[1]) == "after-open";
  if (!afterOpen) std::atexit(pauseAtExit);
  HMODULE library = LoadLibraryA("Dravex.dll");
  if (library == nullptr) return 2;
  auto open = reinterpret_cast<OpenFn>(GetProcAddress(library, "fvdev_open"));
  auto grab = reinterpret_cast<GrabFn>(GetProcAddress(library, "fvdev_grab"));
  auto level = reinterpret_cast<LevelFn>(GetProcAddress(library, "setDebugLevel"));
  if (open == nullptr || grab == nullptr || level == nullptr) return 2;
  fvsim_reset();
  fvsim_plug_type(1);
  fvsim_set_finger(0, 1);
  level(0);
  HWND preview = fvplat::CreateChildWindow(nullptr, 400, 300);
  if (open(0, preview) != 1) return 3;
  if (afterOpen) std::atexit(pauseAtExit);
  std::thread(takeFramesForever, grab).detach();
  while (taken < 3) std::this_thread::yield();
  std::printf("frames taken before the end: %d\n", taken.load());
  std::fflush(stdout);
  return 0;
}
