// Formatted items into rich-text runs, each with a complete character format from the shared table.
#pragma once

#include <memory>
#include <vector>

#include "client/state.h"

COLORREF convert_color(short index);
CHARFORMAT2W default_charformat();
void convert_item_formatting(const Relay::ItemData *item, CHARFORMAT2W &format, bool &inverse);
BufferLineItems convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &items);
BufferLine convert_buffer_line(const Relay::EventData_BufferLine &line);
