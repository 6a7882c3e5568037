// The fixture of the end-to-end cases: one lumo.exe under Wine, the test relay it talks to (through
// the relay's control connection), and what a user sees of the program: its windows, their texts,
// the buffer list as drawn, message boxes and the exit code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/fixture/system_text.h"
#include "tests/relayctl/relay_control.h"

namespace e2e {

// Waits that cover a Wine process start and a busy machine.
constexpr DWORD TIMEOUT_MS = 20000;
// How long a command that must not be sent is waited for.
constexpr DWORD QUIET_MS = 1500;

// lumo.exe of this build, as Wine shows the build machine's files.
std::wstring lumo_exe();

// The time zone the program runs in: half an hour off the full hours, so that local time is
// visibly not UTC.
extern const wchar_t TIME_ZONE[];

// The buffer view: the program puts a new control in its place whenever it draws it anew, so it is
// looked up by its identifier whenever it is used.
class ViewHandle {
public:
	explicit ViewHandle(const HWND &main) : main_(main) {}
	operator HWND() const { return main_ ? GetDlgItem(main_, 12) : nullptr; }

private:
	const HWND &main_;
};

// The children of the main window, known to the user by where they are.
struct LumoWindows {
	LumoWindows() = default;
	LumoWindows(const LumoWindows &) = delete;
	LumoWindows &operator=(const LumoWindows &) = delete;

	HWND main = nullptr;
	HWND topic = nullptr;
	HWND list = nullptr;
	ViewHandle view{main};
	HWND log = nullptr;
	HWND prompt = nullptr;
	HWND status = nullptr;
	HWND input = nullptr;
};

// One item of the buffer list as the user should see it.
struct ListItem {
	std::wstring text;
	bool bold = false;
	bool highlighted = false;
};

class LumoTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Starts lumo.exe with these arguments in TIME_ZONE.
	void start(const std::wstring &arguments);
	// Finds the main window and its children.
	void find_windows();
	// Starts with the relay's host and port on the command line, waits for the connection and the
	// handshake; the relay answers every command from then on (automatic answers).
	void connect();

	// A relay step that must succeed.
	void step(const std::string &text);
	void steps(const std::vector<std::string> &texts);
	// The next command the relay received (of this kind and fields), waited for; its decoded line.
	std::string expect(const std::string &what);
	// True when no command of `kind` arrives within QUIET_MS.
	bool nothing_arrives(const std::string &kind);

	// The buffer view's and the topic's texts; the view split into its lines.
	std::wstring view_text();
	std::vector<std::wstring> view_lines();
	std::wstring topic_text();
	// Waits until the view shows exactly these lines.
	bool wait_view(const std::vector<std::wstring> &lines);
	// Waits until the last line of the view is `line`.
	bool wait_last_line(const std::wstring &line);
	// Waits until a window's text (label, field, log) is `text`.
	bool wait_text(HWND hwnd, const std::wstring &text);
	// Waits until the status line reads an arrow (the view is not at its end), then `rest`.
	bool wait_scrolled_up_status(const std::wstring &rest);

	// Waits until the buffer list draws exactly these items (the selection from the list itself).
	// On failure, says which item differs.
	::testing::AssertionResult wait_list(const std::vector<ListItem> &items);

	// Real input to the program: its main window is brought to the front first.
	void front();
	void key(WORD vk, std::initializer_list<WORD> modifiers = {});
	void type(const std::wstring &text);
	// Alt and a letter's key, with Shift for a capital, pressed as the keyboard does.
	void alt(wchar_t letter);
	// Clicks the buffer list's item `index` (its middle) with `button`.
	void click_item(int index, int button, std::initializer_list<WORD> modifiers = {});

	// A message box of the program (none: null) and what it says.
	HWND box(DWORD timeout_ms = TIMEOUT_MS);
	// Exactly one message box with `text` comes up, owned by the main window and captioned "Error";
	// it is dismissed and the program goes on.
	void expect_box(const std::wstring &text);
	// One message box with one of `texts` comes up while the main window is still shown; once it is
	// dismissed no other box appears and the program ends with exit code 1.
	void expect_fatal(const std::vector<std::wstring> &texts);
	// Waits for the program's end and checks its exit code.
	void expect_exit(DWORD code);

	RelayControl relay;
	Program lumo;
	LumoWindows w;
};

// A command line of the relay without its number ("#12 active" is "active"), and the number alone
// (0 for a line that has none, such as an error).
std::string without_seq(const std::string &line);
unsigned seq_of(const std::string &line);

// The text of a list item with an unread count, as the list shows it: "name (3)".
std::wstring with_count(const std::wstring &name, unsigned count);

// The local date of a day as the program prints it ("%x" in the user's locale), and the date of today.
std::wstring date_text(int year, int month, int day);
std::wstring today_text();

}  // namespace e2e
