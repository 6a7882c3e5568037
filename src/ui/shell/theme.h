// The theme Lumo draws in: light or dark, as the user chose for apps, and the colours of every surface
// in it. A high-contrast theme always wins and gives the system's colours, as does the light theme;
// only the dark theme has colours of its own. The choice is made in one place (theme_decide), when the
// window is made and when the system announces a change, and applied to the window (theme_apply).
#pragma once

#include <windows.h>
#include <richedit.h>

// What the theme reads from the system and calls on it; tests replace the members to set the states
// without the real registry, and to see what the caption is told.
struct ThemeSystem {
	// The DWORD AppsUseLightTheme of the user's personalisation; false when there is no such value
	// (systems before Windows 10 have none).
	bool (*apps_use_light_theme)(DWORD &value);
	// Whether a high-contrast theme is on.
	bool (*high_contrast)();
	// DwmSetWindowAttribute, or null where dwmapi has none.
	HRESULT(WINAPI *set_window_attribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
	// SetWindowTheme, or null where uxtheme has none.
	HRESULT(WINAPI *set_window_theme)(HWND window, LPCWSTR application, LPCWSTR ids);
};
ThemeSystem &theme_system();

// Reads the system's state and decides the theme; true when the decision differs from the one before.
bool theme_decide();
bool theme_dark();
// How many times the theme was decided. The system's colours (the light theme's) may change with any
// decision, so what is made from the theme's colours and kept is made again once this moves on.
unsigned theme_decisions();

// Every colour Lumo uses, by what it is for.
enum class ThemeColour {
	window,          // the main window's background, the topic's, the labels'
	window_text,     // the labels' text
	view,            // the buffer view, the log, the input and find fields, the buffer list
	view_text,       // their default text
	selected,        // the buffer list's selected item
	selected_text,
	disabled_text,   // a disabled item of the list
	highlight_text,  // a buffer with an unseen highlight, in the list
	greyed_text,     // lines leaked from another buffer
	timestamp_text,
	timestamp_back,
	separator,       // the unread separator
	error_prefix,
	join_prefix,
	part_prefix,     // parts and actions
	no_match,        // the find field's background while nothing matches
	no_match_text,
};
COLORREF theme_colour(ThemeColour colour);
// A brush of that colour, kept for the life of the process (the system's own in the light theme).
HBRUSH theme_brush(ThemeColour colour);

// A format as a rich-text view (the buffer view, the topic) draws it in the theme: in the dark theme the
// automatic text colour (the system's, which stays dark) becomes the theme's. Otherwise unchanged; wire
// colours were made readable on their surface already (view_charformat).
CHARFORMAT2W theme_view_format(const CHARFORMAT2W &format);

// The background of a rich-text view as the theme has it: the control's own (the system's) in the
// light theme. For every buffer view made.
void theme_set_view_background(HWND view);
// The theme on the window: the caption, the topic's background and the view's, the
// scroll bars and the list, then every child repainted. Their text is printed again by the caller.
void theme_apply();
// Paints the main window's background for WM_ERASEBKGND; false where the class's brush is to do it.
// The class keeps the system's brush: a brush of our own there would go with the class.
bool theme_erase_background(HWND window, HDC dc);
// Whether a WM_SETTINGCHANGE may have changed the theme: the colour set of apps, or high contrast.
bool theme_setting_changed(WPARAM wparam, LPARAM lparam);
// The answer to WM_CTLCOLOR* for a child, with its colours set in `dc`; null for the default.
HBRUSH theme_control_colour(UINT msg, HDC dc, HWND control);
