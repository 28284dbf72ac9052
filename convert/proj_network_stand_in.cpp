// A stand-in for the network library PROJ links (libcurl), built as a small shared object that carries that
// library's SONAME and the versions of the functions PROJ imports from it. Quorvel never lets PROJ reach the
// network: it makes coordinate systems from their parameters and transforms points without grids. Yet
// loading libcurl with the libraries it links in turn (GnuTLS, Kerberos, LDAP and some twenty more) takes
// twice as long as loading PROJ itself, at every first coordinate system of a run. Every function here
// answers as a libcurl that cannot set up a transfer: no handle, and "failed to initialise" for the rest,
// which PROJ reports as a grid it cannot fetch.
//
// This object is not linked to anything; the core carries its bytes and loads them before PROJ.

namespace {
constexpr int kFailedInit = 2;  // CURLE_FAILED_INIT
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* curl_easy_init() {
  return nullptr;
}

__attribute__((visibility("default"))) void curl_easy_cleanup(void*) {}

__attribute__((visibility("default"))) int curl_easy_setopt(void*, int, ...) {
  return kFailedInit;
}

__attribute__((visibility("default"))) int curl_easy_perform(void*) {
  return kFailedInit;
}

__attribute__((visibility("default"))) int curl_easy_getinfo(void*, int, ...) {
  return kFailedInit;
}

}  // extern "C"
