// Counts the remaining bytes could never hold: refused at once, with storage set aside in
// proportion to the input rather than to the count.
#include <gtest/gtest.h>

#include <functional>

#include "allocation_probe.h"
#include "hex.h"

namespace {

using namespace Relay;

// Ten bytes follow each count of 0xFFFFFFFF; at least one byte per element would be needed.
const Bytes ten = hex("02 02 02 02 02 02 02 02 02 02");
const Bytes huge = hex("FF FF FF FF");

struct Case {
	const char *name;
	Bytes wire;
	std::function<bool(CorvidXDR::Reader &)> decode;
};

template <typename Member>
std::function<bool(CorvidXDR::Reader &)> member() {
	return [](CorvidXDR::Reader &reader) {
		Member m;
		return m.deserialize(reader);
	};
}

const Case cases[] = {
	{"line items", hex("00 00 00 01 62, 00, 00, 00, 01, 00 00 00 00 00 00 00 01") + huge + ten,
		member<EventData_BufferLine>()},
	{"topic items", hex("00 00 00 01 73") + huge + ten, member<BufferContext_Channel>()},
	{"completions", hex("00 00 00 00") + huge + ten, member<ResponseData_BufferComplete>()},
	{"log bytes", huge + ten, member<ResponseData_BufferLog>()},
	{"hello blob", hex("00 00 00 03") + huge + ten, member<CommandData_Hello>()},
	{"string", huge + ten,
		[](CorvidXDR::Reader &reader) {
			std::wstring text;
			return reader.read(text);
		}},
	// Plenty of room for the count itself, but not for the four bytes each string needs at least.
	{"completions of four bytes each", hex("00 00 00 00, 00 00 00 03, 00 00 00 00 00 00 00 00"),
		member<ResponseData_BufferComplete>()},
};

TEST(Limits, CountBeyondTheRemainingBytesFailsAtOnce) {
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		auto reader = reader_of(c.wire);
		AllocationProbe probe;
		EXPECT_FALSE(c.decode(reader));
		EXPECT_LT(probe.largest(), 256u);
	}
}

// The probe itself works: a list that fits does allocate for its elements.
TEST(Limits, ProbeSeesListStorage) {
	Bytes wire = hex("00 00 00 00, 00 00 02 00");
	for (int i = 0; i < 0x200; i++)
		wire = wire + hex("00 00 00 00");
	auto reader = reader_of(wire);
	ResponseData_BufferComplete complete;
	AllocationProbe probe;
	ASSERT_TRUE(complete.deserialize(reader));
	EXPECT_EQ(complete.completions.size(), 0x200u);
	EXPECT_GE(probe.largest(), 0x200 * sizeof(std::wstring));
}

}  // namespace
