// A stored line keeps an index into the shared table of run formats, in the mirror's own terms, instead
// of a complete character format per run. Mapped and printed, it must look exactly as the complete
// formats that its items make, for every rendition, every colour of the palette as text and as
// background, every effect, inverse and the monospace face, leaked or not, whether the view is rebuilt
// or the line printed as it arrives.
#include <windows.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/contrast.h"
#include "client/convert.h"
#include "client/lines.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/view/view_support.h"
#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

namespace {

using Rendition = Relay::Rendition;
using make::Items;

using make::bg;
using make::bold;
using make::crossed;
using make::fg;
using make::inverse;
using make::italic;
using make::mono;
using make::reset;
using make::text;
using make::underline;

// The runs as they were once kept: each with the complete format that the formatting items before it
// make when applied to one character format as they come, inverse swapping the colours (the system's
// for automatic ones), and wire colours made readable.
struct WholeRun {
	CHARFORMAT2W format;
	std::wstring text;
};

void apply_whole(const Relay::ItemData &item, const CHARFORMAT2W &plain, CHARFORMAT2W &format, bool &inverted) {
	auto colour = [](short index, DWORD automatic, DWORD &effects, COLORREF &value) {
		if (index < 0 || index > 255) {
			effects |= automatic;
			return;
		}
		effects &= ~automatic;
		value = convert_color(index);
	};
	switch (item.item) {
	case Relay::Item::RESET:
		format = plain;
		inverted = false;
		break;
	case Relay::Item::FLIP_BOLD: format.dwEffects ^= CFE_BOLD; break;
	case Relay::Item::FLIP_ITALIC: format.dwEffects ^= CFE_ITALIC; break;
	case Relay::Item::FLIP_UNDERLINE: format.dwEffects ^= CFE_UNDERLINE; break;
	case Relay::Item::FLIP_CROSSED_OUT: format.dwEffects ^= CFE_STRIKEOUT; break;
	case Relay::Item::FLIP_INVERSE: inverted = !inverted; break;
	case Relay::Item::FLIP_MONOSPACE:
		lstrcpynW(format.szFaceName, lstrcmpW(format.szFaceName, plain.szFaceName) ? plain.szFaceName : L"Courier New",
			LF_FACESIZE);
		break;
	case Relay::Item::FG_COLOR:
		colour(dynamic_cast<const Relay::ItemData_FgColor &>(item).color, CFE_AUTOCOLOR, format.dwEffects,
			format.crTextColor);
		break;
	case Relay::Item::BG_COLOR:
		colour(dynamic_cast<const Relay::ItemData_BgColor &>(item).color, CFE_AUTOBACKCOLOR, format.dwEffects,
			format.crBackColor);
		break;
	default: break;
	}
}

std::vector<WholeRun> whole_runs(const Items &items) {
	std::vector<WholeRun> runs;
	const CHARFORMAT2W plain = default_charformat();
	CHARFORMAT2W format = plain;
	bool inverted = false;
	for (const auto &item : items) {
		auto run = dynamic_cast<const Relay::ItemData_Text *>(item.get());
		if (!run) {
			apply_whole(*item, plain, format, inverted);
			continue;
		}
		WholeRun whole = {format, run->text};
		if (inverted) {
			std::swap(whole.format.crTextColor, whole.format.crBackColor);
			whole.format.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
			if (format.dwEffects & CFE_AUTOCOLOR) whole.format.crBackColor = GetSysColor(COLOR_WINDOWTEXT);
			if (format.dwEffects & CFE_AUTOBACKCOLOR) whole.format.crTextColor = GetSysColor(COLOR_WINDOW);
		}
		// Text in or on a wire colour then reads on what it is drawn on (the view's colour where the
		// run has none), unless the sender put it on its own colour.
		const bool wire_text = !(format.dwEffects & CFE_AUTOCOLOR), wire_back = !(format.dwEffects & CFE_AUTOBACKCOLOR);
		if ((wire_text || wire_back) && !(wire_text && wire_back && format.crTextColor == format.crBackColor)) {
			CHARFORMAT2W &shown = whole.format;
			const COLORREF drawn = shown.dwEffects & CFE_AUTOCOLOR ? GetSysColor(COLOR_WINDOWTEXT) : shown.crTextColor;
			const COLORREF on = shown.dwEffects & CFE_AUTOBACKCOLOR ? GetSysColor(COLOR_WINDOW) : shown.crBackColor;
			const COLORREF readable = contrast_readable(drawn, on);
			if (readable != drawn) {
				shown.dwEffects &= ~CFE_AUTOCOLOR;
				shown.crTextColor = readable;
			}
		}
		runs.push_back(std::move(whole));
	}
	return runs;
}

struct Case {
	std::wstring name;  // also the first run's text, so that its line can be found in the view
	Rendition rendition;
	bool leaked;
	Items items;
};

Items labelled(const std::wstring &name, Items rest) {
	Items items;
	items.push_back(text(name + L": "));
	for (auto &item : rest) items.push_back(std::move(item));
	return items;
}

template <typename... Item> Items list(Item... items) {
	Items result;
	(result.push_back(std::move(items)), ...);
	return result;
}

std::vector<Case> cases() {
	std::vector<Case> all;
	auto add = [&](const std::wstring &name, Items items, Rendition rendition = Rendition::BARE, bool leaked = false) {
		all.push_back({name, rendition, leaked, labelled(name, std::move(items))});
	};
	const std::pair<const wchar_t *, Rendition> renditions[] = {{L"bare", Rendition::BARE},
		{L"indent", Rendition::INDENT}, {L"status", Rendition::STATUS}, {L"error", Rendition::ERROR},
		{L"join", Rendition::JOIN}, {L"part", Rendition::PART}, {L"action", Rendition::ACTION},
		{L"unknown rendition", Rendition(9)}};
	for (const auto &r : renditions) add(r.first, list(fg(3), text(L"green"), bold(), text(L" bold")), r.second);
	// The whole palette, sixteen colours to a line, then the automatic colour and indices past it.
	for (short first = 0; first < 256; first += 16) {
		Items text_colours, back_colours;
		for (short c = first; c < first + 16; c++) {
			text_colours.push_back(fg(c));
			text_colours.push_back(text(std::to_wstring(c) + L" "));
			back_colours.push_back(bg(c));
			back_colours.push_back(text(std::to_wstring(c) + L" "));
		}
		add(L"text colours from " + std::to_wstring(first), std::move(text_colours));
		add(L"background colours from " + std::to_wstring(first), std::move(back_colours));
	}
	add(L"automatic and out of range", list(fg(9), bg(4), text(L"set "), fg(-1), text(L"auto text "), bg(-1),
		text(L"auto both "), fg(256), bg(300), text(L"past the palette"), fg(32767), bg(-32768), text(L" far")));
	add(L"effects one by one", list(bold(), text(L"bold"), bold(), italic(), text(L"italic"), italic(), underline(),
		text(L"underlined"), underline(), crossed(), text(L"struck"), crossed(), text(L"none")));
	add(L"effects together", list(bold(), italic(), underline(), crossed(), fg(13), bg(6), text(L"all of them"),
		reset(), text(L" reset")));
	add(L"inverse", list(inverse(), text(L"automatic colours "), fg(9), text(L"red text "), bg(12),
		text(L"red on blue "), inverse(), text(L"straight again"), inverse(), inverse(), text(L" twice")));
	add(L"monospace", list(mono(), text(L"mono "), bold(), text(L"bold mono "), mono(), text(L"back "), mono(),
		fg(2), text(L"green mono"), reset(), text(L" reset")));
	add(L"leaked", list(fg(9), bg(4), text(L"red on blue "), bold(), text(L"bold "), inverse(), text(L"inverse "),
		mono(), text(L"mono")), Rendition::JOIN, true);
	add(L"empty runs and a non-BMP character", list(text(L""), bold(), text(L""), text(L"\xD83D\xDE00"), text(L"")));
	return all;
}

struct Expected {
	std::wstring text;                // the runs' text, as the line ends with it in the view
	std::vector<std::string> formats;  // per character of it
};

class StoredFormatsTest : public ViewFixture {
protected:
	// The line's whole runs printed one element each into the emptied view, greyed as a leaked
	// line's are, and what the control then shows.
	Expected printed_whole(const Case &c) {
		SetWindowTextW(g.buffer_view, L"");
		Expected expected;
		for (WholeRun run : whole_runs(c.items)) {
			if (c.leaked) {
				run.format.dwEffects = (run.format.dwEffects & ~CFE_AUTOCOLOR) | CFE_AUTOBACKCOLOR;
				run.format.crTextColor = GetSysColor(COLOR_GRAYTEXT);
			}
			richedit_replacesel(g.buffer_view, &run.format, run.text.c_str());
			expected.text += run.text;
		}
		EXPECT_EQ(view_text(g.buffer_view), expected.text);
		for (size_t i = 0; i < expected.text.size(); i++)
			expected.formats.push_back(describe_format(format_at(g.buffer_view, LONG(i))));
		return expected;
	}

	// Each line ends one paragraph of the view, in order, after its timestamp and prefix; date lines
	// stand between some of them.
	void expect_shown(const std::vector<Case> &all, const std::vector<Expected> &expected) {
		const std::wstring shown = view_text(g.buffer_view);
		std::vector<std::pair<size_t, size_t>> paragraphs;  // start and end of each
		for (size_t start = 0, end;; start = end + 1) {
			end = std::min(shown.find(L'\n', start), shown.size());
			paragraphs.emplace_back(start, end);
			if (end == shown.size()) break;
		}
		size_t p = 0;
		for (size_t i = 0; i < all.size(); i++) {
			SCOPED_TRACE(std::string(all[i].name.begin(), all[i].name.end()));
			const std::wstring &runs = expected[i].text;
			auto ends_with_runs = [&](std::pair<size_t, size_t> paragraph) {
				return paragraph.second - paragraph.first >= runs.size() &&
					shown.compare(paragraph.second - runs.size(), runs.size(), runs) == 0;
			};
			while (p < paragraphs.size() && !ends_with_runs(paragraphs[p])) p++;
			ASSERT_LT(p, paragraphs.size()) << "no paragraph ends with the line's runs";
			const size_t start = paragraphs[p++].second - runs.size();
			for (size_t j = 0; j < runs.size(); j++)
				EXPECT_EQ(describe_format(format_at(g.buffer_view, LONG(start + j))), expected[i].formats[j])
					<< "character " << j << " (U+" << std::hex << unsigned(runs[j]) << ")";
		}
	}
};

TEST_F(StoredFormatsTest, StoredRunsMapToTheCompleteFormatOfEachRun) {
	for (const Case &c : cases()) {
		SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
		const std::vector<WholeRun> whole = whole_runs(c.items);
		const BufferLineItems stored = convert_items(c.items);
		ASSERT_EQ(whole.size(), stored.size());
		for (size_t i = 0; i < whole.size(); i++) {
			EXPECT_TRUE(stored[i].text == whole[i].text) << "run " << i;
			EXPECT_EQ(describe_format(view_charformat(stored[i])), describe_format(whole[i].format)) << "run " << i;
		}
	}
}

TEST_F(StoredFormatsTest, StoredLinesPrintAsTheirCompleteFormatsDid) {
	const std::vector<Case> all = cases();
	std::vector<Expected> expected;
	for (const Case &c : all) expected.push_back(printed_whole(c));

	const uint64_t when = local_ms(2024, 3, 15, 12, 0, 0);
	// A leaked line arrives from another buffer, "elsewhere".
	mirror.buffers.resize(2);
	Buffer &buffer = mirror.buffers[0];
	Buffer &elsewhere = mirror.buffers[1];
	buffer.name = L"chan";
	elsewhere.name = L"elsewhere";
	mirror.buffer_current = buffer.name;
	for (const Case &c : all) {
		BufferLine line;
		line.rendition = c.rendition;
		line.when = when;
		line.items = convert_items(c.items);
		line.leaked = c.leaked;
		buffer.lines.push_back(std::move(line));
	}

	{
		SCOPED_TRACE("rebuilt");
		refresh_buffer(buffer);
		expect_shown(all, expected);
	}
	{
		SCOPED_TRACE("printed as they arrive");
		buffer.lines.clear();
		refresh_buffer(buffer);
		for (Case &c : cases()) {
			Relay::EventData_BufferLine event;
			event.buffer_name = c.leaked ? elsewhere.name : buffer.name;
			event.rendition = c.rendition;
			event.when = when;
			event.leak_to_active = c.leaked;
			event.items = std::move(c.items);
			relay_process_buffer_line(c.leaked ? elsewhere : buffer, event);
		}
		ASSERT_EQ(buffer.lines.size(), all.size());
		expect_shown(all, expected);
	}
}

}  // namespace
