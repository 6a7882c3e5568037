// The light and dark themes: which one, their colours, and putting them on the window.
#include "ui/shell/theme.h"

#include <initializer_list>
#include <map>

#include "ui/shell/globals.h"
#include "ui/shell/system_library.h"

namespace {

bool read_apps_use_light_theme(DWORD &value) {
	DWORD size = sizeof value;
	return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
		       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

bool read_high_contrast() {
	HIGHCONTRASTW contrast = {};
	contrast.cbSize = sizeof contrast;
	return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
	       (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

// GetProcAddress gives a generic function pointer; the detour through void (*)() says that the cast to
// the real type is intended.
template <typename Function> Function look_up(const wchar_t *library, const char *name) {
	// From the system folder only; kept loaded for the life of the process.
	HMODULE module = load_system_library(library);
	return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

ThemeSystem real_system() {
	ThemeSystem system = {read_apps_use_light_theme, read_high_contrast, nullptr, nullptr};
	system.set_window_attribute = look_up<decltype(system.set_window_attribute)>(L"dwmapi.dll", "DwmSetWindowAttribute");
	system.set_window_theme = look_up<decltype(system.set_window_theme)>(L"uxtheme.dll", "SetWindowTheme");
	return system;
}

// The one decision; theme_decide alone sets it, and counts it.
bool dark = false;
unsigned decisions = 0;

// The caption's dark mode: attribute 20 from Windows 10 2004 (build 19041) on, 19 on the builds before.
constexpr DWORD IMMERSIVE_DARK_MODE = 20;
constexpr DWORD IMMERSIVE_DARK_MODE_BEFORE_2004 = 19;

// The dark theme's colours. Text has a contrast of at least 4.5:1 against the background it is drawn
// on, greyed text and timestamps at least 3:1.
COLORREF dark_colour(ThemeColour colour) {
	switch (colour) {
	case ThemeColour::window: return RGB(43, 43, 43);
	case ThemeColour::window_text: return RGB(220, 220, 220);
	case ThemeColour::view: return RGB(30, 30, 30);
	case ThemeColour::view_text: return RGB(220, 220, 220);
	case ThemeColour::selected: return RGB(0, 90, 158);
	case ThemeColour::selected_text: return RGB(255, 255, 255);
	case ThemeColour::disabled_text: return RGB(140, 140, 140);
	case ThemeColour::highlight_text: return RGB(255, 140, 64);
	case ThemeColour::greyed_text: return RGB(140, 140, 140);
	case ThemeColour::timestamp_text: return RGB(125, 125, 125);
	case ThemeColour::timestamp_back: return RGB(40, 40, 40);
	case ThemeColour::separator: return RGB(255, 140, 64);
	case ThemeColour::error_prefix: return RGB(255, 95, 95);
	case ThemeColour::join_prefix: return RGB(90, 200, 90);
	case ThemeColour::part_prefix: return RGB(220, 110, 110);
	case ThemeColour::no_match: return RGB(110, 30, 30);
	case ThemeColour::no_match_text: return RGB(240, 240, 240);
	}
	return RGB(0, 0, 0);
}

// The light theme: the system's colours and Lumo's own fixed ones. A system colour is given as
// -1 - its index, so that it is read when asked for and follows the system.
int light_colour(ThemeColour colour) {
	switch (colour) {
	case ThemeColour::window: return -1 - COLOR_BTNFACE;
	case ThemeColour::window_text: return -1 - COLOR_WINDOWTEXT;
	case ThemeColour::view: return -1 - COLOR_WINDOW;
	case ThemeColour::view_text: return -1 - COLOR_WINDOWTEXT;
	case ThemeColour::selected: return -1 - COLOR_HIGHLIGHT;
	case ThemeColour::selected_text: return -1 - COLOR_HIGHLIGHTTEXT;
	case ThemeColour::disabled_text: return -1 - COLOR_GRAYTEXT;
	case ThemeColour::highlight_text: return int(RGB(255, 95, 0));
	case ThemeColour::greyed_text: return -1 - COLOR_GRAYTEXT;
	case ThemeColour::timestamp_text: return int(RGB(187, 187, 187));
	case ThemeColour::timestamp_back: return int(RGB(248, 248, 248));
	case ThemeColour::separator: return int(RGB(255, 95, 0));
	case ThemeColour::error_prefix: return int(RGB(255, 0, 0));
	case ThemeColour::join_prefix: return int(RGB(0, 136, 0));
	case ThemeColour::part_prefix: return int(RGB(136, 0, 0));
	case ThemeColour::no_match: return int(RGB(255, 214, 214));
	case ThemeColour::no_match_text: return int(RGB(0, 0, 0));
	}
	return int(RGB(0, 0, 0));
}

}  // namespace

ThemeSystem &theme_system() {
	static ThemeSystem system = real_system();
	return system;
}

bool theme_decide() {
	const bool was = dark;
	DWORD light = 1;
	// No value (Vista to early 10) is light; high contrast always has the system's colours.
	dark = !theme_system().high_contrast() && theme_system().apps_use_light_theme(light) && light == 0;
	decisions++;
	return dark != was;
}

bool theme_dark() { return dark; }

unsigned theme_decisions() { return decisions; }

COLORREF theme_colour(ThemeColour colour) {
	if (dark) return dark_colour(colour);
	const int light = light_colour(colour);
	return light < 0 ? GetSysColor(-1 - light) : COLORREF(light);
}

HBRUSH theme_brush(ThemeColour colour) {
	if (!dark) {
		const int light = light_colour(colour);
		if (light < 0) return GetSysColorBrush(-1 - light);
	}
	static std::map<COLORREF, HBRUSH> brushes;
	const COLORREF value = theme_colour(colour);
	HBRUSH &brush = brushes[value];
	if (!brush) brush = CreateSolidBrush(value);
	return brush;
}

CHARFORMAT2W theme_view_format(const CHARFORMAT2W &format) {
	if (!dark || !(format.dwEffects & CFE_AUTOCOLOR)) return format;
	CHARFORMAT2W shown = format;
	shown.dwEffects &= ~CFE_AUTOCOLOR;
	shown.crTextColor = theme_colour(ThemeColour::view_text);
	return shown;
}

void theme_set_view_background(HWND view) {
	// wParam 1: the system's window colour, the control's own.
	if (dark)
		SendMessageW(view, EM_SETBKGNDCOLOR, 0, LPARAM(theme_colour(ThemeColour::view)));
	else
		SendMessageW(view, EM_SETBKGNDCOLOR, 1, 0);
}

void theme_apply() {
	const ThemeSystem &system = theme_system();
	if (system.set_window_attribute) {
		const BOOL on = dark;
		if (FAILED(system.set_window_attribute(g.main_window, IMMERSIVE_DARK_MODE, &on, sizeof on)))
			system.set_window_attribute(g.main_window, IMMERSIVE_DARK_MODE_BEFORE_2004, &on, sizeof on);
	}
	SendMessageW(g.topic_view, EM_SETBKGNDCOLOR, 0, LPARAM(theme_colour(ThemeColour::window)));
	theme_set_view_background(g.buffer_view);
	// Dark scroll bars and list where the system has them; null takes back what was set.
	if (system.set_window_theme)
		for (HWND control : {g.buffer_list, g.log_view, g.history_bar})
			if (control) system.set_window_theme(control, dark ? L"DarkMode_Explorer" : nullptr, nullptr);
	RedrawWindow(g.main_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

bool theme_erase_background(HWND window, HDC dc) {
	// The light theme keeps the class's brush, the system's.
	if (!dark) return false;
	RECT client = {};
	GetClientRect(window, &client);
	FillRect(dc, &client, theme_brush(ThemeColour::window));
	return true;
}

bool theme_setting_changed(WPARAM wparam, LPARAM lparam) {
	if (wparam == SPI_SETHIGHCONTRAST) return true;
	const wchar_t *area = reinterpret_cast<const wchar_t *>(lparam);
	return area && lstrcmpW(area, L"ImmersiveColorSet") == 0;
}

HBRUSH theme_control_colour(UINT msg, HDC dc, HWND control) {
	// The light theme is the system's own answer.
	if (!dark) return nullptr;
	ThemeColour back = ThemeColour::view, text = ThemeColour::view_text;
	switch (msg) {
	case WM_CTLCOLOREDIT:
	case WM_CTLCOLORLISTBOX: break;
	case WM_CTLCOLORSTATIC:
		// A read-only edit control (the log) asks as a static one does.
		if (control != g.log_view) back = ThemeColour::window, text = ThemeColour::window_text;
		break;
	case WM_CTLCOLORSCROLLBAR: back = ThemeColour::window; break;
	default: return nullptr;
	}
	SetTextColor(dc, theme_colour(text));
	SetBkColor(dc, theme_colour(back));
	return theme_brush(back);
}
