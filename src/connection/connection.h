// The one TCP connection to the relay over WinSock, and the commands sent on it.
// Every operation that can fail returns false and assigns the text to show to `error`.
#pragma once

#include <memory>
#include <string>

// The socket around the two socket-free parts; whoever drives the connection gets both.
#include "connection/dispatch.h"
#include "connection/framing.h"

bool relay_connect_step(std::wstring &error);
bool relay_process_socket_events(std::wstring &error);
bool relay_process_connect_event(int error_code, std::wstring &error);
bool relay_process_socket_event(int event, int error_code, std::wstring &error);
// Reads what has arrived and handles its frames as they complete, until the socket would block or
// the turn's budget is spent (the rest is read on the next turn).
bool relay_try_read(std::wstring &error);
bool relay_process_buffer(std::wstring &error);
bool relay_try_write(std::wstring &error);
void relay_destroy_socket();

// The system's text for a Win32 or WinSock error code, or the code in decimal.
std::wstring format_error_message(int code);

// Numbers the command, queues its frame and signals the write event; never sends by itself.
// An empty callback stands for on_relay_generic_response.
void relay_send(std::unique_ptr<Relay::CommandData> data, ResponseCallback callback = {});
void relay_process_callbacks(uint32_t seq, const std::wstring &error, const Relay::ResponseData *response);
void on_relay_generic_response(std::wstring error, const Relay::ResponseData *response);
