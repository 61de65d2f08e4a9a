/*
 * Raises the soft descriptor limit to the hard one, which needs no privilege; failure is ignored.
 */
#include "descriptors.h"

#include <sys/resource.h>

namespace platform {

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace platform
