// The replay tool's sanitizer hook. The umockdev test bed's worker thread and its teardown
// synchronise inside GLib, which the sanitizer does not see; no lock of ours is involved. The
// test bed's uevents (a device leaving and coming back) are built with libudev on the handler's
// thread while libusb's hotplug monitor reads libudev on its own: libudev's global state, no data
// of ours. The JPEG codec's first use takes two mutexes of the image library's raster plug-in in
// both orders in one thread, as in every test program.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libglib-2.0.so\nrace:libumockdev.so\nrace:libudev.so.1\ndeadlock:libgdal.so\n";
}
