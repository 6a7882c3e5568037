// Starting Lumo, the relay's synchronisation shown in every surface, lines of every rendition with
// their local timestamps and formats, and the mirror following the relay's later events.
#include <richedit.h>

#include <iterator>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

// What the relay announces first: servers, buffers of every kind, lines before any buffer is active.
const std::vector<std::string> SYNCHRONISATION = {
	R"(server_update "libera" registered user="lumo" modes="iw")",
	R"(server_update "oftc" connecting)",
	R"(buffer_update "libera" server server="libera")",
	R"(buffer_update "#lumo" channel server="libera" topic=[fg 12 "Welcome" reset " to " bold "#lumo" bold] modes="nt")",
	R"(buffer_update "#quiet" hide=1 channel server="libera" modes="s")",
	R"(buffer_update "alice" private server="libera")",
	R"(buffer_update "oftc" server server="oftc")",
	R"(buffer_update "notes" global)",
	R"(line "#lumo" when=2024-05-01T12:30:00Z fg 9 "red" reset " plain")",
	R"(line "#lumo" when=2024-05-01T12:30:01Z rendition=indent "indented")",
	R"(line "#lumo" when=2024-05-01T12:30:02Z rendition=status "status")",
	R"(line "#lumo" when=2024-05-01T12:30:03Z rendition=error "oops")",
	R"(line "#lumo" when=2024-05-01T12:30:04Z rendition=join "alice has joined")",
	R"(line "#lumo" when=2024-05-01T12:30:05Z rendition=part "bob has left")",
	R"(line "#lumo" when=2024-05-01T12:30:06Z rendition=action "alice waves")",
	R"(line "#lumo" when=2024-05-01T12:30:07Z rendition=9 "unknown rendition")",
	R"(line "alice" when=2024-05-01T12:31:00Z "<alice> before anything was active")",
	R"(buffer_activate "#lumo")",
};

// The lines of #lumo as shown: 12:30 UTC is 18:00 in the program's zone; a date line opens the day of
// the first line (not today) and today's date closes the view (the last line is not from today).
std::vector<std::wstring> lumo_lines() {
	return {
		date_text(2024, 5, 1),
		L"18:00:00 red plain",
		L"18:00:01     indented",
		L"18:00:02  -  status",
		L"18:00:03 =!= oops",
		L"18:00:04 \u2014\u2014> alice has joined",
		L"18:00:05 <\u2014\u2014 bob has left",
		L"18:00:06  *  alice waves",
		L"18:00:07 unknown rendition",
		today_text(),
	};
}

const std::vector<ListItem> SYNCHRONISED_LIST = {
	{L"libera"}, {L"#lumo"}, {L"#quiet"}, {L"alice"}, {L"oftc"}, {L"notes"}};

class SyncTest : public LumoTest {
protected:
	// The format of `length` characters of the view from `start`.
	CHARFORMAT2W format_at(size_t start, size_t length) {
		CHARFORMAT2W format = {};
		EXPECT_TRUE(richedit_format(lumo.handle(), w.view, LONG(start), LONG(start + length), format));
		return format;
	}
};

TEST_F(SyncTest, StartedFromTheDialogShowsTheSynchronisedRelay) {
	step("auto on");
	ASSERT_NO_FATAL_FAILURE(start(L""));
	HWND dialog = wait_top_window(lumo.id(), L"#32770", L"Connect to Relay", TIMEOUT_MS);
	ASSERT_NE(dialog, nullptr) << "no connect dialog without arguments";
	HWND host = GetDlgItem(dialog, 22), port = GetDlgItem(dialog, 23);
	ASSERT_TRUE(bring_to_front(dialog));
	ASSERT_TRUE(wait_for([&] { return focus_of(dialog) == host; }, TIMEOUT_MS)) << "the host field has no focus";
	// Tab to the port field and Enter for the default button, as a user fills the dialog in.
	type_text(L"127.0.0.1");
	press_key(VK_TAB);
	type_text(std::to_wstring(relay.relay_port()));
	EXPECT_EQ(text_of(host), L"127.0.0.1");
	EXPECT_EQ(text_of(port), std::to_wstring(relay.relay_port()));
	press_key(VK_RETURN);

	ASSERT_EQ(relay.call("wait_client timeout=20s"), "ok") << "Enter did not connect";
	ASSERT_EQ(expect("hello"), "#1 hello version=3 blob=\"\" value=0");
	EXPECT_TRUE(wait_for([&] { return !IsWindow(dialog); }, TIMEOUT_MS)) << "the dialog stays";
	ASSERT_NO_FATAL_FAILURE(find_windows());
	EXPECT_TRUE(wait_text(w.prompt, L"Connecting...")) << "before the relay has said anything";

	steps(SYNCHRONISATION);
	EXPECT_TRUE(wait_view(lumo_lines()));
	EXPECT_EQ(topic_text(), L"Welcome to #lumo");
	EXPECT_TRUE(wait_text(w.prompt, L"lumo(iw)"));
	EXPECT_TRUE(wait_text(w.status, L"#lumo(+nt)"));
	// Lines stored before the first activation are not unread anywhere.
	EXPECT_TRUE(wait_list(SYNCHRONISED_LIST));
	EXPECT_EQ(list_selection(w.list), 1);
	EXPECT_TRUE(IsWindowVisible(w.view));
	EXPECT_FALSE(IsWindowVisible(w.log));
	EXPECT_EQ(focus_of(w.main), w.input);

	// Closing with Alt+F4 is closing the window: exit code 0.
	key(VK_F4, {VK_MENU});
	expect_exit(0);
}

TEST_F(SyncTest, EveryRenditionHasItsPrefixAndTheTimestampItsColours) {
	ASSERT_NO_FATAL_FAILURE(connect());
	steps(SYNCHRONISATION);
	std::vector<std::wstring> lines = lumo_lines();
	ASSERT_TRUE(wait_view(lines));

	struct Case {
		const wchar_t *prefix;
		bool automatic;
		COLORREF color;  // when not automatic
	};
	// In the order of the lines above (after the date line).
	const Case cases[] = {
		{L"", true, 0},
		{L"    ", true, 0},
		{L" -  ", true, 0},
		{L"=!= ", false, 0x0000FF},
		{L"\u2014\u2014> ", false, 0x008800},
		{L"<\u2014\u2014 ", false, 0x000088},
		{L" *  ", false, 0x000088},
		{L"", true, 0},
	};
	std::wstring text = view_text();
	size_t at = lines[0].size() + 1;  // past the date line and its break
	for (size_t i = 0; i < std::size(cases); i++) {
		const Case &c = cases[i];
		const std::wstring &line = lines[i + 1];
		SCOPED_TRACE(utf8(line));
		ASSERT_EQ(text.compare(at, line.size(), line), 0);

		CHARFORMAT2W stamp = format_at(at, 8);
		EXPECT_EQ(stamp.dwMask & (CFM_COLOR | CFM_BACKCOLOR), DWORD(CFM_COLOR | CFM_BACKCOLOR)) << "one format";
		EXPECT_FALSE(stamp.dwEffects & (CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR));
		EXPECT_EQ(stamp.crTextColor, 0xBBBBBBu);
		EXPECT_EQ(stamp.crBackColor, 0xF8F8F8u);

		CHARFORMAT2W gap = format_at(at + 8, 1);
		EXPECT_TRUE(gap.dwEffects & CFE_AUTOCOLOR) << "the gap is in the default format";
		EXPECT_FALSE(gap.dwEffects & CFE_BOLD);

		size_t prefix_length = wcslen(c.prefix);
		EXPECT_EQ(line.compare(9, prefix_length, c.prefix), 0);
		if (prefix_length) {
			CHARFORMAT2W prefix = format_at(at + 9, prefix_length);
			EXPECT_EQ(prefix.dwMask & (CFM_COLOR | CFM_BOLD | CFM_FACE), DWORD(CFM_COLOR | CFM_BOLD | CFM_FACE));
			EXPECT_TRUE(prefix.dwEffects & CFE_BOLD);
			EXPECT_STREQ(prefix.szFaceName, L"Courier New");
			EXPECT_EQ(bool(prefix.dwEffects & CFE_AUTOCOLOR), c.automatic);
			if (!c.automatic) {
				EXPECT_EQ(prefix.crTextColor, c.color);
			}
		}
		// The text after the prefix is not in the prefix's face.
		CHARFORMAT2W body = format_at(at + 9 + prefix_length, 1);
		EXPECT_STRNE(body.szFaceName, L"Courier New");
		at += line.size() + 1;
	}

	// The first line's items: palette entry 9 on "red", the automatic colour again after the reset.
	// Pure red is 4.0:1 on the white view; (238, 0, 0) is the nearest red that reads at 4.5:1 (239 gives
	// 4.497:1).
	size_t first = lines[0].size() + 1 + 9;
	CHARFORMAT2W red = format_at(first, 3);
	EXPECT_FALSE(red.dwEffects & CFE_AUTOCOLOR);
	EXPECT_EQ(red.crTextColor, 0x0000EEu);
	EXPECT_TRUE(format_at(first + 4, 5).dwEffects & CFE_AUTOCOLOR);
	// Date lines are bold.
	EXPECT_TRUE(format_at(0, lines[0].size()).dwEffects & CFE_BOLD);

	// A line of another buffer that leaks into the current one is shown there greyed, prefix and all;
	// its predecessor in the view is from another day, so it comes under today's date, which it prints
	// in the place of the one after the last line: the date shows once.
	step(R"(line "#quiet" leak rendition=join fg 9 "leaked")");
	ASSERT_TRUE(wait_for([&] { return view_lines().size() == lines.size() + 1; }, TIMEOUT_MS));
	std::vector<std::wstring> now = view_lines();
	EXPECT_EQ(now[now.size() - 2], today_text());
	EXPECT_EQ(now.back().substr(8), L" \u2014\u2014> leaked");
	size_t leaked = view_text().size() - now.back().size();
	for (size_t offset : {size_t(9), size_t(13)}) {
		CHARFORMAT2W grey = format_at(leaked + offset, 4);
		EXPECT_FALSE(grey.dwEffects & CFE_AUTOCOLOR) << offset;
		EXPECT_EQ(grey.crTextColor, GetSysColor(COLOR_GRAYTEXT)) << offset;
	}
	CHARFORMAT2W stamp = format_at(leaked, 8);
	EXPECT_EQ(stamp.crTextColor, 0xBBBBBBu) << "the timestamp as on any line";

	ASSERT_TRUE(PostMessageW(w.main, WM_SYSCOMMAND, SC_CLOSE, 0));
	expect_exit(0);
}

TEST_F(SyncTest, TheMirrorFollowsTheRelay) {
	ASSERT_NO_FATAL_FAILURE(connect());
	steps(SYNCHRONISATION);
	ASSERT_TRUE(wait_view(lumo_lines()));

	// A line of the current buffer shown at its end; one of a private conversation elsewhere is
	// unread there and highlights it.
	step(R"(line "#lumo" "<bob> now")");
	// Its predecessor is from another day: it comes under today's date, which shows once.
	EXPECT_TRUE(wait_for([&] { return view_lines().size() == lumo_lines().size() + 1; }, TIMEOUT_MS));
	std::vector<std::wstring> now = view_lines();
	EXPECT_EQ(now[now.size() - 2], today_text());
	EXPECT_EQ(now.back().substr(8), L" <bob> now") << utf8(now.back());
	step(R"(line "alice" "<alice> psst")");
	EXPECT_TRUE(wait_list({{L"libera"}, {L"#lumo"}, {L"#quiet"}, {with_count(L"alice", 1), true, true}, {L"oftc"},
		{L"notes"}}));

	// The server of the current buffer changes state: the prompt follows.
	step(R"(server_update "libera" connected)");
	EXPECT_TRUE(wait_text(w.prompt, L"(connected)"));
	step(R"(server_update "libera" registered user="lumo")");
	EXPECT_TRUE(wait_text(w.prompt, L"lumo"));

	// A new topic and the hiding of unimportant lines for the current buffer.
	step(R"(buffer_update "#lumo" channel server="libera" topic=[italic "New topic"] modes="ntk")");
	EXPECT_TRUE(wait_for([&] { return topic_text() == L"New topic"; }, TIMEOUT_MS)) << utf8(topic_text());
	EXPECT_TRUE(wait_text(w.status, L"#lumo(+ntk)"));
	step(R"(line "#lumo" unimportant "* carol is now known as caroline")");
	EXPECT_TRUE(wait_for([&] { return view_lines().back().find(L"caroline") != std::wstring::npos; }, TIMEOUT_MS));
	step(R"(buffer_update "#lumo" hide=1 channel server="libera" modes="ntk")");
	EXPECT_TRUE(wait_text(w.status, L"#lumo(+ntk)<H>"));
	EXPECT_TRUE(wait_for([&] { return view_lines().back().substr(8) == L" <bob> now"; }, TIMEOUT_MS))
		<< "the unimportant line is hidden now";

	// Activations by the relay: a server buffer whose server connects, a global buffer without a prompt.
	step(R"(buffer_activate "oftc")");
	EXPECT_TRUE(wait_text(w.prompt, L"(connecting)"));
	EXPECT_TRUE(wait_text(w.status, L"oftc"));
	EXPECT_EQ(topic_text(), L"");
	step(R"(server_update "oftc" registered user="lumo2" modes="Z")");
	EXPECT_TRUE(wait_text(w.prompt, L"lumo2(Z)"));
	step(R"(line "notes" when=2024-05-01T12:00:00Z "a note")");
	step(R"(buffer_activate "notes")");
	EXPECT_TRUE(wait_text(w.prompt, L""));
	// The note came while another buffer was current: it is unread, after the separator.
	EXPECT_TRUE(wait_view({L"---", date_text(2024, 5, 1), L"17:30:00 a note", today_text()}));

	// Renaming, clearing and removing.
	step(R"(buffer_rename "notes" "memo")");
	EXPECT_TRUE(wait_text(w.status, L"memo"));
	step(R"(buffer_clear "memo")");
	EXPECT_TRUE(wait_view({}));
	step(R"(buffer_remove "#quiet")");
	EXPECT_TRUE(wait_list({{L"libera"}, {L"#lumo"}, {with_count(L"alice", 1), true, true}, {L"oftc"}, {L"memo"}}));
	EXPECT_EQ(list_selection(w.list), 4);

	ASSERT_TRUE(system_command(w.main, SC_CLOSE));
	expect_exit(0);
}

}  // namespace
}  // namespace e2e
