/*
 * Encodes and decodes counted lists: a 32-bit count, then the elements. The readers check the
 * count against the bytes left before they reserve, and stop at the first element that fails. The
 * writers refuse sizes over 32 bits and put the count out first, so a later failure leaves a
 * partial list in the writer.
 */
#include "relay/fields.h"

namespace Relay {

bool read_list_count(CorvidXDR::Reader &reader, uint64_t smallest, uint32_t &count) {
	// The division needs `smallest` above 0. With 10 bytes left and 4 per element, 10 / 4 = 2: a
	// count of 2 passes, 3 fails.
	return reader.read(count) && count <= reader.remaining / smallest;
}

bool read_item_list(CorvidXDR::Reader &reader, std::vector<std::unique_ptr<ItemData>> &items) {
	items.clear();
	uint32_t count = 0;
	if (!read_list_count(reader, 1, count))  // a tag byte at least
		return false;
	items.reserve(count);
	for (uint32_t i = 0; i < count; i++) {
		auto item = readItemData(reader);
		// Items decoded before the failure stay in the vector.
		if (!item)
			return false;
		items.push_back(std::move(item));
	}
	return true;
}

bool append_item_list(CorvidXDR::Writer &writer, const std::vector<std::unique_ptr<ItemData>> &items) {
	// Without this check a size of 0x100000000 would be cast to a count of 0.
	if (items.size() > 0xFFFFFFFFu)
		return false;
	writer.append(static_cast<uint32_t>(items.size()));
	for (const auto &item : items)
		if (!item || !item->serialize(writer))
			return false;
	return true;
}

bool read_string_list(CorvidXDR::Reader &reader, std::vector<std::wstring> &strings) {
	strings.clear();
	uint32_t count = 0;
	if (!read_list_count(reader, 4, count))  // a byte count at least
		return false;
	strings.reserve(count);
	for (uint32_t i = 0; i < count; i++) {
		std::wstring string;
		if (!reader.read(string))
			return false;
		strings.push_back(std::move(string));
	}
	return true;
}

bool append_string_list(CorvidXDR::Writer &writer, const std::vector<std::wstring> &strings) {
	if (strings.size() > 0xFFFFFFFFu)
		return false;
	writer.append(static_cast<uint32_t>(strings.size()));
	for (const auto &string : strings)
		if (!writer.append(string))
			return false;
	return true;
}

bool append_bytes(CorvidXDR::Writer &writer, const std::vector<uint8_t> &bytes) {
	if (bytes.size() > 0xFFFFFFFFu)
		return false;
	writer.append(static_cast<uint32_t>(bytes.size()));
	writer.data.insert(writer.data.end(), bytes.begin(), bytes.end());
	return true;
}

}  // namespace Relay
