// The mirror on its own, natively: events applied to it, and what it reports to a listener that
// records each report and answers the view's questions as the case says.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/events.h"
#include "client/lines.h"
#include "client/listener.h"
#include "client/state.h"
#include "connection/dispatch.h"
#include "tests/fixture/make_event.h"

namespace {

// Converts character by character, which is enough for the plain ASCII names used in these tests.
std::string narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

// Writes each recorded call as a short string into one list, so a test compares what was reported
// and its order in a single step. The answers to the mirror's questions are plain members that a
// test sets before it sends an event.
struct Recorder : MirrorListener {
	// The defaults describe a view in which a new line is seen: at the end, not minimized and not
	// covered.
	bool follows = true, minimized = false, covered = false;
	std::wstring input = L"typed";
	std::vector<std::string> heard;

	bool view_follows() override { return follows; }
	bool window_minimized() override { return minimized; }
	bool view_covered() override { return covered; }
	// Hands out a recognisable text and selection, and records the call so that its place among
	// the other reports can be checked.
	void take_input(std::wstring &text, uint32_t &start, uint32_t &end) override {
		text = input;
		start = 1;
		end = 2;
		heard.push_back("input taken");
	}
	// The names are picked by the numeric value of the change, so their order must match the
	// enumerators of MirrorChange. A null buffer is recorded as "-".
	void changing(MirrorChange change, const Buffer *buffer) override {
		static const char *const names[] = {"line", "stats", "rename", "remove", "activate", "clear"};
		heard.push_back(std::string("changing ") + names[int(change)] + " " + (buffer ? narrow(buffer->name) : "-"));
	}
	void buffer_added(size_t index) override { heard.push_back("added " + std::to_string(index)); }
	void buffer_removed(size_t index, BufferId) override { heard.push_back("removed " + std::to_string(index)); }
	void buffer_updated(const Buffer &buffer, bool hiding) override {
		heard.push_back("updated " + narrow(buffer.name) + (hiding ? " hiding" : ""));
	}
	void buffer_renamed(const Buffer &buffer) override { heard.push_back("renamed " + narrow(buffer.name)); }
	void buffer_cleared(const Buffer &buffer) override { heard.push_back("cleared " + narrow(buffer.name)); }
	// The buffer left is given by id and may not be found, as when nothing was current before; it
	// then reads "-".
	void buffer_activated(const Buffer &buffer, BufferId left) override {
		const Buffer *from = buffer_by_id(left);
		heard.push_back("activated " + narrow(buffer.name) + " from " + (from ? narrow(from->name) : "-"));
	}
	// The suffixes come in a fixed order, separator before following, and the expected strings
	// rely on it.
	void line_shown(const Buffer &current, size_t index, bool separator, bool following) override {
		heard.push_back("shown " + narrow(current.name) + " " + std::to_string(index) + (separator ? " separator" : "") +
			(following ? " following" : ""));
	}
	void line_signalled(const Buffer &buffer, size_t index) override {
		heard.push_back("signalled " + narrow(buffer.name) + " " + std::to_string(index));
	}
	void highlights_changed() override { heard.push_back("highlights"); }
	// Every line repaints the list, and every event is a batch: too common to be worth recording.
};

// The mirror and the link state are globals shared by all tests, so SetUp puts both back to a
// fresh state before building the same three buffers.
class MirrorTest : public ::testing::Test {
protected:
	void SetUp() override {
		mirror = Mirror{};
		relay_link = RelayLink{};
		set_mirror_listener(&recorder);
		// The order fixes the positions used throughout: chan is 0, other is 1 and query is 2.
		for (const wchar_t *name : {L"chan", L"other", L"query"}) process(make::update(name, make::channel(L"srv", {}, L"")));
		// All three were created with a channel context, so the third is turned into a private
		// message by hand. That kind is what makes its lines signal without a highlight flag.
		mirror.buffers[2].kind = Relay::BufferKind::PRIVATE_MESSAGE;
		process(make::activate(L"chan"));
		// The listener was already registered while the buffers were made and chan activated;
		// those reports must not leak into a test's expectations.
		recorder.heard.clear();
	}
	// The recorder is a member of the fixture and dies with it, so the global listener must not
	// keep pointing at it.
	void TearDown() override { set_mirror_listener(nullptr); }

	// Wraps the event in a message and sends it through the regular dispatch, so the tests cover
	// that path as well as the mirror.
	static void process(make::Event data, uint32_t event_seq = 0) {
		Relay::EventMessage message;
		message.event_seq = event_seq;
		message.data = std::move(data);
		relay_process_message(message);
	}
	static void line(const std::wstring &buffer, const std::wstring &text, bool highlight = false, bool leak = false) {
		auto event = make::line(buffer, text);
		// Borrowed from event to reach the flags that make::line leaves alone; not to be used once
		// event has been moved into process().
		auto *line = dynamic_cast<Relay::EventData_BufferLine *>(event.get());
		line->is_highlight = highlight;
		line->leak_to_active = leak;
		process(std::move(event));
	}

	Recorder recorder;
};

TEST_F(MirrorTest, ALineReportsWhereItGoesAndTheViewsAnswerDecidesWhetherItIsSeen) {
	// A line counts as seen when the view follows and the window is neither minimized nor covered.
	// Otherwise it gets the separator and is counted. A highlight signals in both situations but
	// marks the buffer only when unseen. "following" repeats the view's own answer, so it can
	// stand next to "separator", as in the minimized case.
	struct Case {
		const char *name;
		bool follows, minimized, covered, highlight;
		std::vector<std::string> heard;
		uint32_t unread;
		bool marked;
	} cases[] = {
		{"following", true, false, false, false, {"changing line chan", "shown chan 0 following"}, 0, false},
		{"scrolled up", false, false, false, false, {"changing line chan", "shown chan 0 separator"}, 1, false},
		{"following, minimized", true, true, false, false, {"changing line chan", "shown chan 0 separator following"}, 1,
			false},
		{"following, under the log", true, false, true, false,
			{"changing line chan", "shown chan 0 separator following"}, 1, false},
		{"highlight seen", true, false, false, true, {"changing line chan", "shown chan 0 following", "signalled chan 0"},
			0, false},
		{"highlight unseen", false, false, false, true,
			{"changing line chan", "shown chan 0 separator", "signalled chan 0", "highlights"}, 1, true},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Runs again for each case so that the line lands at index 0 with counts from zero. It
		// does not reset the recorder's answers, hence all three are assigned below.
		SetUp();
		recorder.follows = c.follows;
		recorder.minimized = c.minimized;
		recorder.covered = c.covered;
		line(L"chan", L"hello", c.highlight);
		EXPECT_EQ(recorder.heard, c.heard);
		EXPECT_EQ(mirror.buffers[0].new_messages, c.unread);
		EXPECT_EQ(mirror.buffers[0].highlighted, c.marked);
		ASSERT_EQ(mirror.buffers[0].lines.size(), 1u);
	}
}

TEST_F(MirrorTest, OtherBuffersLinesAreNotShownAndTheViewIsNotAsked) {
	recorder.follows = false;  // would make a current line unseen; lines elsewhere are unseen anyway
	line(L"other", L"elsewhere");
	line(L"query", L"private");
	// Neither buffer is current, so no "changing" or "shown" appears. The line in other is counted
	// silently; the one in query signals because of the buffer's kind, though it carries no
	// highlight flag.
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"signalled query 0", "highlights"}));
	EXPECT_EQ(mirror.buffers[1].new_messages, 1u);
	EXPECT_TRUE(mirror.buffers[2].highlighted);
}

TEST_F(MirrorTest, ALeakedLineIsShownInTheCurrentBufferAsACopy) {
	line(L"other", L"leaked", false, true);
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changing line chan", "shown chan 0 following"}));
	ASSERT_EQ(mirror.buffers[0].lines.size(), 1u);
	// The flag tells the copy in chan from lines that belong there; the original is still stored
	// in other, as the next check shows.
	EXPECT_TRUE(mirror.buffers[0].lines[0].leaked);
	EXPECT_EQ(mirror.buffers[1].lines.size(), 1u);
}

TEST_F(MirrorTest, ARenameKeepsTheIdentityAndMovesTheCurrentName) {
	const BufferId id = mirror.buffers[0].id;
	process(make::rename(L"chan", L"renamed"));
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changing rename chan", "renamed renamed"}));
	EXPECT_EQ(mirror.buffers[0].id, id);
	// The current buffer is remembered by name, so a rename has to update that name too or the
	// current buffer would no longer be found.
	EXPECT_EQ(mirror.buffer_current, L"renamed");
	EXPECT_EQ(current_buffer_id(), id);
	EXPECT_EQ(buffer_by_id(id), &mirror.buffers[0]);
}

// With the current buffer gone there is nobody to see a line: it counts and signals as elsewhere.
TEST_F(MirrorTest, AfterTheCurrentBufferIsRemovedLinesAreCountedAndSignalled) {
	process(make::remove(L"chan"));
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changing remove chan", "removed 0", "highlights"}));
	recorder.heard.clear();
	// The line asks to be leaked, but with no current buffer there is nowhere to copy it, and no
	// "shown" is reported.
	line(L"other", L"hi", true, true);
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"signalled other 0", "highlights"}));
	// Looked up by name because the removal of chan moved the later buffers down by one position.
	EXPECT_EQ(buffer_by_name(L"other")->new_messages, 1u);
	EXPECT_TRUE(buffer_by_name(L"other")->highlighted);
}

TEST_F(MirrorTest, BeforeTheFirstActivationLinesAreOnlyStored) {
	// Throws away the buffers and the activation from SetUp, so nothing is current when the line
	// arrives.
	mirror = Mirror{};
	process(make::update(L"early"));
	recorder.heard.clear();
	// Even a highlighted line neither signals nor counts at this stage.
	line(L"early", L"synchronising", true);
	EXPECT_TRUE(recorder.heard.empty());
	EXPECT_EQ(mirror.buffers[0].lines.size(), 1u);
	EXPECT_EQ(mirror.buffers[0].new_messages, 0u);
}

TEST_F(MirrorTest, AnActivationTakesTheInputAndClosesTheVisitOfTheBufferLeft) {
	line(L"other", L"unread");
	recorder.heard.clear();
	// Set by hand, since a line seen in the current buffer is not counted; without it the later
	// check for zero would prove nothing.
	mirror.buffers[0].new_messages = 3;
	process(make::activate(L"other"));
	EXPECT_EQ(recorder.heard,
		(std::vector<std::string>{"changing activate other", "input taken", "activated other from chan"}));
	// The input is taken before the switch is reported and goes to chan, the buffer being left,
	// not to the one activated.
	EXPECT_EQ(mirror.buffers[0].input, L"typed");
	EXPECT_EQ(mirror.buffers[0].new_messages, 0u);
	EXPECT_EQ(mirror.buffers[1].new_messages, 1u) << "kept for the separator while the buffer is current";
	EXPECT_EQ(mirror.buffer_last, L"chan");
}

TEST_F(MirrorTest, AClearReportsBeforeAndAfterAndKeepsTheCounts) {
	// Makes the next line unseen, so there is a count of 1 that the clear could wrongly wipe.
	recorder.follows = false;
	line(L"chan", L"one");
	recorder.heard.clear();
	process(make::clear(L"chan"));
	EXPECT_EQ(recorder.heard, (std::vector<std::string>{"changing clear chan", "cleared chan"}));
	EXPECT_TRUE(mirror.buffers[0].lines.empty());
	EXPECT_EQ(mirror.buffers[0].new_messages, 1u);
}

// An error answer to a command sent without a callback is only reported: the caller shows it once the
// events at hand are processed, never in the middle of them.
TEST_F(MirrorTest, AnErrorAnswerWaitsForTheCallerAndAPingIsAnswered) {
	relay_send(std::make_unique<Relay::CommandData_BufferActivate>());
	// Read after the sending, so it is the number of the command just sent and the error below
	// answers that one.
	const uint32_t seq = relay_link.command_seq;
	process(make::error(seq, L"no such buffer"));
	EXPECT_TRUE(recorder.heard.empty());
	EXPECT_EQ(relay_take_failed_answers(), std::vector<std::wstring>{L"no such buffer"});
	// Taking the answers also empties the list, so an error is not handed out twice.
	EXPECT_TRUE(relay_take_failed_answers().empty());

	// Measured right before the ping, so bytes queued by the earlier command do not count as its
	// answer.
	const size_t queued = relay_link.write_buffer.size();
	process(make::ping(), 41);
	EXPECT_GT(relay_link.write_buffer.size(), queued) << "the answer to the ping is queued";
}

}  // namespace
