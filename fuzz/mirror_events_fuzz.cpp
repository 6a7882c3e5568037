// Feeds a stream of frames from the relay through the frame cutter into event processing, as the
// client does, with a listener that answers the view's questions as the input says and checks every
// report against the mirror: indices within the buffers and their lines, the current buffer where a
// line is shown, identities that stay unique. After the stream, the mirror's own invariants hold.
//
// Input: the first byte's bits are the listener's answers (bit 0: the view follows, bit 1: the
// window is minimized, bit 2: the log covers the view), turned one step further with each report
// so that they change while a batch goes on; the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "client/events.h"
#include "client/lines.h"
#include "client/listener.h"
#include "client/state.h"
#include "connection/dispatch.h"
#include "connection/framing.h"

namespace {

void check(bool holds) {
	if (!holds) std::abort();
}

struct Checker : MirrorListener {
	unsigned answers = 0;
	int batch = 0;

	void turn() { answers = (answers * 5 + 1) & 7; }
	bool view_follows() override { return answers & 1; }
	bool window_minimized() override { return answers & 2; }
	bool view_covered() override { return answers & 4; }

	void batch_began() override { check(batch++ == 0); }
	void batch_ended() override { check(--batch == 0); }
	void changing(MirrorChange, const Buffer *buffer) override {
		turn();
		if (buffer) check(buffer_by_id(buffer->id) == buffer);
	}
	void buffer_added(size_t index) override {
		check(index + 1 == mirror.buffers.size());
		std::set<BufferId> ids;
		for (const Buffer &buffer : mirror.buffers) check(buffer.id != 0 && ids.insert(buffer.id).second);
	}
	void buffer_removed(size_t index, BufferId id) override {
		check(index <= mirror.buffers.size());
		check(buffer_by_id(id) == nullptr);
	}
	void buffer_activated(const Buffer &buffer, BufferId left) override {
		check(current_buffer() == &buffer);
		check(left == 0 || buffer_by_id(left) != nullptr);
	}
	void line_shown(const Buffer &current, size_t index, bool, bool) override {
		turn();
		check(current_buffer() == &current);
		check(index + 1 == current.lines.size());
	}
	void line_signalled(const Buffer &buffer, size_t index) override {
		check(buffer_by_id(buffer.id) == &buffer);
		check(index < buffer.lines.size());
	}
	void take_input(std::wstring &text, uint32_t &start, uint32_t &end) override {
		text = L"x";
		start = 0;
		end = 1;
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) return 0;
	mirror = Mirror{};
	relay_link = RelayLink{};
	relay_link.connected = true;
	Checker checker;
	checker.answers = data[0] & 7;
	set_mirror_listener(&checker);

	relay_link.read_buffer.assign(data + 1, data + size);
	std::wstring error;
	{
		EventBatch read;
		relay_link_process_frames(relay_link, relay_process_message, error);
	}
	check(checker.batch == 0);
	relay_take_failed_answers();

	// What the mirror keeps true whatever the relay sends.
	std::set<BufferId> ids;
	for (const Buffer &buffer : mirror.buffers) {
		check(ids.insert(buffer.id).second);
		check(buffer.history_at <= buffer.history.size());
		for (const BufferLine &line : buffer.lines)
			for (size_t i = 0; i < line.items.size(); i++) check(line.items.run_end(i) <= line.items.text().size());
	}
	set_mirror_listener(nullptr);
	return 0;
}
