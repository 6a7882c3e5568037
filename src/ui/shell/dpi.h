// The DPI of the system and of a window, and what follows from it: scaled sizes, the message font and the
// icon size. The functions that report a window's or a monitor's own DPI exist only on newer Windows; they
// are looked up at run time so that the program still starts on Vista and 7, where every window has the
// system's DPI.
#pragma once

#include <windows.h>

// Older headers leave it out; Windows 8.1 and later send it to per-monitor aware windows.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Sizes in the layout are written in pixels at this DPI, the system's unscaled one.
constexpr UINT DPI_UNSCALED = 96;

// The newer functions this Windows has, null where it lacks them; looked up on first use. Tests clear
// members to take the paths of older systems.
struct DpiFunctions {
	UINT(WINAPI *get_dpi_for_window)(HWND hwnd);  // Windows 10 1607
	UINT(WINAPI *get_dpi_for_system)();  // Windows 10 1607
	// Windows 10 1607
	BOOL(WINAPI *system_parameters_info_for_dpi)(UINT action, UINT param, PVOID value, UINT ini, UINT dpi);
	int(WINAPI *get_system_metrics_for_dpi)(int index, UINT dpi);  // Windows 10 1607
	BOOL(WINAPI *enable_non_client_dpi_scaling)(HWND hwnd);  // Windows 10 1607
	HRESULT(WINAPI *get_dpi_for_monitor)(HMONITOR monitor, int type, UINT *x, UINT *y);  // 8.1, shcore.dll
};
DpiFunctions &dpi_functions();

// The DPI that the system's metrics and fonts are given for.
UINT dpi_of_system();
// The DPI of the monitor the window is on, as far as this Windows tells; else the system's.
UINT dpi_of_window(HWND hwnd);
// `pixels` at 96 DPI, at `dpi`, rounded to the nearest pixel.
int dpi_scale(int pixels, UINT dpi);
// The system's message font made for `dpi`. False when the system's metrics cannot be read.
bool dpi_message_font(UINT dpi, LOGFONTW &font);
// The side of a window's big icon at `dpi`.
int dpi_icon_size(UINT dpi);
// The side of a small icon (the window's caption, the taskbar's badges) at `dpi`.
int dpi_small_icon_size(UINT dpi);
