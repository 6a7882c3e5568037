// The taskbar button's badge: a number on a round mark, made at the small-icon size of the main
// window's DPI and given to the taskbar through ITaskbarList3.
#include "ui/alerts/taskbar_badge.h"

#include <shobjidl.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include "ui/shell/globals.h"
#include "ui/shell/dpi.h"

namespace {

// The taskbar's interface, made on first use (in the apartment start-up entered) and let go with the
// main window; null where the system has none (Vista).
ITaskbarList3 *taskbar = nullptr;

HRESULT overlay_through_taskbar(HWND window, HICON icon, const wchar_t *description) {
	if (!taskbar) {
		ITaskbarList3 *made = nullptr;
		if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskbarList3),
			    reinterpret_cast<void **>(&made))))
			return E_NOINTERFACE;
		if (FAILED(made->HrInit())) {
			made->Release();
			return E_NOINTERFACE;
		}
		taskbar = made;
	}
	return taskbar->SetOverlayIcon(window, icon, description);
}

struct Badge {
	bool button = false;  // the taskbar has told the window that its button exists
	std::wstring shown;   // the badge's text on the button now; empty for none
	UINT dpi = 0;         // the DPI it was drawn for
};
Badge badge;

std::wstring description(size_t count) {
	return std::to_wstring(count) + (count == 1 ? L" buffer with highlights" : L" buffers with highlights");
}

}  // namespace

HRESULT (*taskbar_set_overlay_icon)(HWND window, HICON icon, const wchar_t *description) = overlay_through_taskbar;

std::wstring taskbar_badge_text(size_t count) {
	if (!count) return {};
	return count > 9 ? L"9+" : std::to_wstring(count);
}

HICON taskbar_badge_icon(const std::wstring &text, int size) {
	if (size <= 0) return nullptr;
	BITMAPINFO info = {};
	info.bmiHeader.biSize = sizeof info.bmiHeader;
	info.bmiHeader.biWidth = size;
	info.bmiHeader.biHeight = -size;  // top-down
	info.bmiHeader.biPlanes = 1;
	info.bmiHeader.biBitCount = 32;
	info.bmiHeader.biCompression = BI_RGB;
	void *bits = nullptr;
	HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
	if (!colour) return nullptr;
	auto pixels = static_cast<uint32_t *>(bits);
	const size_t count = size_t(size) * size_t(size);

	// The text first, white on black with grey-scale smoothing: how much of each pixel it covers.
	HDC dc = CreateCompatibleDC(nullptr);
	HGDIOBJ previous_bitmap = SelectObject(dc, colour);
	for (size_t i = 0; i < count; i++) pixels[i] = 0;
	LOGFONTW digits = {};
	digits.lfHeight = -(text.size() > 1 ? size * 5 / 8 : size * 3 / 4);
	digits.lfWeight = FW_BOLD;
	digits.lfQuality = ANTIALIASED_QUALITY;
	digits.lfCharSet = DEFAULT_CHARSET;
	wcscpy_s(digits.lfFaceName, g.font_description.lfFaceName[0] ? g.font_description.lfFaceName : L"Tahoma");
	HFONT font = CreateFontIndirectW(&digits);
	HGDIOBJ previous_font = SelectObject(dc, font);
	SetTextColor(dc, RGB(255, 255, 255));
	SetBkMode(dc, TRANSPARENT);
	RECT all = {0, 0, size, size};
	DrawTextW(dc, text.c_str(), int(text.size()), &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
	GdiFlush();
	SelectObject(dc, previous_font);
	DeleteObject(font);
	SelectObject(dc, previous_bitmap);
	DeleteDC(dc);

	// Then the round mark under it, smoothed at its edge (4 x 4 samples a pixel), in straight alpha as
	// icons hold it.
	const int red = 204, green = 32, blue = 32;
	const double centre = size / 2.0, radius2 = centre * centre;
	for (int y = 0; y < size; y++) {
		for (int x = 0; x < size; x++) {
			int inside = 0;
			for (int sy = 0; sy < 4; sy++)
				for (int sx = 0; sx < 4; sx++) {
					double dx = x + (sx + 0.5) / 4 - centre, dy = y + (sy + 0.5) / 4 - centre;
					if (dx * dx + dy * dy <= radius2) inside++;
				}
			uint32_t &pixel = pixels[size_t(y) * size_t(size) + size_t(x)];
			const int ink = int(pixel & 0xFF);  // the text's cover, 0 to 255
			const int alpha = inside * 255 / 16;
			auto mix = [ink](int from) { return from + (255 - from) * ink / 255; };
			pixel = uint32_t(alpha) << 24 | uint32_t(mix(red)) << 16 | uint32_t(mix(green)) << 8 | uint32_t(mix(blue));
		}
	}

	// A 32-bit image carries its own transparency; the mask is all opaque.
	std::vector<BYTE> opaque(size_t((size + 15) / 16 * 2) * size_t(size), 0);
	HBITMAP mask = CreateBitmap(size, size, 1, 1, opaque.data());
	ICONINFO parts = {};
	parts.fIcon = TRUE;
	parts.hbmMask = mask;
	parts.hbmColor = colour;
	HICON icon = mask ? CreateIconIndirect(&parts) : nullptr;
	if (mask) DeleteObject(mask);
	DeleteObject(colour);
	return icon;
}

void taskbar_badge_refresh() {
	if (!badge.button || !g.main_window) return;
	size_t count = 0;
	for (const Buffer &buffer : mirror.buffers)
		if (buffer.highlighted && buffer.name != mirror.buffer_current) count++;
	std::wstring text = taskbar_badge_text(count);
	if (text == badge.shown && (text.empty() || badge.dpi == g.dpi)) return;
	badge.shown = text;
	badge.dpi = g.dpi;
	if (text.empty()) {
		taskbar_set_overlay_icon(g.main_window, nullptr, nullptr);
		return;
	}
	// The taskbar keeps a copy of the icon.
	HICON icon = taskbar_badge_icon(text, dpi_small_icon_size(g.dpi));
	taskbar_set_overlay_icon(g.main_window, icon, description(count).c_str());
	if (icon) DestroyIcon(icon);
}

bool taskbar_badge_window_message(UINT msg) {
	static const UINT button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");
	if (msg == WM_DESTROY) {
		badge = Badge{};
		// Before COM is left at the program's end.
		if (taskbar) taskbar->Release();
		taskbar = nullptr;
		return false;
	}
	if (!button_created || msg != button_created) return false;
	// A new button carries no badge yet.
	badge.button = true;
	badge.shown.clear();
	taskbar_badge_refresh();
	return true;
}
