// The log view: a buffer's log, fetched from the relay on demand and shown in place of the buffer view.
#pragma once

#include <string>

#include "relay/relay.h"

// Opens the current buffer's log, or closes the log view when it is shown.
void buffer_toggle_log();
// Shows a received log, or the error when `log` is null.
void buffer_toggle_log(const std::wstring &error, const Relay::ResponseData_BufferLog *log);
