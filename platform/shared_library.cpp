#include "platform/shared_library.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace quorvel {

namespace {

std::string LoaderReason() {
  const char* reason = dlerror();
  return reason ? reason : "unknown reason";
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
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
  const Descriptor file(memfd_create(soname.c_str(), MFD_CLOEXEC));
  if (file.get() < 0 || !WriteAll(file.get(), image)) return false;
  // The loader takes the name from the object's SONAME; the file need not stay open once it is mapped, and
  // RTLD_NODELETE keeps it loaded after this handle's close.
  const std::string path = "/proc/self/fd/" + std::to_string(file.get());
  void* const handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
