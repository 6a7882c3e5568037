// The taskbar asks for attention: a line that alerts (beeps) while the main window is not in front
// flashes its taskbar button until the window comes to the front; nothing else does.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "client/lines.h"
#include "tests/ui/alerts/alert_support.h"

namespace {

enum class Arrival { highlight_elsewhere, highlight_seen, private_message, private_unimportant, ordinary_elsewhere };

struct Case {
	const char *name;
	Front front;
	Arrival arrival;
	bool synchronising;  // no current buffer yet
	// In the table a flash comes only with a beep, and a beep brings one exactly when front is not
	// main_window.
	bool beeps, flashes;
};

const Case cases[] = {
	{"highlight in another buffer, window behind", Front::other_window, Arrival::highlight_elsewhere, false, true,
		true},
	{"highlight in another buffer, window in front", Front::main_window, Arrival::highlight_elsewhere, false, true,
		false},
	// Seen as it arrives, it leaves no mark, but it still beeps: the user may be looking elsewhere.
	{"highlight seen in the current buffer, window behind", Front::other_window, Arrival::highlight_seen, false,
		true, true},
	{"highlight seen in the current buffer, window in front", Front::main_window, Arrival::highlight_seen, false,
		true, false},
	{"highlight in another buffer, window minimized in front", Front::main_window_minimized,
		Arrival::highlight_elsewhere, false, true, true},
	{"private message, window minimized in front", Front::main_window_minimized, Arrival::private_message, false,
		true, true},
	{"private message, window behind", Front::other_window, Arrival::private_message, false, true, true},
	{"private message, window in front", Front::main_window, Arrival::private_message, false, true, false},
	{"unimportant private message, window behind", Front::other_window, Arrival::private_unimportant, false, false,
		false},
	{"ordinary line elsewhere, window behind", Front::other_window, Arrival::ordinary_elsewhere, false, false, false},
	{"highlight before the first activation, window behind", Front::other_window, Arrival::highlight_elsewhere, true,
		false, false},
};

// Found by argument-dependent lookup, so it must stay in the namespace of Case; without it a
// failure would print the struct's bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class AttentionTest : public AlertFixture, public ::testing::WithParamInterface<Case> {};

// Each row gets a fresh fixture, so the recorder starts at zero and one line is delivered. For
// "private message, window behind": put brings the other window forward, the line goes to "query"
// with no flag set, and one sound and one flash are expected.
TEST_P(AttentionTest, AlertsFlashTheTaskbarOnlyWhileTheWindowIsBehind) {
	const Case &c = GetParam();
	ASSERT_NO_FATAL_FAILURE(put(c.front));
	// Done after SetUp has shown "chan". The row that uses it is a highlight with the window
	// behind, which would otherwise beep and flash.
	if (c.synchronising) mirror.buffer_current.clear();

	// These defaults already describe ordinary_elsewhere, so its case changes nothing.
	const wchar_t *buffer = L"other";
	bool highlight = false, unimportant = false;
	switch (c.arrival) {
	case Arrival::highlight_elsewhere: highlight = true; break;
	case Arrival::highlight_seen:
		buffer = L"chan";
		highlight = true;
		break;
	// No highlight is set: what makes this line alert is the PRIVATE_MESSAGE kind SetUp gave
	// "query".
	case Arrival::private_message: buffer = L"query"; break;
	case Arrival::private_unimportant:
		buffer = L"query";
		unimportant = true;
		break;
	case Arrival::ordinary_elsewhere: break;
	}
	auto event = make_event(buffer, L"arrived", when);
	event->is_highlight = highlight;
	event->is_unimportant = unimportant;
	// No messages are pumped between this call and the checks, so the sound and the flash must be
	// asked for before it returns.
	relay_process_buffer_line(*buffer_by_name(buffer), *event);

	EXPECT_EQ(alert_requests.sounds, c.beeps ? 1 : 0);
	// Fatal on a mismatch, because flashes[0] is read below.
	ASSERT_EQ(alert_requests.flashes.size(), c.flashes ? 1u : 0u);
	if (c.flashes) {
		const FLASHWINFO &flash = alert_requests.flashes[0];
		EXPECT_EQ(flash.cbSize, sizeof(FLASHWINFO));
		EXPECT_EQ(flash.hwnd, g.main_window);
		// FLASHW_TIMERNOFG keeps the flashing going until the window comes to the foreground, so
		// no count is given.
		EXPECT_EQ(flash.dwFlags, DWORD(FLASHW_TRAY | FLASHW_TIMERNOFG)) << "the taskbar button, until in front";
		EXPECT_EQ(flash.uCount, 0u);
		EXPECT_EQ(flash.dwTimeout, 0u) << "the cursor's blink rate";
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, AttentionTest, ::testing::ValuesIn(cases),
	[](const ::testing::TestParamInfo<Case> &info) {
		// Test names may hold no spaces or commas, so only letters and digits are kept: "private
		// message, window behind" becomes "privatemessagewindowbehind". Two rows that differ only
		// in punctuation or spacing would clash.
		std::string name;
		for (const char *p = info.param.name; *p; p++)
			if (isalnum(static_cast<unsigned char>(*p))) name += *p;
		return name;
	});

}  // namespace
