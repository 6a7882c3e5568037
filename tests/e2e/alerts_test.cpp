// What the user finds after looking away: lines that came while the window was minimized are unread,
// behind the separator, counted in the buffer list; highlights colour their buffer there and switch
// the window icon, which comes back once every marked buffer has been seen.
#include "tests/e2e/session.h"

namespace e2e {
namespace {

const std::vector<std::string> THREE_BUFFERS = {
	R"(server_update "srv" registered user="lumo")",
	R"(buffer_update "#chan" channel server="srv")",
	R"(buffer_update "#other" channel server="srv")",
	R"(buffer_update "bob" private server="srv")",
	R"(buffer_activate "#chan")",
};

class AlertsTest : public LumoTest {
protected:
	void SetUp() override {
		LumoTest::SetUp();
		ASSERT_NO_FATAL_FAILURE(connect());
		step("ignore active");
		steps(THREE_BUFFERS);
		ASSERT_TRUE(wait_text(w.status, L"#chan"));
		// The two icon groups of the program file, in the form the window publishes its icon.
		std::vector<uint32_t> shown;
		ASSERT_TRUE(wait_for([&] { return !(shown = x11_icon(w.main)).empty(); }, TIMEOUT_MS)) << "no window icon";
		normal = icon_property_from(lumo_exe(), 1, shown);
		highlighted = icon_property_from(lumo_exe(), 2, shown);
		ASSERT_FALSE(normal.empty());
		ASSERT_NE(normal, highlighted) << "the two icons look the same";
		EXPECT_EQ(shown, normal) << "the window starts with the normal icon";
	}

	// Waits until the window shows the icon `expected` (normal or highlighted).
	::testing::AssertionResult icon_is(const std::vector<uint32_t> &expected) {
		std::vector<uint32_t> shown;
		for (DWORD start = GetTickCount(); GetTickCount() - start < TIMEOUT_MS; Sleep(200))
			if ((shown = x11_icon(w.main)) == expected)
				return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "the window shows "
											 << (shown == normal ? "the normal icon"
													 : shown == highlighted ? "the highlighted icon" : "another icon");
	}

	void minimize() {
		ASSERT_TRUE(system_command(w.main, SC_MINIMIZE));
		ASSERT_TRUE(wait_for([&] { return IsIconic(w.main) != 0; }, TIMEOUT_MS)) << "not minimized";
	}
	void restore() {
		ASSERT_TRUE(system_command(w.main, SC_RESTORE));
		ASSERT_TRUE(wait_for([&] { return !IsIconic(w.main); }, TIMEOUT_MS)) << "not restored";
	}

	// The view's lines without their timestamps ("18:00:00 text" is "text"; date lines and the
	// separator stay whole).
	std::vector<std::wstring> texts() {
		std::vector<std::wstring> out;
		for (const std::wstring &line : view_lines())
			out.push_back(line.size() > 9 && line[2] == L':' && line[5] == L':' ? line.substr(9) : line);
		return out;
	}
	bool wait_texts(const std::vector<std::wstring> &expected) {
		std::vector<std::wstring> seen;
		bool ok = wait_for([&] { return (seen = texts()) == expected; }, TIMEOUT_MS);
		if (!ok) {
			std::string shown;
			for (const std::wstring &line : seen)
				shown += "\n  " + utf8(line);
			ADD_FAILURE() << "the view shows:" << shown;
		}
		return ok;
	}

	std::vector<uint32_t> normal, highlighted;
};

TEST_F(AlertsTest, AHighlightInTheCurrentBufferWhileMinimizedIsSeenOnRestore) {
	// Lines of today have no date line before them.
	step(R"(line "#chan" "<bob> before")");
	ASSERT_TRUE(wait_texts({L"<bob> before"}));
	// Seen as it arrives: a highlight beeps, but marks nothing.
	step(R"(line "#chan" highlight "<bob> lumo: here?")");
	ASSERT_TRUE(wait_texts({L"<bob> before", L"<bob> lumo: here?"}));
	EXPECT_TRUE(icon_is(normal));

	ASSERT_NO_FATAL_FAILURE(minimize());
	steps({R"(line "#chan" "<bob> while away")", R"(line "#chan" highlight "<bob> lumo: ping")"});
	EXPECT_TRUE(icon_is(highlighted));
	// The unseen lines are printed all the same, after the separator.
	EXPECT_TRUE(wait_texts({L"<bob> before", L"<bob> lumo: here?", L"---", L"<bob> while away",
		L"<bob> lumo: ping"}));

	ASSERT_NO_FATAL_FAILURE(restore());
	EXPECT_TRUE(icon_is(normal)) << "the end of the current buffer is in view again";
	EXPECT_TRUE(wait_list({{L"#chan"}, {L"#other"}, {L"bob"}}));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(AlertsTest, OtherBuffersStayMarkedUntilVisited) {
	ASSERT_NO_FATAL_FAILURE(minimize());
	steps({R"(line "#other" "<carol> hi all")", R"(line "#other" "<carol> anyone?")", R"(line "bob" "<bob> psst")"});
	// A private line unseen marks its buffer like a highlight.
	EXPECT_TRUE(icon_is(highlighted));
	ASSERT_NO_FATAL_FAILURE(restore());
	EXPECT_TRUE(icon_is(highlighted)) << "bob has not been seen yet";
	EXPECT_TRUE(wait_list({{L"#chan"}, {with_count(L"#other", 2), true}, {with_count(L"bob", 1), true, true}}));

	// The activity jump takes the marked buffer first; its unread tail follows the separator.
	alt(L'a');
	EXPECT_EQ(without_seq(expect("buffer_activate")), R"(buffer_activate buffer_name="bob")");
	EXPECT_TRUE(wait_text(w.status, L"bob"));
	EXPECT_TRUE(wait_texts({L"---", L"<bob> psst"}));
	EXPECT_TRUE(icon_is(normal)) << "nothing is marked any more";
	EXPECT_TRUE(wait_list({{L"#chan"}, {with_count(L"#other", 2), true}, {L"bob"}}));
	alt(L'a');
	EXPECT_EQ(without_seq(expect("buffer_activate")), R"(buffer_activate buffer_name="#other")");
	EXPECT_TRUE(wait_texts({L"---", L"<carol> hi all", L"<carol> anyone?"}));
	EXPECT_TRUE(wait_list({{L"#chan"}, {L"#other"}, {L"bob"}}));

	// An activation while minimized leaves the new buffer's mark until the user sees it.
	ASSERT_NO_FATAL_FAILURE(minimize());
	steps({R"(line "#chan" highlight "<dave> lumo!")", R"(buffer_activate "#chan")"});
	EXPECT_TRUE(wait_text(w.status, L"#chan"));
	EXPECT_TRUE(icon_is(highlighted));
	ASSERT_NO_FATAL_FAILURE(restore());
	EXPECT_TRUE(icon_is(normal));

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

TEST_F(AlertsTest, AScrolledUpViewKeepsTheMarkUntilItsEndIsShown) {
	step(R"(stream 80 line "#chan" "line {n}")");
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == 80; }, TIMEOUT_MS));
	key(VK_PRIOR);
	ASSERT_TRUE(wait_scrolled_up_status(L"#chan"));

	ASSERT_NO_FATAL_FAILURE(minimize());
	step(R"(line "#chan" highlight "<bob> lumo: scroll down")");
	EXPECT_TRUE(icon_is(highlighted));
	ASSERT_NO_FATAL_FAILURE(restore());
	EXPECT_TRUE(icon_is(highlighted)) << "the highlight is not in view";
	EXPECT_TRUE(wait_scrolled_up_status(L"#chan"));
	// Paging down to the end shows it (from the field, which the user clicks into: restoring the
	// window does not give it the keyboard back).
	ASSERT_NO_FATAL_FAILURE(front());
	RECT field = {};
	GetClientRect(w.input, &field);
	click(w.input, {field.right / 2, field.bottom / 2}, VK_LBUTTON);
	ASSERT_TRUE(wait_for([&] { return focus_of(w.main) == w.input; }, TIMEOUT_MS));
	for (int i = 0; i < 10 && text_of(w.status) != L"#chan"; i++)
		key(VK_NEXT);
	EXPECT_TRUE(wait_text(w.status, L"#chan"));
	EXPECT_TRUE(icon_is(normal));
	std::vector<std::wstring> shown = texts();
	ASSERT_GE(shown.size(), 2u);
	EXPECT_EQ(shown[shown.size() - 2], L"---");
	EXPECT_EQ(shown.back(), L"<bob> lumo: scroll down");

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

// Wine's notification area where there is no desktop's: a small window of its explorer that holds the
// icons, shown while there are any, with each notification as a balloon (a tooltip window) beside it.
HWND shown_notification_area() {
	HWND found = nullptr;
	EnumWindows(
		[](HWND window, LPARAM out) {
			if (class_of(window) != L"__winex11_standalone_tray" || !IsWindowVisible(window)) return TRUE;
			*reinterpret_cast<HWND *>(out) = window;
			return FALSE;
		},
		reinterpret_cast<LPARAM>(&found));
	return found;
}

TEST_F(AlertsTest, AHighlightBehindAnotherWindowIsANotificationThatBringsTheWindowBack) {
	ASSERT_EQ(shown_notification_area(), nullptr) << "another program's icon is in the notification area";
	HWND other = CreateWindowExW(0, L"Static", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 300,
		200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
	ASSERT_NE(other, nullptr);
	ASSERT_TRUE(bring_to_front(other));

	step(R"(line "#other" highlight "<carol> lumo: look here")");
	HWND area = nullptr;
	EXPECT_TRUE(wait_for([&] { return (area = shown_notification_area()) != nullptr; }, TIMEOUT_MS))
		<< "no icon in the notification area";
	DWORD area_process = 0;
	GetWindowThreadProcessId(area, &area_process);
	EXPECT_TRUE(wait_for([&] { return !top_windows(area_process, L"tooltips_class32").empty(); }, TIMEOUT_MS))
		<< "no notification beside it";

	// Whatever the shell made of it, the program goes on.
	step(R"(line "#chan" "<bob> still here")");
	EXPECT_TRUE(wait_texts({L"<bob> still here"}));
	EXPECT_TRUE(wait_list({{L"#chan"}, {with_count(L"#other", 1), true, true}, {L"bob"}}));

	// A click on the icon: the window in front, and the relay asked for the notification's buffer.
	if (area) {
		const int icon = GetSystemMetrics(SM_CXSMICON);
		click(area, {icon / 2 + 2, icon / 2 + 2}, VK_LBUTTON);
		EXPECT_EQ(without_seq(expect("buffer_activate")), R"(buffer_activate buffer_name="#other")");
		EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == w.main; }, TIMEOUT_MS));
		EXPECT_TRUE(wait_for([&] { return !IsWindowVisible(area); }, TIMEOUT_MS)) << "the icon is still there";
	}
	DestroyWindow(other);

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

}  // namespace
}  // namespace e2e
