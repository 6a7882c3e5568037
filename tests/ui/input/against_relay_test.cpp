// The user's actions against the test relay answering on its own: completion, submitting, switching
// buffers, hiding unimportant lines, the log and closing a buffer, over Lumo's real connection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "relay_control.h"
#include "res/resource.h"
#include "tests/fixture/relay_session.h"
#include "tests/ui/input/input_support.h"
#include "ui/input/navigation.h"

namespace {

// Cuts each wide character down to one char, so only ASCII survives; good enough for failure
// messages, not for comparisons.
std::string narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// Each test starts on a freshly reset relay with #chan current, holding one line, and #other
// beside it. The socket is served on the test's own thread, so a test has to wait through
// serve_until() for whatever the relay answers.
class AgainstRelay : public InputFixture {
protected:
	void SetUp() override {
		InputFixture::SetUp();
		ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
		ASSERT_EQ("ok", relay.call("reset"));
		ASSERT_EQ("ok", relay.call("auto on nick=me"));
		// The completion test relies on these words: "hel" fits only hello, while "al" fits both
		// alice and alfred, which share no more than "al".
		ASSERT_EQ("ok", relay.call("words \"alice\" \"alfred\" \"hello\""));
		ASSERT_NO_FATAL_FAILURE(session.connect(relay, [this] { serve(); }));

		for (const char *step : {
			     "server_update srv registered user=me",
			     "buffer_update #chan channel server=srv",
			     "buffer_update #other channel server=srv",
			     "line #chan \"first line\"",
			     "buffer_activate #chan",
		     })
			ASSERT_EQ("ok", relay.call(step)) << step;
		// An "ok" only says that the relay took the step; the mirror follows once the socket has
		// been served.
		ASSERT_TRUE(serve_until([] { return mirror.buffer_current == L"#chan" && mirror.buffers.size() == 2; }));
		SetFocus(g.input_field);
	}

	void TearDown() override {
		session.close();
		// gtest runs TearDown even after a fatal failure in SetUp, so the control connection may
		// never have come up.
		if (relay.connected())
			relay.call("reset");
		InputFixture::TearDown();
	}

	// One turn of the main loop without blocking: window messages, queued commands, the socket.
	void serve() {
		pump();
		RelaySession::serve_socket();
		Sleep(1);
	}

	// Serves the connection until `done` holds; false after five seconds without.
	bool serve_until(const std::function<bool()> &done) {
		DWORD start = GetTickCount();
		while (!done()) {
			// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
			// gives 0x200, or 512 ms.
			if (GetTickCount() - start > 5000)
				return false;
			serve();
		}
		return true;
	}

	// Goes straight to the field's window procedure, past the message queue and accelerators. The
	// characters are handled on return, but an answer to a Tab still needs serving.
	void type(const std::wstring &text) {
		for (wchar_t c : text)
			SendMessageW(g.input_field, WM_CHAR, c, 1);
	}

	RelayControl relay;
	RelaySession session;
};

TEST_F(AgainstRelay, CompletingAndSubmitting) {
	auto boxes = error_boxes_during([&] {
		type(L"say hel\t");
		EXPECT_TRUE(serve_until([] { return field_text() == L"say hello "; })) << narrow(field_text());
		EXPECT_EQ(beeps, 0);

		type(L"al\t");
		// The text is "al" before and after the answer, so the beep is the only sign that it has
		// arrived.
		EXPECT_TRUE(serve_until([] { return beeps == 1; })) << "several candidates beep";
		EXPECT_EQ(field_text(), L"say hello al") << "the common part of alice and alfred";

		type(L"\r");
		EXPECT_EQ(field_text(), L"");
		// The line from SetUp plus the echo of the submitted one.
		EXPECT_TRUE(serve_until([this] { return buffer(L"#chan").lines.size() == 2; }));
		const std::wstring echoed = buffer(L"#chan").lines.back().items.text().str();
		EXPECT_NE(echoed.find(L"say hello al"), std::wstring::npos) << narrow(echoed);
		EXPECT_EQ(buffer(L"#chan").history, std::vector<std::wstring>{L"say hello al"});
	});
	// The message is evaluated only when the check fails, so front() never meets an empty vector.
	EXPECT_TRUE(boxes.empty()) << narrow(boxes.front());
}

TEST_F(AgainstRelay, SwitchingBuffersFollowsTheRelay) {
	auto boxes = error_boxes_during([&] {
		process_accelerator(ID_NEXT_BUFFER);
		EXPECT_TRUE(serve_until([] { return mirror.buffer_current == L"#other"; }));
		EXPECT_EQ(mirror.buffer_last, L"#chan");
		process_accelerator(ID_SWITCH_LAST_BUFFER);
		EXPECT_TRUE(serve_until([] { return mirror.buffer_current == L"#chan"; }));

		process_accelerator(ID_TOGGLE_UNIMPORTANT);
		EXPECT_TRUE(serve_until([this] { return buffer(L"#chan").hide_unimportant; }));
		EXPECT_FALSE(buffer(L"#other").hide_unimportant);
	});
	EXPECT_TRUE(boxes.empty()) << narrow(boxes.front());
}

TEST_F(AgainstRelay, TheLogIsFetchedAndClosed) {
	auto boxes = error_boxes_during([&] {
		process_accelerator(ID_TOGGLE_LOG);
		EXPECT_TRUE(serve_until([] { return IsWindowVisible(g.log_view) != FALSE; }));
		EXPECT_FALSE(IsWindowVisible(g.buffer_view));
		std::wstring text = log_text();
		EXPECT_NE(text.find(L"first line\r\n"), std::wstring::npos) << narrow(text);

		// Closing the log is checked at once, without serving: it must not depend on an answer.
		process_accelerator(ID_TOGGLE_LOG);
		EXPECT_TRUE(IsWindowVisible(g.buffer_view));
		EXPECT_FALSE(IsWindowVisible(g.log_view));
	});
	EXPECT_TRUE(boxes.empty()) << narrow(boxes.front());
}

TEST_F(AgainstRelay, MiddleClickClosesABuffer) {
	auto boxes = error_boxes_during([&] {
		RECT item = {};
		// Index 1 is #other, the second buffer created in SetUp.
		SendMessageW(g.buffer_list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
		SendMessageW(g.buffer_list, WM_MBUTTONUP, 0, MAKELPARAM(10, (item.top + item.bottom) / 2));
		EXPECT_TRUE(serve_until([] { return mirror.buffers.size() == 1; }));
		EXPECT_EQ(buffer_by_name(L"#other"), nullptr);
		EXPECT_EQ(SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0), 1);
	});
	EXPECT_TRUE(boxes.empty()) << narrow(boxes.front());
}

}  // namespace
