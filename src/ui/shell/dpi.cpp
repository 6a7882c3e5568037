// DPI look-ups with the fallbacks of older Windows versions.
#include "ui/shell/dpi.h"

#include "ui/shell/system_library.h"

namespace {

// The size of NONCLIENTMETRICSW including iPaddedBorderWidth (Vista and later).
constexpr UINT NONCLIENTMETRICS_SIZE = 504;

// GetDpiForMonitor's MDT_EFFECTIVE_DPI: the DPI the user chose for the monitor.
constexpr int EFFECTIVE_DPI = 0;

// GetProcAddress gives a generic function pointer; the detour through void (*)() says that the cast to
// the real type is intended.
template <typename Function> void look_up(Function &function, HMODULE module, const char *name) {
	function = module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
	                  : nullptr;
}

DpiFunctions look_up_all() {
	DpiFunctions functions = {};
	HMODULE user32 = GetModuleHandleW(L"user32.dll");
	look_up(functions.get_dpi_for_window, user32, "GetDpiForWindow");
	look_up(functions.get_dpi_for_system, user32, "GetDpiForSystem");
	look_up(functions.system_parameters_info_for_dpi, user32, "SystemParametersInfoForDpi");
	look_up(functions.get_system_metrics_for_dpi, user32, "GetSystemMetricsForDpi");
	look_up(functions.enable_non_client_dpi_scaling, user32, "EnableNonClientDpiScaling");
	// From the system folder only; systems before 8.1 have none. Kept loaded for the life of the process.
	look_up(functions.get_dpi_for_monitor, load_system_library(L"shcore.dll"), "GetDpiForMonitor");
	return functions;
}

}  // namespace

DpiFunctions &dpi_functions() {
	static DpiFunctions functions = look_up_all();
	return functions;
}

UINT dpi_of_system() {
	if (dpi_functions().get_dpi_for_system)
		return dpi_functions().get_dpi_for_system();
	HDC screen = GetDC(nullptr);
	int dpi = GetDeviceCaps(screen, LOGPIXELSY);
	ReleaseDC(nullptr, screen);
	return dpi > 0 ? UINT(dpi) : DPI_UNSCALED;
}

UINT dpi_of_window(HWND hwnd) {
	const DpiFunctions &functions = dpi_functions();
	if (functions.get_dpi_for_window) {
		if (UINT dpi = functions.get_dpi_for_window(hwnd))
			return dpi;
	}
	if (functions.get_dpi_for_monitor) {
		UINT x = 0, y = 0;
		HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
		if (SUCCEEDED(functions.get_dpi_for_monitor(monitor, EFFECTIVE_DPI, &x, &y)) && y)
			return y;
	}
	return dpi_of_system();
}

int dpi_scale(int pixels, UINT dpi) { return MulDiv(pixels, int(dpi), int(DPI_UNSCALED)); }

bool dpi_message_font(UINT dpi, LOGFONTW &font) {
	NONCLIENTMETRICSW metrics = {};
	metrics.cbSize = NONCLIENTMETRICS_SIZE;
	UINT system = dpi_of_system();
	auto for_dpi = dpi_functions().system_parameters_info_for_dpi;
	if (dpi != system && for_dpi) {
		if (!for_dpi(SPI_GETNONCLIENTMETRICS, NONCLIENTMETRICS_SIZE, &metrics, 0, dpi))
			return false;
		font = metrics.lfMessageFont;
		return true;
	}
	if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, NONCLIENTMETRICS_SIZE, &metrics, 0))
		return false;
	font = metrics.lfMessageFont;
	// The system's metrics are made for its own DPI.
	if (dpi != system)
		font.lfHeight = MulDiv(font.lfHeight, int(dpi), int(system));
	return true;
}

int dpi_icon_size(UINT dpi) {
	if (dpi_functions().get_system_metrics_for_dpi)
		return dpi_functions().get_system_metrics_for_dpi(SM_CXICON, dpi);
	return MulDiv(GetSystemMetrics(SM_CXICON), int(dpi), int(dpi_of_system()));
}

int dpi_small_icon_size(UINT dpi) {
	if (dpi_functions().get_system_metrics_for_dpi)
		return dpi_functions().get_system_metrics_for_dpi(SM_CXSMICON, dpi);
	return MulDiv(GetSystemMetrics(SM_CXSMICON), int(dpi), int(dpi_of_system()));
}
