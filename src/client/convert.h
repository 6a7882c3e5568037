// Formatted items from the wire into stored runs (client/runs.h), once, when a line or topic arrives.
// Portable: a run's format is kept in the mirror's own terms, and what it looks like on a surface is
// decided where it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/buffer_line.h"
#include "client/runs.h"
#include "relay/relay.h"

// Text from the wire as a control can show it whole. Controls take text up to its first U+0000,
// which the wire may carry anywhere, so each one becomes U+FFFD and the rest of the text is shown.
std::wstring convert_text_for_control(std::wstring text);

// A palette index (0 to 255) as 0x00BBGGRR; black outside the palette.
uint32_t convert_color(short index);
// The runs the items make, each format kept once in the shared table. Every call starts from the
// default format: a line that ends bold or inverted does not carry over into the next.
BufferLineItems convert_items(const std::vector<std::unique_ptr<Relay::ItemData>> &items);
BufferLine convert_buffer_line(const Relay::EventData_BufferLine &line);
