// Stand-ins for the monitoring library the panel must refuse before it makes
// anything with it: one of another build (its entries there, its build
// differs) and, built without STALE_BUILD, a library without the entries.
#include <cstdlib>

#ifdef STALE_BUILD
extern "C" __attribute__((visibility("default"))) const char* kestrane_monitoring_build() { return STALE_BUILD; }
extern "C" __attribute__((visibility("default"))) void* kestrane_monitoring_make(const void*) noexcept {
    std::abort();  // never to be called: the build is checked first
}
#else
extern "C" __attribute__((visibility("default"))) int some_other_library_entry() { return 0; }
#endif
