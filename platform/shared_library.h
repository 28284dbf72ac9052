// A shared library loaded while the program runs, for the few whose loading costs more than the work of a
// typical run: a library linked to the program is loaded at every start, whether the run needs it or not.
// Loading it again is cheap (the loader counts the references), and it stays loaded until the process ends,
// so that the next object to need it does not pay for loading it a second time.
#pragma once

#include <span>
#include <string>

namespace quorvel {

class SharedLibrary {
 public:
  // `soname`: the library's file name as the loader finds it ("libproj.so.25"). Raises Error naming the
  // library and the loader's reason when it cannot be loaded.
  explicit SharedLibrary(const std::string& soname);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The library's function `name`, of the type `Function` (for instance decltype(::proj_create)). Raises
  // Error when the library has no such function.
  template <typename Function>
  Function* Get(const char* name) const {
    return reinterpret_cast<Function*>(Lookup(name));
  }

 private:
  void* Lookup(const char* name) const;

  std::string soname_;
  void* handle_;
};

// Whether a library that the loader knows by `soname` is loaded in this process.
bool IsLibraryLoaded(const std::string& soname);

// Makes `image`, the bytes of a shared object whose SONAME is `soname`, the library that the loader finds
// under that name from now on, so that libraries loaded afterwards which need `soname` use it instead of
// the system's. Nothing is loaded when a library of that name is loaded already. Returns whether a library
// of that name is now loaded: false where the system will not load code from memory (no /proc, or a policy
// against executable memory files), and libraries loaded later then find the system's as usual.
bool ProvideLibrary(const std::string& soname, std::span<const unsigned char> image);

}  // namespace quorvel

// Inside a struct whose member `library` is a SharedLibrary, declares the member `name` holding the
// library's function of that name, typed from its declaration in the library's header:
// QUORVEL_LIBRARY_FUNCTION(proj_create); then proj.proj_create(...) calls it.
#define QUORVEL_LIBRARY_FUNCTION(name) decltype(&::name) name = library.Get<decltype(::name)>(#name)
