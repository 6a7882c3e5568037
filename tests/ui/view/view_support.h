// What the view tests share: the main window made as start-up makes it, with a fixed locale and time
// zone, and ways to read back what a rich-text control shows, character by character.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "tests/fixture/app_fixture.h"
#include "tests/fixture/stored_lines.h"
#include "ui/view/buffer_view.h"

// How one character looks, reduced to what the views set. An empty colour is the automatic one.
struct Look {
	bool bold = false;
	bool italic = false;
	bool underline = false;
	bool strikeout = false;
	std::wstring face;
	std::optional<COLORREF> text;
	std::optional<COLORREF> back;

	bool operator==(const Look &other) const;
};
std::ostream &operator<<(std::ostream &out, const Look &look);

Look look_of(const CHARFORMAT2W &format);

// A fixture with the main window and children, the "C" locale and the time zone of the test's
// environment (ctest sets TZ) in force.
class ViewFixture : public AppFixture {
protected:
	void SetUp() override;
	void TearDown() override;
};

// The control's whole text, paragraph marks as "\n"; positions in it are character positions.
std::wstring view_text(HWND view);
// Every member of a format as the control reports it; a colour under its automatic flag shows nothing,
// so its value is left out. Two formats that print alike describe alike.
std::string describe_format(const CHARFORMAT2W &f);
// The buffer view's character at its top left, and the rest of that paragraph: what the reader sees
// there.
std::wstring top_left();
// The format of the one character at `position`.
CHARFORMAT2W format_at(HWND view, LONG position);
// Checks that `text` stands at `position` and that each of its visible characters looks like `look`.
void expect_element(HWND view, LONG position, const std::wstring &text, const Look &look);

// Milliseconds since the epoch of a local calendar time.
uint64_t local_ms(int year, int month, int day, int hour, int minute, int second);
// "%H:%M:%S" and "%x" of a time in milliseconds, as the test's runtime formats them.
std::wstring clock_text(uint64_t when);
std::wstring date_text(uint64_t when);

// A buffer line event with one text item.
std::unique_ptr<Relay::EventData_BufferLine> make_event(const std::wstring &buffer, const std::wstring &text,
	uint64_t when, Relay::Rendition rendition = Relay::Rendition::BARE);

// Ctrl+End pressed in `window` (the buffer view or the input field): Ctrl is down in the keyboard state
// while the key arrives, and up again after.
void press_ctrl_end(HWND window);

// Fills a buffer with enough lines that the view must scroll, and makes it current and shown.
void show_long_buffer(Buffer &buffer, uint64_t when, int count = 80);

// How much a rebuild shows, how much comes in at a time and how much the view holds, for one test.
class ShownLimits {
public:
	ShownLimits(size_t newest, size_t block, size_t most = buffer_view_most_lines)
		: newest_(buffer_view_newest_lines), block_(buffer_view_block_lines), most_(buffer_view_most_lines) {
		buffer_view_newest_lines = newest;
		buffer_view_block_lines = block;
		buffer_view_most_lines = most;
	}
	~ShownLimits() {
		buffer_view_newest_lines = newest_;
		buffer_view_block_lines = block_;
		buffer_view_most_lines = most_;
	}
	ShownLimits(const ShownLimits &) = delete;
	ShownLimits &operator=(const ShownLimits &) = delete;

private:
	size_t newest_, block_, most_;
};
