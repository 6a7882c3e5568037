// Placeholder so that the program links while this unit is being built.
#include "ui/buffer_view.h"

void richedit_replacesel(HWND, const CHARFORMAT2W *, const wchar_t *) {}
int buffer_reset_selection() { return 0; }
tm buffer_localtime(long long) { return tm{}; }
void buffer_print_date_change(bool &, const tm &, const tm &) {}
void buffer_print_line(BufferLineIterator, BufferLineIterator) {}
void buffer_print_separator() {}
void refresh_buffer(const Buffer &) {}
void buffer_print_and_watch_trailing_date_changes() {}
bool buffer_at_bottom() { return true; }
void buffer_scroll_to_bottom() {}
