// Announcements, heard through a recorder in place of UiaRaiseNotificationEvent: what is said for
// which lines and switches, when, how a flood is merged, and that nothing is said while Lumo is not in
// front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/alerts/alert_support.h"
#include "ui/access/announcer.h"

namespace {

// NotificationKind and NotificationProcessing as uiautomationcoreapi.h numbers them.
constexpr int ITEM_ADDED = 0, ACTION_COMPLETED = 2;
constexpr int IMPORTANT_ALL = 0, IMPORTANT_MOST_RECENT = 1, MOST_RECENT = 3;

struct Said {
	std::wstring text;
	int kind;
	int processing;
	bool operator==(const Said &other) const {
		return text == other.text && kind == other.kind && processing == other.processing;
	}
};
void PrintTo(const Said &said, std::ostream *out) {
	*out << testing::PrintToString(said.text) << " kind " << said.kind << " processing " << said.processing;
}

std::vector<Said> heard;
ULONGLONG now_ms = 0;

// The provider handed over: the main window's, and nothing more is asked of it than its release.
struct Provider : IUnknown {
	HWND window = nullptr;
	HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
		*out = nullptr;
		return E_NOINTERFACE;
	}
	ULONGLONG references = 0;
	ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references); }
	ULONG STDMETHODCALLTYPE Release() override { return ULONG(--references); }
} provider;

HRESULT WINAPI fake_host_provider(HWND window, IUnknown **out) {
	provider.window = window;
	provider.AddRef();
	*out = &provider;
	return S_OK;
}

HRESULT WINAPI recorded_raise(IUnknown *given, int kind, int processing, BSTR text, BSTR) {
	EXPECT_EQ(given, &provider);
	EXPECT_EQ(provider.window, g.main_window);
	heard.push_back({std::wstring(text, SysStringLen(text)), kind, processing});
	return S_OK;
}

ULONGLONG WINAPI fake_clock() { return now_ms; }

const std::vector<Said> NOTHING = {};

class Announce : public AlertFixture {
protected:
	void SetUp() override {
		saved_ = announce_calls();
		announce_calls() = AnnounceCalls{fake_host_provider, recorded_raise, fake_clock};
		AlertFixture::SetUp();
		put(Front::main_window);
		// What setting up said, and a clock well past it.
		now_ms = 10000000;
		pump(ANNOUNCE_INTERVAL_MS + 100);
		heard.clear();
	}
	void TearDown() override {
		AlertFixture::TearDown();
		announce_calls() = saved_;
		EXPECT_EQ(provider.references, 0u) << "every provider released";
	}

	void receive(const std::wstring &buffer, const std::wstring &text, bool highlight = false,
		Relay::Rendition rendition = Relay::Rendition::BARE) {
		auto event = make_event(buffer, text, when, rendition);
		event->is_highlight = highlight;
		relay_process_buffer_line(*buffer_by_name(buffer), *event);
	}

	// The interval over, and the timer given the time to fire.
	void after_interval() {
		now_ms += ANNOUNCE_INTERVAL_MS;
		pump(ANNOUNCE_INTERVAL_MS + 200);
	}

	std::vector<Said> said() {
		std::vector<Said> out = heard;
		heard.clear();
		return out;
	}

private:
	AnnounceCalls saved_;
};

struct Case {
	const char *name;
	const wchar_t *buffer;
	const wchar_t *text;
	bool highlight;
	bool scrolled_up;
	std::vector<Said> said;
};

TEST_F(Announce, WhatALineSays) {
	const Case cases[] = {
		{"a highlight elsewhere", L"other", L"<alice> lumo: look", true, false,
			{{L"alice in other: lumo: look", ITEM_ADDED, IMPORTANT_ALL}}},
		{"a private line", L"query", L"<bob> psst", false, false, {{L"bob in query: psst", ITEM_ADDED, IMPORTANT_ALL}}},
		{"a line without a nickname, highlighting", L"other", L"server says lumo", true, false,
			{{L"other: server says lumo", ITEM_ADDED, IMPORTANT_ALL}}},
		{"an ordinary line elsewhere", L"other", L"<carol> hi", false, false, NOTHING},
		{"a line in the buffer read", L"chan", L"<carol> hi all", false, false, {{L"carol: hi all", ITEM_ADDED, MOST_RECENT}}},
		{"a status line in the buffer read", L"chan", L"carol has joined", false, false,
			{{L"carol has joined", ITEM_ADDED, MOST_RECENT}}},
		{"a highlight in the buffer read, once", L"chan", L"<dave> lumo!", true, false,
			{{L"dave in chan: lumo!", ITEM_ADDED, IMPORTANT_ALL}}},
		{"a line while the reader is further up", L"chan", L"<carol> unseen", false, true, NOTHING},
		{"a highlight while the reader is further up", L"chan", L"<dave> lumo?", true, true,
			{{L"dave in chan: lumo?", ITEM_ADDED, IMPORTANT_ALL}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		if (c.scrolled_up) SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
		receive(c.buffer, c.text, c.highlight);
		EXPECT_EQ(said(), c.said);
		if (c.scrolled_up) buffer_scroll_to_bottom();
		after_interval();
		EXPECT_EQ(said(), NOTHING) << "nothing more once the interval is over";
	}
}

TEST_F(Announce, AFloodIsMergedIntoOneAnnouncementASecondAndKeepsItsHighlights) {
	receive(L"chan", L"<a> first");
	EXPECT_EQ(said(), (std::vector<Said>{{L"a: first", ITEM_ADDED, MOST_RECENT}}));

	// A thousand lines a second, a millisecond apart, two highlights among them: nothing more is said
	// within that second.
	size_t announcements = 0;
	for (int i = 0; i < 999; i++) {
		now_ms++;
		if (i == 10) receive(L"other", L"<alice> lumo: one", true);
		if (i == 20) receive(L"query", L"<bob> two");
		receive(L"chan", L"<flood> line " + std::to_wstring(i));
		pump();
		announcements += said().size();
	}
	EXPECT_EQ(announcements, 0u);
	after_interval();
	EXPECT_EQ(said(), (std::vector<Said>{{L"alice in other: lumo: one, and 1 more highlight in query. 999 new lines in chan",
		ITEM_ADDED, IMPORTANT_ALL}}));

	// Once the flood is over a single line is said as itself again.
	after_interval();
	receive(L"chan", L"<a> calm");
	EXPECT_EQ(said(), (std::vector<Said>{{L"a: calm", ITEM_ADDED, MOST_RECENT}}));
}

TEST_F(Announce, NothingWhileLumoIsNotInFront) {
	for (Front front : {Front::other_window, Front::main_window_minimized}) {
		SCOPED_TRACE(testing::PrintToString(front));
		put(front);
		receive(L"other", L"<alice> lumo: one", true);
		receive(L"query", L"<bob> two");
		receive(L"chan", L"<carol> three");
		after_interval();
		EXPECT_EQ(said(), NOTHING);
		// Back in front, nothing of that is said late.
		put(Front::main_window);
		after_interval();
		EXPECT_EQ(said(), NOTHING);
	}

	// Lines merged while in front are dropped if Lumo leaves the front before they are said.
	receive(L"chan", L"<carol> said");
	receive(L"chan", L"<carol> waits");
	EXPECT_EQ(said().size(), 1u);
	put(Front::other_window);
	after_interval();
	EXPECT_EQ(said(), NOTHING);
}

TEST_F(Announce, ASwitchSaysTheBufferAndItsUnreadCount) {
	receive(L"other", L"<carol> one");
	receive(L"other", L"<carol> two");
	feed(make::activate(L"other"));
	EXPECT_EQ(said(), (std::vector<Said>{{L"other, 2 unread", ACTION_COMPLETED, IMPORTANT_MOST_RECENT}}));
	feed(make::activate(L"chan"));
	EXPECT_EQ(said(), (std::vector<Said>{{L"chan", ACTION_COMPLETED, IMPORTANT_MOST_RECENT}}));

	// Lines waiting from the buffer left are not said after the switch.
	receive(L"chan", L"<carol> said");
	receive(L"chan", L"<carol> waits");
	EXPECT_EQ(said().size(), 1u);
	feed(make::activate(L"query"));
	after_interval();
	EXPECT_EQ(said(), (std::vector<Said>{{L"query", ACTION_COMPLETED, IMPORTANT_MOST_RECENT}}));
}

}  // namespace
