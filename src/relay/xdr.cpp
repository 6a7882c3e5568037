// The parts of the codec that are not templates. The UTF-8 conversions live in the platform's
// sibling file (utf8_native.cpp, or win32/utf8.cpp on Windows).
#include "relay/xdr.h"

namespace CorvidXDR {

bool Reader::read(bool &value) {
	uint8_t byte = 0;
	if (!read(byte))
		return false;
	value = byte != 0;
	return true;
}

bool Reader::read(std::wstring &value) {
	uint32_t length = 0;
	if (!read(length) || remaining < length)
		return false;
	if (!utf8_to_wstring(cursor, length, value))
		return false;
	cursor += length;
	remaining -= length;
	return true;
}

bool Reader::read(std::vector<uint8_t> &value) {
	uint32_t length = 0;
	if (!read(length) || remaining < length)
		return false;
	value.assign(cursor, cursor + length);
	cursor += length;
	remaining -= length;
	return true;
}

bool Writer::append(int8_t value) {
	data.push_back(static_cast<uint8_t>(value));
	return true;
}

bool Writer::append(uint8_t value) {
	data.push_back(value);
	return true;
}

bool Writer::append(bool value) {
	data.push_back(value ? 1 : 0);
	return true;
}

bool Writer::append(const std::wstring &value) {
	if (value.size() > 0xFFFFFFFFu)
		return false;
	std::string utf8;
	if (!wstring_to_utf8(value, utf8))
		return false;
	// Up to three bytes per code unit: text the conversion accepts can still be too long for the
	// 32-bit count, which would otherwise wrap and corrupt the message.
	if (utf8.size() > 0xFFFFFFFFu)
		return false;
	append(static_cast<uint32_t>(utf8.size()));
	data.insert(data.end(), utf8.begin(), utf8.end());
	return true;
}

}  // namespace CorvidXDR
