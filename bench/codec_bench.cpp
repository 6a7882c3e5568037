// How fast the codec decodes a realistic stream of BUFFER_LINE frames, next to a plain copy of the
// same bytes in the same run. Each frame is cut and checked the way the connection does it: the
// length prefix, a reader narrowed to the frame, and the message must use the frame up exactly.
//
//   relay_codec_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "relay/relay.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text in UTF-16 code units, written as escapes so that the source stays ASCII; the emoji is its
// surrogate pair, as in-memory text holds it on every platform.
const std::wstring buffers[] = {
	L"#lumo", L"#caf\u00E9", L"server.example.net", L"alice", L"#\u65E5\u672C\u8A9E", L"#rust-lang",
};
const std::wstring nicks[] = {
	L"alice", L"bob", L"ren\u00E9e", L"zo\u00EB", L"\u7530\u4E2D", L"max_power", L"j\u00F6rg",
};
const std::wstring words[] = {
	L"the", L"quick", L"brown", L"fox", L"jumps", L"over", L"lazy", L"dog", L"caf\u00E9", L"na\u00EFve",
	L"\u2014", L"stra\u00DFe", L"\u00FCber", L"\u65E5\u672C", L"\xD83D\xDE00", L"build", L"release", L"merged",
	L"https://example.org/x", L"ok", L"thanks!", L"\u00BFqu\u00E9?",
};

template <typename T, size_t N>
const T &pick(std::mt19937 &random, const T (&choices)[N]) {
	return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

std::wstring sentence(std::mt19937 &random) {
	std::wstring text;
	int count = std::uniform_int_distribution<int>(3, 14)(random);
	for (int i = 0; i < count; i++) {
		if (i)
			text += L' ';
		text += pick(random, words);
	}
	return text;
}

template <typename Item>
std::unique_ptr<Relay::ItemData> colour(int16_t value) {
	auto item = std::make_unique<Item>();
	item->color = value;
	return item;
}

std::unique_ptr<Relay::ItemData> text(const std::wstring &value) {
	auto item = std::make_unique<Relay::ItemData_Text>();
	item->text = value;
	return item;
}

// A line as a chat relay sends them: a coloured nick, then the message, sometimes with emphasis
// or a highlighted stretch; between three and eight items.
std::unique_ptr<Relay::EventData_BufferLine> make_line(std::mt19937 &random, uint64_t when) {
	auto made = std::make_unique<Relay::EventData_BufferLine>();
	auto &line = *made;
	line.buffer_name = pick(random, buffers);
	line.rendition = random() % 5 ? Relay::Rendition::BARE : Relay::Rendition::ACTION;
	line.is_highlight = random() % 20 == 0;
	line.when = when;
	line.items.push_back(colour<Relay::ItemData_FgColor>(static_cast<int16_t>(random() % 256)));
	line.items.push_back(text(pick(random, nicks)));
	line.items.push_back(std::make_unique<Relay::ItemData_Reset>());
	int extra = std::uniform_int_distribution<int>(0, 5)(random);
	for (int i = 0; i < extra; i++) {
		switch (random() % 4) {
		case 0: line.items.push_back(std::make_unique<Relay::ItemData_FlipBold>()); break;
		case 1: line.items.push_back(colour<Relay::ItemData_BgColor>(static_cast<int16_t>(random() % 16))); break;
		case 2: line.items.push_back(colour<Relay::ItemData_FgColor>(-1)); break;
		default: line.items.push_back(std::make_unique<Relay::ItemData_FlipItalic>()); break;
		}
		if (line.items.size() == 7)
			break;
	}
	line.items.push_back(text(L": " + sentence(random)));
	return made;
}

struct Stream {
	Bytes bytes;
	size_t lines = 0;
};

// Framed as on the connection: an unsigned 32-bit big-endian length before each message.
const Stream &stream() {
	static const Stream built = [] {
		Stream s;
		std::mt19937 random(20240601);
		for (uint32_t seq = 1; seq <= 20000; seq++) {
			Relay::EventMessage message;
			message.event_seq = seq;
			message.data = make_line(random, 1700000000000 + uint64_t(seq) * 977);
			CorvidXDR::Writer writer;
			writer.append(uint32_t(0));
			if (!message.serialize(writer)) {
				std::fprintf(stderr, "a benchmark line does not encode\n");
				std::exit(1);
			}
			auto size = static_cast<uint32_t>(writer.data.size() - 4);
			for (int i = 0; i < 4; i++)
				writer.data[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
			s.bytes.insert(s.bytes.end(), writer.data.begin(), writer.data.end());
			s.lines++;
		}
		return s;
	}();
	return built;
}

// Shown as rates: MB (10^6 bytes) and lines per second.
void report(benchmark::State &state, const Stream &s) {
	auto rounds = static_cast<double>(state.iterations());
	state.counters["MB"] = benchmark::Counter(rounds * double(s.bytes.size()) / 1e6, benchmark::Counter::kIsRate);
	state.counters["lines"] = benchmark::Counter(rounds * double(s.lines), benchmark::Counter::kIsRate);
}

void decode_buffer_lines(benchmark::State &state) {
	const Stream &s = stream();
	for (auto _ : state) {
		CorvidXDR::Reader reader{s.bytes.data(), s.bytes.size()};
		size_t decoded = 0;
		uint32_t length = 0;
		while (reader.read(length)) {
			CorvidXDR::Reader frame{reader.cursor, length};
			Relay::EventMessage message;
			if (length > reader.remaining || !message.deserialize(frame) || frame.remaining != 0) {
				state.SkipWithError("a frame did not decode");
				return;
			}
			benchmark::DoNotOptimize(message.data.get());
			reader.cursor += length;
			reader.remaining -= length;
			decoded++;
		}
		if (decoded != s.lines) {
			state.SkipWithError("the stream did not decode whole");
			return;
		}
	}
	report(state, s);
}

void copy_bytes(benchmark::State &state) {
	const Stream &s = stream();
	Bytes target(s.bytes.size());
	for (auto _ : state) {
		std::memcpy(target.data(), s.bytes.data(), s.bytes.size());
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	report(state, s);
}

}  // namespace

BENCHMARK(copy_bytes)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_buffer_lines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
