// The relay's address as the user gives it: ports refused before anything is sent, and the text of a
// failure to reach it.
#include <gtest/gtest.h>

#include <string>

#include "connection/address.h"

namespace {

TEST(RelayAddress, APortGivenAsANumberMustBeOneTo65535) {
	struct Case {
		const wchar_t *port;
		const wchar_t *problem;  // empty: taken
	} cases[] = {
		{L"9000", L""},
		{L"1", L""},
		{L"65535", L""},
		{L"009000", L""},
		{L"http", L""},  // a service name, for the resolver to look up
		{L"99999", L"The port \"99999\" is not a number from 1 to 65535."},
		{L"65536", L"The port \"65536\" is not a number from 1 to 65535."},
		{L"0", L"The port \"0\" is not a number from 1 to 65535."},
		{L"000", L"The port \"000\" is not a number from 1 to 65535."},
		{L"18446744073709551617", L"The port \"18446744073709551617\" is not a number from 1 to 65535."},
		{L"", L"No port was given. The port is a number from 1 to 65535."},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.port, c.port + std::wstring(c.port).size()));
		EXPECT_EQ(relay_port_problem(c.port), c.problem);
	}
}

TEST(RelayAddress, AFailureNamesTheHostThePortAndTheReason) {
	EXPECT_EQ(relay_failure_text(L"Connection failed.", L"127.0.0.1", L"1",
		L"No connection could be made because the target machine actively refused it.\r\n"),
		L"Connection failed.\n\nHost: 127.0.0.1\nPort: 1\n"
		L"No connection could be made because the target machine actively refused it.");
	EXPECT_EQ(relay_failure_text(L"Host not found.", L"nowhere.invalid", L"9000", L""),
		L"Host not found.\n\nHost: nowhere.invalid\nPort: 9000");
}

}  // namespace
