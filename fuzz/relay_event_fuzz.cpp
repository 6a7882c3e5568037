// Decodes one frame's bytes as an event message, as the client does. Whatever decodes using every
// byte must encode back to the same bytes, save for flag bytes: any non-zero byte reads as true
// and is written back as 01.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "relay/relay.h"

namespace {

void fail(const char *what) {
	std::fprintf(stderr, "%s\n", what);
	std::abort();
}

bool decode_exactly(const uint8_t *data, size_t size, Relay::EventMessage &message) {
	CorvidXDR::Reader reader{data, size};
	return message.deserialize(reader) && reader.remaining == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	Relay::EventMessage message;
	if (!decode_exactly(data, size, message))
		return 0;

	CorvidXDR::Writer writer;
	if (!message.serialize(writer))
		fail("a decoded message does not encode");
	const std::vector<uint8_t> &again = writer.data;
	if (again.size() != size)
		fail("encoding changed the length");
	for (size_t i = 0; i < size; i++)
		if (again[i] != data[i] && !(data[i] > 1 && again[i] == 1))
			fail("encoding changed a byte");

	// The encoded form is canonical: it decodes and encodes to itself exactly.
	Relay::EventMessage canonical;
	if (!decode_exactly(again.data(), again.size(), canonical))
		fail("the encoded message does not decode");
	CorvidXDR::Writer writer2;
	if (!canonical.serialize(writer2) || writer2.data != again)
		fail("the encoded message is not stable");
	return 0;
}
