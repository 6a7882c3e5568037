// Buffer actions: requests to the relay, and the log view.
#pragma once

#include <string>

#include "relay/relay.h"

void buffer_activate(const std::wstring &name);
void buffer_toggle_unimportant(const std::wstring &name);
// Opens the current buffer's log, or closes the log view when it is shown.
void buffer_toggle_log();
// Shows a received log, or the error when `log` is null.
void buffer_toggle_log(const std::wstring &error, const Relay::ResponseData_BufferLog *log);
