// Placeholder so that the program links while this unit is being built.
#include "connection/connection.h"

bool relay_connect_step(std::wstring &) { return false; }
bool relay_process_socket_events(std::wstring &) { return false; }
bool relay_process_connect_event(int, std::wstring &) { return false; }
bool relay_process_socket_event(int, int, std::wstring &) { return false; }
bool relay_try_read(std::wstring &) { return false; }
bool relay_process_buffer(std::wstring &) { return false; }
bool relay_try_write(std::wstring &) { return false; }
void relay_destroy_socket() {}
std::wstring format_error_message(int code) { return std::to_wstring(code); }
void relay_send(std::unique_ptr<Relay::CommandData>, ResponseCallback) {}
void relay_process_callbacks(uint32_t, const std::wstring &, const Relay::ResponseData *) {}
void on_relay_generic_response(std::wstring, const Relay::ResponseData *) {}
