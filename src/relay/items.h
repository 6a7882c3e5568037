// A buffer line and the formatted-text items it is made of (also used for channel topics).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/unions.h"

namespace Relay {

struct EventData_BufferLine : virtual EventData {
	std::wstring buffer_name;
	bool leak_to_active = false;  // also shown, greyed, in the current buffer
	bool is_unimportant = false;
	bool is_highlight = false;
	Rendition rendition = {};  // never 0 once decoded; may lie beyond ACTION
	uint64_t when = 0;  // milliseconds since 1970-01-01 00:00 UTC
	std::vector<std::unique_ptr<ItemData>> items;

	EventData_BufferLine() { event = Event::BUFFER_LINE; }
	~EventData_BufferLine() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_Text : virtual ItemData {
	std::wstring text;

	ItemData_Text() { item = Item::TEXT; }
	~ItemData_Text() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// Every attribute back to its default.
struct ItemData_Reset : virtual ItemData {
	ItemData_Reset() { item = Item::RESET; }
	~ItemData_Reset() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FgColor : virtual ItemData {
	int16_t color = 0;  // below 0 the default, 0 to 255 a palette index

	ItemData_FgColor() { item = Item::FG_COLOR; }
	~ItemData_FgColor() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_BgColor : virtual ItemData {
	int16_t color = 0;  // below 0 the default, 0 to 255 a palette index

	ItemData_BgColor() { item = Item::BG_COLOR; }
	~ItemData_BgColor() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

// The FLIP items toggle an attribute; two of a kind cancel.
struct ItemData_FlipBold : virtual ItemData {
	ItemData_FlipBold() { item = Item::FLIP_BOLD; }
	~ItemData_FlipBold() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FlipItalic : virtual ItemData {
	ItemData_FlipItalic() { item = Item::FLIP_ITALIC; }
	~ItemData_FlipItalic() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FlipUnderline : virtual ItemData {
	ItemData_FlipUnderline() { item = Item::FLIP_UNDERLINE; }
	~ItemData_FlipUnderline() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FlipInverse : virtual ItemData {
	ItemData_FlipInverse() { item = Item::FLIP_INVERSE; }
	~ItemData_FlipInverse() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FlipCrossedOut : virtual ItemData {
	ItemData_FlipCrossedOut() { item = Item::FLIP_CROSSED_OUT; }
	~ItemData_FlipCrossedOut() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};

struct ItemData_FlipMonospace : virtual ItemData {
	ItemData_FlipMonospace() { item = Item::FLIP_MONOSPACE; }
	~ItemData_FlipMonospace() override = default;
	bool serialize(CorvidXDR::Writer &writer) const override;
	bool deserialize(CorvidXDR::Reader &reader) override;
};
}  // namespace Relay
