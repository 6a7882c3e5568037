// Placeholder so that the program links while this unit is being built.
#include "client/events.h"

void relay_process_message(const Relay::EventMessage &) {}
