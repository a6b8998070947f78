#include "XMLInifile.h"
// Implementation in progress.
