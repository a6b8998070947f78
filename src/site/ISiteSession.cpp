#include "site/ISiteSession.h"
