// Formatted items into rich-text runs. Every run has a whole character format (kept once in the shared
// table), so a view only applies it and inserts the text; conversion happens once, when a line or
// topic arrives.
#include "ui/view/richtext.h"

#include <cstring>
#include <utility>

#include "ui/shell/theme.h"

namespace {

// The monospace face that FLIP_MONOSPACE switches to.
const wchar_t kMonospaceFace[] = L"Courier New";

// 16 entries of 12 bits, one hexadecimal digit per component: red, green, blue.
const unsigned short kBasePalette[16] = {
	0x000, 0x800, 0x080, 0x880, 0x008, 0x808, 0x088, 0xCCC,
	0x888, 0xF00, 0x0F0, 0xFF0, 0x00F, 0xF0F, 0x0FF, 0xFFF,
};

// Levels of the 6 x 6 x 6 cube: 0, 95, 135, 175, 215, 255.
BYTE cube_component(int level) { return static_cast<BYTE>(level ? 55 + 40 * level : 0); }

// Clears the whole field first so that equal formats stay equal byte for byte.
void set_face(CHARFORMAT2W &format, const wchar_t *face) {
	wchar_t copy[LF_FACESIZE] = {};
	lstrcpynW(copy, face, LF_FACESIZE);
	std::memcpy(format.szFaceName, copy, sizeof copy);
}

}  // namespace

std::wstring convert_text_for_control(std::wstring text) {
	for (wchar_t &unit : text)
		if (unit == L'\0')
			unit = L'\xFFFD';
	return text;
}

COLORREF convert_color(short index) {
	if (index >= 0 && index <= 15) {
		unsigned rgb = kBasePalette[index];
		return RGB(((rgb >> 8) & 0xF) * 17, ((rgb >> 4) & 0xF) * 17, (rgb & 0xF) * 17);
	}
	if (index >= 16 && index <= 231) {
		int k = index - 16;
		return RGB(cube_component(k / 36), cube_component((k / 6) % 6), cube_component(k % 6));
	}
	if (index >= 232 && index <= 255) {
		BYTE grey = static_cast<BYTE>(8 + 10 * (index - 232));
		return RGB(grey, grey, grey);
	}
	// Outside the palette. convert_item_formatting never asks for these (it shows the
	// automatic colour instead); black keeps the function total.
	return RGB(0, 0, 0);
}

CHARFORMAT2W default_charformat() {
	CHARFORMAT2W format = {};
	format.cbSize = sizeof format;
	format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_LINK | CFM_BACKCOLOR |
		CFM_FACE | CFM_COLOR;
	format.dwEffects = CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR;
	// lfFaceName need not be terminated within its 32 characters; lstrcpynW cuts and terminates.
	wchar_t face[LF_FACESIZE + 1] = {};
	for (int i = 0; i < LF_FACESIZE; i++)
		face[i] = g.font_description.lfFaceName[i];
	set_face(format, face);
	return format;
}

// `plain` is default_charformat(), which a caller converting many items makes once.
static void apply_item(const Relay::ItemData *item, CHARFORMAT2W &format, bool &inverse, const CHARFORMAT2W &plain) {
	if (!item)
		return;
	switch (item->item) {
	case Relay::Item::RESET:
		format = plain;
		inverse = false;
		break;
	case Relay::Item::FLIP_BOLD:
		format.dwEffects ^= CFE_BOLD;
		break;
	case Relay::Item::FLIP_ITALIC:
		format.dwEffects ^= CFE_ITALIC;
		break;
	case Relay::Item::FLIP_UNDERLINE:
		format.dwEffects ^= CFE_UNDERLINE;
		break;
	case Relay::Item::FLIP_CROSSED_OUT:
		format.dwEffects ^= CFE_STRIKEOUT;
		break;
	case Relay::Item::FLIP_INVERSE:
		inverse = !inverse;
		break;
	case Relay::Item::FLIP_MONOSPACE:
		if (lstrcmpW(format.szFaceName, plain.szFaceName) == 0)
			set_face(format, kMonospaceFace);
		else
			set_face(format, plain.szFaceName);
		break;
	case Relay::Item::FG_COLOR:
		if (auto fg = dynamic_cast<const Relay::ItemData_FgColor *>(item)) {
			// Indices above 255 name no palette entry; they show the automatic colour,
			// like the negative "default" value.
			if (fg->color >= 0 && fg->color <= 255) {
				format.dwEffects &= ~CFE_AUTOCOLOR;
				format.crTextColor = convert_color(fg->color);
			} else {
				format.dwEffects |= CFE_AUTOCOLOR;
			}
		}
		break;
	case Relay::Item::BG_COLOR:
		if (auto bg = dynamic_cast<const Relay::ItemData_BgColor *>(item)) {
			if (bg->color >= 0 && bg->color <= 255) {
				format.dwEffects &= ~CFE_AUTOBACKCOLOR;
				format.crBackColor = convert_color(bg->color);
			} else {
				format.dwEffects |= CFE_AUTOBACKCOLOR;
			}
		}
		break;
	default:
		break;
	}
}

void convert_item_formatting(const Relay::ItemData *item, CHARFORMAT2W &format, bool &inverse) {
	apply_item(item, format, inverse, default_charformat());
}

BufferLineItems convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &items) {
	BufferLineItems::Builder runs;
	const CHARFORMAT2W plain = default_charformat();
	CHARFORMAT2W format = plain;
	bool inverse = false;
	// A run's format is looked up in the table only when a formatting item changed it since the last run.
	bool changed = true;
	uint32_t index = 0;
	for (const auto &item : items) {
		// The tag first: a cast to a member of a virtual base costs more than the rest of an item.
		auto text = item && item->item == Relay::Item::TEXT ? dynamic_cast<const Relay::ItemData_Text *>(item.get())
		                                                    : nullptr;
		if (!text) {
			apply_item(item.get(), format, inverse, plain);
			changed = true;
			continue;
		}
		if (changed && !inverse) {
			index = store_format(format);
		} else if (changed) {
			// Automatic colours have no value to swap, so the view's colours in the theme (the system's
			// in the light theme) stand in; they are read now and kept in the run's format.
			CHARFORMAT2W inverted = format;
			std::swap(inverted.crTextColor, inverted.crBackColor);
			inverted.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
			if (format.dwEffects & CFE_AUTOCOLOR)
				inverted.crBackColor = theme_colour(ThemeColour::view_text);
			if (format.dwEffects & CFE_AUTOBACKCOLOR)
				inverted.crTextColor = theme_colour(ThemeColour::view);
			index = store_format(inverted);
		}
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
