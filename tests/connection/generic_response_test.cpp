// Commands sent without a callback: failures reach the user in an error box once the events at hand
// are processed, successes show nothing.
#include "tests/fixture/fresh_state.h"
#include "ui/shell/globals.h"
#include "client/lines.h"
#include "connection/connection.h"
#include "tests/fixture/make_event.h"
#include "ui/shell/error_box.h"
#include "ui/shell/reports.h"
#include "client/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Watches for message boxes of this process from a second thread, notes the text of each and
// presses its button, so that the modal loop on the test's thread returns.
class BoxWatcher {
public:
	BoxWatcher() : thread_([this] { run(); }) {}
	~BoxWatcher() {
		stop_ = true;
		thread_.join();
	}
	std::vector<std::wstring> texts() {
		std::lock_guard<std::mutex> lock(mutex_);
		return texts_;
	}

private:
	std::atomic<bool> stop_{false};
	std::mutex mutex_;
	std::vector<std::wstring> texts_;
	std::thread thread_;

	static BOOL CALLBACK collect_static(HWND child, LPARAM out) {
		wchar_t name[16] = {};
		GetClassNameW(child, name, 16);
		if (lstrcmpiW(name, L"Static") == 0) {
			wchar_t text[512] = {};
			GetWindowTextW(child, text, 512);
			if (*text)
				*reinterpret_cast<std::wstring *>(out) += text;
		}
		return TRUE;
	}

	void run() {
		while (!stop_) {
			HWND box = nullptr;
			while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr))) {
				DWORD pid = 0;
				GetWindowThreadProcessId(box, &pid);
				if (pid != GetCurrentProcessId() || !IsWindowVisible(box))
					continue;
				std::wstring text;
				EnumChildWindows(box, collect_static, reinterpret_cast<LPARAM>(&text));
				{
					std::lock_guard<std::mutex> lock(mutex_);
					texts_.push_back(text);
				}
				PostMessageW(box, WM_COMMAND, IDOK, 0);
				// Wait for it to go before looking again, so one box is noted once.
				for (int i = 0; i < 500 && IsWindow(box); i++)
					Sleep(10);
				break;
			}
			Sleep(20);
		}
	}
};

TEST(GenericResponse, FailuresAreShownAndSuccessesAreNot) {
	struct Case {
		const char *name;
		std::function<void()> act;
		std::vector<std::wstring> boxes;
	};
	Relay::ResponseData_Active success;
	const auto send_active = [] { relay_send(std::make_unique<Relay::CommandData_Active>()); };
	const std::vector<Case> cases = {
		{"relay's error text", [] { relay_process_callbacks(relay_link.command_seq, L"Unknown buffer: #x", nullptr); },
			{L"Unknown buffer: #x"}},
		{"successful answer", [&] { relay_process_callbacks(relay_link.command_seq, L"", &success); }, {}},
		// An answer to a later command completes the waiting one with "No response".
		{"skipped answer",
			[&] {
				send_active();
				relay_process_callbacks(relay_link.command_seq, L"", &success);
			},
			{L"No response"}},
		// However many commands the relay skipped, the user is told once.
		{"many skipped answers share one box",
			[&] {
				for (int i = 0; i < 20; i++)
					send_active();
				relay_process_callbacks(relay_link.command_seq, L"", &success);
			},
			{L"No response"}},
		{"an error for the newest and skipped ones before it",
			[&] {
				send_active();
				send_active();
				relay_process_callbacks(relay_link.command_seq, L"Unknown buffer: #x", nullptr);
			},
			{L"Unknown buffer: #x", L"No response"}},
		// Lumo never sent that number: neither the error nor a "No response" for the waiting one.
		{"answer to a number never sent",
			[&] {
				relay_process_callbacks(relay_link.command_seq + 1, L"bogus", nullptr);
				relay_process_callbacks(relay_link.command_seq + 1000, L"", &success);
				relay_process_callbacks(relay_link.command_seq, L"", &success);
			},
			{}},
	};
	relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		BoxWatcher watcher;
		relay_send(std::make_unique<Relay::CommandData_Active>());
		c.act();
		show_waiting_errors();
		// Give a box that should not be there the time to appear.
		Sleep(300);
		EXPECT_EQ(watcher.texts(), c.boxes);
		EXPECT_TRUE(relay_link.command_callbacks.empty());
	}
	CloseHandle(relay_socket.write_event);
	start_afresh();
}

TEST(GenericResponse, UnencodableCommandWithoutCallbackIsShownByTheCaller) {
	relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	BoxWatcher watcher;
	auto input = std::make_unique<Relay::CommandData_BufferInput>();
	input->buffer_name = L"#chan";
	input->text = std::wstring(1, wchar_t(0xDC00));
	relay_send(std::move(input));
	show_waiting_errors();
	EXPECT_EQ(watcher.texts(), (std::vector<std::wstring>{L"Invalid encoding."}));
	EXPECT_TRUE(relay_link.write_buffer.empty());
	EXPECT_TRUE(relay_link.command_callbacks.empty());
	EXPECT_EQ(relay_link.command_seq, 1u);
	CloseHandle(relay_socket.write_event);
	start_afresh();
}

}  // namespace

// A box's modal loop runs timers and paints: shown in the middle of a batch, it would let the view
// change while events still wait to be applied. So an error answer among the events of a read is
// shown once the batch is over, in the order the answers came.
TEST(GenericResponse, AnErrorAnswerInABatchIsShownAfterIt) {
	reports_listen();
	relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	BoxWatcher watcher;
	relay_send(std::make_unique<Relay::CommandData_Active>());
	relay_send(std::make_unique<Relay::CommandData_Active>());
	{
		EventBatch batch;
		const auto feed = [](make::Event data) {
			Relay::EventMessage message;
			message.data = std::move(data);
			relay_process_message(message);
		};
		feed(make::error(relay_link.command_seq - 1, L"first refused"));
		feed(make::error(relay_link.command_seq, L"second refused"));
		Sleep(300);
		EXPECT_TRUE(watcher.texts().empty()) << "a box opened inside the batch";
	}
	for (int i = 0; i < 100 && watcher.texts().size() < 2; i++)
		Sleep(20);
	EXPECT_EQ(watcher.texts(), (std::vector<std::wstring>{L"first refused", L"second refused"}));
	CloseHandle(relay_socket.write_event);
	start_afresh();
}
