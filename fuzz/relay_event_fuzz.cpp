// Decodes one frame's bytes as an event message, as the client does. Whatever decodes using every
// byte must encode back to the same bytes (see encode_check.h).
#include <cstdint>

#include "encode_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	Relay::EventMessage message;
	if (fuzz_decode_exactly(data, size, message))
		fuzz_check_encodes_back(message, data, size);
	return 0;
}
