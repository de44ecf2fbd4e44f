// State of the module's random generator (see numeric.h).
#include "engine/numeric.h"

uint32_t fireRandState = 1;
