// Reading and writing the composite fields that several members share: tags, item lists and
// string lists. Private to the schema's own source files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/unions.h"

namespace Relay {

template <typename Tag>
bool append_tag(CorvidXDR::Writer &writer, Tag tag) {
	return writer.append(static_cast<int8_t>(tag));
}

// Reads a list's element count. The schema sets no bound on counts, but every element takes at
// least `smallest` bytes, so a count the remaining bytes cannot hold fails here, before anything
// is set aside for it; what the caller reserves is then bounded by the frame.
bool read_list_count(CorvidXDR::Reader &reader, uint64_t smallest, uint32_t &count);

bool read_item_list(CorvidXDR::Reader &reader, std::vector<std::unique_ptr<ItemData>> &items);
bool append_item_list(CorvidXDR::Writer &writer, const std::vector<std::unique_ptr<ItemData>> &items);

bool read_string_list(CorvidXDR::Reader &reader, std::vector<std::wstring> &strings);
bool append_string_list(CorvidXDR::Writer &writer, const std::vector<std::wstring> &strings);

// A byte run is written as its count and then each byte.
bool append_bytes(CorvidXDR::Writer &writer, const std::vector<uint8_t> &bytes);

}  // namespace Relay
