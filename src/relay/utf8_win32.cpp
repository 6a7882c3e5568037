// The strict UTF-8 conversions through the system's own converter: each asks once for the length,
// then converts into a string of that size.
#include <windows.h>

#include "relay/xdr.h"

namespace CorvidXDR {

bool utf8_to_wstring(const uint8_t *utf8, uint64_t length, std::wstring &wide) {
	wide.clear();
	if (length == 0)
		return true;
	if (length > 0x7FFFFFFF)
		return false;

	auto input = reinterpret_cast<LPCCH>(utf8);
	auto input_length = static_cast<int>(length);
	int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, input, input_length, nullptr, 0);
	if (size <= 0)
		return false;
	wide.resize(static_cast<size_t>(size));
	if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, input, input_length, &wide[0], size)) {
		wide.clear();
		return false;
	}
	return true;
}

bool wstring_to_utf8(const std::wstring &wide, std::string &utf8) {
	utf8.clear();
	if (wide.empty())
		return true;
	if (wide.size() > 0x7FFFFFFF)
		return false;

	auto input_length = static_cast<int>(wide.size());
	int size = WideCharToMultiByte(
		CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), input_length, nullptr, 0, nullptr, nullptr);
	if (size <= 0)
		return false;
	utf8.resize(static_cast<size_t>(size));
	if (!WideCharToMultiByte(
			CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), input_length, &utf8[0], size, nullptr, nullptr)) {
		utf8.clear();
		return false;
	}
	return true;
}

}  // namespace CorvidXDR
