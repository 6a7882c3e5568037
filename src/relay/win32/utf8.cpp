// The strict UTF-8 conversions through the system's own converter. Decoding converts once into room
// for the longest result; encoding asks once for the length, then converts into a string of that size.
#include <windows.h>

#include "relay/xdr.h"

namespace CorvidXDR {

bool utf8_to_wstring(const uint8_t *utf8, uint64_t length, std::wstring &wide) {
	wide.clear();
	if (length == 0)
		return true;
	if (length > 0x7FFFFFFF)
		return false;

	// UTF-8 never takes fewer bytes than UTF-16 code units, so the bytes' count is room enough for
	// one conversion. The ASCII at the front, most text on the wire, needs no converter at all; a
	// multi-byte sequence never starts there.
	wide.resize(static_cast<size_t>(length));
	size_t ascii = 0;
	while (ascii < length && utf8[ascii] < 0x80) {
		wide[ascii] = static_cast<wchar_t>(utf8[ascii]);
		ascii++;
	}
	if (ascii == length)
		return true;
	auto input = reinterpret_cast<LPCCH>(utf8 + ascii);
	const int rest = static_cast<int>(length - ascii);
	const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, input, rest, &wide[ascii], rest);
	if (size <= 0) {
		wide.clear();
		return false;
	}
	wide.resize(ascii + static_cast<size_t>(size));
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
