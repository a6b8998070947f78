#include "envelope/IEnvelopeSession.h"
