/*
 * Drives and inspects another program's windows from outside its process, under Wine. Keyboard and
 * mouse go in as synthetic system input, and state comes back mostly through window messages with
 * a timeout, so a hung program costs seconds and not the whole run. Rich edit queries pass their
 * structures through memory allocated inside the target, because those messages carry bare
 * pointers. The target reacts in its own time, so a caller follows an action with wait_for on the
 * expected effect. Icons read from X11 and icons rendered from the program file share one layout:
 * width, height, then ARGB pixels.
 */
#include "tests/e2e/driver.h"

#include <richedit.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <sstream>

namespace e2e {

namespace {

constexpr DWORD POLL_MS = 20;
// A program that does not answer a message within this time is taken to hang.
constexpr UINT SEND_TIMEOUT_MS = 5000;
// Time for the receiving thread to take input out of its queue between two events.
constexpr DWORD INPUT_GAP_MS = 15;

using probe::key_input;
using probe::send_inputs;

// A null window_class or title matches anything; the process must match in every case, and hidden
// windows are left out.
struct Search {
	DWORD pid;
	const wchar_t *window_class;
	const wchar_t *title;
	std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lparam) {
	auto &search = *reinterpret_cast<Search *>(lparam);
	DWORD pid = 0;
	GetWindowThreadProcessId(hwnd, &pid);
	if (pid != search.pid || !IsWindowVisible(hwnd))
		return TRUE;
	if (search.window_class && class_of(hwnd) != search.window_class)
		return TRUE;
	// Reading a title sends messages that can wait out the timeout, so it comes last, once other
	// processes and classes are ruled out.
	if (search.title && text_of(hwnd) != search.title)
		return TRUE;
	search.found.push_back(hwnd);
	return TRUE;
}

// A timeout or failed send comes back as 0, the same as a genuine zero answer: a text then reads
// as empty and a list as having no items.
LRESULT send(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
	DWORD_PTR result = 0;
	if (!SendMessageTimeoutW(hwnd, msg, wparam, lparam, SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &result))
		return 0;
	return LRESULT(result);
}

// The virtual key stays 0 and wScan carries one UTF-16 unit, so a character beyond U+FFFF needs
// two units, each with its own down and up.
INPUT unicode_input(wchar_t unit, bool up) {
	INPUT input = {};
	input.type = INPUT_KEYBOARD;
	input.ki.wScan = WORD(unit);
	input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
	return input;
}

// The output of a command run by the shell of the machine that runs Wine.
std::string run_unix(const std::string &command) {
	wchar_t temp[MAX_PATH] = {};
	GetTempPathW(MAX_PATH, temp);
	wchar_t name[MAX_PATH] = {};
	GetTempFileNameW(temp, L"e2e", 0, name);
	// GetTempFileNameW has already created an empty file under this name. It has to go, because
	// the wait below takes the file's existence as the sign that the command has finished.
	DeleteFileW(name);
	using to_unix = char *(CDECL *)(const wchar_t *);
	// Wine's kernel32 exports this function and Windows' own does not; without it the result is an
	// empty string.
	auto wine_get_unix_file_name = reinterpret_cast<to_unix>(
		reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
	if (!wine_get_unix_file_name)
		return {};
	char *converted = wine_get_unix_file_name(name);
	if (!converted)
		return {};
	std::string unix_name = converted;
	// The converted name was allocated on the process heap for the caller, so it is copied first
	// and then freed here.
	HeapFree(GetProcessHeap(), 0, converted);

	// Wine starts a Unix program given by its path, but hands back no handle to wait on (and a thread
	// handle that is not ours to close): the output is written aside and renamed into place whole.
	std::wstring line = L"/bin/sh -c \"";
	// The whole script is one quoted argument, so quotes and backslashes inside it get a
	// backslash: echo "a" is passed as echo \"a\".
	for (char c : command + " > '" + unix_name + ".part' 2>&1; mv '" + unix_name + ".part' '" + unix_name + "'")
		line += (c == '"' || c == '\\') ? std::wstring(L"\\") + wchar_t(c) : std::wstring(1, wchar_t(c));
	line += L"\"";
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION info = {};
	// CreateProcessW may modify its command line, so it gets the string's writable buffer and not
	// c_str().
	if (!CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
		return {};
	if (info.hProcess) {
		CloseHandle(info.hProcess);
		CloseHandle(info.hThread);
	}
	std::string output;
	// Opening fails until mv has put the finished file in place. If that does not happen in time,
	// output stays empty, just as for a command that printed nothing.
	wait_for(
		[&] {
			std::ifstream file(name, std::ios::binary);
			if (!file)
				return false;
			std::stringstream content;
			content << file.rdbuf();
			output = content.str();
			return true;
		},
		SEND_TIMEOUT_MS);
	DeleteFileW(name);
	return output;
}

// Returns width, height and then the pixels row by row from the top, the layout x11_icon reads
// back, so the two vectors can be compared directly.
std::vector<uint32_t> argb_of(HICON icon) {
	ICONINFO info = {};
	if (!GetIconInfo(icon, &info))
		return {};
	BITMAP bitmap = {};
	GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
	int width = bitmap.bmWidth, height = bitmap.bmHeight;
	BITMAPINFO header = {};
	header.bmiHeader.biSize = sizeof header.bmiHeader;
	header.bmiHeader.biWidth = width;
	// A negative height asks for rows from top to bottom; a positive one would deliver the image
	// upside down.
	header.bmiHeader.biHeight = -height;
	header.bmiHeader.biPlanes = 1;
	header.bmiHeader.biBitCount = 32;
	header.bmiHeader.biCompression = BI_RGB;
	std::vector<uint32_t> pixels(size_t(width) * size_t(height));
	HDC dc = GetDC(nullptr);
	GetDIBits(dc, info.hbmColor, 0, UINT(height), pixels.data(), &header, DIB_RGB_COLORS);
	bool has_alpha = false;
	// One pixel with a nonzero top byte is enough to treat the whole icon as having an alpha
	// channel.
	for (uint32_t p : pixels)
		has_alpha = has_alpha || (p >> 24);
	if (!has_alpha) {
		// An icon without an alpha channel is opaque where its mask is clear.
		std::vector<uint32_t> mask(pixels.size());
		GetDIBits(dc, info.hbmMask, 0, UINT(height), mask.data(), &header, DIB_RGB_COLORS);
		// A black mask pixel marks the icon pixel as opaque, so 0x00336699 becomes 0xFF336699;
		// under a white mask pixel the alpha stays 0.
		for (size_t i = 0; i < pixels.size(); i++)
			if (!(mask[i] & 0xFFFFFF))
				pixels[i] |= 0xFF000000u;
	}
	ReleaseDC(nullptr, dc);
	// GetIconInfo hands out copies of both bitmaps, which belong to the caller; destroying the
	// icon does not free them.
	DeleteObject(info.hbmColor);
	DeleteObject(info.hbmMask);
	std::vector<uint32_t> out = {uint32_t(width), uint32_t(height)};
	out.insert(out.end(), pixels.begin(), pixels.end());
	return out;
}

}  // namespace

// The condition runs at least once, even with a timeout of 0, and once more after time has run
// out, so a change during the last sleep still counts. The unsigned subtraction stays right when
// the tick counter wraps around.
bool wait_for(const std::function<bool()> &condition, DWORD timeout_ms) {
	DWORD start = GetTickCount();
	while (true) {
		if (condition())
			return true;
		if (GetTickCount() - start >= timeout_ms)
			return condition();
		Sleep(POLL_MS);
	}
}

// The first call only measures. Lengths are passed explicitly, so no terminator is counted and
// embedded nulls survive; empty text measures as 0 and gives an empty string.
std::string utf8(const std::wstring &text) {
	int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
	std::string out(size_t(size > 0 ? size : 0), '\0');
	if (size > 0)
		WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
	return out;
}

Program::~Program() { kill(); }

bool Program::start(const std::wstring &exe, const std::wstring &arguments,
	const std::vector<std::wstring> &environment) {
	// Ends an earlier run first, so one object can be started again and does not hold two
	// programs.
	kill();
	return probe::Process::start(exe, arguments, environment);
}

std::vector<HWND> top_windows(DWORD pid, const wchar_t *window_class, const wchar_t *title) {
	Search search{pid, window_class, title, {}};
	EnumWindows(collect, reinterpret_cast<LPARAM>(&search));
	return search.found;
}

// Each poll searches afresh and takes the first match in enumeration order; null means that none
// appeared in time.
HWND wait_top_window(DWORD pid, const wchar_t *window_class, const wchar_t *title, DWORD timeout_ms) {
	HWND found = nullptr;
	wait_for(
		[&] {
			std::vector<HWND> windows = top_windows(pid, window_class, title);
			found = windows.empty() ? nullptr : windows.front();
			return found != nullptr;
		},
		timeout_ms);
	return found;
}

size_t scrolled_up_arrow_length(const std::wstring &status) {
	for (const wchar_t *arrow : {L"\U0001F847 ", L"\u2193 ", L"\u25BC "}) {
		const std::wstring mark = arrow;
		if (status.compare(0, mark.size(), mark) == 0)
			return mark.size();
	}
	return 0;
}

std::wstring class_of(HWND hwnd) {
	wchar_t name[256] = {};
	GetClassNameW(hwnd, name, 256);
	return name;
}

std::wstring text_of(HWND hwnd) {
	auto length = size_t(send(hwnd, WM_GETTEXTLENGTH, 0, 0));
	std::wstring text(length + 1, L'\0');
	auto copied = size_t(send(hwnd, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(&text[0])));
	// The text may change between the two messages, so the length copied decides, capped at the
	// length measured; this also drops the terminator.
	text.resize(copied <= length ? copied : length);
	return text;
}

bool set_text(HWND hwnd, const std::wstring &text) {
	return send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

// The process handle must stay open as long as this object lives, since reads, writes and the
// final release go through it. A failed allocation leaves address_ null, which callers test
// through ok() before use.
Remote::Remote(HANDLE process, size_t size) : process_(process) {
	address_ = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

Remote::~Remote() {
	if (address_)
		VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

bool Remote::write(size_t offset, const void *data, size_t size) const {
	SIZE_T done = 0;
	// A partial transfer counts as failure, so a caller never goes on with half a structure.
	return WriteProcessMemory(process_, static_cast<char *>(address_) + offset, data, size, &done) && done == size;
}

bool Remote::read(size_t offset, void *data, size_t size) const {
	SIZE_T done = 0;
	return ReadProcessMemory(process_, static_cast<char *>(address_) + offset, data, size, &done) && done == size;
}

std::wstring richedit_text(HANDLE process, HWND richedit) {
	GETTEXTLENGTHEX length_request = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	// Sized for both request structures together, so the block can hold the length request first
	// and be overwritten with the text request later.
	Remote request(process, sizeof(GETTEXTEX) + sizeof length_request);
	if (!request.ok() || !request.write(0, &length_request, sizeof length_request))
		return L"<no memory>";
	auto length = size_t(send(richedit, EM_GETTEXTLENGTHEX, request.at(), 0));

	GETTEXTEX text_request = {};
	// cb counts bytes and includes the terminator: 5 characters need 12 bytes. Code page 1200 is
	// UTF-16.
	text_request.cb = DWORD((length + 1) * sizeof(wchar_t));
	text_request.flags = GT_DEFAULT;
	text_request.codepage = 1200;
	Remote buffer(process, text_request.cb);
	if (!buffer.ok() || !request.write(0, &text_request, sizeof text_request))
		return L"<no memory>";
	auto copied = size_t(send(richedit, EM_GETTEXTEX, request.at(), buffer.at()));
	std::wstring text(copied, L'\0');
	if (copied && !buffer.read(0, &text[0], copied * sizeof(wchar_t)))
		return L"<unreadable>";
	return text;
}

// Works by selecting start to end in the control and leaves that selection behind. The range sits
// at the start of the remote block and the format right after it; cbSize has to be set before the
// copy, as the control uses it to tell the structure's version.
bool richedit_format(HANDLE process, HWND richedit, LONG start, LONG end, CHARFORMAT2W &format) {
	Remote memory(process, sizeof(CHARRANGE) + sizeof(CHARFORMAT2W));
	CHARRANGE range = {start, end};
	format = {};
	format.cbSize = sizeof format;
	if (!memory.ok() || !memory.write(0, &range, sizeof range) ||
		!memory.write(sizeof range, &format, sizeof format))
		return false;
	send(richedit, EM_EXSETSEL, 0, memory.at());
	send(richedit, EM_GETCHARFORMAT, SCF_SELECTION, memory.at(sizeof range));
	return memory.read(sizeof range, &format, sizeof format);
}

void edit_selection(HWND edit, DWORD &start, DWORD &end) {
	// EM_GETSEL packs both positions into one result, 16 bits each.
	auto both = DWORD(send(edit, EM_GETSEL, 0, 0));
	start = LOWORD(both);
	end = HIWORD(both);
}

int first_visible_line(HWND edit) { return int(send(edit, EM_GETFIRSTVISIBLELINE, 0, 0)); }

int list_count(HWND list) { return int(send(list, LB_GETCOUNT, 0, 0)); }
int list_selection(HWND list) { return int(send(list, LB_GETCURSEL, 0, 0)); }

// The rectangle is in the list's client coordinates, as click expects, and stays all zero if the
// list does not answer.
RECT list_item_rect(HWND list, int index) {
	// The system carries LB_GETITEMRECT's rectangle between processes.
	RECT rect = {};
	send(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&rect));
	return rect;
}

// GetFocus sees only the calling thread's windows, so the thread that owns the window is asked for
// its focus instead.
HWND focus_of(HWND window) {
	GUITHREADINFO info = {};
	info.cbSize = sizeof info;
	if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
		return nullptr;
	return info.hwndFocus;
}

// Modifiers go down once, stay held through all repetitions and come up in reverse order. Each
// press takes apart_ms in total, half of it with the key down: 15 ms splits into 7 down and 8 up.
void press_key_times(WORD vk, int times, DWORD apart_ms, std::initializer_list<WORD> modifiers) {
	std::vector<INPUT> held;
	for (WORD m : modifiers)
		held.push_back(key_input(m, false));
	send_inputs(held);
	for (int i = 0; i < times; i++) {
		INPUT down = key_input(vk, false), up = key_input(vk, true);
		SendInput(1, &down, sizeof(INPUT));
		Sleep(apart_ms / 2);
		SendInput(1, &up, sizeof(INPUT));
		Sleep(apart_ms - apart_ms / 2);
	}
	std::vector<INPUT> released;
	for (auto m = modifiers.end(); m != modifiers.begin();)
		released.push_back(key_input(*--m, true));
	send_inputs(released);
}

void type_text(const std::wstring &text) {
	for (wchar_t c : text) {
		// VkKeyScanW gives the key in the low byte and the modifiers in the high byte, with 1 for
		// Shift. On a US layout "A" is 0x0141, typed as Shift plus key 0x41. Characters that need
		// Ctrl or Alt, have no key or lie outside ASCII are sent as Unicode input.
		SHORT scan = c < 0x80 ? VkKeyScanW(c) : SHORT(-1);
		if (scan == -1 || (HIBYTE(scan) & ~1)) {
			send_inputs({unicode_input(c, false), unicode_input(c, true)});
		} else if (HIBYTE(scan) & 1) {
			press_key(LOBYTE(scan), {VK_SHIFT});
		} else {
			press_key(LOBYTE(scan));
		}
	}
}

// The point is in client coordinates. The pointer moves first and the target gets a moment to
// notice; then modifiers, button down, button up and the releases go out as one batch. A button
// other than middle or right means left.
void click(HWND window, POINT point, int button, std::initializer_list<WORD> modifiers) {
	ClientToScreen(window, &point);
	SetCursorPos(point.x, point.y);
	Sleep(INPUT_GAP_MS);
	DWORD down = MOUSEEVENTF_LEFTDOWN, up = MOUSEEVENTF_LEFTUP;
	if (button == VK_MBUTTON) {
		down = MOUSEEVENTF_MIDDLEDOWN;
		up = MOUSEEVENTF_MIDDLEUP;
	} else if (button == VK_RBUTTON) {
		down = MOUSEEVENTF_RIGHTDOWN;
		up = MOUSEEVENTF_RIGHTUP;
	}
	std::vector<INPUT> inputs;
	for (WORD m : modifiers)
		inputs.push_back(key_input(m, false));
	for (DWORD flag : {down, up}) {
		INPUT input = {};
		input.type = INPUT_MOUSE;
		input.mi.dwFlags = flag;
		inputs.push_back(input);
	}
	for (auto m = modifiers.end(); m != modifiers.begin();)
		inputs.push_back(key_input(*--m, true));
	send_inputs(inputs);
}

// True means only that the command was queued, not carried out, so the caller has to wait for its
// effect.
bool system_command(HWND window, WPARAM command) { return PostMessageW(window, WM_SYSCOMMAND, command, 0) != 0; }

// Copies from the screen and not from the window, so whatever covers the area is captured too. An
// empty or inverted rectangle gives a picture without pixels.
Picture capture(HWND window, const RECT &rect) {
	Picture picture;
	picture.width = rect.right - rect.left;
	picture.height = rect.bottom - rect.top;
	if (picture.width <= 0 || picture.height <= 0)
		return picture;
	POINT origin = {rect.left, rect.top};
	ClientToScreen(window, &origin);
	HDC screen = GetDC(nullptr);
	HDC memory = CreateCompatibleDC(screen);
	BITMAPINFO header = {};
	header.bmiHeader.biSize = sizeof header.bmiHeader;
	header.bmiHeader.biWidth = picture.width;
	header.bmiHeader.biHeight = -picture.height;
	header.bmiHeader.biPlanes = 1;
	header.bmiHeader.biBitCount = 32;
	header.bmiHeader.biCompression = BI_RGB;
	void *bits = nullptr;
	HBITMAP bitmap = CreateDIBSection(memory, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
	HGDIOBJ previous = SelectObject(memory, bitmap);
	BitBlt(memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY);
	// GDI may batch drawing, so it is flushed before the bitmap's memory is read directly.
	GdiFlush();
	auto *source = static_cast<const uint32_t *>(bits);
	picture.pixels.assign(source, source + size_t(picture.width) * size_t(picture.height));
	// The top byte carries no colour and may hold anything; clearing it lets pictures be compared
	// pixel by pixel.
	for (uint32_t &p : picture.pixels)
		p &= 0xFFFFFF;
	// A bitmap cannot be deleted while it is selected into a device context, so the previous one
	// goes back first.
	SelectObject(memory, previous);
	DeleteObject(bitmap);
	DeleteDC(memory);
	ReleaseDC(nullptr, screen);
	return picture;
}

// Draws the text off screen in the same pixel format as capture, so the result can be compared
// with a captured item. ETO_OPAQUE fills the whole rectangle with the background, and the text
// starts 2 pixels from the left. The font remains the caller's.
Picture render_item(const SIZE &size, const std::wstring &text, HFONT font, COLORREF text_color, COLORREF background) {
	Picture picture;
	picture.width = size.cx;
	picture.height = size.cy;
	HDC screen = GetDC(nullptr);
	HDC memory = CreateCompatibleDC(screen);
	BITMAPINFO header = {};
	header.bmiHeader.biSize = sizeof header.bmiHeader;
	header.bmiHeader.biWidth = size.cx;
	header.bmiHeader.biHeight = -size.cy;
	header.bmiHeader.biPlanes = 1;
	header.bmiHeader.biBitCount = 32;
	header.bmiHeader.biCompression = BI_RGB;
	void *bits = nullptr;
	HBITMAP bitmap = CreateDIBSection(memory, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
	HGDIOBJ previous_bitmap = SelectObject(memory, bitmap);
	HGDIOBJ previous_font = SelectObject(memory, font);
	SetTextColor(memory, text_color);
	SetBkColor(memory, background);
	RECT rect = {0, 0, size.cx, size.cy};
	ExtTextOutW(memory, 2, 0, ETO_CLIPPED | ETO_OPAQUE, &rect, text.c_str(), UINT(text.size()), nullptr);
	GdiFlush();
	auto *source = static_cast<const uint32_t *>(bits);
	picture.pixels.assign(source, source + size_t(size.cx) * size_t(size.cy));
	for (uint32_t &p : picture.pixels)
		p &= 0xFFFFFF;
	SelectObject(memory, previous_font);
	SelectObject(memory, previous_bitmap);
	DeleteObject(bitmap);
	DeleteDC(memory);
	ReleaseDC(nullptr, screen);
	return picture;
}

std::vector<uint32_t> x11_icon(HWND window) {
	// Wine keeps the X11 window of a top-level window in this property, readable from any process.
	auto xid = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetPropW(window, L"__wine_x11_whole_window")));
	if (!xid)
		return {};
	char command[128];
	// One decimal number per element, without the type and without xprop's drawing of the icon.
	std::snprintf(command, sizeof command, "xprop -id %lu -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON", xid);
	std::string output = run_unix(command);
	std::vector<uint32_t> numbers;
	// The first space ends the property name; the numbers follow it.
	size_t equals = output.find(' ');
	if (equals == std::string::npos)
		return {};
	for (const char *p = output.c_str() + equals; *p;) {
		char *end = nullptr;
		unsigned long value = std::strtoul(p, &end, 10);
		// No number starts here, so one character is skipped: in " 16, 16" the comma is passed
		// over between the two values.
		if (end == p) {
			p++;
			continue;
		}
		numbers.push_back(uint32_t(value));
		p = end;
	}
	return numbers;
}

// `like` supplies the sizes: the same group is loaded once for each image in it, and the pixels of
// `like` are skipped. After a 16 by 16 image at index 0 the next begins at 2 + 256 = 258. A size
// that fails to load ends the result early, so it then compares unequal.
std::vector<uint32_t> icon_property_from(const std::wstring &exe, int group, const std::vector<uint32_t> &like) {
	HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
	if (!module)
		return {};
	std::vector<uint32_t> out;
	for (size_t i = 0; i + 2 <= like.size();) {
		int width = int(like[i]), height = int(like[i + 1]);
		auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(group), IMAGE_ICON, width, height, 0));
		if (!icon)
			break;
		std::vector<uint32_t> image = argb_of(icon);
		DestroyIcon(icon);
		out.insert(out.end(), image.begin(), image.end());
		i += 2 + size_t(width) * size_t(height);
	}
	FreeLibrary(module);
	return out;
}

std::wstring message_box_text(HWND box) {
	// The message of a box is its static text control; the icon is a static control too, without text.
	std::wstring text;
	for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
		if (_wcsicmp(class_of(child).c_str(), L"Static") != 0)
			continue;
		if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
			continue;
		std::wstring t = text_of(child);
		if (t.empty())
			continue;
		// A second text makes the answer ambiguous, so a marker is returned that a comparison with
		// the expected message will not match.
		if (!text.empty())
			return L"<several texts>";
		text = t;
	}
	return text;
}

}  // namespace e2e
