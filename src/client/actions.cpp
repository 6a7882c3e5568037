// Placeholder so that the program links while this unit is being built.
#include "client/actions.h"

void buffer_activate(const std::wstring &) {}
void buffer_toggle_unimportant(const std::wstring &) {}
void buffer_toggle_log() {}
void buffer_toggle_log(const std::wstring &, const Relay::ResponseData_BufferLog *) {}
