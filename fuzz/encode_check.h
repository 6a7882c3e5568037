// The check both targets make of a decoded event message: it encodes back to the bytes it came
// from, save for flag bytes (any non-zero byte reads as true and is written back as 01), and that
// encoding is canonical: it decodes and encodes to itself exactly. Aborts on any difference, so
// that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "relay/relay.h"

inline void fuzz_fail(const char *what) {
	std::fprintf(stderr, "%s\n", what);
	std::abort();
}

inline bool fuzz_decode_exactly(const uint8_t *data, size_t size, Relay::EventMessage &message) {
	CorvidXDR::Reader reader{data, size};
	return message.deserialize(reader) && reader.remaining == 0;
}

inline void fuzz_check_encodes_back(const Relay::EventMessage &message, const uint8_t *data, size_t size) {
	CorvidXDR::Writer writer;
	if (!message.serialize(writer))
		fuzz_fail("a decoded message does not encode");
	const std::vector<uint8_t> &again = writer.data;
	if (again.size() != size)
		fuzz_fail("encoding changed the length");
	for (size_t i = 0; i < size; i++)
		if (again[i] != data[i] && !(data[i] > 1 && again[i] == 1))
			fuzz_fail("encoding changed a byte");

	Relay::EventMessage canonical;
	if (!fuzz_decode_exactly(again.data(), again.size(), canonical))
		fuzz_fail("the encoded message does not decode");
	CorvidXDR::Writer writer2;
	if (!canonical.serialize(writer2) || writer2.data != again)
		fuzz_fail("the encoded message is not stable");
}
