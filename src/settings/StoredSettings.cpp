#include "StoredSettings.h"
// Implementation in progress.
