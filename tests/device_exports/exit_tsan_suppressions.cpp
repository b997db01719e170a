// Linked into the programs that return from main with the device library busy. Beside the
// raster plug-in's own lock order (as in every test program), the image library's thread pool,
// which drew the previews, tears itself down at exit with its own synchronisation, unseen by
// the sanitizer. The sanitizer looks the hook up among the program's exported names.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "deadlock:libgdal.so\n"
         "race:libtbb.so\n";
}
