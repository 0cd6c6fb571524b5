#include "tasks/settings.h"

namespace linkmill {

ServiceHosts DefaultServiceHosts() { return {LINKMILL_HASH_LOOKUP_HOST, LINKMILL_LINK_QUERY_HOST}; }

}  // namespace linkmill
