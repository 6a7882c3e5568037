// Placeholder so that the program links while this unit is being built.
#include "ui/richtext.h"

COLORREF convert_color(short) { return 0; }
CHARFORMAT2W default_charformat() { return CHARFORMAT2W{}; }
void convert_item_formatting(const Relay::ItemData *, CHARFORMAT2W &, bool &) {}
std::vector<BufferLineItem> convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &) { return {}; }
BufferLine convert_buffer_line(const Relay::EventData_BufferLine &) { return {}; }
