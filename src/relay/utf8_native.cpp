// The strict UTF-8 conversions where the system has none to offer. In-memory text holds one UTF-16
// code unit per element even where wchar_t is 32 bits wide, so that positions and lengths mean the
// same on every platform.
#include "relay/xdr.h"

namespace CorvidXDR {

namespace {

bool continuation(uint8_t byte) {
	return (byte & 0xC0) == 0x80;
}

void push_code_point(std::wstring &wide, uint32_t code_point) {
	if (code_point < 0x10000) {
		wide.push_back(static_cast<wchar_t>(code_point));
	} else {
		code_point -= 0x10000;
		wide.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
		wide.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
	}
}

}  // namespace

bool utf8_to_wstring(const uint8_t *utf8, uint64_t length, std::wstring &wide) {
	wide.clear();
	if (length == 0)
		return true;
	if (length > 0x7FFFFFFF)
		return false;

	std::wstring result;
	result.reserve(static_cast<size_t>(length));
	for (uint64_t i = 0; i < length;) {
		uint8_t lead = utf8[i];
		if (lead < 0x80) {
			result.push_back(static_cast<wchar_t>(lead));
			i++;
			continue;
		}

		// The range of the second byte rules out overlong forms, surrogates and values above
		// U+10FFFF in one place; the later bytes are plain continuation bytes.
		size_t size = 0;
		uint8_t low = 0x80, high = 0xBF;
		uint32_t code_point = 0;
		if (lead >= 0xC2 && lead <= 0xDF) {
			size = 2, code_point = lead & 0x1F;
		} else if (lead >= 0xE0 && lead <= 0xEF) {
			size = 3, code_point = lead & 0x0F;
			if (lead == 0xE0)
				low = 0xA0;
			else if (lead == 0xED)
				high = 0x9F;
		} else if (lead >= 0xF0 && lead <= 0xF4) {
			size = 4, code_point = lead & 0x07;
			if (lead == 0xF0)
				low = 0x90;
			else if (lead == 0xF4)
				high = 0x8F;
		} else {
			return false;
		}

		if (length - i < size || utf8[i + 1] < low || utf8[i + 1] > high)
			return false;
		for (size_t k = 1; k < size; k++) {
			if (!continuation(utf8[i + k]))
				return false;
			code_point = code_point << 6 | (utf8[i + k] & 0x3F);
		}
		push_code_point(result, code_point);
		i += size;
	}
	wide = std::move(result);
	return true;
}

bool wstring_to_utf8(const std::wstring &wide, std::string &utf8) {
	utf8.clear();
	if (wide.empty())
		return true;
	if (wide.size() > 0x7FFFFFFF)
		return false;

	std::string result;
	result.reserve(wide.size());
	for (size_t i = 0; i < wide.size(); i++) {
		// Anything beyond 16 bits (or negative, where wchar_t is signed) is no code unit at all.
		auto unit = static_cast<uint32_t>(wide[i]);
		uint32_t code_point = unit;
		if (unit > 0xFFFF || (unit >= 0xDC00 && unit <= 0xDFFF))
			return false;
		if (unit >= 0xD800 && unit <= 0xDBFF) {
			if (i + 1 == wide.size())
				return false;
			auto next = static_cast<uint32_t>(wide[i + 1]);
			if (next < 0xDC00 || next > 0xDFFF)
				return false;
			code_point = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
			i++;
		}

		if (code_point < 0x80) {
			result.push_back(static_cast<char>(code_point));
		} else if (code_point < 0x800) {
			result.push_back(static_cast<char>(0xC0 | code_point >> 6));
			result.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
		} else if (code_point < 0x10000) {
			result.push_back(static_cast<char>(0xE0 | code_point >> 12));
			result.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
			result.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
		} else {
			result.push_back(static_cast<char>(0xF0 | code_point >> 18));
			result.push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
			result.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
			result.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
		}
	}
	utf8 = std::move(result);
	return true;
}

}  // namespace CorvidXDR
