// The main window, its seven children and the find bar's two, fonts and layout.
#pragma once

#include <string>

#include <windows.h>

void get_font();
// The window part of start-up: icons, class, main window, children, rich-edit options, subclassing,
// layout, fonts, focus and showing. False when the window class cannot be registered.
bool window_create(HINSTANCE instance, int show);
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
void process_resize(unsigned width, unsigned height);
BOOL CALLBACK set_font(HWND hwnd, LPARAM font);
// Links from the wire are opened only for web and mail schemes, never run as programs, and never
// when they hold a space, a double quote or a control character.
bool link_is_openable(const std::wstring &link);
// Opens a clicked link that link_is_openable accepted; the shell's "open" verb. Tests replace it
// so that a click can be observed without starting a browser.
extern void (*window_open_link)(const std::wstring &link);
