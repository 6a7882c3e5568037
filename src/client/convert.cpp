// Formatted items into stored runs: the state that formatting items change, a run's format stored
// whenever a text item follows a change of it.
#include "client/convert.h"

namespace {

// 16 entries of 12 bits, one hexadecimal digit per component: red, green, blue.
const unsigned short kBasePalette[16] = {
	0x000, 0x800, 0x080, 0x880, 0x008, 0x808, 0x088, 0xCCC,
	0x888, 0xF00, 0x0F0, 0xFF0, 0x00F, 0xF0F, 0x0FF, 0xFFF,
};

uint32_t bgr(unsigned red, unsigned green, unsigned blue) { return red | green << 8 | blue << 16; }

// Levels of the 6 x 6 x 6 cube: 0, 95, 135, 175, 215, 255.
unsigned cube_component(int level) { return level ? unsigned(55 + 40 * level) : 0; }

// Negative indices say "default"; indices above 255 name no palette entry and show the automatic
// colour as well.
uint32_t wire_colour(short index) { return index >= 0 && index <= 255 ? convert_color(index) : RunFormat::automatic; }

void apply_item(const Relay::ItemData *item, RunFormat &format) {
	if (!item) return;
	switch (item->item) {
	case Relay::Item::RESET: format = RunFormat(); break;
	case Relay::Item::FLIP_BOLD: format.bold = !format.bold; break;
	case Relay::Item::FLIP_ITALIC: format.italic = !format.italic; break;
	case Relay::Item::FLIP_UNDERLINE: format.underline = !format.underline; break;
	case Relay::Item::FLIP_CROSSED_OUT: format.crossed_out = !format.crossed_out; break;
	case Relay::Item::FLIP_INVERSE: format.inverse = !format.inverse; break;
	case Relay::Item::FLIP_MONOSPACE: format.monospace = !format.monospace; break;
	case Relay::Item::FG_COLOR:
		if (auto fg = dynamic_cast<const Relay::ItemData_FgColor *>(item)) format.foreground = wire_colour(fg->color);
		break;
	case Relay::Item::BG_COLOR:
		if (auto bg = dynamic_cast<const Relay::ItemData_BgColor *>(item)) format.background = wire_colour(bg->color);
		break;
	default: break;
	}
}

}  // namespace

std::wstring convert_text_for_control(std::wstring text) {
	for (wchar_t &unit : text)
		if (unit == L'\0') unit = L'\xFFFD';
	return text;
}

uint32_t convert_color(short index) {
	if (index >= 0 && index <= 15) {
		const unsigned rgb = kBasePalette[index];
		return bgr(((rgb >> 8) & 0xF) * 17, ((rgb >> 4) & 0xF) * 17, (rgb & 0xF) * 17);
	}
	if (index >= 16 && index <= 231) {
		const int k = index - 16;
		return bgr(cube_component(k / 36), cube_component((k / 6) % 6), cube_component(k % 6));
	}
	if (index >= 232 && index <= 255) {
		const unsigned grey = unsigned(8 + 10 * (index - 232));
		return bgr(grey, grey, grey);
	}
	// Outside the palette. Conversion never asks for these (it shows the automatic colour instead);
	// black keeps the function total.
	return bgr(0, 0, 0);
}

BufferLineItems convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &items) {
	BufferLineItems::Builder runs;
	RunFormat format;
	// A run's format is looked up in the table only when a formatting item changed it since the last run.
	bool changed = true;
	uint32_t index = 0;
	for (const auto &item : items) {
		// The tag first: a cast to a member of a virtual base costs more than the rest of an item.
		auto text = item && item->item == Relay::Item::TEXT ? dynamic_cast<const Relay::ItemData_Text *>(item.get())
		                                                    : nullptr;
		if (!text) {
			apply_item(item.get(), format);
			changed = true;
			continue;
		}
		if (changed) index = store_format(format);
		changed = false;
		// U+0000 would end the text a control is given; most runs have none and are taken as they are.
		if (text->text.find(L'\0') == std::wstring::npos)
			runs.append(index, text->text);
		else
			runs.append(index, convert_text_for_control(text->text));
	}
	return runs.finish();
}

BufferLine convert_buffer_line(const Relay::EventData_BufferLine &line) {
	BufferLine stored;
	stored.leaked = false;
	stored.is_unimportant = line.is_unimportant;
	stored.is_highlight = line.is_highlight;
	stored.rendition = line.rendition;
	stored.when = line.when;
	stored.items = convert_items(line.items);
	return stored;
}
