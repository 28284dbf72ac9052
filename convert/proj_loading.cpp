#include "convert/proj_loading.h"

#include <cstddef>
#include <span>

#include "platform/shared_library.h"

namespace quorvel {

#ifdef QUORVEL_PROJ_NETWORK_LIBRARY
// The stand-in's bytes, embedded by the build (convert/proj_network_stand_in.cpp).
extern const unsigned char kProjNetworkStandIn[];
extern const std::size_t kProjNetworkStandInSize;

void PrepareProjLoading() {
  if (IsLibraryLoaded(QUORVEL_PROJ_LIBRARY)) return;
  // Where memory cannot hold code, PROJ loads its own network library: slower, and the same results.
  (void)ProvideLibrary(QUORVEL_PROJ_NETWORK_LIBRARY, std::span(kProjNetworkStandIn, kProjNetworkStandInSize));
}
#else
// This build's PROJ imports more of its network library than the stand-in provides, or none of it.
void PrepareProjLoading() {}
#endif

}  // namespace quorvel
