#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/errors.h"

namespace quorvel {

namespace {

std::string LoaderReason() {
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

SharedLibrary::SharedLibrary(const std::string& soname) : soname_(soname) {
  // RTLD_NODELETE: the last close leaves the library loaded for the rest of the process.
  handle_ = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle_ == nullptr) throw Error("Cannot load the library " + soname + ": " + LoaderReason());
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
}

void* SharedLibrary::Lookup(const char* name) const {
  dlerror();
  void* const address = dlsym(handle_, name);
  if (address == nullptr)
    throw Error("The library " + soname_ + " has no function " + name + ": " + LoaderReason());
  return address;
}

}  // namespace quorvel
