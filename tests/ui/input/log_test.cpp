// The log view: asking the relay for the current buffer's log, showing it in place of the buffer
// view, closing it again, and answers that no longer fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/actions.h"
#include "ui/view/log_view.h"
#include "connection/connection.h"
#include "tests/ui/input/input_support.h"

namespace {

// Both windows are tested, so a state with both or neither visible fails this check and
// `buffer_shown` alike. IsWindowVisible also needs visible parents, which is why SetUp insists on
// the main window being visible.
bool log_shown() { return IsWindowVisible(g.log_view) && !IsWindowVisible(g.buffer_view); }
bool buffer_shown() { return IsWindowVisible(g.buffer_view) && !IsWindowVisible(g.log_view); }

// Each test queues a request with `request`, then plays the relay with `answer`, which runs the
// waiting callback directly and returns the texts of the error boxes it raised.
class Log : public InputFixture {
protected:
	void SetUp() override {
		InputFixture::SetUp();
		// The second buffer gives a test somewhere to move the current buffer while a request is
		// waiting.
		add_buffers({L"#lumo", L"#other"}, L"#lumo");
		ASSERT_TRUE(IsWindowVisible(g.main_window));
	}

	// Asks for the log and returns the request's number.
	uint32_t request() {
		// This asks for a log only while none is shown; with the log open the same call closes it.
		// The queue must be empty beforehand, because `take_one` accepts exactly one command.
		buffer_toggle_log();
		uint32_t seq = 0;
		Relay::CommandData_BufferLog command = take_one<Relay::CommandData_BufferLog>(seq);
		EXPECT_EQ(command.buffer_name, mirror.buffer_current);
		return seq;
	}

	std::vector<std::wstring> answer(uint32_t seq, const std::string &utf8) {
		Relay::ResponseData_BufferLog response;
		response.log.assign(utf8.begin(), utf8.end());
		return error_boxes_during([&] { relay_process_callbacks(seq, L"", &response); });
	}
};

TEST_F(Log, TogglingTwiceOpensAndClosesIt) {
	uint32_t seq = request();
	EXPECT_TRUE(buffer_shown()) << "nothing is shown before the answer";

	EXPECT_TRUE(answer(seq, "first\nsecond\n").empty());
	EXPECT_TRUE(log_shown());
	EXPECT_EQ(log_text(), L"first\r\nsecond\r\n");
	// Two line ends make three lines, the last one empty.
	EXPECT_EQ(SendMessageW(g.log_view, EM_GETLINECOUNT, 0, 0), 3);

	buffer_toggle_log();
	EXPECT_TRUE(sent().empty()) << "closing asks the relay for nothing";
	EXPECT_TRUE(buffer_shown());
	EXPECT_EQ(log_text(), L"");
}

TEST_F(Log, ClosingCountsAHighlightAtTheEndOfTheBufferAsSeen) {
	uint32_t seq = request();
	answer(seq, "line\n");
	ASSERT_TRUE(log_shown());
	buffer(L"#lumo").highlighted = true;  // arrived while the log was shown, so unseen

	buffer_toggle_log();
	EXPECT_TRUE(buffer_shown());
	EXPECT_FALSE(buffer(L"#lumo").highlighted);
	EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(g.main_window, WM_GETICON, ICON_BIG, 0)), g.icon_normal);
}

TEST_F(Log, OpeningLeavesTheFocusWhereItWas) {
	SetFocus(g.input_field);
	uint32_t seq = request();
	answer(seq, "line\n");
	ASSERT_TRUE(log_shown());
	EXPECT_EQ(GetFocus(), g.input_field);
}

struct LogCase {
	const char *name;
	std::string utf8;
	std::wstring shown;
};

// Each line feed gains a carriage return whatever stands before it, so "a\r\n" becomes "a\r\r\n",
// while a carriage return on its own is left alone.
const LogCase LOG_CASES[] = {
	{"line feeds", "a\nb\nc", L"a\r\nb\r\nc"},
	{"CR LF gets a second CR", "a\r\nb\r\n", L"a\r\r\nb\r\r\n"},
	{"lone CR kept", "a\rb", L"a\rb"},
	{"empty lines", "\n\n", L"\r\n\r\n"},
	{"empty log", "", L""},
	{"multi-byte text", "caf\xc3\xa9 \xf0\x9f\x98\x80\n", L"caf\u00e9 \xD83D\xDE00\r\n"},
};

TEST_F(Log, TextsAreShownWithCRLF) {
	for (const LogCase &c : LOG_CASES) {
		SCOPED_TRACE(c.name);
		// The previous case left the log open. Without the reset, the next toggle would close it
		// and queue nothing.
		reset_mirror();
		add_buffers({L"#lumo", L"#other"}, L"#lumo");
		uint32_t seq = request();
		EXPECT_TRUE(answer(seq, c.utf8).empty());
		EXPECT_TRUE(log_shown());
		EXPECT_EQ(log_text(), c.shown);
	}
}

TEST_F(Log, ALongLogIsShownWhole) {
	std::string log;
	for (int i = 0; i < 5000; i++)
		log += "2024-05-01 12:00:00 line number " + std::to_string(i) + "\n";
	uint32_t seq = request();
	answer(seq, log);
	ASSERT_TRUE(log_shown());
	// Every one of the 5000 line feeds grows by one character: 183890 characters go in and 188890
	// are shown.
	EXPECT_EQ(GetWindowTextLengthW(g.log_view), int(log.size() + 5000));
	EXPECT_EQ(SendMessageW(g.log_view, EM_GETLINECOUNT, 0, 0), 5001);
}

TEST_F(Log, InvalidEncodingIsReportedAndTheViewStays) {
	// A lead byte without its continuation, a byte that UTF-8 does not use, an overlong form and
	// an encoded surrogate half. The buffer view stays after each, so the next pass can request
	// again.
	for (const std::string bad : {"ok\xc3", "\xff", "\xc0\xaf", "\xed\xa0\x80"}) {
		uint32_t seq = request();
		EXPECT_EQ(answer(seq, bad), std::vector<std::wstring>{L"Invalid encoding."});
		EXPECT_TRUE(buffer_shown());
	}

	// Also while a log is already shown: it stays as it was.
	uint32_t seq = request();
	answer(seq, "kept\n");
	ASSERT_TRUE(log_shown());
	Relay::ResponseData_BufferLog bad;
	bad.log = {0xff};
	// The answer is handed to the callback directly, since toggling with the log open would close
	// it instead of sending a request.
	auto boxes = error_boxes_during([&] { buffer_toggle_log(L"", &bad); });
	EXPECT_EQ(boxes, std::vector<std::wstring>{L"Invalid encoding."});
	EXPECT_TRUE(log_shown());
	EXPECT_EQ(log_text(), L"kept\r\n");
}

TEST_F(Log, ErrorsOfTheRelayAreShownAndTheViewStays) {
	uint32_t seq = request();
	auto boxes = error_boxes_during([&] { relay_process_callbacks(seq, L"no log for you", nullptr); });
	EXPECT_EQ(boxes, std::vector<std::wstring>{L"no log for you"});
	EXPECT_TRUE(buffer_shown());

	seq = request();
	// A later command, which the relay answers instead.
	relay_send(std::make_unique<Relay::CommandData_BufferActivate>());
	// Reading the queue also empties it, which the next `request` depends on.
	ASSERT_EQ(sent(), std::vector<std::wstring>{L"activate "});
	ASSERT_EQ(relay_link.command_seq, seq + 1);
	boxes = error_boxes_during([&] {
		Relay::ResponseData_BufferActivate later;
		relay_process_callbacks(seq + 1, L"", &later);
	});
	EXPECT_EQ(boxes, std::vector<std::wstring>{L"No response"});
	EXPECT_TRUE(buffer_shown());

	seq = request();
	// An answer of another type counts as a failure too: one box appears and the log stays hidden.
	boxes = error_boxes_during([&] {
		Relay::ResponseData_BufferInput other_kind;
		relay_process_callbacks(seq, L"", &other_kind);
	});
	EXPECT_EQ(boxes, std::vector<std::wstring>{L""});
	EXPECT_TRUE(buffer_shown());
}

TEST_F(Log, AnswersForABufferNoLongerCurrentAreDropped) {
	uint32_t success = request();
	uint32_t failure = request();
	mirror.buffer_current = L"#other";

	// The older request is answered first; the other order would complete it with "No response".
	EXPECT_TRUE(answer(success, "old log\n").empty());
	EXPECT_TRUE(error_boxes_during([&] { relay_process_callbacks(failure, L"no log", nullptr); }).empty());
	EXPECT_TRUE(buffer_shown());
	EXPECT_EQ(log_text(), L"");
}

TEST_F(Log, EachAnswerForTheCurrentBufferReplacesTheText) {
	uint32_t first = request();
	// Nothing is shown yet, so the second toggle sends another request and does not close
	// anything.
	uint32_t second = request();
	answer(first, "first\n");
	EXPECT_EQ(log_text(), L"first\r\n");
	answer(second, "second\n");
	EXPECT_TRUE(log_shown());
	EXPECT_EQ(log_text(), L"second\r\n");
}

}  // namespace
