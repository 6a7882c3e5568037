// Placeholder so that the program links while this unit is being built.
#include "ui/input.h"

void input_set_contents(const std::wstring &) {}
bool input_submit() { return false; }
InputStamp input_stamp() { return {}; }
bool input_complete() { return false; }
void input_complete(const InputStamp &, const std::wstring &, const Relay::ResponseData_BufferComplete *) {}
bool input_up() { return false; }
bool input_down() { return false; }
