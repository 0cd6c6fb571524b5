// Where the lookup services are: the one place the program's settings come from.
#pragma once

#include "convert/converters.h"

namespace linkmill {

// The hosts this build was configured with (the CMake cache variables
// LINKMILL_HASH_LOOKUP_HOST and LINKMILL_LINK_QUERY_HOST).
ServiceHosts DefaultServiceHosts();

}  // namespace linkmill
