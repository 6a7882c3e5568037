// The main window, its seven children and the find bar's two, fonts and layout.
#pragma once

#include <string>

#include <windows.h>

// Posted to the main window: a view cut short is to show the buffer's end (see buffer_show_end).
constexpr UINT WM_SHOW_VIEW_END = WM_APP + 1;

void get_font();
// The window part of start-up: icons, class, main window, children, rich-edit options, subclassing,
// layout, fonts, focus and showing. False when the window class cannot be registered.
bool window_create(HINSTANCE instance, int show);
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// A new, empty buffer view in the place of the current one (same identifier, styles, settings, font,
// position, visibility and place in the tab order), made g.buffer_view; the old one is returned, still
// there, covering the new one. Null, with nothing changed, when no window could be made.
HWND window_replace_buffer_view();
// Destroys a view that window_replace_buffer_view returned, handing its focus to the new one.
void window_retire_buffer_view(HWND old);
void process_resize(unsigned width, unsigned height);
BOOL CALLBACK set_font(HWND hwnd, LPARAM font);
LRESULT CALLBACK richedit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
LRESULT CALLBACK log_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR id, DWORD_PTR data);
// Links from the wire are opened only for web and mail schemes, never run as programs, and never
// when they hold a space, a double quote or a control character.
bool link_is_openable(const std::wstring &link);
// Opens a clicked link that link_is_openable accepted; the shell's "open" verb. Tests replace it
// so that a click can be observed without starting a browser.
extern void (*window_open_link)(const std::wstring &link);
