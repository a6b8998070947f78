#include "core/ISiteSession.h"
