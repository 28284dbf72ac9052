// Loading PROJ, or a library that links it, without PROJ's network library.
#pragma once

namespace quorvel {

// Unless PROJ is loaded already, puts Quorvel's stand-in for PROJ's network library in place, so that the
// loading of PROJ that follows takes about 6 ms instead of 18 (it no longer loads libcurl and the twenty-odd
// libraries libcurl links). Where the stand-in cannot be loaded, PROJ loads its own as usual.
void PrepareProjLoading();

// A member declared before a SharedLibrary of PROJ (or of a library linking it) prepares its loading.
struct ProjLoadingPrepared {
  ProjLoadingPrepared() { PrepareProjLoading(); }
};

}  // namespace quorvel
