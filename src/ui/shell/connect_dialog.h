// The "Connect to Relay" dialog, which asks for the host and port when the command line gives neither.
#pragma once

#include <windows.h>

// Either button leaves both fields' texts in relay_socket.host and relay_socket.port.
INT_PTR CALLBACK connect_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam);
