// A window's text, whole.
#pragma once

#include <string>

#include <windows.h>

std::wstring window_get_text(HWND hwnd);
