// The topic line, printed run by run in the formats of the topic's runs, on the window's colour.
#include "ui/view/topic.h"

#include "ui/shell/theme.h"
#include "ui/view/buffer_view.h"
#include "ui/view/run_formats.h"

void refresh_topic(const BufferLineItems &runs) {
	SetWindowTextW(g.topic_view, L"");
	const COLORREF background = theme_colour(ThemeColour::window);
	for (const BufferLineItem &run : runs) {
		const CHARFORMAT2W format = theme_view_format(view_charformat(run.format, background));
		richedit_replacesel(g.topic_view, &format, run.text.str().c_str());
	}
}
