// A window's text, read whole.
#include "ui/shell/window_text.h"

std::wstring window_get_text(HWND hwnd) {
	int length = GetWindowTextLengthW(hwnd);
	if (length <= 0)
		return {};
	std::wstring text(size_t(length) + 1, L'\0');
	GetWindowTextW(hwnd, &text[0], length + 1);
	text.resize(size_t(length));
	return text;
}
