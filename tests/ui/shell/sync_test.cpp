// A whole synchronisation from the wire: the test relay sends what a relay sends right after the
// handshake, Lumo's own connection code reads and decodes it, and the mirror is checked afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/shell/globals.h"
#include "relay_control.h"
#include "tests/fixture/app_fixture.h"
#include "tests/fixture/relay_session.h"

namespace {

// Plays a scripted relay against the program's own socket code and compares the mirror and the
// buffer list box with fixed expectations. Two connections are involved: `relay` is the control
// channel that orders steps and reports what arrived, and `session` is the program's connection,
// opened only after the reset. The program runs on this same thread, so waits on the relay are
// handed serve() as a callback; without it the awaited message would never be sent. A test sends
// its steps, calls barrier(), and only then reads the mirror.
class Sync : public AppFixture {
protected:
	void SetUp() override {
		AppFixture::SetUp();
		ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
		ASSERT_EQ("ok", relay.call("reset"));
		ASSERT_NO_FATAL_FAILURE(session.connect(relay, [this] { serve(); }));
		// The whole line is compared, so a hello with another version, a blob or a value ends
		// SetUp before a step is sent.
		ASSERT_EQ("#1 hello version=3 blob=\"\" value=0", relay.expect("hello", [this] { serve(); }));
	}

	void TearDown() override {
		session.close();
		// gtest runs TearDown even after SetUp failed, so the control channel may not be open
		// here.
		if (relay.connected())
			relay.call("reset");
		AppFixture::TearDown();
	}

	// Cuts each wide character to one byte, which keeps only ASCII intact; the buffer names traced
	// here are ASCII.
	static std::string narrow(const std::wstring &text) { return std::string(text.begin(), text.end()); }

	// One turn of the main loop without blocking: window messages, queued commands, the socket.
	void serve() {
		pump();
		RelaySession::serve_socket();
		Sleep(1);
	}

	void send(const std::string &step) { ASSERT_EQ("ok", relay.call(step)) << step; }

	// Events are processed in order, so once the answer to a ping is out, everything before it was seen.
	void barrier(int event_seq) {
		// The number comes back in the answer, so 1000 and 1001 keep the two barriers of the test
		// apart.
		send("ping event_seq=" + std::to_string(event_seq));
		std::string answer = relay.expect("ping_response event_seq=" + std::to_string(event_seq), [this] { serve(); });
		ASSERT_FALSE(RelayControl::is_error(answer)) << answer;
	}

	RelayControl relay;
	RelaySession session;
};

// The order of the steps matters: a line reaches #alpha before it is activated, oftc is renamed
// before its buffer exists, and oftc2 and the rename of alice come after the activation and must
// not move the selection.
TEST_F(Sync, SynchronisationBuildsTheMirrorAndTheList) {
	for (const char *step : {
		     "server_update libera registered user=me modes=+i",
		     "server_update oftc connecting",
		     "buffer_update core global",
		     "buffer_update libera server server=libera",
		     "buffer_update #zeta channel server=libera topic=[\"Welcome \" bold \"all\"] modes=nt",
		     "buffer_update #alpha hide=1 channel server=libera",
		     "buffer_update alice private server=libera",
		     "line #alpha \"before activation\"",
		     "buffer_stats #zeta new=3 unimportant=1 highlighted=1",
		     "buffer_input #alpha \"said earlier\"",
		     "buffer_activate #alpha",
		     "server_rename oftc oftc2",
		     "buffer_update oftc2 server server=oftc2",
		     "buffer_rename alice alice_",
	     })
		send(step);
	barrier(1000);

	std::vector<std::wstring> names;
	for (const auto &buffer : mirror.buffers)
		names.push_back(buffer.name);
	// Buffers stand in order of arrival, and a renamed one keeps its place: alice_ is still fifth.
	EXPECT_EQ((std::vector<std::wstring>{L"core", L"libera", L"#zeta", L"#alpha", L"alice_", L"oftc2"}), names);
	EXPECT_EQ(6, SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0));
	// Counting from zero, core is 0, libera 1, #zeta 2 and #alpha 3.
	EXPECT_EQ(3, SendMessageW(g.buffer_list, LB_GETCURSEL, 0, 0));
	EXPECT_EQ(L"#alpha", mirror.buffer_current);
	// Nothing was current before #alpha, so there is no previous buffer to remember.
	EXPECT_EQ(L"", mirror.buffer_last);

	struct Expected {
		std::wstring name;
		Relay::BufferKind kind;
		std::wstring server_name;
		bool hide_unimportant;
	} expected[] = {
		{L"core", Relay::BufferKind::GLOBAL, L"", false},
		{L"libera", Relay::BufferKind::SERVER, L"libera", false},
		{L"#zeta", Relay::BufferKind::CHANNEL, L"libera", false},
		{L"#alpha", Relay::BufferKind::CHANNEL, L"libera", true},
		{L"alice_", Relay::BufferKind::PRIVATE_MESSAGE, L"libera", false},
		{L"oftc2", Relay::BufferKind::SERVER, L"oftc2", false},
	};
	for (const auto &e : expected) {
		SCOPED_TRACE(narrow(e.name));
		const Buffer *buffer = buffer_by_name(e.name);
		ASSERT_NE(nullptr, buffer);
		EXPECT_EQ(e.kind, buffer->kind);
		EXPECT_EQ(e.server_name, buffer->server_name);
		EXPECT_EQ(e.hide_unimportant, buffer->hide_unimportant);
	}

	const Buffer *zeta = buffer_by_name(L"#zeta");
	ASSERT_NE(nullptr, zeta);
	ASSERT_EQ(2u, zeta->topic.size());
	EXPECT_EQ(L"Welcome ", zeta->topic[0].text);
	EXPECT_EQ(L"all", zeta->topic[1].text);
	EXPECT_TRUE(zeta->topic[1].format.bold);
	EXPECT_EQ(L"nt", zeta->modes);
	EXPECT_EQ(3u, zeta->new_messages);
	EXPECT_EQ(1u, zeta->new_unimportant_messages);
	EXPECT_TRUE(zeta->highlighted);

	const Buffer *alpha = buffer_by_name(L"#alpha");
	ASSERT_NE(nullptr, alpha);
	ASSERT_EQ(1u, alpha->lines.size());
	ASSERT_EQ(1u, alpha->lines[0].items.size());
	EXPECT_EQ(L"before activation", alpha->lines[0].items[0].text);
	EXPECT_EQ(std::vector<std::wstring>{L"said earlier"}, alpha->history);
	// The position stands one past the only entry, at the end of the history.
	EXPECT_EQ(1u, alpha->history_at);

	// The rename moves the entry to its new key; a copy left under oftc would make three.
	ASSERT_EQ(2u, mirror.servers.size());
	ASSERT_EQ(1u, mirror.servers.count(L"libera"));
	EXPECT_EQ(Relay::ServerState::REGISTERED, mirror.servers.at(L"libera").state);
	EXPECT_EQ(L"me", mirror.servers.at(L"libera").user);
	EXPECT_EQ(L"+i", mirror.servers.at(L"libera").user_modes);
	ASSERT_EQ(1u, mirror.servers.count(L"oftc2"));
	EXPECT_EQ(Relay::ServerState::CONNECTING, mirror.servers.at(L"oftc2").state);

	// Then the relay takes buffers away again.
	send("buffer_remove #zeta");
	send("buffer_remove core");
	send("buffer_activate libera");
	// With #zeta and core gone, libera moves from index 1 to 0, which the selection must follow.
	barrier(1001);
	names.clear();
	for (const auto &buffer : mirror.buffers)
		names.push_back(buffer.name);
	EXPECT_EQ((std::vector<std::wstring>{L"libera", L"#alpha", L"alice_", L"oftc2"}), names);
	EXPECT_EQ(4, SendMessageW(g.buffer_list, LB_GETCOUNT, 0, 0));
	EXPECT_EQ(0, SendMessageW(g.buffer_list, LB_GETCURSEL, 0, 0));
	EXPECT_EQ(L"libera", mirror.buffer_current);
	EXPECT_EQ(L"#alpha", mirror.buffer_last);
}

}  // namespace
