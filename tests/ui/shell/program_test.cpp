// The real program: lumo.exe started with a command line and driven from outside through its windows.
// The relay side is either a loopback listener of the test itself (what arrives, byte for byte) or the
// test relay (LUMO_RELAY_CONTROL), for what needs a talking peer.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "connection/address.h"
#include "tests/fixture/closed_port.h"
#include "tests/fixture/system_text.h"
#include "tests/probe/accessible.h"
#include "tests/probe/probe.h"
#include "tests/relayctl/relay_control.h"

namespace {

constexpr DWORD TIMEOUT_MS = 20000;

// The build gives the program's path as a path of the build machine; Wine shows that file system as Z:.
std::wstring lumo_exe() {
	std::wstring path = L"Z:";
	for (const char *c = LUMO_EXE; *c; c++)
		path += *c == '/' ? L'\\' : wchar_t(*c);
	return path;
}

// What Lumo writes first on every connection: the frame of Hello version 3 as command 1.
const std::vector<uint8_t> HELLO_FRAME = {0, 0, 0, 17, 0, 0, 0, 1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

class Winsock {
public:
	Winsock() { WSAStartup(MAKEWORD(2, 2), &data_); }
	~Winsock() { WSACleanup(); }

private:
	WSADATA data_ = {};
};

// A relay stand-in that only accepts, reads and closes.
class Listener {
public:
	Listener() {
		socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address);
		listen(socket_, 1);
		int size = sizeof address;
		getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &size);
		port_ = ntohs(address.sin_port);
	}
	~Listener() {
		drop();
		closesocket(socket_);
	}
	std::wstring port() const { return std::to_wstring(port_); }

	bool accept_within(DWORD ms) {
		fd_set set;
		FD_ZERO(&set);
		FD_SET(socket_, &set);
		timeval wait = {long(ms / 1000), long(ms % 1000 * 1000)};
		if (select(0, &set, nullptr, nullptr, &wait) != 1)
			return false;
		client_ = accept(socket_, nullptr, nullptr);
		return client_ != INVALID_SOCKET;
	}
	// Up to `count` bytes, as many as arrive within `ms`.
	std::vector<uint8_t> read(size_t count, DWORD ms) {
		std::vector<uint8_t> bytes;
		DWORD start = GetTickCount();
		while (bytes.size() < count && GetTickCount() - start < ms) {
			fd_set set;
			FD_ZERO(&set);
			FD_SET(client_, &set);
			timeval wait = {0, 100 * 1000};
			if (select(0, &set, nullptr, nullptr, &wait) != 1)
				continue;
			char buffer[256];
			int n = recv(client_, buffer, int(std::min(sizeof buffer, count - bytes.size())), 0);
			if (n <= 0)
				break;
			bytes.insert(bytes.end(), buffer, buffer + n);
		}
		return bytes;
	}
	void drop() {
		if (client_ != INVALID_SOCKET)
			closesocket(client_);
		client_ = INVALID_SOCKET;
	}

private:
	SOCKET socket_ = INVALID_SOCKET;
	SOCKET client_ = INVALID_SOCKET;
	uint16_t port_ = 0;
};

const wchar_t UNRESOLVABLE[] = L"lumo-test-host.invalid";

// What GetAddrInfoW says about a host and port that do not resolve, as Lumo calls it.
std::wstring resolver_text(const wchar_t *host, const wchar_t *port) {
	ADDRINFOW hints = {}, *addresses = nullptr;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	int code = GetAddrInfoW(host, port, &hints, &addresses);
	if (addresses)
		FreeAddrInfoW(addresses);
	return code ? system_text(code) : L"<resolved>";
}

class ProgramTest : public ::testing::Test {
protected:
	void TearDown() override {
		// A failed case must not leave its program behind for the next one.
		lumo.kill();
		DWORD code = 0;
		lumo.wait_exit(TIMEOUT_MS, code);
	}

	void start(const std::wstring &arguments) { ASSERT_TRUE(lumo.start(lumo_exe(), arguments)); }

	HWND main_window() { return probe::find_window(lumo.id(), L"Lumo", L"Lumo", TIMEOUT_MS); }
	HWND connect_dialog() { return probe::find_window(lumo.id(), L"#32770", L"Connect to Relay", TIMEOUT_MS); }

	bool has_dialog() {
		for (HWND hwnd : probe::windows_of(lumo.id()))
			if (probe::class_of(hwnd) == L"#32770")
				return true;
		return false;
	}

	// Reads the one message box, checks the window is still up behind it, dismisses it, and expects no
	// second box before the program ends with `code`.
	void expect_one_error(const std::vector<std::wstring> &texts, DWORD code) {
		HWND box = probe::find_message_box(lumo.id(), TIMEOUT_MS);
		ASSERT_NE(box, nullptr) << "no message box";
		std::wstring text = probe::message_box_text(box);
		bool known = false;
		for (const std::wstring &t : texts)
			known = known || t == text;
		EXPECT_TRUE(known) << "the box says " << testing::PrintToString(text);
		HWND window = probe::find_window(lumo.id(), L"Lumo", L"Lumo", 0);
		EXPECT_TRUE(window && IsWindowVisible(window)) << "the main window stays until the box is dismissed";

		ASSERT_TRUE(probe::press(box, IDOK));
		wait_gone(box);
		DWORD start = GetTickCount();
		while (lumo.running() && GetTickCount() - start < TIMEOUT_MS) {
			HWND again = probe::find_message_box(lumo.id(), 0);
			EXPECT_EQ(again, nullptr) << "a second box: " << testing::PrintToString(probe::message_box_text(again));
			if (again)
				probe::press(again, IDOK);
			Sleep(20);
		}
		expect_exit(code);
	}

	static void wait_gone(HWND hwnd) {
		DWORD start = GetTickCount();
		while (IsWindow(hwnd) && GetTickCount() - start < TIMEOUT_MS)
			Sleep(20);
	}

	void expect_exit(DWORD code) {
		DWORD actual = 12345;
		ASSERT_TRUE(lumo.wait_exit(TIMEOUT_MS, actual)) << "still running";
		EXPECT_EQ(actual, code);
	}

	void close_and_expect_zero() {
		HWND window = main_window();
		ASSERT_NE(window, nullptr);
		probe::close(window);
		expect_exit(0);
	}

	Winsock winsock;
	probe::Process lumo;
};

TEST_F(ProgramTest, TwoOrMoreArgumentsConnectAtOnce) {
	for (const wchar_t *rest : {L"", L" third-argument-ignored", L" third fourth"}) {
		SCOPED_TRACE(probe::utf8(rest));
		Listener relay;
		start(L"127.0.0.1 " + relay.port() + rest);
		ASSERT_TRUE(relay.accept_within(TIMEOUT_MS)) << "no connection";
		EXPECT_EQ(relay.read(HELLO_FRAME.size() + 1, 2000), HELLO_FRAME) << "the handshake is the first frame";

		HWND window = main_window();
		ASSERT_NE(window, nullptr);
		EXPECT_FALSE(has_dialog()) << "no connect dialog with two arguments";
		EXPECT_EQ(probe::text_of(probe::child(window, 20)), L"Connecting...");
		close_and_expect_zero();
		TearDown();
	}
}

TEST_F(ProgramTest, FewerArgumentsShowTheDialogWithEmptyFields) {
	Listener relay;
	start(L"127.0.0.1");
	HWND dialog = connect_dialog();
	ASSERT_NE(dialog, nullptr);
	EXPECT_EQ(probe::text_of(probe::child(dialog, 22)), L"") << "a single argument is not taken as the host";
	EXPECT_EQ(probe::text_of(probe::child(dialog, 23)), L"");
	HWND window = main_window();
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(IsWindowVisible(window)) << "the window is up behind the dialog";
	EXPECT_EQ(probe::text_of(probe::child(window, 20)), L"") << "nothing is connecting before the user says where";

	ASSERT_TRUE(probe::set_text(probe::child(dialog, 22), L"127.0.0.1"));
	ASSERT_TRUE(probe::set_text(probe::child(dialog, 23), relay.port()));
	ASSERT_TRUE(probe::press(dialog, IDOK));
	ASSERT_TRUE(relay.accept_within(TIMEOUT_MS)) << "Connect did not connect";
	EXPECT_EQ(relay.read(HELLO_FRAME.size(), 2000), HELLO_FRAME);
	close_and_expect_zero();
}

TEST_F(ProgramTest, LeavingTheDialogWithoutConnectingExitsWithZero) {
	struct Case {
		const char *name;
		const wchar_t *arguments;
		void (*leave)(HWND dialog);
	};
	const Case cases[] = {
		{"Exit button", L"", [](HWND d) { probe::press(d, IDCANCEL); }},
		{"close box", L"only-one", [](HWND d) { probe::close(d); }},
		{"Exit with fields filled", L"", [](HWND d) {
			 probe::set_text(probe::child(d, 22), L"127.0.0.1");
			 probe::set_text(probe::child(d, 23), L"1");
			 probe::press(d, IDCANCEL);
		 }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		start(c.arguments);
		HWND dialog = connect_dialog();
		ASSERT_NE(dialog, nullptr);
		c.leave(dialog);
		DWORD code = 12345;
		ASSERT_TRUE(lumo.wait_exit(TIMEOUT_MS, code)) << "still running (a message box?)";
		EXPECT_EQ(code, 0u);
		TearDown();
	}
}

TEST_F(ProgramTest, UnresolvableHostShowsTheResolverText) {
	std::wstring expected = resolver_text(UNRESOLVABLE, L"9000");
	ASSERT_NE(expected, L"<resolved>");
	expected = relay_failure_text(expected, UNRESOLVABLE, L"9000", L"");
	start(std::wstring(UNRESOLVABLE) + L" 9000");
	expect_one_error({expected}, 1);
}

TEST_F(ProgramTest, UnresolvableHostFromTheDialogShowsTheResolverText) {
	std::wstring expected = relay_failure_text(resolver_text(UNRESOLVABLE, L"9000"), UNRESOLVABLE, L"9000", L"");
	start(L"");
	HWND dialog = connect_dialog();
	ASSERT_NE(dialog, nullptr);
	ASSERT_TRUE(probe::set_text(probe::child(dialog, 22), UNRESOLVABLE));
	ASSERT_TRUE(probe::set_text(probe::child(dialog, 23), L"9000"));
	ASSERT_TRUE(probe::press(dialog, IDOK));
	wait_gone(dialog);
	expect_one_error({expected}, 1);
}

// The first line as always, then where and why.
TEST_F(ProgramTest, RefusedPortShowsConnectionFailedWithTheAddressAndTheReason) {
	const std::wstring port = std::to_wstring(closed_loopback_port());
	start(L"127.0.0.1 " + port);
	expect_one_error({relay_failure_text(L"Connection failed.", L"127.0.0.1", port, system_text(WSAECONNREFUSED))}, 1);
}

// A port past 65535 would be taken modulo 65536 by the resolver and reach another program: refused
// before anything is sent, by a box that names it, whether typed on the command line or in the dialog.
TEST_F(ProgramTest, APortOutOfRangeIsRefusedBeforeAnythingIsSent) {
	for (const bool in_dialog : {false, true}) {
		SCOPED_TRACE(in_dialog ? "typed into the dialog" : "on the command line");
		Listener relay;
		const std::wstring wrapped = std::to_wstring(std::stoul(relay.port()) + 65536);
		if (in_dialog) {
			start(L"");
			HWND dialog = connect_dialog();
			ASSERT_NE(dialog, nullptr);
			ASSERT_TRUE(probe::set_text(probe::child(dialog, 22), L"127.0.0.1"));
			ASSERT_TRUE(probe::set_text(probe::child(dialog, 23), wrapped));
			ASSERT_TRUE(probe::press(dialog, IDOK));
			wait_gone(dialog);
		} else {
			start(L"127.0.0.1 " + wrapped);
		}
		expect_one_error({L"The port \"" + wrapped + L"\" is not a number from 1 to 65535."}, 1);
		EXPECT_FALSE(relay.accept_within(500)) << "the program connected to the port modulo 65536";
		TearDown();
	}
	start(L"127.0.0.1 \"\"");
	expect_one_error({L"No port was given. The port is a number from 1 to 65535."}, 1);
}

// Asking what the arguments are shows them, and connects nowhere and opens no window.
TEST_F(ProgramTest, AskingForUsageShowsItAndExitsWithZero) {
	for (const wchar_t *ask : {L"--help", L"-h", L"/?"}) {
		SCOPED_TRACE(probe::utf8(ask));
		start(ask);
		HWND box = probe::find_message_box(lumo.id(), TIMEOUT_MS);
		ASSERT_NE(box, nullptr) << "no usage box";
		const std::wstring text = probe::message_box_text(box);
		EXPECT_EQ(text.rfind(L"Usage: lumo.exe [HOST PORT]", 0), 0u) << testing::PrintToString(text);
		EXPECT_NE(text.find(L"65535"), std::wstring::npos);
		EXPECT_EQ(probe::find_window(lumo.id(), L"Lumo", L"Lumo", 0), nullptr) << "no main window behind it";
		EXPECT_EQ(probe::find_window(lumo.id(), L"#32770", L"Connect to Relay", 0), nullptr) << "no connect dialog";
		ASSERT_TRUE(probe::press(box, IDOK));
		expect_exit(0);
		TearDown();
	}
}

TEST_F(ProgramTest, RelayThatClosesShowsOneErrorAndExitsWithOne) {
	Listener relay;
	start(L"127.0.0.1 " + relay.port());
	ASSERT_TRUE(relay.accept_within(TIMEOUT_MS));
	ASSERT_EQ(relay.read(HELLO_FRAME.size(), 2000), HELLO_FRAME);
	relay.drop();
	// Which of the two is seen depends on whether the close comes with a read or alone.
	expect_one_error({L"Server closed the connection.", L"Connection closed."}, 1);
}

TEST_F(ProgramTest, ClosingTheWindowWhileConnectedExitsWithZero) {
	Listener relay;
	start(L"localhost " + relay.port());
	ASSERT_TRUE(relay.accept_within(TIMEOUT_MS));
	ASSERT_EQ(relay.read(HELLO_FRAME.size(), 2000), HELLO_FRAME);
	close_and_expect_zero();
}

// The same paths against the test relay, which answers and closes the way the relay would.
class RelayProgramTest : public ProgramTest {
protected:
	void SetUp() override {
		if (!getenv("LUMO_RELAY_CONTROL"))
			GTEST_SKIP() << "no test relay (configure with LUMO_TEST_RELAY)";
		ASSERT_TRUE(relay.connect_from_env()) << relay.last_error();
		ASSERT_EQ(relay.call("reset"), "ok");
	}
	void connect() {
		start(L"127.0.0.1 " + std::to_wstring(relay.relay_port()));
		ASSERT_EQ(relay.call("wait_client timeout=20s"), "ok");
		ASSERT_EQ(relay.call("expect timeout=10s hello"), "#1 hello version=3 blob=\"\" value=0");
	}
	RelayControl relay;
};

// Answers go out while events are read; commands of the user's go out when the main loop wakes for
// the write event.
TEST_F(RelayProgramTest, HandshakeArrivesAndTheLoopSendsAnswersAndCommands) {
	connect();
	ASSERT_EQ(relay.call("response last"), "ok");
	ASSERT_EQ(relay.call("ping event_seq=42"), "ok");
	EXPECT_EQ(relay.call("expect timeout=10s ping_response"), "#2 ping_response event_seq=42");

	HWND window = main_window();
	ASSERT_NE(window, nullptr);
	PostMessageW(probe::child(window, 28), WM_CHAR, 'x', 1);
	EXPECT_EQ(relay.call("expect timeout=10s active"), "#3 active");
	close_and_expect_zero();
}

// The date-change timer: with a time zone whose midnight is seconds away, the day's date appears
// at the end of the view once midnight has passed, with no event from the relay.
TEST_F(RelayProgramTest, DateChangeTimerPrintsTheNewDateAfterMidnight) {
	const long long lead = 20;  // seconds from now to local midnight
	long long now = _time64(nullptr);
	long long offset = ((86400 - lead - now % 86400) % 86400 + 86400) % 86400;
	if (offset > 43200)
		offset -= 86400;
	long long magnitude = offset < 0 ? -offset : offset;
	wchar_t zone[64];
	// TZ gives the offset to add to local time to get UTC, so a zone ahead of UTC has a minus.
	swprintf(zone, 64, L"LUM%c%lld:%02lld:%02lld", offset >= 0 ? L'-' : L'+', magnitude / 3600, magnitude / 60 % 60,
		magnitude % 60);
	SetEnvironmentVariableW(L"TZ", zone);
	connect();
	SetEnvironmentVariableW(L"TZ", nullptr);
	ASSERT_EQ(relay.call("buffer_update \"#day\" channel server=\"s\""), "ok");
	ASSERT_EQ(relay.call("line \"#day\" \"before midnight\""), "ok");
	ASSERT_EQ(relay.call("buffer_activate \"#day\""), "ok");

	HWND window = main_window();
	ASSERT_NE(window, nullptr);
	HWND view = probe::child(window, 12);
	auto lines = [&] {
		std::vector<std::wstring> out;
		std::wstring text = probe::text_of(view), line;
		for (wchar_t c : text + L"\n") {
			if (c == L'\r' || c == L'\n') {
				if (!line.empty())
					out.push_back(line);
				line.clear();
			} else {
				line += c;
			}
		}
		return out;
	};
	DWORD start = GetTickCount();
	while (lines().empty() && GetTickCount() - start < TIMEOUT_MS)
		Sleep(100);
	ASSERT_LT(_time64(nullptr), now + lead - 1) << "Lumo took too long to start for this test";
	std::vector<std::wstring> before = lines();
	ASSERT_EQ(before.size(), 1u) << testing::PrintToString(before);
	EXPECT_NE(before[0].find(L"before midnight"), std::wstring::npos);

	// The day Lumo will print, worked out with the same runtime in the same zone.
	std::wstring assignment = std::wstring(L"TZ=") + zone;
	_wputenv(assignment.c_str());
	_tzset();
	setlocale(LC_ALL, "");
	__time64_t after_midnight = now + lead + 5;
	tm local = {};
	_localtime64_s(&local, &after_midnight);
	ASSERT_EQ(local.tm_hour, 0);
	wchar_t date[64] = {};
	wcsftime(date, 64, L"%x", &local);
	_wputenv(L"TZ=");
	_tzset();

	while (_time64(nullptr) < now + lead + 3)
		Sleep(200);
	std::vector<std::wstring> after;
	start = GetTickCount();
	do {
		after = lines();
		if (after.size() > 1)
			break;
		Sleep(200);
	} while (GetTickCount() - start < 5000);
	ASSERT_EQ(after.size(), 2u) << testing::PrintToString(after);
	EXPECT_EQ(after[0], before[0]);
	EXPECT_NE(after[1].find(date), std::wstring::npos) << testing::PrintToString(after[1]) << " for "
														 << testing::PrintToString(std::wstring(date));
	close_and_expect_zero();
}

TEST_F(RelayProgramTest, RelayClosingEndsWithOneError) {
	connect();
	ASSERT_EQ(relay.call("close"), "ok");
	expect_one_error({L"Server closed the connection.", L"Connection closed."}, 1);
}

TEST_F(RelayProgramTest, RelayErrorForTheHandshakeIsShownAndTheProgramGoesOn) {
	connect();
	ASSERT_EQ(relay.call("error last \"version not supported\""), "ok");
	HWND box = probe::find_message_box(lumo.id(), TIMEOUT_MS);
	ASSERT_NE(box, nullptr);
	EXPECT_EQ(probe::message_box_text(box), L"version not supported");
	probe::press(box, IDOK);
	Sleep(500);
	EXPECT_TRUE(lumo.running()) << "a relay's error for a command does not end the connection";
	close_and_expect_zero();
}

// The probe's named keys, which the demo's pictures are taken with, are real key presses: they reach
// the program's accelerators as a user's keys do, modifiers and all.
TEST_F(RelayProgramTest, ProbeKeysReachTheAcceleratorsAsAUsersKeysDo) {
	connect();
	ASSERT_EQ(relay.call("response last"), "ok");
	ASSERT_EQ(relay.call("buffer_update \"#a\" channel server=\"s\""), "ok");
	ASSERT_EQ(relay.call("buffer_activate \"#a\""), "ok");
	ASSERT_EQ(relay.call("ping"), "ok");
	ASSERT_NE(relay.call("expect timeout=10s ping_response").find("ping_response"), std::string::npos);
	HWND window = main_window();
	ASSERT_NE(window, nullptr);

	const struct {
		const wchar_t *keys;
		const char *command;
	} cases[] = {
		{L"alt+h", "buffer_log"},
		{L"alt+shift+h", "buffer_toggle_unimportant"},
		{L"ALT+Shift+H", "buffer_toggle_unimportant"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(probe::utf8(c.keys));
		ASSERT_TRUE(probe::bring_to_front(window));
		ASSERT_TRUE(probe::press_named_keys(c.keys));
		const std::string sent = relay.call(std::string("expect timeout=10s ") + c.command);
		EXPECT_NE(sent.find(c.command), std::string::npos) << sent;
	}
	for (const wchar_t *unknown : {L"alt+", L"hyper+h", L"alt+shift+hh", L""})
		EXPECT_FALSE(probe::press_named_keys(unknown)) << probe::utf8(unknown);
	close_and_expect_zero();
}

TEST_F(RelayProgramTest, UndecodableFrameEndsWithDeserializationFailed) {
	connect();
	ASSERT_EQ(relay.call("malformed trailing_bytes"), "ok");
	expect_one_error({L"Deserialization failed."}, 1);
}

// A screen reader in another process: every control has a name and a role, and the buffer list's
// owner-drawn items say what the list shows.
TEST_F(RelayProgramTest, AScreenReaderFindsEveryControlNamedAndTheListsItemsFromOutside) {
	connect();
	for (const char *step : {"buffer_update \"#alpha\" channel server=\"s\"", "buffer_update \"#beta\" channel server=\"s\"",
			 "buffer_activate \"#beta\"", "line \"#alpha\" \"one\""})
		ASSERT_EQ(relay.call(step), "ok") << step;
	HWND window = main_window();
	ASSERT_NE(window, nullptr);
	CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
	const std::vector<std::wstring> items = {L"#alpha, 1 unread", L"#beta, current"};
	probe::Accessible list;
	DWORD start = GetTickCount();
	do {
		list = probe::accessible_of(probe::child(window, 8));
		if (list.children == items) break;
		Sleep(100);
	} while (GetTickCount() - start < TIMEOUT_MS);
	EXPECT_EQ(list.children, items);
	EXPECT_EQ(list.selected, 2);

	struct Control {
		int id;
		const wchar_t *name;
		long role;
	};
	const Control controls[] = {
		{4, L"Topic", ROLE_SYSTEM_TEXT},
		{8, L"Buffers", ROLE_SYSTEM_LIST},
		{12, L"Messages in #beta", ROLE_SYSTEM_TEXT},
		{16, L"Log of #beta", ROLE_SYSTEM_TEXT},
		{28, L"Message to #beta", ROLE_SYSTEM_TEXT},
		{32, L"Find", ROLE_SYSTEM_TEXT},
		{36, L"Matches", ROLE_SYSTEM_STATICTEXT},
		{40, L"History of #beta", ROLE_SYSTEM_SCROLLBAR},
	};
	for (const Control &control : controls) {
		SCOPED_TRACE(testing::Message() << "the child " << control.id);
		probe::Accessible found = probe::accessible_of(probe::child(window, control.id));
		ASSERT_TRUE(found.found);
		EXPECT_EQ(found.name, control.name);
		EXPECT_EQ(found.role, control.role);
	}
	CoUninitialize();
	close_and_expect_zero();
}

}  // namespace
