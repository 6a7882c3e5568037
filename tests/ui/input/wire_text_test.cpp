// Text from the wire that holds U+0000 reaches every control whole: the character shows as U+FFFD
// and what follows it is shown too, whichever way the text comes in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/actions.h"
#include "ui/view/log_view.h"
#include "connection/connection.h"
#include "tests/fixture/make_event.h"
#include "tests/ui/input/input_support.h"
#include "ui/shell/window_text.h"
#include "ui/input/input.h"

namespace {

const std::wstring wire_text(L"before\0after", 12);
const std::wstring shown_text = L"before\xFFFD" L"after";

// A line whose first run holds the NUL and whose second run follows it.
std::unique_ptr<Relay::EventData> line_event(const std::wstring &buffer) {
	auto event = std::make_unique<Relay::EventData_BufferLine>();
	event->buffer_name = buffer;
	event->rendition = Relay::Rendition::BARE;
	// Today, so that no date line comes before it.
	event->when = uint64_t(_time64(nullptr)) * 1000;
	event->items = make::items(make::text(wire_text), make::text(L" tail"));
	return event;
}

// The last line of a rich-text view without its timestamp.
std::wstring last_line_text(HWND view) {
	std::wstring text = window_get_text(view);
	text = text.substr(text.rfind(L'\r') + 1);
	return text.substr(text.find(L' ') + 1);
}

class WireText : public InputFixture {
protected:
	// Two channels on one server, the first current, nothing queued or waiting.
	void start() {
		reset_mirror();
		for (const wchar_t *name : {L"#lumo", L"#other"})
			feed(make::update(name, make::channel(L"srv", make::items(), L"")));
		feed(make::activate(L"#lumo"));
		relay_link.write_buffer.clear();
		relay_link.command_callbacks.clear();
	}

	uint32_t only_command_seq() {
		std::vector<SentCommand> commands = sent_commands();
		EXPECT_EQ(commands.size(), 1u);
		return commands.empty() ? 0 : commands.front().seq;
	}
};

TEST_F(WireText, NulShowsAsTheReplacementCharacterAndTheRestFollows) {
	struct Case {
		const char *name;
		std::function<std::wstring()> show;  // delivers the text and reads the control back
		std::wstring expected;
	};
	const std::vector<Case> cases = {
		{"a line printed as it arrives",
			[&] {
				feed(line_event(L"#lumo"));
				return last_line_text(g.buffer_view);
			},
			shown_text + L" tail"},
		{"a line in a view rebuilt as one document",
			[&] {
				feed(line_event(L"#other"));
				feed(make::activate(L"#other"));
				return last_line_text(g.buffer_view);
			},
			shown_text + L" tail"},
		{"the topic",
			[&] {
				feed(make::update(L"#lumo", make::channel(L"srv", make::items(make::text(wire_text), make::text(L" tail")), L"")));
				return window_get_text(g.topic_view);
			},
			shown_text + L" tail"},
		{"the log",
			[&] {
				buffer_toggle_log();
				const uint32_t seq = only_command_seq();
				Relay::ResponseData_BufferLog log;
				const std::string utf8("before\0after\ntail\n", 18);
				log.log.assign(utf8.begin(), utf8.end());
				relay_process_callbacks(seq, L"", &log);
				return log_text();
			},
			shown_text + L"\r\ntail\r\n"},
		{"a completion",
			[&] {
				set_field(L"be", 2);
				input_complete();
				const uint32_t seq = only_command_seq();
				Relay::ResponseData_BufferComplete completion;
				completion.completions = {wire_text};
				relay_process_callbacks(seq, L"", &completion);
				return field_text();
			},
			shown_text + L" "},
		{"an input history entry",
			[&] {
				feed(make::input(L"#lumo", wire_text));
				input_up();
				return field_text();
			},
			shown_text},
		{"the nickname in the prompt",
			[&] {
				feed(make::server_update(L"srv", make::registered(wire_text, L"")));
				return window_get_text(g.prompt_label);
			},
			shown_text},
		{"the channel modes in the status line",
			[&] {
				feed(make::update(L"#lumo", make::channel(L"srv", make::items(), wire_text)));
				return window_get_text(g.status_label);
			},
			L"#lumo(+" + shown_text + L")"},
		{"the relay's error text in its box",
			[&] {
				relay_send(std::make_unique<Relay::CommandData_Active>());
				const uint32_t seq = only_command_seq();
				std::vector<std::wstring> boxes = error_boxes_during([&] { feed(make::error(seq, wire_text)); });
				return boxes.size() == 1 ? boxes.front() : L"(" + std::to_wstring(boxes.size()) + L" boxes)";
			},
			shown_text},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		start();
		EXPECT_EQ(c.show(), c.expected);
	}
}

}  // namespace
