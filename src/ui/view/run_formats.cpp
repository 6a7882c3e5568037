// Stored run formats mapped to character formats, and kept by format index for as long as the theme
// and the interface face stay as they were when they were made.
#include "ui/view/run_formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/contrast.h"
#include "ui/shell/globals.h"
#include "ui/shell/theme.h"

namespace {

// The monospace face that FLIP_MONOSPACE switches to.
const wchar_t kMonospaceFace[] = L"Courier New";

// Clears the whole field first so that equal formats stay equal byte for byte.
void set_face(CHARFORMAT2W &format, const wchar_t *face) {
	wchar_t copy[LF_FACESIZE] = {};
	lstrcpynW(copy, face, LF_FACESIZE);
	std::memcpy(format.szFaceName, copy, sizeof copy);
}

// What the formats made so far were made for, and the formats, by index (cbSize 0: not made yet).
struct MadeFormats {
	unsigned theme = 0;
	wchar_t face[LF_FACESIZE] = {};
	std::vector<CHARFORMAT2W> formats;
};

MadeFormats made;

// Forgets what was made when the theme or the interface face changed since.
void check_made() {
	if (made.theme == theme_decisions() &&
	    std::memcmp(made.face, g.font_description.lfFaceName, sizeof made.face) == 0)
		return;
	made.theme = theme_decisions();
	std::memcpy(made.face, g.font_description.lfFaceName, sizeof made.face);
	made.formats.clear();
}

}  // namespace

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

CHARFORMAT2W view_charformat(const RunFormat &run, COLORREF surface) {
	CHARFORMAT2W format = default_charformat();
	if (run.monospace) set_face(format, kMonospaceFace);
	format.dwEffects = 0;
	if (run.bold) format.dwEffects |= CFE_BOLD;
	if (run.italic) format.dwEffects |= CFE_ITALIC;
	if (run.underline) format.dwEffects |= CFE_UNDERLINE;
	if (run.crossed_out) format.dwEffects |= CFE_STRIKEOUT;
	uint32_t text = run.foreground, back = run.background;
	if (run.inverse) {
		// An automatic colour has no value to swap: the view's colour in the theme stands in for it.
		text = run.background != RunFormat::automatic ? run.background : theme_colour(ThemeColour::view);
		back = run.foreground != RunFormat::automatic ? run.foreground : theme_colour(ThemeColour::view_text);
	}
	// Text in a colour from the wire, or on one, is held to a readable contrast against what it is
	// drawn on; Lumo's own pair (both automatic) reads already. Text the sender put on its own colour
	// is hidden on purpose and stays so.
	const bool wire_colours = run.foreground != RunFormat::automatic || run.background != RunFormat::automatic;
	const bool hidden = run.foreground != RunFormat::automatic && run.foreground == run.background;
	if (wire_colours && !hidden) {
		const uint32_t drawn = text != RunFormat::automatic ? text : theme_colour(ThemeColour::view_text);
		const uint32_t readable = contrast_readable(drawn, back != RunFormat::automatic ? back : surface);
		if (readable != drawn) text = readable;
	}
	if (text == RunFormat::automatic)
		format.dwEffects |= CFE_AUTOCOLOR;
	else
		format.crTextColor = text;
	if (back == RunFormat::automatic)
		format.dwEffects |= CFE_AUTOBACKCOLOR;
	else
		format.crBackColor = back;
	return format;
}

CHARFORMAT2W view_charformat(const RunFormat &run) { return view_charformat(run, theme_colour(ThemeColour::view)); }

CHARFORMAT2W view_charformat(const BufferLineItem &run) {
	check_made();
	if (run.format_index >= made.formats.size())
		made.formats.resize(std::max<size_t>(run.format_index + 1, stored_format_count()), CHARFORMAT2W{});
	CHARFORMAT2W &format = made.formats[run.format_index];
	if (format.cbSize == 0) format = view_charformat(run.format);
	return format;
}
