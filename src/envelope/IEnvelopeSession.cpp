#include "IEnvelopeSession.h"
