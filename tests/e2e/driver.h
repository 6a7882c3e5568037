// Drives another Windows program (Lumo under test) from outside, the way a user and a screen reader
// would: it starts the program, finds its windows, reads what they show, types and clicks through the
// system's input queue and reads the window icon from the X server. Nothing here shares code or memory
// with the program beyond what the window system carries between processes; where a message takes a
// pointer that the system does not carry, the data is placed in the program's own address space.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/probe/probe.h"

namespace e2e {

// Polls `condition` every few milliseconds until it holds or `timeout_ms` has passed; the last result.
bool wait_for(const std::function<bool()> &condition, DWORD timeout_ms);

// UTF-16 to UTF-8, for messages and for the relay's step language.
std::string utf8(const std::wstring &text);

// The program under test: at most one at a time, ended when a new one starts and by the destructor,
// so a failed case never leaves one behind.
class Program : public probe::Process {
public:
	~Program();
	// Ends the program started before if it still runs (one left over by a failed case would hold
	// the test's output open), then starts `exe`.
	bool start(const std::wstring &exe, const std::wstring &arguments,
		const std::vector<std::wstring> &environment = {});
};

// Visible top-level windows of process `pid` with this class and title (null: any).
std::vector<HWND> top_windows(DWORD pid, const wchar_t *window_class, const wchar_t *title = nullptr);
// The first such window, waited for up to `timeout_ms`; null if none came.
HWND wait_top_window(DWORD pid, const wchar_t *window_class, const wchar_t *title, DWORD timeout_ms);

// The length of the arrow and space that begin a status line while the view is not at its end, 0 when
// there is none. The program takes the first of three arrows that its status font can draw.
size_t scrolled_up_arrow_length(const std::wstring &status);

std::wstring class_of(HWND hwnd);
// WM_GETTEXT, which the system carries across processes.
std::wstring text_of(HWND hwnd);
bool set_text(HWND hwnd, const std::wstring &text);

// Memory in another process, for the messages whose pointers are passed on unchanged.
class Remote {
public:
	Remote(HANDLE process, size_t size);
	Remote(const Remote &) = delete;
	Remote &operator=(const Remote &) = delete;
	~Remote();
	bool ok() const { return address_ != nullptr; }
	LPARAM at(size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char *>(address_) + offset); }
	bool write(size_t offset, const void *data, size_t size) const;
	bool read(size_t offset, void *data, size_t size) const;

private:
	HANDLE process_;
	void *address_ = nullptr;
};

// The whole text of a rich-edit control as EM_GETTEXTEX gives it, paragraphs ending in "\r"
// (in the form the control stores them; no "\r\n").
std::wstring richedit_text(HANDLE process, HWND richedit);
// The character format of the text from `start` to `end` (EM_EXSETSEL, then EM_GETCHARFORMAT with
// SCF_SELECTION); its dwMask tells which members are the same over the whole range. The control's
// selection is left there: the program collapses it before its next print anyway.
bool richedit_format(HANDLE process, HWND richedit, LONG start, LONG end, CHARFORMAT2W &format);

// An edit control's selection (EM_GETSEL); start and end are equal for a caret.
void edit_selection(HWND edit, DWORD &start, DWORD &end);
// The first line a multi-line edit or rich-edit control shows (EM_GETFIRSTVISIBLELINE).
int first_visible_line(HWND edit);

// List box: item count, selection (LB_ERR for none), item rectangle.
int list_count(HWND list);
int list_selection(HWND list);
RECT list_item_rect(HWND list, int index);

// The window that has the keyboard focus in the thread that owns `window`.
HWND focus_of(HWND window);

// Bringing a window to the front and real key presses, as the probe makes them (tests/probe/probe.h).
using probe::bring_to_front;
using probe::press_key;
// Presses `vk` `times` times while the modifiers are held, one press every `apart_ms`, as quick hands
// would: the modifiers go down once before the first press and up once after the last.
void press_key_times(WORD vk, int times, DWORD apart_ms, std::initializer_list<WORD> modifiers = {});
// Types `text` as key presses: characters of the keyboard layout as their keys (with Shift where the
// layout needs it), every other character as a Unicode key packet.
void type_text(const std::wstring &text);
// A click of `button` (VK_LBUTTON, VK_MBUTTON, VK_RBUTTON) at a point of `window`'s client area,
// with `modifiers` held.
void click(HWND window, POINT client_point, int button, std::initializer_list<WORD> modifiers = {});
// Asks for the system command (SC_MINIMIZE, SC_RESTORE, SC_CLOSE) as the caption buttons or the
// task bar do.
bool system_command(HWND window, WPARAM command);

// Pixels of a window's client area as the screen shows them, 0x00RRGGBB, row by row from the top.
struct Picture {
	int width = 0, height = 0;
	std::vector<uint32_t> pixels;
	bool operator==(const Picture &other) const {
		return width == other.width && height == other.height && pixels == other.pixels;
	}
};
Picture capture(HWND window, const RECT &client_rect);
// Draws `text` the way an owner-drawn list item is drawn (opaque background, 2 pixels in) with this
// font and colours, into a picture of `size`, for comparison with a capture.
Picture render_item(const SIZE &size, const std::wstring &text, HFONT font, COLORREF text_color, COLORREF background);

// The window icon that Wine publishes on the X11 window of a top-level window (_NET_WM_ICON: for
// each image its width, its height and its ARGB pixels), read with xprop. Cross-process WM_GETICON
// answers 0 under Wine; the property is what a desktop shows.
std::vector<uint32_t> x11_icon(HWND window);
// The same numbers made from an icon group of an executable file (LoadImage for each size that
// `like` contains), so that a published icon can be told apart by its source.
std::vector<uint32_t> icon_property_from(const std::wstring &exe, int group, const std::vector<uint32_t> &like);

// The text of a message box: its one static text that is not the icon.
std::wstring message_box_text(HWND box);

}  // namespace e2e
