#pragma once
// The process's limit on open descriptors. The soft limit sessions often
// start programs with (1 024) suits programs that still use select(); this
// one does not, and it holds many: the windows' connection, libmpv's and
// the sound server's, the files it reads, the callers of its hand-over
// socket and of the bus.

namespace platform {

// Raises the soft RLIMIT_NOFILE to the hard one, as most daemons and
// players do; refused, it stays as it was. Call once, first thing.
void RaiseDescriptorLimit();

}  // namespace platform
