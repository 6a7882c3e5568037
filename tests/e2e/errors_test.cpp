// The ways a run can end: each failure shows one message box over the window and ends with exit
// code 1; leaving the connect dialog without connecting ends with 0 and no box.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "connection/address.h"
#include "tests/e2e/session.h"
#include "tests/fixture/closed_port.h"

namespace e2e {
namespace {

const wchar_t UNRESOLVABLE[] = L"relay.invalid";

// What the resolver says about a name that does not resolve, asked the way the program asks.
std::wstring resolver_text() {
	WSADATA data = {};
	WSAStartup(MAKEWORD(2, 2), &data);
	ADDRINFOW hints = {}, *addresses = nullptr;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	int code = GetAddrInfoW(UNRESOLVABLE, L"9000", &hints, &addresses);
	if (addresses)
		FreeAddrInfoW(addresses);
	WSACleanup();
	return code ? relay_failure_text(system_text(code), UNRESOLVABLE, L"9000", L"") : L"<resolved>";
}

class ErrorsTest : public LumoTest {
protected:
	// The connect dialog, in front, with the focus in its host field.
	HWND dialog() {
		HWND d = wait_top_window(lumo.id(), L"#32770", L"Connect to Relay", TIMEOUT_MS);
		EXPECT_NE(d, nullptr) << "no connect dialog";
		if (!d)
			return nullptr;
		EXPECT_TRUE(bring_to_front(d));
		EXPECT_TRUE(wait_for([&] { return focus_of(d) == GetDlgItem(d, 22); }, TIMEOUT_MS)) << "focus";
		return d;
	}
};

TEST_F(ErrorsTest, AHostThatDoesNotResolveShowsTheResolversText) {
	std::wstring expected = resolver_text();
	ASSERT_NE(expected, L"<resolved>");
	ASSERT_NO_FATAL_FAILURE(start(std::wstring(UNRESOLVABLE) + L" 9000"));
	ASSERT_NO_FATAL_FAILURE(find_windows());
	expect_fatal({expected});
}

TEST_F(ErrorsTest, AHostTypedIntoTheDialogThatDoesNotResolve) {
	std::wstring expected = resolver_text();
	ASSERT_NO_FATAL_FAILURE(start(L""));
	ASSERT_NO_FATAL_FAILURE(find_windows());
	HWND d = dialog();
	ASSERT_NE(d, nullptr);
	type_text(UNRESOLVABLE);
	press_key(VK_TAB);
	type_text(L"9000");
	press_key(VK_RETURN);
	ASSERT_TRUE(wait_for([&] { return !IsWindow(d); }, TIMEOUT_MS));
	expect_fatal({expected});
}

TEST_F(ErrorsTest, APortNobodyListensOnFailsTheConnection) {
	const std::wstring port = std::to_wstring(closed_loopback_port());
	ASSERT_NO_FATAL_FAILURE(start(L"127.0.0.1 " + port));
	ASSERT_NO_FATAL_FAILURE(find_windows());
	expect_fatal({relay_failure_text(L"Connection failed.", L"127.0.0.1", port, system_text(WSAECONNREFUSED))});
}

TEST_F(ErrorsTest, TheRelayEndingTheConnectionEndsTheProgram) {
	struct Case {
		const char *step;
		std::vector<std::wstring> texts;
	};
	// Whether the end is seen by a read or as a close of its own depends on how it reaches the socket;
	// Wine reports a reset as a close without an error code, where Windows gives the reset's code.
	const Case cases[] = {
		{"close", {L"Server closed the connection.", L"Connection closed."}},
		{"shutdown", {L"Server closed the connection.", L"Connection closed."}},
		{"close abort", {system_text(WSAECONNRESET), system_text(WSAECONNABORTED), L"Connection closed."}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.step);
		ASSERT_EQ(relay.call("reset"), "ok");
		ASSERT_NO_FATAL_FAILURE(connect());
		steps({R"(buffer_update "#chan" channel server="srv")", R"(buffer_activate "#chan")"});
		ASSERT_TRUE(wait_text(w.status, L"#chan"));
		step(c.step);
		expect_fatal(c.texts);
	}
}

TEST_F(ErrorsTest, LeavingTheDialogWithoutConnectingEndsWithZero) {
	struct Case {
		const char *how;
		const wchar_t *arguments;
		void (*leave)(HWND dialog);
	};
	const Case cases[] = {
		{"Escape", L"", [](HWND) { press_key(VK_ESCAPE); }},
		{"Alt+x for Exit, a single argument is no host", L"just-one",
			[](HWND) {
				type_text(L"127.0.0.1");
				press_key('X', {VK_MENU});
			}},
		{"Tab to Exit and Space", L"", [](HWND) {
			 // Host, port, Connect, Exit.
			 for (int i = 0; i < 3; i++)
				 press_key(VK_TAB);
			 press_key(VK_SPACE);
		 }},
		{"the close box", L"", [](HWND d) { system_command(d, SC_CLOSE); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.how);
		ASSERT_NO_FATAL_FAILURE(start(c.arguments));
		HWND d = dialog();
		ASSERT_NE(d, nullptr);
		EXPECT_EQ(text_of(GetDlgItem(d, 22)), L"");
		EXPECT_EQ(text_of(GetDlgItem(d, 23)), L"");
		c.leave(d);
		DWORD code = 12345;
		bool ended = wait_for(
			[&] {
				for (HWND other : top_windows(lumo.id(), L"#32770"))
					EXPECT_EQ(other, d) << "a message box: " << utf8(message_box_text(other));
				return lumo.wait_exit(0, code);
			},
			TIMEOUT_MS);
		ASSERT_TRUE(ended) << "still running";
		EXPECT_EQ(code, 0u);
		EXPECT_EQ(relay.call("wait_client timeout=0").compare(0, 13, "error timeout"), 0) << "no connection was made";
	}
}

}  // namespace
}  // namespace e2e
