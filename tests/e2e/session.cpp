/*
 * Runs lumo.exe as a separate process against a relay controlled by text commands, and checks both
 * what the relay receives and what the windows show. SetUp resets the relay, connect starts the
 * program, takes the handshake and looks up the windows, and the cases then mix relay steps, real
 * input and checks. The window helpers read the handles kept in w, so they need connect to have
 * succeeded. The program answers in its own time, so the wait_ functions poll until a state
 * appears or TIMEOUT_MS runs out. A case normally ends with expect_exit; otherwise TearDown kills
 * the process.
 */
#include "tests/e2e/session.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>

namespace e2e {

// In this notation the sign is what must be added to local time to reach UTC, so -5:30 puts local
// time ahead: 12:30 UTC is 18:00 here.
const wchar_t TIME_ZONE[] = L"IST-5:30";

namespace {

// Makes line ends visible in failure messages, where a bare carriage return would garble the
// output. Only for reading: a backslash already in the text is not escaped, so the result cannot
// be turned back.
std::string printable(const std::wstring &text) {
	std::wstring escaped;
	for (wchar_t c : text)
		escaped += c == L'\r' ? std::wstring(L"\\r") : c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
	return utf8(escaped);
}

// The fonts the list draws with, made the way the program makes them from the system's metrics.
struct ListFonts {
	// The member initializers below run before this body, so a failed metrics query leaves normal
	// null and leads to the stock font. In that case both handles are the same font, and bold
	// items look like normal ones.
	ListFonts() {
		NONCLIENTMETRICSW metrics = {};
		metrics.cbSize = 504;
		if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &metrics, 0)) {
			normal = CreateFontIndirectW(&metrics.lfMessageFont);
			LOGFONTW heavy = metrics.lfMessageFont;
			heavy.lfWeight = FW_BOLD;
			bold = CreateFontIndirectW(&heavy);
		}
		if (!normal)
			normal = bold = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
	}
	HFONT normal = nullptr;
	HFONT bold = nullptr;
};

// Created on first use and kept until the process ends, because wait_list draws with these fonts
// again on each poll.
const ListFonts &list_fonts() {
	static ListFonts fonts;
	return fonts;
}

// The highlight colour of the buffer list: RGB(255, 95, 0).
constexpr COLORREF HIGHLIGHT_TEXT = 0x005FFF;

}  // namespace

// Turns the build's Unix path into one on drive Z:, so /build/lumo.exe becomes Z:\build\lumo.exe.
// The path must be absolute and plain ASCII, since it is widened byte by byte.
std::wstring lumo_exe() {
	std::wstring path = L"Z:";
	for (const char *c = LUMO_EXE; *c; c++)
		path += *c == '/' ? L'\\' : wchar_t(*c);
	return path;
}

void LumoTest::SetUp() {
	// The dates the cases expect are worked out in the program's time zone and locale.
	std::wstring zone = std::wstring(L"TZ=") + TIME_ZONE;
	_wputenv(zone.c_str());
	// The C runtime keeps the zone it has already read, so the changed TZ counts only after this
	// call.
	_tzset();
	setlocale(LC_ALL, "");
	ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
	ASSERT_EQ(relay.call("reset"), "ok");
}

void LumoTest::TearDown() {
	// A case that got through expect_exit has no process left, so this is for cases that stopped
	// early.
	if (lumo.running()) {
		// A case that failed half-way: show what the relay got, then end the program.
		if (HasFailure()) {
			for (const std::string &line : relay.commands())
				std::fprintf(stderr, "relay received: %s\n", line.c_str());
		}
		lumo.kill();
	}
}

void LumoTest::start(const std::wstring &arguments) {
	// The child gets the same TZ as this process, or its dates would not match those from
	// date_text.
	ASSERT_TRUE(lumo.start(lumo_exe(), arguments, {std::wstring(L"TZ=") + TIME_ZONE})) << "cannot start lumo.exe";
}

void LumoTest::find_windows() {
	w.main = wait_top_window(lumo.id(), L"Lumo", L"Lumo", TIMEOUT_MS);
	ASSERT_NE(w.main, nullptr) << "no main window";
	w.topic = GetDlgItem(w.main, 4);
	w.list = GetDlgItem(w.main, 8);
	w.log = GetDlgItem(w.main, 16);
	w.prompt = GetDlgItem(w.main, 20);
	w.status = GetDlgItem(w.main, 24);
	w.input = GetDlgItem(w.main, 28);
	ASSERT_TRUE(w.topic && w.list && w.view && w.log && w.prompt && w.status && w.input) << "children missing";
}

void LumoTest::connect() {
	step("auto on");
	ASSERT_NO_FATAL_FAILURE(start(L"127.0.0.1 " + std::to_wstring(relay.relay_port())));
	ASSERT_EQ(relay.call("wait_client timeout=20s"), "ok");
	// Takes the handshake off the relay as command 1, so the first command a case causes is #2.
	ASSERT_EQ(expect("hello"), "#1 hello version=3 blob=\"\" value=0");
	ASSERT_NO_FATAL_FAILURE(find_windows());
}

void LumoTest::step(const std::string &text) {
	// A bad reply is a non-fatal failure: the case goes on, and the message names the step.
	std::string reply = relay.call(text);
	EXPECT_EQ(reply, "ok") << "relay step: " << text;
}

void LumoTest::steps(const std::vector<std::string> &texts) {
	for (const std::string &text : texts)
		step(text);
}

// Returns the relay's reply unchecked. A timeout comes back as error text, which then fails the
// caller's comparison and shows up in its message.
std::string LumoTest::expect(const std::string &what) {
	return relay.call("expect timeout=" + std::to_string(TIMEOUT_MS) + "ms " + what);
}

bool LumoTest::nothing_arrives(const std::string &kind) {
	std::string reply = relay.call("expect timeout=" + std::to_string(QUIET_MS) + "ms " + kind);
	// Compares just the first 13 characters, the length of "error timeout". Any other reply,
	// another error included, fails the case.
	if (reply.compare(0, 13, "error timeout") == 0)
		return true;
	ADD_FAILURE() << "unexpected command: " << reply;
	return false;
}

std::wstring LumoTest::view_text() { return richedit_text(lumo.handle(), w.view); }

std::vector<std::wstring> LumoTest::view_lines() {
	std::vector<std::wstring> lines;
	std::wstring text = view_text();
	// Without this an empty view would count as one empty line. Otherwise the carriage returns
	// separate lines: "a\rb" gives two, and "a\r" gives "a" and an empty one.
	if (text.empty())
		return lines;
	size_t start = 0;
	while (true) {
		size_t end = text.find(L'\r', start);
		lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
		if (end == std::wstring::npos)
			break;
		start = end + 1;
	}
	return lines;
}

std::wstring LumoTest::topic_text() { return richedit_text(lumo.handle(), w.topic); }

bool LumoTest::wait_view(const std::vector<std::wstring> &lines) {
	// Lives outside the lambda so that the failure message can show what the last poll saw.
	std::vector<std::wstring> seen;
	bool ok = wait_for(
		[&] {
			seen = view_lines();
			return seen == lines;
		},
		TIMEOUT_MS);
	if (!ok) {
		std::string shown;
		for (const std::wstring &line : seen)
			shown += "\n  " + printable(line);
		std::string wanted;
		for (const std::wstring &line : lines)
			wanted += "\n  " + printable(line);
		ADD_FAILURE() << "the view shows:" << shown << "\ninstead of:" << wanted;
	}
	return ok;
}

bool LumoTest::wait_last_line(const std::wstring &line) {
	std::wstring last;
	bool ok = wait_for(
		[&] {
			std::vector<std::wstring> lines = view_lines();
			// An empty view counts as an empty last line, so waiting for an empty string also
			// succeeds when there are no lines at all.
			last = lines.empty() ? L"" : lines.back();
			return last == line;
		},
		TIMEOUT_MS);
	if (!ok)
		ADD_FAILURE() << "the view ends with \"" << printable(last) << "\" instead of \"" << printable(line) << "\"";
	return ok;
}

bool LumoTest::wait_scrolled_up_status(const std::wstring &rest) {
	std::wstring seen;
	// The left side of && stores the text in seen before the right side reads it. A length of 0
	// means no arrow, so a plain "#chan" does not match even when rest is "#chan".
	const bool ok = wait_for([&] { return scrolled_up_arrow_length(seen = text_of(w.status)) != 0 &&
		seen.substr(scrolled_up_arrow_length(seen)) == rest; }, TIMEOUT_MS);
	if (!ok)
		ADD_FAILURE() << "the status line shows \"" << printable(seen) << "\" instead of an arrow and \""
					  << printable(rest) << "\"";
	return ok;
}

bool LumoTest::wait_text(HWND hwnd, const std::wstring &text) {
	std::wstring seen;
	bool ok = wait_for(
		[&] {
			seen = text_of(hwnd);
			return seen == text;
		},
		TIMEOUT_MS);
	if (!ok)
		ADD_FAILURE() << "the " << utf8(class_of(hwnd)) << " shows \"" << printable(seen) << "\" instead of \""
					  << printable(text) << "\"";
	return ok;
}

::testing::AssertionResult LumoTest::wait_list(const std::vector<ListItem> &items) {
	std::string why;
	bool ok = wait_for(
		[&] {
			// The count is checked first, so the loop below never asks for an item that is missing
			// from either side.
			int count = list_count(w.list);
			if (count != int(items.size())) {
				why = "the list has " + std::to_string(count) + " items, not " + std::to_string(items.size());
				return false;
			}
			int selected = list_selection(w.list);
			for (int i = 0; i < count; i++) {
				const ListItem &item = items[size_t(i)];
				RECT rect = list_item_rect(w.list, i);
				SIZE size = {rect.right - rect.left, rect.bottom - rect.top};
				bool is_selected = i == selected;
				COLORREF text = GetSysColor(is_selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
				COLORREF background = GetSysColor(is_selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
				// Comes after the selection colours and replaces only the text colour: a selected
				// highlighted item keeps the selection background.
				if (item.highlighted)
					text = HIGHLIGHT_TEXT;
				HFONT font = item.bold ? list_fonts().bold : list_fonts().normal;
				// The list is judged by its pixels: the item on screen must equal a fresh drawing
				// of the expected text, font and colours at the same size. A difference may just
				// be an unfinished repaint, so it is recorded in why and polled again.
				if (!(capture(w.list, rect) == render_item(size, item.text, font, text, background))) {
					why = "item " + std::to_string(i) + " does not look like \"" + utf8(item.text) + "\"" +
						(item.bold ? " in bold" : "") + (item.highlighted ? " in the highlight colour" : "") +
						(is_selected ? " (selected)" : "");
					return false;
				}
			}
			return true;
		},
		TIMEOUT_MS);
	if (ok)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << why;
}

void LumoTest::front() { ASSERT_TRUE(bring_to_front(w.main)) << "the main window does not come to the front"; }

void LumoTest::key(WORD vk, std::initializer_list<WORD> modifiers) {
	// If the window does not come to the front, this returns before pressing anything, so the key
	// cannot land in another window.
	ASSERT_NO_FATAL_FAILURE(front());
	press_key(vk, modifiers);
}

void LumoTest::type(const std::wstring &text) {
	ASSERT_NO_FATAL_FAILURE(front());
	type_text(text);
}

void LumoTest::alt(wchar_t letter) {
	ASSERT_NO_FATAL_FAILURE(front());
	// VkKeyScanW puts the key code in the low byte and the shift state in the high one. The state
	// is dropped, and Shift follows from the letter's case: 'h' gives Alt+h, 'H' gives
	// Alt+Shift+h.
	const WORD vk = LOBYTE(VkKeyScanW(wchar_t(towlower(letter))));
	if (iswupper(letter))
		press_key(vk, {VK_MENU, VK_SHIFT});
	else
		press_key(vk, {VK_MENU});
}

void LumoTest::click_item(int index, int button, std::initializer_list<WORD> modifiers) {
	ASSERT_NO_FATAL_FAILURE(front());
	RECT rect = list_item_rect(w.list, index);
	click(w.list, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, button, modifiers);
}

// #32770 is the system's window class for dialogs, message boxes included.
HWND LumoTest::box(DWORD timeout_ms) { return wait_top_window(lumo.id(), L"#32770", nullptr, timeout_ms); }

void LumoTest::expect_box(const std::wstring &text) {
	HWND b = box();
	ASSERT_NE(b, nullptr) << "no message box for \"" << utf8(text) << "\"";
	EXPECT_EQ(message_box_text(b), text);
	EXPECT_EQ(text_of(b), L"Error") << "the system's caption for an error box";
	EXPECT_EQ(GetWindow(b, GW_OWNER), w.main) << "the box belongs to the main window";
	EXPECT_EQ(top_windows(lumo.id(), L"#32770").size(), 1u) << "more than one box";
	// Posted, not sent, so the test does not block while the program handles the click.
	PostMessageW(b, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(b, IDOK)));
	// The box must be gone before the case goes on, or the next box() could find this one again.
	EXPECT_TRUE(wait_for([&] { return !IsWindow(b); }, TIMEOUT_MS)) << "the box stays";
	EXPECT_TRUE(lumo.running()) << "a relay's answer ends nothing";
}

void LumoTest::expect_fatal(const std::vector<std::wstring> &texts) {
	HWND b = box();
	ASSERT_NE(b, nullptr) << "no message box";
	std::wstring text = message_box_text(b);
	bool known = false;
	for (const std::wstring &t : texts)
		known = known || t == text;
	EXPECT_TRUE(known) << "the box says \"" << printable(text) << "\"";
	EXPECT_EQ(text_of(b), L"Error");
	// An error can come before the main window has been found; the owner is then not checked.
	if (w.main) {
		EXPECT_EQ(GetWindow(b, GW_OWNER), w.main) << "the box belongs to the main window";
		EXPECT_TRUE(IsWindowVisible(w.main)) << "the window stays until the box is dismissed";
	}
	EXPECT_EQ(top_windows(lumo.id(), L"#32770").size(), 1u) << "more than one box at once";

	PostMessageW(b, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(b, IDOK)));
	EXPECT_TRUE(wait_for([&] { return !IsWindow(b); }, TIMEOUT_MS)) << "the box stays";
	// Until the process is gone, any further box is a second error.
	while (lumo.running()) {
		// Further boxes are reported and also dismissed, since an open one would keep the process
		// from ending.
		for (HWND again : top_windows(lumo.id(), L"#32770")) {
			ADD_FAILURE() << "a second box: \"" << printable(message_box_text(again)) << "\"";
			PostMessageW(again, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
				reinterpret_cast<LPARAM>(GetDlgItem(again, IDOK)));
		}
		DWORD ignored = 0;
		if (lumo.wait_exit(20, ignored))
			break;
	}
	expect_exit(1);
}

void LumoTest::expect_exit(DWORD code) {
	DWORD actual = 12345;
	ASSERT_TRUE(lumo.wait_exit(TIMEOUT_MS, actual)) << "the program does not end";
	EXPECT_EQ(actual, code);
}

// Turns "#5 active" into "active". A line without a number, such as an error reply, comes back
// whole and so stays readable in a failed comparison.
std::string without_seq(const std::string &line) {
	size_t space = line.find(' ');
	return line.size() > 1 && line[0] == '#' && space != std::string::npos ? line.substr(space + 1) : line;
}

unsigned seq_of(const std::string &line) {
	// The digit check keeps stoul from throwing on a line like "#chan"; such lines give 0. For
	// "#12 active" it stops at the space and gives 12.
	return line.size() > 1 && line[0] == '#' && isdigit(static_cast<unsigned char>(line[1]))
		? unsigned(std::stoul(line.substr(1)))
		: 0;
}

std::wstring with_count(const std::wstring &name, unsigned count) { return name + L" (" + std::to_wstring(count) + L")"; }

std::wstring date_text(int year, int month, int day) {
	tm date = {};
	date.tm_year = year - 1900;
	date.tm_mon = month - 1;
	date.tm_mday = day;
	// Noon, with daylight saving left to the runtime, keeps an hour's shift from moving the date
	// to a neighbouring day.
	date.tm_hour = 12;
	date.tm_isdst = -1;
	// Called for what it fills in: the weekday, which some locales print as part of %x.
	_mktime64(&date);
	wchar_t text[64] = {};
	wcsftime(text, 64, L"%x", &date);
	return text;
}

// Today in the zone SetUp has set, not in UTC: at 20:00 UTC on 1 May this gives 2 May.
std::wstring today_text() {
	__time64_t now = _time64(nullptr);
	tm local = {};
	_localtime64_s(&local, &now);
	return date_text(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace e2e
