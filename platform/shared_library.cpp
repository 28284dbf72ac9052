#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/errors.h"
#include "platform/file.h"

namespace quorvel {

namespace {

std::string LoaderReason() {
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

}  // namespace

bool IsLibraryLoaded(const std::string& soname) {
  void* const handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    dlerror();
    return false;
  }
  dlclose(handle);
  return true;
}

bool ProvideLibrary(const std::string& soname, std::span<const unsigned char> image) {
  if (IsLibraryLoaded(soname)) return true;
  void* handle = nullptr;
  try {
    File file = File::CreateInMemory(soname);
    file.Write(image.data(), image.size());
    // The loader takes the name from the object's SONAME; the file need not stay open once it is mapped,
    // and RTLD_NODELETE keeps it loaded after this handle's close.
    handle = dlopen(file.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  } catch (const InOutError&) {
    return false;
  }
  if (handle == nullptr) {
    dlerror();
    return false;
  }
  dlclose(handle);
  return IsLibraryLoaded(soname);
}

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
