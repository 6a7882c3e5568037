// Placeholder so that the program links while this unit is being built.
#include "client/lines.h"

void relay_process_buffer_line(Buffer &, const Relay::EventData_BufferLine &) {}
void recheck_highlighted() {}
void refresh_icon() {}
void beep() {}
