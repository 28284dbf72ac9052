// A shared library loaded while the program runs, for the few whose loading costs more than the work of a
// typical run: a library linked to the program is loaded at every start, whether the run needs it or not.
// Loading it again is cheap (the loader counts the references), and it stays loaded until the process ends,
// so that the next object to need it does not pay for loading it a second time.
#pragma once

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

}  // namespace quorvel

// Inside a struct whose member `library` is a SharedLibrary, declares the member `name` holding the
// library's function of that name, typed from its declaration in the library's header:
// QUORVEL_LIBRARY_FUNCTION(proj_create); then proj.proj_create(...) calls it.
#define QUORVEL_LIBRARY_FUNCTION(name) decltype(&::name) name = library.Get<decltype(::name)>(#name)
