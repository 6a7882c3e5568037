// Event processing against the real main window and its children: each event is fed as the
// decoder would deliver it, then the mirror and the controls it changes are read back.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/events.h"
#include "ui/shell/globals.h"
#include "tests/fixture/make_event.h"
#include "tests/fixture/app_fixture.h"

namespace {

// Exception messages need a narrow string. Each UTF-16 unit outside ASCII becomes one '?', so the
// length stays the same: L"é1" gives "?1", and a surrogate pair gives two marks.
std::string narrow(const std::wstring &text) {
	std::string result;
	for (wchar_t c : text)
		result += c < 0x80 ? static_cast<char>(c) : '?';
	return result;
}

// Copies the names in the mirror's order, so one comparison checks the order, the number and any
// duplicates together.
std::vector<std::wstring> buffer_names() {
	std::vector<std::wstring> names;
	for (const auto &buffer : mirror.buffers)
		names.push_back(buffer.name);
	return names;
}

// Both helpers ask the control and not the mirror, so a check fails when the two drift apart. With
// nothing selected, the selection is LB_ERR (-1).
LRESULT list_count() { return SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0); }
LRESULT list_selection() { return SendMessageW(g.buffer_list, LB_GETCURSEL, 0, 0); }

// Throws instead of returning null, so a missing buffer fails the one test with its name in the
// message. The reference points into mirror.buffers: take it after the buffers are announced,
// since adding or removing one may invalidate it.
Buffer &buffer(const std::wstring &name) {
	Buffer *found = buffer_by_name(name);
	if (!found)
		throw std::runtime_error("no buffer " + narrow(name));
	return *found;
}

// Announced buffers get their list index from their place in the braces; the selection checks
// below count on that. Announcing does not activate, so a test that needs a current buffer feeds
// the activation itself.
class Events : public AppFixture {
protected:
	void announce(std::initializer_list<std::wstring> names) {
		for (const auto &name : names)
			feed(make::update(name));
	}

	// The list control holds no data of its own: its items must always match the buffers.
	void expect_list_matches() { EXPECT_EQ(static_cast<LRESULT>(mirror.buffers.size()), list_count()); }
};

// The names are picked so that creation order differs from sorted order, which would give alpha,
// mid, zeta.
TEST_F(Events, NewBuffersAreAppendedInCreationOrderNotNameOrder) {
	announce({L"zeta", L"alpha", L"mid"});
	EXPECT_EQ((std::vector<std::wstring>{L"zeta", L"alpha", L"mid"}), buffer_names());
	expect_list_matches();

	// A second update for a known name changes it in place.
	feed(make::update(L"alpha", make::server(L"s")));
	// An update that appended, or that moved the buffer to the end, would show here as a changed
	// list of names.
	EXPECT_EQ((std::vector<std::wstring>{L"zeta", L"alpha", L"mid"}), buffer_names());
	EXPECT_EQ(L"s", buffer(L"alpha").server_name);
	expect_list_matches();

	// Names are matched exactly, case included.
	feed(make::update(L"Alpha"));
	// A lookup that ignored case would have changed alpha and left three buffers.
	EXPECT_EQ((std::vector<std::wstring>{L"zeta", L"alpha", L"mid", L"Alpha"}), buffer_names());
	expect_list_matches();
}

// All steps update one buffer without a reset, so each row's expectation rests on the rows before
// it. The topic "Welcome all" and the modes "nt" come from the channel step, must survive the next
// two, and are emptied by the last. Reordering the rows changes what they prove.
TEST_F(Events, BufferUpdateTakesKindServerTopicAndModesFromTheContext) {
	struct Step {
		const char *name;
		// A function and not a value, so that each context is built afresh when its step runs.
		std::function<make::Context()> context;
		// The flag changes from step to step through the first five, so a value left over from the
		// step before is noticed.
		bool hide_unimportant;
		Relay::BufferKind kind;
		std::wstring server_name;
		std::wstring topic;  // the runs' texts, joined
		std::wstring modes;
	} steps[] = {
		{"global", [] { return make::global(); }, false, Relay::BufferKind::GLOBAL, L"", L"", L""},
		{"server", [] { return make::server(L"libera"); }, true, Relay::BufferKind::SERVER, L"libera", L"", L""},
		{"channel",
		 [] { return make::channel(L"libera", make::items(make::text(L"Welcome "), make::text(L"all")), L"nt"); },
		 false, Relay::BufferKind::CHANNEL, L"libera", L"Welcome all", L"nt"},
		// Only a channel context touches the topic and the modes.
		{"private message keeps topic and modes", [] { return make::query(L"oftc"); }, true,
		 Relay::BufferKind::PRIVATE_MESSAGE, L"oftc", L"Welcome all", L"nt"},
		{"global empties the server only", [] { return make::global(); }, false, Relay::BufferKind::GLOBAL, L"",
		 L"Welcome all", L"nt"},
		{"channel with an empty topic replaces it", [] { return make::channel(L"x", make::Items{}, L""); }, false,
		 Relay::BufferKind::CHANNEL, L"x", L"", L""},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		feed(make::update(L"b", step.context(), step.hide_unimportant));
		// Guards the index below, and shows that repeated updates of one name never add a second
		// buffer.
		ASSERT_EQ(1u, mirror.buffers.size());
		const Buffer &b = mirror.buffers[0];
		EXPECT_EQ(step.hide_unimportant, b.hide_unimportant);
		EXPECT_EQ(step.kind, b.kind);
		EXPECT_EQ(step.server_name, b.server_name);
		// Joining the runs makes the check independent of how the topic is split: "Welcome " and
		// "all" give "Welcome all", and a topic without runs gives an empty string.
		std::wstring topic;
		for (const auto &run : b.topic)
			run.text.append_to(topic);
		EXPECT_EQ(step.topic, topic);
		EXPECT_EQ(step.modes, b.modes);
	}
	expect_list_matches();
}

// The flip item has no text of its own: three items become two runs, and the flip shows only in
// the format of the run after it.
TEST_F(Events, ChannelTopicIsStoredAsFormattedRuns) {
	auto bold = std::make_unique<Relay::ItemData_FlipBold>();
	feed(make::update(L"#c", make::channel(L"s", make::items(make::text(L"a"), std::move(bold), make::text(L"b")), L"")));
	const Buffer &b = buffer(L"#c");
	ASSERT_EQ(2u, b.topic.size());
	EXPECT_EQ(L"a", b.topic[0].text);
	EXPECT_EQ(L"b", b.topic[1].text);
	RunFormat bold_run;
	// Only bold differs from the default format, so the comparison also catches any other
	// attribute that slips into the run.
	bold_run.bold = true;
	EXPECT_TRUE(b.topic[0].format == RunFormat{});
	EXPECT_TRUE(b.topic[1].format == bold_run);
}

// The counts start at values the event does not carry, to tell replacing from adding: 10 followed
// by stats of 2 must give 2, not 12, and 20 followed by 0 must give 0.
TEST_F(Events, BufferStatsReplaceTheCountsAndDropUnknownNames) {
	announce({L"a", L"b"});
	buffer(L"a").new_messages = 10;
	buffer(L"a").new_unimportant_messages = 20;
	buffer(L"a").highlighted = true;

	feed(make::stats(L"a", 2, 0, false));
	EXPECT_EQ(2u, buffer(L"a").new_messages);
	EXPECT_EQ(0u, buffer(L"a").new_unimportant_messages);
	EXPECT_FALSE(buffer(L"a").highlighted);

	// One count is zero and the other is not, so swapped counts would show.
	feed(make::stats(L"b", 0, 7, true));
	EXPECT_EQ(0u, buffer(L"b").new_messages);
	EXPECT_EQ(7u, buffer(L"b").new_unimportant_messages);
	EXPECT_TRUE(buffer(L"b").highlighted);

	// Stats for an unknown name must neither create a buffer nor land on an existing one, so a
	// still has its 2.
	feed(make::stats(L"ghost", 1, 1, true));
	EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), buffer_names());
	EXPECT_EQ(2u, buffer(L"a").new_messages);
	expect_list_matches();
}

TEST_F(Events, BufferRenameFollowsTheCurrentAndLastNames) {
	struct Case {
		const char *name;
		std::wstring from, to;
		std::vector<std::wstring> names;
		std::wstring current, last;
	} cases[] = {
		// Before each case: buffers a, b, c; a was current, b is current.
		{"current buffer", L"b", L"B", {L"a", L"B", L"c"}, L"B", L"a"},
		{"last buffer", L"a", L"A", {L"A", L"b", L"c"}, L"b", L"A"},
		{"another buffer", L"c", L"C", {L"a", L"b", L"C"}, L"b", L"a"},
		{"unknown buffer", L"x", L"y", {L"a", L"b", L"c"}, L"b", L"a"},
		{"to its own name", L"b", L"b", {L"a", L"b", L"c"}, L"b", L"a"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The test framework has already run SetUp once and will run TearDown once at the end, so
		// resetting between cases must go in this order to keep the calls paired.
		TearDown();
		SetUp();
		announce({L"a", L"b", L"c"});
		// Two activations are needed to fill both names: the second makes b current and moves a to
		// last.
		feed(make::activate(L"a"));
		feed(make::activate(L"b"));
		// Marks the record of c, which is read back by index at the end because one case renames c
		// itself.
		buffer(L"c").history = {L"kept"};

		feed(make::rename(c.from, c.to));
		EXPECT_EQ(c.names, buffer_names());
		EXPECT_EQ(c.current, mirror.buffer_current);
		EXPECT_EQ(c.last, mirror.buffer_last);
		expect_list_matches();
		// Renaming moves no item, so b stays selected at index 1 in every case, even when its own
		// name changes.
		EXPECT_EQ(1, list_selection());
		// The record moves with its name: nothing else of it changes.
		EXPECT_EQ(std::vector<std::wstring>{L"kept"}, mirror.buffers[2].history);
	}
}

// The relay may leave two buffers with one name; every event then finds the earlier one.
TEST_F(Events, DuplicateNamesResolveToTheEarlierBuffer) {
	// The empty name must find nothing, with no buffers and with some, so that an unset current or
	// last name never resolves to a buffer.
	EXPECT_EQ(nullptr, buffer_by_name(L""));
	announce({L"a", L"b"});
	EXPECT_EQ(nullptr, buffer_by_name(L""));

	// The rename is neither refused nor merged: both records stay, now with equal names.
	feed(make::rename(L"b", L"a"));
	ASSERT_EQ((std::vector<std::wstring>{L"a", L"a"}), buffer_names());
	EXPECT_EQ(&mirror.buffers[0], buffer_by_name(L"a"));

	// Besides checking the lookup, this makes the twins distinguishable: the first has 9 and the
	// second 0, which later tells which of them was removed.
	feed(make::stats(L"a", 9, 0, false));
	EXPECT_EQ(9u, mirror.buffers[0].new_messages);
	EXPECT_EQ(0u, mirror.buffers[1].new_messages);

	feed(make::activate(L"a"));
	EXPECT_EQ(0, list_selection());

	feed(make::remove(L"a"));
	ASSERT_EQ(1u, mirror.buffers.size());
	EXPECT_EQ(0u, mirror.buffers[0].new_messages);  // the later one is left
	expect_list_matches();
}

// Removal is tried on the current buffer, on one at the front, on an unknown name and on the last
// one left, with the list compared after each stage.
TEST_F(Events, BufferRemoveErasesTheBufferAndItsListItem) {
	announce({L"a", L"b", L"c", L"d"});
	feed(make::activate(L"a"));
	feed(make::activate(L"c"));
	// A mark on d, to see that its record stays whole when it moves from index 3 to 2.
	buffer(L"d").new_messages = 4;

	// The current buffer: its name stays, but it no longer finds a buffer.
	feed(make::remove(L"c"));
	EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"d"}), buffer_names());
	expect_list_matches();
	EXPECT_EQ(L"c", mirror.buffer_current);
	EXPECT_EQ(L"a", mirror.buffer_last);
	EXPECT_EQ(nullptr, buffer_by_name(mirror.buffer_current));
	EXPECT_EQ(4u, buffer(L"d").new_messages);

	// Later buffers moved up: the list item of d is now 2.
	feed(make::activate(L"d"));
	EXPECT_EQ(2, list_selection());

	feed(make::remove(L"a"));
	feed(make::remove(L"ghost"));
	EXPECT_EQ((std::vector<std::wstring>{L"b", L"d"}), buffer_names());
	expect_list_matches();

	// d is current at this point, so the mirror is emptied by removing the current buffer, and the
	// list must reach zero items.
	feed(make::remove(L"b"));
	feed(make::remove(L"d"));
	EXPECT_TRUE(mirror.buffers.empty());
	expect_list_matches();
}

TEST_F(Events, ActivationSavesTheOldInputAndRestoresTheNew) {
	announce({L"a", L"b"});
	feed(make::activate(L"a"));
	// The references to a and b are kept across the activations below. This works because
	// activation adds and removes no buffers.
	Buffer &a = buffer(L"a");
	a.new_messages = 3;
	a.new_unimportant_messages = 2;
	a.highlighted = true;
	a.history = {L"one", L"two"};
	// Position 0 means that the oldest entry is being browsed. Leaving the buffer must put the
	// position past the end, at 2 for these two entries.
	a.history_at = 0;
	// The draft is put in the control only; it reaches the record of a when a is left.
	set_field(L"draft for a", 2, 5);

	Buffer &b = buffer(L"b");
	// Set in the record only, with the selection 1 to 4 covering "ell", so the field can show it
	// only if activation copies it there.
	b.input = L"hello b";
	b.input_start = 1;
	b.input_end = 4;
	b.new_messages = 4;
	b.new_unimportant_messages = 1;
	b.highlighted = true;
	// The focus is moved away first; otherwise the later check that the input field has it would
	// prove nothing.
	SetFocus(g.buffer_list);

	feed(make::activate(L"b"));
	EXPECT_EQ(L"b", mirror.buffer_current);
	EXPECT_EQ(L"a", mirror.buffer_last);

	// The visit to a is closed.
	EXPECT_EQ(0u, a.new_messages);
	EXPECT_EQ(0u, a.new_unimportant_messages);
	EXPECT_FALSE(a.highlighted);
	EXPECT_EQ(L"draft for a", a.input);
	EXPECT_EQ(2u, a.input_start);
	EXPECT_EQ(5u, a.input_end);
	EXPECT_EQ(2u, a.history_at);

	// b keeps its unread tail for the separator, but its mark is seen.
	EXPECT_EQ(4u, b.new_messages);
	EXPECT_EQ(1u, b.new_unimportant_messages);
	EXPECT_FALSE(b.highlighted);

	// The selection, text, caret range and focus are read from the controls, since a correct
	// mirror alone would not show that the window followed.
	EXPECT_EQ(1, list_selection());
	EXPECT_EQ(L"hello b", field_text());
	EXPECT_EQ(std::make_pair(DWORD(1), DWORD(4)), field_selection());
	EXPECT_EQ(g.input_field, GetFocus());

	// And back: a's draft and selection return.
	set_field(L"b draft", 0, 7);
	feed(make::activate(L"a"));
	EXPECT_EQ(0, list_selection());
	EXPECT_EQ(L"draft for a", field_text());
	EXPECT_EQ(std::make_pair(DWORD(2), DWORD(5)), field_selection());
	// The typed text has replaced "hello b" in the record, and the counts that b kept while it was
	// current are cleared now that it is left.
	EXPECT_EQ(L"b draft", b.input);
	EXPECT_EQ(0u, b.new_messages);
	EXPECT_EQ(L"b", mirror.buffer_last);
}

TEST_F(Events, ActivationOfAnUnknownNameOnlyMovesTheNames) {
	announce({L"a", L"b"});
	feed(make::activate(L"b"));
	Buffer &b = buffer(L"b");
	b.new_messages = 2;
	b.highlighted = true;
	// The field and the record of b hold different texts on purpose: this tells whether the
	// activation saved the field or left the record alone.
	b.input = L"saved earlier";
	set_field(L"typed", 1, 3);

	feed(make::activate(L"ghost"));
	EXPECT_EQ(L"ghost", mirror.buffer_current);
	EXPECT_EQ(L"b", mirror.buffer_last);
	EXPECT_EQ(nullptr, buffer_by_name(mirror.buffer_current));
	// The names move before the lookup fails, and nothing else happens: b's visit is not closed,
	// its record is not overwritten, and the list and field stay as they were.
	EXPECT_EQ(2u, b.new_messages);
	EXPECT_TRUE(b.highlighted);
	EXPECT_EQ(L"saved earlier", b.input);
	EXPECT_EQ(1, list_selection());
	EXPECT_EQ(L"typed", field_text());
	expect_list_matches();

	// From no current buffer, nothing is saved; the new buffer's own input comes back.
	feed(make::activate(L"b"));
	EXPECT_EQ(L"b", mirror.buffer_current);
	EXPECT_EQ(L"ghost", mirror.buffer_last);
	EXPECT_EQ(L"saved earlier", b.input);
	EXPECT_EQ(2u, b.new_messages);
	// The text "typed" was never stored in a record, so it gives way to b's own input.
	EXPECT_EQ(L"saved earlier", field_text());
}

// With one buffer as both the old and the new one, the visit must still close, yet the text and
// selection being edited must come through unchanged.
TEST_F(Events, ActivationOfTheCurrentBufferClosesItsVisitAndKeepsTheField) {
	announce({L"a"});
	feed(make::activate(L"a"));
	Buffer &a = buffer(L"a");
	a.new_messages = 5;
	a.new_unimportant_messages = 1;
	a.highlighted = true;
	a.history = {L"x", L"y"};
	a.history_at = 0;
	set_field(L"abc", 1, 2);

	feed(make::activate(L"a"));
	EXPECT_EQ(L"a", mirror.buffer_current);
	// The last name takes whatever was current, even when that is the same buffer.
	EXPECT_EQ(L"a", mirror.buffer_last);
	EXPECT_EQ(0u, a.new_messages);
	EXPECT_EQ(0u, a.new_unimportant_messages);
	EXPECT_FALSE(a.highlighted);
	EXPECT_EQ(2u, a.history_at);
	EXPECT_EQ(L"abc", field_text());
	EXPECT_EQ(std::make_pair(DWORD(1), DWORD(2)), field_selection());
	EXPECT_EQ(0, list_selection());
}

TEST_F(Events, ActivationWhileMinimizedLeavesTheNewHighlight) {
	struct Case {
		const char *name;
		bool minimized;
		bool highlight_kept;
	} cases[] = {
		{"shown", false, false},
		{"minimized", true, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		announce({L"a", L"b"});
		feed(make::activate(L"a"));
		// Both buffers are highlighted, so clearing the one that is left and keeping the one that
		// is entered are seen separately.
		buffer(L"a").highlighted = true;
		buffer(L"b").highlighted = true;
		if (c.minimized) {
			// Minimizing comes after a is activated, so that only the switch to b happens while
			// the window is an icon.
			ShowWindow(g.main_window, SW_MINIMIZE);
			pump();
			// Without a window that is really minimized, the case would repeat the first one under
			// another name.
			ASSERT_TRUE(IsIconic(g.main_window));
		}
		feed(make::activate(L"b"));
		EXPECT_FALSE(buffer(L"a").highlighted);  // the buffer left is always cleared
		EXPECT_EQ(c.highlight_kept, buffer(L"b").highlighted);
		EXPECT_EQ(1, list_selection());
	}
}

TEST_F(Events, ActivationClosesTheLogView) {
	announce({L"a", L"b"});
	feed(make::activate(L"a"));
	// The views are swapped by hand, so no log has to be requested from the relay for this test.
	ShowWindow(g.buffer_view, SW_HIDE);
	ShowWindow(g.log_view, SW_SHOW);

	feed(make::activate(L"b"));
	// IsWindowVisible also needs every parent to be visible, so these checks depend on the main
	// window being shown.
	EXPECT_FALSE(IsWindowVisible(g.log_view));
	EXPECT_TRUE(IsWindowVisible(g.buffer_view));

	// An unknown name stops before the views are touched.
	ShowWindow(g.buffer_view, SW_HIDE);
	ShowWindow(g.log_view, SW_SHOW);
	feed(make::activate(L"ghost"));
	EXPECT_TRUE(IsWindowVisible(g.log_view));
}

TEST_F(Events, BufferInputExtendsTheHistoryAndKeepsABrowsingPosition) {
	struct Case {
		const char *name;
		std::vector<std::wstring> history;
		// A position equal to the number of entries means that no entry is being browsed, and it
		// moves along as the history grows: 2 of 2 becomes 3, and 0 of 0 becomes 1. A smaller
		// position names an entry and must stay on it.
		size_t history_at;
		size_t expected_at;
	} cases[] = {
		{"empty history", {}, 0, 1},
		{"at the end", {L"a", L"b"}, 2, 3},
		{"browsing the first entry", {L"a", L"b"}, 0, 0},
		{"browsing the last entry", {L"a", L"b"}, 1, 1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The update creates b in the first case and only finds it again in the others; the
		// history and position are then overwritten, so no reset is needed.
		feed(make::update(L"b"));
		Buffer &b = buffer(L"b");
		b.history = c.history;
		b.history_at = c.history_at;

		feed(make::input(L"b", L"from the relay"));
		auto expected = c.history;
		expected.push_back(L"from the relay");
		EXPECT_EQ(expected, b.history);
		EXPECT_EQ(c.expected_at, b.history_at);
	}

	feed(make::input(L"ghost", L"lost"));
	EXPECT_EQ(std::vector<std::wstring>{L"b"}, buffer_names());
	// The last case's two entries and the relay's one; the input for the unknown name was not
	// added here.
	EXPECT_EQ(3u, buffer(L"b").history.size());
}

TEST_F(Events, BufferClearEmptiesLinesButKeepsTheCounters) {
	announce({L"a", L"b"});
	feed(make::activate(L"a"));
	// Both buffers get the same lines and counts, so the only difference between the two clears is
	// whether the buffer is current.
	for (auto *b : {&buffer(L"a"), &buffer(L"b")}) {
		b->lines.resize(3);
		b->new_messages = 2;
		b->new_unimportant_messages = 1;
		b->highlighted = true;
	}

	feed(make::clear(L"b"));  // not current
	EXPECT_TRUE(buffer(L"b").lines.empty());
	EXPECT_EQ(2u, buffer(L"b").new_messages);
	EXPECT_EQ(1u, buffer(L"b").new_unimportant_messages);
	EXPECT_TRUE(buffer(L"b").highlighted);
	// Clearing b must not touch the lines of a, although a is the buffer on show.
	EXPECT_EQ(3u, buffer(L"a").lines.size());

	feed(make::clear(L"a"));  // current
	EXPECT_TRUE(buffer(L"a").lines.empty());
	EXPECT_EQ(2u, buffer(L"a").new_messages);

	feed(make::clear(L"ghost"));
	EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), buffer_names());
}

// Neither buffer is activated, so this covers lines stored for a buffer that is not on show.
TEST_F(Events, LinesGoToTheirOwnBufferAndUnknownNamesAreDropped) {
	announce({L"a", L"b"});
	feed(make::line(L"b", L"for b"));
	feed(make::line(L"ghost", L"for nobody"));
	EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), buffer_names());
	EXPECT_TRUE(buffer(L"a").lines.empty());
	ASSERT_EQ(1u, buffer(L"b").lines.size());
	ASSERT_EQ(1u, buffer(L"b").lines[0].items.size());
	EXPECT_EQ(L"for b", buffer(L"b").lines[0].items[0].text);
}

// The steps build on one another: "registered without modes" follows a step that set "+iw", and
// the disconnecting step follows one that set a nickname and modes. Leftovers would show in each.
TEST_F(Events, ServerUpdateSetsStateAndNicknameOnlyWhileRegistered) {
	struct Step {
		const char *name;
		std::wstring server;
		std::function<std::unique_ptr<Relay::ServerData>()> data;
		Relay::ServerState state;
		std::wstring user, user_modes;
	} steps[] = {
		{"connecting", L"s1", [] { return std::make_unique<Relay::ServerData_Connecting>(); },
		 Relay::ServerState::CONNECTING, L"", L""},
		{"registered", L"s1", [] { return make::registered(L"me", L"+iw"); }, Relay::ServerState::REGISTERED, L"me",
		 L"+iw"},
		{"registered without modes", L"s1", [] { return make::registered(L"me2", L""); },
		 Relay::ServerState::REGISTERED, L"me2", L""},
		{"registered again", L"s1", [] { return make::registered(L"me", L"+i"); }, Relay::ServerState::REGISTERED,
		 L"me", L"+i"},
		{"disconnecting drops the nickname", L"s1", [] { return std::make_unique<Relay::ServerData_Disconnecting>(); },
		 Relay::ServerState::DISCONNECTING, L"", L""},
		{"another server", L"s0", [] { return std::make_unique<Relay::ServerData_Connected>(); },
		 Relay::ServerState::CONNECTED, L"", L""},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.name);
		feed(make::server_update(step.server, step.data()));
		// Stops the test before at() would throw for a missing server.
		ASSERT_EQ(1u, mirror.servers.count(step.server));
		const Server &server = mirror.servers.at(step.server);
		EXPECT_EQ(step.state, server.state);
		EXPECT_EQ(step.user, server.user);
		EXPECT_EQ(step.user_modes, server.user_modes);
	}
	std::vector<std::wstring> names;
	for (const auto &entry : mirror.servers)
		names.push_back(entry.first);
	// s0 was added after s1 but comes first: the servers are ordered by name, unlike the buffers,
	// which keep the order of creation.
	EXPECT_EQ((std::vector<std::wstring>{L"s0", L"s1"}), names);
	// The update of s0 must leave the state of s1 as the step before set it.
	EXPECT_EQ(Relay::ServerState::DISCONNECTING, mirror.servers.at(L"s1").state);
}

// Renaming onto an existing name replaces that entry: s1 renamed to s2 leaves a single s2 with
// user "one", and buffer c, which already named s2, now belongs to it together with a and b.
TEST_F(Events, ServerRenameMovesTheEntryAndRepointsItsBuffers) {
	struct Case {
		const char *name;
		std::wstring from, to;
		std::map<std::wstring, std::wstring> servers;  // name -> user
		std::vector<std::wstring> buffer_servers;        // of buffers a, b, c, d
	} cases[] = {
		// Before each case: s1 (user one) with buffers a and b, s2 (user two) with c, d global.
		{"to a new name", L"s1", L"s3", {{L"s2", L"two"}, {L"s3", L"one"}}, {L"s3", L"s3", L"s2", L""}},
		{"onto an existing name", L"s1", L"s2", {{L"s2", L"one"}}, {L"s2", L"s2", L"s2", L""}},
		{"unknown server is dropped", L"s9", L"s1", {{L"s1", L"one"}, {L"s2", L"two"}}, {L"s1", L"s1", L"s2", L""}},
		{"to its own name", L"s1", L"s1", {{L"s1", L"one"}, {L"s2", L"two"}}, {L"s1", L"s1", L"s2", L""}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		TearDown();
		SetUp();
		feed(make::server_update(L"s1", make::registered(L"one", L"+i")));
		feed(make::server_update(L"s2", make::registered(L"two", L"")));
		feed(make::update(L"a", make::server(L"s1")));
		feed(make::update(L"b", make::channel(L"s1", {}, L"")));
		feed(make::update(L"c", make::query(L"s2")));
		feed(make::update(L"d", make::global()));
		// A buffer naming the unknown server must not be repointed by its dropped rename.
		if (c.from == L"s9")
			buffer(L"d").server_name = L"s9";

		feed(make::server_rename(c.from, c.to));
		std::map<std::wstring, std::wstring> servers;
		for (const auto &entry : mirror.servers) {
			servers[entry.first] = entry.second.user;
			// Both servers start as registered, so this holds only if the state travels with the
			// nickname.
			EXPECT_EQ(Relay::ServerState::REGISTERED, entry.second.state);
		}
		EXPECT_EQ(c.servers, servers);
		// A copy, because the table gives d no server, while the case of the unknown server sets
		// one that must stay.
		auto expected = c.buffer_servers;
		if (c.from == L"s9")
			expected[3] = L"s9";
		std::vector<std::wstring> actual;
		for (const auto &b : mirror.buffers)
			actual.push_back(b.server_name);
		EXPECT_EQ(expected, actual);
	}
}

TEST_F(Events, ServerRemoveErasesOnlyTheEntry) {
	feed(make::server_update(L"s1", make::registered(L"one", L"")));
	feed(make::server_update(L"s2", std::make_unique<Relay::ServerData_Disconnected>()));
	feed(make::update(L"a", make::server(L"s1")));

	feed(make::server_remove(L"s1"));
	feed(make::server_remove(L"never"));
	EXPECT_EQ(0u, mirror.servers.count(L"s1"));
	ASSERT_EQ(1u, mirror.servers.count(L"s2"));
	EXPECT_EQ(Relay::ServerState::DISCONNECTED, mirror.servers.at(L"s2").state);
	EXPECT_EQ(1u, mirror.servers.size());
	// The buffer keeps the name of the removed server, so a lookup by a buffer's server name can
	// find no entry.
	EXPECT_EQ(L"s1", buffer(L"a").server_name);
}

TEST_F(Events, PingsAreAnsweredWhileOtherCommandsWait) {
	std::vector<uint32_t> called;
	// Two commands are made to look as if they were waiting, and the counter is set to match, so
	// the next command sent gets number 3.
	relay_link.command_callbacks[1] = [&](std::wstring, const Relay::ResponseData *) { called.push_back(1); };
	relay_link.command_callbacks[2] = [&](std::wstring, const Relay::ResponseData *) { called.push_back(2); };
	relay_link.command_seq = 2;

	feed(make::ping(), 7);
	// This number is above 2147483647, so passing it through a signed 32-bit integer would show.
	feed(make::ping(), 4000000000u);
	auto sent = sent_commands();
	ASSERT_EQ(2u, sent.size());
	std::vector<uint32_t> answered;
	// Two numbers are involved: event_seq repeats the number of the ping, here 7 and 4000000000,
	// while seq is the response's own command number, 3 and 4.
	for (const auto &command : sent) {
		auto answer = command.as<Relay::CommandData_PingResponse>();
		ASSERT_NE(nullptr, answer) << "command " << command.seq << " is not a ping response";
		answered.push_back(answer->event_seq);
	}
	EXPECT_EQ((std::vector<uint32_t>{7, 4000000000u}), answered);
	EXPECT_EQ(3u, sent[0].seq);
	EXPECT_EQ(4u, sent[1].seq);
	// The waiting callbacks are neither called nor dropped, as a ping answers no command.
	EXPECT_TRUE(called.empty());
	EXPECT_EQ(1u, relay_link.command_callbacks.count(1));
	EXPECT_EQ(1u, relay_link.command_callbacks.count(2));
	EXPECT_TRUE(mirror.buffers.empty());
}

TEST_F(Events, ErrorsAndResponsesReachTheirCommandsCallback) {
	struct Call {
		std::wstring error;
		const Relay::ResponseData *response;
	};
	std::map<uint32_t, Call> calls;
	// The number is captured by value because the loop variable is gone when the callback runs;
	// the map outlives the callbacks' use and is captured by reference.
	for (uint32_t seq : {5u, 6u})
		relay_link.command_callbacks[seq] = [&calls, seq](std::wstring error, const Relay::ResponseData *response) {
			calls[seq] = {error, response};
		};
	relay_link.command_seq = 6;

	feed(make::error(5, L"no such buffer"));
	ASSERT_EQ(1u, calls.count(5));
	EXPECT_EQ(L"no such buffer", calls[5].error);
	// A null response is how a callback tells an error from an answer.
	EXPECT_EQ(nullptr, calls[5].response);
	EXPECT_EQ(0u, calls.count(6));

	const Relay::ResponseData *seen = nullptr;
	Relay::Command seen_command = {};
	// Replaces the callback set above for 6, so the answer is recorded in these variables. The
	// command is copied during the call because the response is only borrowed; afterwards the
	// pointer is compared but not followed.
	relay_link.command_callbacks[6] = [&](std::wstring error, const Relay::ResponseData *response) {
		EXPECT_EQ(L"", error);
		seen = response;
		if (response)
			seen_command = response->command;
	};
	auto answer = std::make_unique<Relay::ResponseData_Ping>();
	// The address is taken before the move, which leaves the unique_ptr empty.
	const Relay::ResponseData *answer_pointer = answer.get();
	feed(make::response(6, std::move(answer)));
	EXPECT_EQ(answer_pointer, seen);  // borrowed, not copied
	EXPECT_EQ(Relay::Command::PING, seen_command);
	// Each callback is removed once its command is answered, by an error or by a response, and
	// neither makes the client send anything.
	EXPECT_TRUE(relay_link.command_callbacks.empty());
	EXPECT_TRUE(sent_commands().empty());
}

}  // namespace
