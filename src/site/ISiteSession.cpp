#include "ISiteSession.h"
