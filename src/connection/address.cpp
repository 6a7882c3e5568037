/*
 * Checks a port as text and words a failure, both from the arguments alone.
 */
#include "connection/address.h"

std::wstring relay_port_problem(const std::wstring &port) {
	if (port.empty())
		return L"No port was given. The port is a number from 1 to 65535.";
	bool digits = true;
	for (wchar_t unit : port)
		digits = digits && unit >= L'0' && unit <= L'9';
	// One non-digit, as in -1, makes it a service name, which passes.
	if (!digits)
		return {};
	// Leading zeros are allowed; a longer number is out of range whatever its digits.
	size_t first = port.find_first_not_of(L'0');
	// 00080 leaves 80; 000 leaves nothing, so value stays 0 and is refused.
	const std::wstring significant = first == std::wstring::npos ? std::wstring() : port.substr(first);
	unsigned long value = 0;
	// Five digits reach at most 99999, so value cannot overflow.
	if (significant.size() <= 5)
		for (wchar_t unit : significant)
			value = value * 10 + unsigned(unit - L'0');
	if (significant.size() > 5 || value < 1 || value > 65535)
		return L"The port \"" + port + L"\" is not a number from 1 to 65535.";
	return {};
}

std::wstring relay_failure_text(const std::wstring &what, const std::wstring &host, const std::wstring &port,
	const std::wstring &reason) {
	std::wstring text = what + L"\n\nHost: " + host + L"\nPort: " + port;
	std::wstring why = reason;
	while (!why.empty() && (why.back() == L'\n' || why.back() == L'\r' || why.back() == L' '))
		why.pop_back();
	// A reason of only spaces and line breaks adds no line.
	if (!why.empty())
		text += L"\n" + why;
	return text;
}
