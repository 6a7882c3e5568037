// The relay's address as the user gives it, checked before anything is sent, and the words a failure
// to reach it is reported in. Portable: no socket is needed for either.
#pragma once

#include <string>

// Why `port` cannot be the relay's port, or empty when it can. A port given as digits must be a number
// from 1 to 65 535: the resolver takes larger ones modulo 65 536 (99999 would connect to 34463), and
// 0 is no port to connect to. An empty port names nothing. Anything else is a service name, which the
// resolver looks up.
std::wstring relay_port_problem(const std::wstring &port);

// The text of a box for an address that could not be reached: `what` as its first line, then the host
// and port tried, then the system's reason when there is one (its line breaks at the end taken off).
std::wstring relay_failure_text(const std::wstring &what, const std::wstring &host, const std::wstring &port,
	const std::wstring &reason);
