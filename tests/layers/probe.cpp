// Compiled only by the include tests beside it, never by the build: the first header is the probe
// library's own and must be found, the second lies above it (or beside it, in a library it does not
// link) and must not be.

#include QUORLET_PROBE_VISIBLE
#include QUORLET_PROBE_HIDDEN
