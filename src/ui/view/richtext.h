// Formatted items into rich-text runs, each with a complete character format from the shared table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/shell/globals.h"

// Text from the wire as a control can show it whole. Controls take text up to its first U+0000,
// which the wire may carry anywhere, so each one becomes U+FFFD and the rest of the text is shown.
std::wstring convert_text_for_control(std::wstring text);

COLORREF convert_color(short index);
CHARFORMAT2W default_charformat();
void convert_item_formatting(const Relay::ItemData *item, CHARFORMAT2W &format, bool &inverse);
BufferLineItems convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &items);
BufferLine convert_buffer_line(const Relay::EventData_BufferLine &line);
