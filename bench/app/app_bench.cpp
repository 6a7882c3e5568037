// Lumo's window under load, in-process under Wine: the program's own window, children and event
// processing (lumo_app), fed either by the test relay over a real connection or by events handed
// straight to relay_process_message.
//
//   app_bench backlog [LINES [BUFFERS]]   (through tools/relay/with-relay.sh) a synchronisation of LINES
//                                         lines over BUFFERS buffers, then one activation; memory per line
//   app_bench switch N...                 in one window, from a buffer of N lines to another of N lines and
//                                         then to an empty one, next to streaming the same lines as one RTF
//                                         document into the same control (LUMO_BENCH_REPEATS: best of how
//                                         many, default 1)
//   app_bench profile N                   where the time of printing N lines element by element goes
//   app_bench older N [BLOCKS [AT]]       a buffer of N lines switched to (the view then rebuilt around line
//                                         AT, as the find bar does, when given), then BLOCKS older blocks
//                                         brought in from the top of the view and as many newer ones from
//                                         its bottom, each timed
//   app_bench live N [1]                  (through tools/relay/with-relay.sh) N lines in one burst from the
//                                         test relay into the shown, following current buffer (with 1: a
//                                         view scrolled up, then Ctrl+End), next to streaming the same
//                                         lines as one RTF document into the same view
//   app_bench store [LINES [BUFFERS]]     where the backlog's time goes without the socket: the same frames
//                                         cut and decoded only, then converted, then stored, from memory
//                                         (LUMO_BENCH_REPEATS: best of how many, default 1)
//   app_bench find N                      the find bar's search of a buffer of N lines (the model part),
//                                         next to a plain case-sensitive scan of the same texts and to the
//                                         system's case-insensitive search of each line (FindNLSStringEx)
//   app_bench typing N                    the find bar as the user types into it over a buffer of N lines:
//                                         each keystroke, the match shown after the last one, F3 steps
//   app_bench place [N [CLIMB]]           (through tools/relay/with-relay.sh) the reader's place in a buffer of
//                                         N lines: the history bar's thumb dragged to the first line (real mouse
//                                         input) and the bar's messages; CLIMB lines up with the wheel and with
//                                         Page Up; minimize and restore; a steady flood of 1 300 lines/s into the
//                                         following view; what the view holds in each state after bursts
//   app_bench steps [N [WORDS [STEPS]]]  the reader's steps and place at the Wine prefix's DPI: a buffer of N
//                                         lines (default 5 000) of WORDS words (default 40) climbed from the
//                                         newest line to the first by Page Up and by wheel notches (at most
//                                         STEPS each): steps of the wrong size, at block edges, places lost
//   app_bench theme [N]                   the user switching between light and dark apps with a buffer of N lines
//                                         (default 3 000) all in the view, scrolled up and at the end
//   app_bench freeze [N]                  (through tools/relay/with-relay.sh) the longest unanswered time with N
//                                         lines stored (default 500 000): resizes in a row, typing in the find
//                                         field without and during a flood of 1 000 lines/s, a flood while the
//                                         reader scrolls
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>
#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/app/rtf_document.h"
#include "client/convert.h"
#include "client/events.h"
#include "ui/input/find.h"
#include "ui/shell/globals.h"
#include "connection/connection.h"
#include "connection/dispatch.h"
#include "relay_control.h"
#include "res/resource.h"
#include "ui/shell/main_loop.h"
#include "ui/view/buffer_view.h"
#include "ui/input/find_bar.h"
#include "ui/shell/theme.h"
#include "ui/shell/window.h"
#include "ui/view/run_formats.h"

// Every allocation of the program counted, so that a benchmark can say how many a line costs.
static unsigned long long allocations = 0;

void *operator new(size_t size) {
	allocations++;
	if (void *p = std::malloc(size ? size : 1)) return p;
	throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
	return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and kernel time of this process so far, in seconds: against the clock it tells computing
// from waiting (on the Wine server, the X server, or a machine busy with other work).
double process_cpu() {
	FILETIME created, exited, kernel, user;
	GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
	auto seconds = [](const FILETIME &t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
	return seconds(kernel) + seconds(user);
}

HACCEL accelerators = nullptr;

// The main window and its children, made as start-up makes them.
bool make_window() {
	setlocale(LC_ALL, "");
	INITCOMMONCONTROLSEX controls = {};
	controls.dwSize = sizeof controls;
	InitCommonControlsEx(&controls);
	if (!LoadLibraryW(L"Msftedit.dll")) return false;
	HINSTANCE instance = GetModuleHandleW(nullptr);
	get_font();
	if (!window_create(instance, SW_SHOWNORMAL)) return false;
	accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDA_ACCELERATORS));
	relay_socket.write_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	g.date_change_timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
	return relay_socket.write_event && g.date_change_timer;
}

// Lets the window paint and empties the queue, as the main loop does before it waits.
void pump() { process_messages(accelerators); }

// A new main window with fresh children, the buffers kept: every measurement starts from an empty
// view. Emptying a long view costs Wine's control more than filling it, and a view is destroyed
// faster than it is emptied.
void remake_window() {
	DestroyWindow(g.main_window);
	MSG message;
	while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
		if (message.message != WM_QUIT) DispatchMessageW(&message);
	UnregisterClassW(L"Lumo", GetModuleHandleW(nullptr));
	window_create(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
	SendMessageW(g.buffer_list, LB_RESETCONTENT, 0, 0);
	for (size_t i = 0; i < mirror.buffers.size(); i++) SendMessageW(g.buffer_list, LB_ADDSTRING, 0, 0);
	pump();
}

double working_set() {
	PROCESS_MEMORY_COUNTERS counters = {};
	counters.cb = sizeof counters;
	GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
	return double(counters.WorkingSetSize);
}

// What the stored lines themselves hold: the records (by the capacity of their vectors), their runs
// and text, and the shared table of formats; the allocator's own overhead is all that is left out.
double model_bytes() {
	double bytes = double(stored_format_count() * sizeof(RunFormat));
	for (const Buffer &buffer : mirror.buffers) {
		bytes += double(buffer.lines.capacity() * sizeof(BufferLine));
		for (const BufferLine &line : buffer.lines) bytes += double(line.items.bytes());
	}
	return bytes;
}

std::wstring view_text() {
	GETTEXTLENGTHEX query = {GTL_NUMCHARS | GTL_PRECISE, 1200};
	LONG length = LONG(SendMessageW(g.buffer_view, EM_GETTEXTLENGTHEX, WPARAM(&query), 0));
	std::wstring text(size_t(length) + 1, L'\0');
	TEXTRANGEW range = {{0, length}, &text[0]};
	text.resize(size_t(SendMessageW(g.buffer_view, EM_GETTEXTRANGE, 0, LPARAM(&range))));
	return text;
}

// The view shows the newest part of a long buffer: its text is the end of the whole document's, and
// starts a line of it.
bool shows_end_of(const std::wstring &part, const std::wstring &whole) {
	if (part.size() > whole.size() || whole.compare(whole.size() - part.size(), part.size(), part) != 0) return false;
	return part.size() == whole.size() || whole[whole.size() - part.size() - 1] == L'\r';
}

// ---- Lines ----------------------------------------------------------------------------------

// A chat line as the relay would send it: a coloured nick, text with a bold word, now and then a
// join or an action, one line every 10 s from 2024-03-01 on (so a date line every 8640 lines).
std::unique_ptr<Relay::EventData_BufferLine> chat_line(const std::wstring &buffer, size_t n) {
	static const wchar_t *nicks[] = {L"alice", L"bob", L"ren\u00E9e", L"zo\u00EB", L"max_power"};
	static const wchar_t *texts[] = {
		L"the quick brown fox jumps over the lazy dog",
		L"caf\u00E9 au lait \u2014 stra\u00DFe, \u00FCber na\u00EFve",
		L"see https://example.org/page?id=42 for the build log",
		L"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 and an emoji \xD83D\xDE00 too",
	};
	auto line = std::make_unique<Relay::EventData_BufferLine>();
	line->buffer_name = buffer;
	line->when = 1709251200000ULL + uint64_t(n) * 10000;
	line->rendition = n % 50 == 7 ? Relay::Rendition::JOIN : n % 50 == 31 ? Relay::Rendition::ACTION
	                                                                      : Relay::Rendition::BARE;
	auto text = [&](const std::wstring &t) {
		auto item = std::make_unique<Relay::ItemData_Text>();
		item->text = t;
		line->items.push_back(std::move(item));
	};
	auto fg = std::make_unique<Relay::ItemData_FgColor>();
	fg->color = short(2 + n % 12);
	line->items.push_back(std::move(fg));
	text(nicks[n % 5]);
	line->items.push_back(std::make_unique<Relay::ItemData_Reset>());
	text(L": line " + std::to_wstring(n) + L", ");
	line->items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	text(L"note");
	line->items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	text(L" " + std::wstring(texts[n % 4]));
	return line;
}

// ---- Buffer switch --------------------------------------------------------------------------

void activate(const std::wstring &name) {
	auto event = std::make_unique<Relay::EventData_BufferActivate>();
	event->buffer_name = name;
	Relay::EventMessage message;
	message.data = std::move(event);
	relay_process_message(message);
}

struct StreamSource {
	const std::string *text;
	size_t at;
};

DWORD CALLBACK stream_out(DWORD_PTR cookie, LPBYTE bytes, LONG wanted, LONG *given) {
	auto *source = reinterpret_cast<StreamSource *>(cookie);
	size_t n = std::min(size_t(wanted), source->text->size() - source->at);
	std::memcpy(bytes, source->text->data() + source->at, n);
	source->at += n;
	*given = LONG(n);
	return 0;
}

struct StreamTimes {
	double clear = 0;
	double generate = 0;
	double stream = 0;
	double paint = 0;
	double total = 0;
};

// The yardstick: the same view, emptied with redrawing off, one RTF document streamed in.
StreamTimes stream_buffer(const Buffer &buffer) {
	StreamTimes times;
	const auto start = Clock::now();
	SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	SetWindowTextW(g.buffer_view, L"");
	times.clear = seconds_since(start);
	CHARFORMAT2W base = {};
	base.cbSize = sizeof base;
	SendMessageW(g.buffer_view, EM_GETCHARFORMAT, SCF_DEFAULT, LPARAM(&base));
	const auto generating = Clock::now();
	std::string document = rtf_document(buffer, base);
	times.generate = seconds_since(generating);
	const auto streaming = Clock::now();
	StreamSource source = {&document, 0};
	EDITSTREAM stream = {DWORD_PTR(&source), 0, stream_out};
	SendMessageW(g.buffer_view, EM_STREAMIN, SF_RTF | SFF_SELECTION, LPARAM(&stream));
	times.stream = seconds_since(streaming);
	SendMessageW(g.buffer_view, EM_SCROLL, SB_BOTTOM, 0);
	SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(g.buffer_view, nullptr, TRUE);
	const auto painting = Clock::now();
	pump();
	times.paint = seconds_since(painting);
	times.total = seconds_since(start);
	return times;
}

double switch_to(const std::wstring &name) {
	const auto start = Clock::now();
	activate(name);
	pump();
	return seconds_since(start);
}

int run_switch(const std::vector<size_t> &sizes, int repeats) {
	std::printf("Buffer switch in one window: from a shown buffer of N lines to another of N lines (BUFFER_ACTIVATE\n"
	            "through relay_process_message, refresh_buffer, the paint), then leaving it for an empty buffer,\n"
	            "against one RTF document of the new buffer's lines streamed into an empty view (EM_STREAMIN,\n"
	            "SF_RTF | SFF_SELECTION, with the same redraw and scrolling around it), side by side; best of %d;\n"
	            "seconds.\n", repeats);
	std::printf("%8s %9s %9s %9s %9s %9s %9s %9s %8s %6s\n", "lines", "switch", "ms/line", "leave", "rtf", "generate",
		"stream", "ms/line", "ratio", "same");
	std::printf("(\"same\": the view after the switch shows the end of the streamed document, from a line's start)\n");
	for (size_t count : sizes) {
		mirror.buffers.clear();
		mirror.buffers.resize(3);
		mirror.buffers[0].name = L"#other";
		mirror.buffers[1].name = L"#first";
		mirror.buffers[2].name = L"#bench";
		for (size_t n = 0; n < count; n++) {
			mirror.buffers[1].lines.push_back(convert_buffer_line(*chat_line(L"#first", n)));
			mirror.buffers[2].lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));
		}

		double best_switch = 1e30, best_leave = 1e30;
		StreamTimes best_stream;
		best_stream.total = 1e30;
		std::wstring switched, streamed;
		for (int r = 0; r < repeats; r++) {
			remake_window();
			mirror.buffer_current.clear();
			activate(L"#first");
			pump();
			// Ten unread lines, so the separator is printed too; the counters are reset on leaving.
			mirror.buffers[2].new_messages = 10;
			best_switch = std::min(best_switch, switch_to(L"#bench"));
			if (r == 0) switched = view_text();
			best_leave = std::min(best_leave, switch_to(L"#other"));

			remake_window();
			mirror.buffer_current = L"#bench";
			mirror.buffers[2].new_messages = 10;
			StreamTimes times = stream_buffer(mirror.buffers[2]);
			if (times.total < best_stream.total) best_stream = times;
			if (r == 0) streamed = view_text();
		}
		std::printf("%8zu %9.3f %9.4f %9.3f %9.3f %9.3f %9.3f %9.4f %8.2f %6s\n", count, best_switch,
			best_switch * 1000 / double(count), best_leave, best_stream.total, best_stream.generate, best_stream.stream,
			best_stream.total * 1000 / double(count), best_switch / best_stream.total,
			shows_end_of(switched, streamed) ? "yes" : "NO");
		if (!shows_end_of(switched, streamed))
			std::printf("         (view %zu characters after the switch, %zu after streaming)\n", switched.size(),
				streamed.size());
		std::fflush(stdout);
		remake_window();
	}
	return 0;
}

// ---- Profile --------------------------------------------------------------------------------

enum Step { LENGTH, AT_BOTTOM, SCROLL_POS, SELECT, SET_FORMAT, REPLACE, TIME_TEXT, STEPS };
const char *step_names[STEPS] = {"GetWindowTextLengthW", "buffer_at_bottom (GetScrollInfo)",
	"EM_GETSCROLLPOS/EM_SETSCROLLPOS", "EM_EXSETSEL", "EM_SETCHARFORMAT", "EM_REPLACESEL", "local time and wcsftime"};

// The messages that printing a buffer element by element sends, each timed on its own: the same
// order and arguments as buffer_reset_selection and then richedit_replacesel for each element, into
// the emptied view with redrawing off. Prints the split and returns the seconds.
double print_elements(const Buffer &buffer, const char *label) {
	double spent[STEPS] = {};
	long calls[STEPS] = {};
	auto timed = [&](Step step, auto &&action) {
		const auto start = Clock::now();
		action();
		spent[step] += seconds_since(start);
		calls[step]++;
	};
	const size_t count = buffer.lines.size();
	SendMessageW(g.buffer_view, WM_SETREDRAW, FALSE, 0);
	SetWindowTextW(g.buffer_view, L"");
	std::vector<double> per_tenth;
	const double cpu_start = process_cpu();
	const auto start = Clock::now();
	auto tenth_start = start;
	for (size_t i = 0; i < count; i++) {
		const BufferLine &line = buffer.lines[i];
		bool at_bottom = false;
		timed(AT_BOTTOM, [&] { at_bottom = buffer_at_bottom(); });
		POINT position = {};
		if (!at_bottom)
			timed(SCROLL_POS, [&] { SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, LPARAM(&position)); });
		std::wstring clock;
		timed(TIME_TEXT, [&] {
			clock = buffer_format_time(L"%H:%M:%S", buffer_localtime(static_cast<long long>(line.when / 1000)));
		});
		int length = 0;
		timed(LENGTH, [&] { length = GetWindowTextLengthW(g.buffer_view); });
		CHARRANGE end = {length, length};
		timed(SELECT, [&] { SendMessageW(g.buffer_view, EM_EXSETSEL, 0, LPARAM(&end)); });
		auto element = [&](const CHARFORMAT2W &format, std::wstring_view text) {
			const std::wstring terminated(text);
			timed(SET_FORMAT, [&] { SendMessageW(g.buffer_view, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format)); });
			timed(REPLACE, [&] { SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, LPARAM(terminated.c_str())); });
		};
		CHARFORMAT2W stamp = default_charformat();
		stamp.dwEffects &= ~(CFE_AUTOCOLOR | CFE_AUTOBACKCOLOR);
		stamp.crTextColor = RGB(187, 187, 187);
		stamp.crBackColor = RGB(248, 248, 248);
		element(stamp, length ? L"\n" + clock : clock);
		element(default_charformat(), L" ");
		for (const BufferLineItem &item : line.items) element(view_charformat(item), item.text.str());
		if (!at_bottom)
			timed(SCROLL_POS, [&] { SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, LPARAM(&position)); });
		if ((i + 1) % (count / 10 ? count / 10 : 1) == 0) {
			per_tenth.push_back(seconds_since(tenth_start));
			tenth_start = Clock::now();
		}
	}
	const double total = seconds_since(start);
	const double cpu = process_cpu() - cpu_start;
	SendMessageW(g.buffer_view, WM_SETREDRAW, TRUE, 0);
	InvalidateRect(g.buffer_view, nullptr, TRUE);
	pump();

	std::printf("Printing %zu lines element by element, %s: %.3f s, %.4f ms per line, %.3f s of CPU in the process\n",
		count, label, total, total * 1000 / double(count), cpu);
	double accounted = 0;
	for (int s = 0; s < STEPS; s++) {
		accounted += spent[s];
		std::printf("  %-34s %9ld calls %9.3f s %6.1f %%  %8.1f us/call\n", step_names[s], calls[s], spent[s],
			100 * spent[s] / total, calls[s] ? spent[s] * 1e6 / double(calls[s]) : 0.0);
	}
	std::printf("  %-34s %15s %9.3f s %6.1f %%\n", "the rest", "", total - accounted,
		100 * (total - accounted) / total);
	std::printf("  seconds per tenth of the lines, first to last:");
	for (double t : per_tenth) std::printf(" %.3f", t);
	std::printf("\n");
	return total;
}

int run_profile(size_t count) {
	mirror.buffers.clear();
	mirror.buffers.resize(1);
	mirror.buffers[0].name = L"#bench";
	mirror.buffer_current = L"#bench";
	Buffer &buffer = mirror.buffers[0];
	for (size_t n = 0; n < count; n++) buffer.lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));

	const double with_urls = print_elements(buffer, "with URL detection as the program sets it");
	SendMessageW(g.buffer_view, EM_AUTOURLDETECT, 0, 0);
	const double without_urls = print_elements(buffer, "with URL detection off");
	SendMessageW(g.buffer_view, EM_AUTOURLDETECT, AURL_ENABLEURL, 0);
	std::printf("URL detection's share: %.0f %%\n", 100 * (with_urls - without_urls) / with_urls);

	StreamTimes times = stream_buffer(buffer);
	std::printf("The same lines as one RTF document: %.3f s (emptying the view %.3f s, generating %.3f s, "
	            "EM_STREAMIN %.3f s, painting %.3f s)\n", times.total, times.clear, times.generate, times.stream,
		times.paint);
	return 0;
}

// ---- How long the window keeps a caller waiting -----------------------------------------------

// From a second thread, asks the main window every 10 ms for an answer (WM_NULL) and keeps the longest
// wait: what a user meets as a window that does not paint or take keys.
class AnswerProbe {
public:
	void start() {
		stop_ = false;
		done_ = false;
		longest_ = 0;
		asked_ = 0;
		thread_ = std::thread([this] {
			HWND window = g.main_window;
			while (!stop_) {
				const auto asked = Clock::now();
				DWORD_PTR ignored = 0;
				SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored);
				const double waited = seconds_since(asked);
				// An answer that came only once the measurement was over does not count.
				if (!stop_ && waited > longest_) longest_ = waited;
				asked_++;
				Sleep(10);
			}
			done_ = true;
		});
	}
	// The longest wait in seconds. The thread's last question is answered here, while it is waited for.
	double stop() {
		stop_ = true;
		while (thread_.joinable() && !done_) {
			MSG message;
			PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
			Sleep(1);
		}
		if (thread_.joinable()) thread_.join();
		return longest_;
	}
	long asked() const { return asked_; }

private:
	std::thread thread_;
	std::atomic<bool> stop_{false};
	std::atomic<bool> done_{false};
	std::atomic<double> longest_{0};
	std::atomic<long> asked_{0};
};

// ---- Backlog through the test relay ---------------------------------------------------------

std::wstring error;

bool fail(const char *what) {
	std::string text;
	CorvidXDR::wstring_to_utf8(error, text);
	std::fprintf(stderr, "app_bench: %s%s%s\n", what, text.empty() ? "" : ": ", text.c_str());
	return false;
}

// One turn of the main loop: the window's queue, then one signalled object.
bool turn(DWORD timeout_ms) {
	if (!process_messages(accelerators)) return false;
	HANDLE handles[] = {g.date_change_timer, relay_socket.write_event, relay_socket.socket_event};
	DWORD count = relay_socket.socket_event ? 3 : 2;
	DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, timeout_ms, QS_ALLINPUT);
	if (woken == WAIT_OBJECT_0 + 1) return relay_try_write(error);
	if (woken == WAIT_OBJECT_0 + 2) return relay_process_socket_events(error);
	return true;
}

bool connect(RelayControl &relay) {
	relay_socket.host = L"127.0.0.1";
	relay_socket.port = std::to_wstring(relay.relay_port());
	ADDRINFOW hints = {};
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	if (int code = GetAddrInfoW(relay_socket.host.c_str(), relay_socket.port.c_str(), &hints, &relay_socket.addresses)) {
		error = format_error_message(code);
		return fail("resolution");
	}
	relay_socket.address_next = relay_socket.addresses;
	if (!relay_connect_step(error)) return fail("connect");
	bool ok = true;
	auto loop = [&] { ok = ok && turn(5); };
	if (relay.wait_client(loop) != "ok" || relay.expect("hello", loop).compare(0, 8, "#1 hello") != 0 || !ok)
		return fail("handshake");
	return relay.call("response 1") == "ok";
}

// The longest that handling one signalled object took in until_answered.
double longest_turn = 0;

// Waits for the answer to a ping sent after everything else, so every event before it was processed.
// The seconds from the first wake-up with bytes to read until then.
bool until_answered(RelayControl &relay, double &seconds) {
	const uint32_t before = relay_link.command_seq;
	Clock::time_point first;
	bool started = false;
	const auto give_up = Clock::now() + std::chrono::minutes(30);
	while (relay_link.command_seq == before) {
		HANDLE handles[] = {g.date_change_timer, relay_socket.write_event, relay_socket.socket_event};
		if (!process_messages(accelerators)) return fail("the window closed");
		const auto woke_at = Clock::now();
		DWORD woken = MsgWaitForMultipleObjects(3, handles, FALSE, 1000, QS_ALLINPUT);
		if (woken == WAIT_OBJECT_0 + 2 && !started) {
			first = woke_at;
			started = true;
		}
		const auto turn_start = Clock::now();
		if (woken == WAIT_OBJECT_0 + 1 && !relay_try_write(error)) return fail("write");
		if (woken == WAIT_OBJECT_0 + 2 && !relay_process_socket_events(error)) return fail("read");
		longest_turn = std::max(longest_turn, seconds_since(turn_start));
		if (Clock::now() > give_up) return fail("no answer to the ping within 30 minutes");
	}
	seconds = seconds_since(first);
	return relay.expect("ping_response", [] { turn(5); }).find("ping_response") != std::string::npos ||
		fail("the ping's answer did not arrive");
}

// WinSock, the test relay reset and Lumo connected to it with the handshake answered.
bool open_relay(RelayControl &relay) {
	WSADATA data;
	WSAStartup(MAKEWORD(2, 2), &data);
	if (!relay.connect_from_env() || relay.call("reset") != "ok") {
		std::fprintf(stderr, "app_bench: no test relay: %s\n", relay.last_error().c_str());
		return false;
	}
	return connect(relay);
}

void close_relay() {
	relay_destroy_socket();
	FreeAddrInfoW(relay_socket.addresses);
	WSACleanup();
}

// Steps for the relay, one after the other; false at the first it refuses.
bool relay_steps(RelayControl &relay, const std::vector<std::string> &steps) {
	for (const std::string &step : steps)
		if (relay.call(step) != "ok") {
			std::fprintf(stderr, "app_bench: the relay refused: %s\n", step.c_str());
			return false;
		}
	return true;
}

int run_backlog(unsigned long lines, unsigned long buffers) {
	RelayControl relay;
	if (!open_relay(relay)) return 1;
	pump();
	const double before = working_set();

	// Everything is queued behind a stall so that it leaves as one stream once the clock can run.
	std::vector<std::string> steps = {"stall writes", "server_update srv registered user=lumo"};
	for (unsigned long b = 1; b <= buffers; b++)
		steps.push_back("buffer_update \"#chan" + std::to_string(b) + "\" channel server=srv topic=[\"Topic of " +
			std::to_string(b) + "\" bold \" here\"]");
	const unsigned long per_buffer = lines / buffers;
	for (unsigned long b = 1; b <= buffers; b++)
		steps.push_back("stream " + std::to_string(per_buffer + (b <= lines % buffers ? 1 : 0)) +
			" line \"#chan" + std::to_string(b) + "\" fg " + std::to_string(2 + b % 12) + " \"nick" +
			std::to_string(b) + "\" reset \": backlog line in buffer " + std::to_string(b) +
			", the quick brown \" bold \"fox\" bold \" jumps over the lazy d\\u{00F6}g, caf\\u{00E9} \\u{2014} "
			"https://example.org/x\" when=1709251200000");
	steps.push_back("ping");
	steps.push_back("resume writes");
	if (!relay_steps(relay, steps)) return 1;
	double stored = 0;
	AnswerProbe probe;
	probe.start();
	const unsigned long long allocated = allocations;
	const double cpu_before = process_cpu();
	if (!until_answered(relay, stored)) return 1;
	const double stored_cpu = process_cpu() - cpu_before;
	const double longest_wait = probe.stop();
	const double sync_turn = longest_turn;
	const double stored_allocations = double(allocations - allocated);
	// What a burst leaves the read buffer holding counts below.
	const size_t read_capacity = relay_link.read_buffer.capacity();
	pump();
	const double after_lines = working_set();

	if (relay.call("buffer_activate \"#chan1\"") != "ok" || relay.call("ping") != "ok") return 1;
	double activated = 0;
	if (!until_answered(relay, activated)) return 1;
	pump();
	const double after = working_set();

	size_t held = 0;
	for (const Buffer &b : mirror.buffers) held += b.lines.size();
	const double total = stored + activated;
	std::printf("Backlog: %lu lines over %lu buffers from the test relay, then BUFFER_ACTIVATE of \"#chan1\" (%zu "
	            "lines), over a real connection into the program's own event processing and window.\n",
		lines, buffers, mirror.buffers.empty() ? size_t(0) : mirror.buffers[0].lines.size());
	std::printf("  lines held             %zu\n", held);
	std::printf("  synchronisation        %.3f s (first byte to every line stored), %.0f lines/s, %.1f allocations "
	            "per line, %.3f s of CPU in the process\n", stored, double(lines) / stored,
		stored_allocations / double(lines), stored_cpu);
	std::printf("  activation             %.3f s (the activation's bytes to the view rebuilt and shown)\n", activated);
	std::printf("  first byte to window   %.3f s, %.0f lines/s overall\n", total, double(lines) / total);
	std::printf("  longest unanswered     %.0f ms (WM_NULL sent every 10 ms from a second thread during the "
	            "synchronisation, %ld asked); the longest turn of the loop %.0f ms\n", longest_wait * 1000,
		probe.asked(), sync_turn * 1000);
	std::printf("  working set            %.1f MB before, %.1f MB with the lines, %.1f MB after activation\n",
		before / 1e6, after_lines / 1e6, after / 1e6);
	std::printf("  per stored line        %.0f bytes of working set (lines stored, before the view shows any)\n",
		(after_lines - before) / double(held));
	std::printf("  per line, view too     %.0f bytes of working set\n", (after - before) / double(held));
	std::printf("  held by the lines      %.0f bytes per line (records, runs and text, by capacity)\n",
		model_bytes() / double(held));
	std::printf("  read buffer kept       %zu bytes of capacity after the synchronisation\n", read_capacity);
	std::printf("  view text              %zu characters\n", view_text().size());
	close_relay();
	return 0;
}


// ---- Older lines on demand --------------------------------------------------------------------

// The buffers "#other", empty, and "#bench" holding `count` chat lines.
void make_chat_buffers(size_t count) {
	mirror.buffers.clear();
	mirror.buffers.resize(2);
	mirror.buffers[0].name = L"#other";
	mirror.buffers[1].name = L"#bench";
	for (size_t n = 0; n < count; n++) mirror.buffers[1].lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));
}

// A new window showing "#other", and "#bench" holding `count` chat lines; the switch to it, in seconds.
double switch_to_chat_buffer(size_t count) {
	make_chat_buffers(count);
	remake_window();
	mirror.buffer_current.clear();
	activate(L"#other");
	pump();
	return switch_to(L"#bench");
}

int run_older(size_t count, size_t blocks, size_t start_at) {
	const double switched = switch_to_chat_buffer(count);
	// Deep in the history from the start: the view rebuilt around that line, as the find bar does.
	double around = 0;
	if (start_at) {
		const auto start = Clock::now();
		buffer_line_text_position(start_at);
		pump();
		around = seconds_since(start);
	}
	auto shown = [] { return buffer_end_of_shown_lines() - buffer_first_shown_line(); };
	std::printf("Older and newer lines on demand: a buffer of %zu lines, switched to in %.3f s; the view shows lines\n"
	            "%zu to %zu (%zu lines%s, in %.3f s).\n"
	            "The view scrolled to its top and WM_VSCROLL SB_TOP sent, bringing in the next older block (%zu lines),\n"
	            "%zu times; then scrolled to its bottom and SB_LINEDOWN sent, bringing in the next newer block as\n"
	            "often; each timed with its paint; the view holds at most %zu lines; seconds.\n", count, switched,
		buffer_first_shown_line(), buffer_end_of_shown_lines(), shown(),
		start_at ? ", rebuilt around a line deep in the history" : "", around, buffer_view_block_lines, blocks,
		buffer_view_most_lines);
	struct Direction {
		const char *name;
		bool up;
	};
	for (const Direction direction : {Direction{"older", true}, Direction{"newer", false}}) {
		double longest = 0, total = 0, bring_in = 0;
		size_t done = 0;
		std::vector<double> times;
		while (done < blocks && (direction.up ? buffer_first_shown_line() > 0 : buffer_view_cut())) {
			POINT edge = {0, direction.up ? 0 : 1 << 30};
			SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, LPARAM(&edge));
			pump();
			const auto start = Clock::now();
			SendMessageW(g.buffer_view, WM_VSCROLL, direction.up ? SB_TOP : SB_LINEDOWN, 0);
			const double in = seconds_since(start);
			pump();
			const double t = seconds_since(start);
			bring_in += in;
			times.push_back(t);
			if (std::getenv("LUMO_BENCH_EACH"))
				std::printf("  %s block %3zu: %.3f s, lines %zu to %zu shown\n", direction.name, done + 1, t,
					buffer_first_shown_line(), buffer_end_of_shown_lines());
			longest = std::max(longest, t);
			total += t;
			done++;
		}
		std::printf("  %s blocks brought in  %zu, lines %zu to %zu shown now (%zu lines)\n", direction.name, done,
			buffer_first_shown_line(), buffer_end_of_shown_lines(), shown());
		if (!times.empty())
			std::printf("  per %s block        first %.3f s, last %.3f s, mean %.3f s (of it %.3f s before the paint), "
			            "longest %.3f s\n", direction.name, times.front(), times.back(), total / double(times.size()),
				bring_in / double(times.size()), longest);
	}
	{
		// What the messages that bringing in asks of the control cost at this size.
		const auto a = Clock::now();
		GETTEXTLENGTHEX query = {GTL_NUMCHARS | GTL_PRECISE, 1200};
		const LRESULT length = SendMessageW(g.buffer_view, EM_GETTEXTLENGTHEX, WPARAM(&query), 0);
		const double t_length = seconds_since(a);
		const auto b = Clock::now();
		POINTL point = {};
		SendMessageW(g.buffer_view, EM_POSFROMCHAR, WPARAM(&point), length / 2);
		const double t_pos = seconds_since(b);
		const auto c = Clock::now();
		POINT scroll = {};
		SendMessageW(g.buffer_view, EM_GETSCROLLPOS, 0, LPARAM(&scroll));
		SendMessageW(g.buffer_view, EM_SETSCROLLPOS, 0, LPARAM(&scroll));
		const double t_scroll = seconds_since(c);
		const auto d = Clock::now();
		CHARRANGE head = {0, 1};
		SendMessageW(g.buffer_view, EM_EXSETSEL, 0, LPARAM(&head));
		const double t_select = seconds_since(d);
		const auto e = Clock::now();
		CHARRANGE start = {0, 0};
		SendMessageW(g.buffer_view, EM_EXSETSEL, 0, LPARAM(&start));
		SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, LPARAM(L"x"));
		const double t_insert_start = seconds_since(e);
		const auto f = Clock::now();
		CHARRANGE end = {LONG(length) + 1, LONG(length) + 1};
		SendMessageW(g.buffer_view, EM_EXSETSEL, 0, LPARAM(&end));
		SendMessageW(g.buffer_view, EM_REPLACESEL, FALSE, LPARAM(L"x"));
		const double t_insert_end = seconds_since(f);
		std::printf("  one character typed    at the start %.4f s, at the end %.4f s\n", t_insert_start, t_insert_end);
		std::printf("  one message each       text length %.4f s, position of a character %.4f s, scroll position "
		            "%.4f s, selection at the start %.4f s\n", t_length, t_pos, t_scroll, t_select);
	}
	return 0;
}

// ---- A burst of live lines into the shown buffer --------------------------------------------

int run_live(size_t count, bool scrolled_up) {
	RelayControl relay;
	if (!open_relay(relay)) return 1;
	if (!relay_steps(relay, {"buffer_update \"#bench\" channel", "buffer_activate \"#bench\"", "ping"})) return 1;
	double ignored = 0;
	if (!until_answered(relay, ignored)) return 1;
	pump();
	std::wstring before;
	if (scrolled_up) {
		// A reader scrolled up to the top of a few hundred lines, the focus in the input field.
		if (!relay_steps(relay, {"stream 300 line \"#bench\" \"<bob> earlier line {n}\"", "ping"})) return 1;
		if (!until_answered(relay, ignored)) return 1;
		SetFocus(g.input_field);
		SendMessageW(g.buffer_view, WM_VSCROLL, SB_TOP, 0);
		pump();
		before = view_text();
	}

	// The lines are today's, so that no date line comes between them, and the view follows them.
	const std::vector<std::string> steps = {"stall writes",
		"stream " + std::to_string(count) + " line \"#bench\" fg 4 \"alice\" reset \": live line {n}, the quick \" "
		"bold \"brown\" bold \" fox jumps over the lazy d\\u{00F6}g, caf\\u{00E9} \\u{2014} https://example.org/x\"",
		"ping", "resume writes"};
	if (!relay_steps(relay, steps)) return 1;
	AnswerProbe probe;
	probe.start();
	double live = 0;
	if (!until_answered(relay, live)) return 1;
	const double longest_wait = probe.stop();
	const auto painting = Clock::now();
	// Lines that wait a moment for the rest of a burst are printed on a timer: until then the view
	// does not show the end.
	while (buffer_held_appends() > 0) {
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
		pump();
	}
	pump();
	live += seconds_since(painting);
	std::wstring shown = view_text();
	const bool kept = scrolled_up && shown == before && !buffer_at_bottom();
	double to_end = 0;
	if (scrolled_up) {
		// Ctrl+End: the newest part, shown at once.
		const auto start = Clock::now();
		buffer_show_end();
		pump();
		to_end = seconds_since(start);
		shown = view_text();
	}
	const bool followed = buffer_at_bottom();

	// The yardstick: the same lines as stored, one document streamed into the same, empty view.
	remake_window();
	const Buffer *bench = buffer_by_name(L"#bench");
	if (!bench) return 1;
	mirror.buffer_current = L"#bench";
	StreamTimes times = stream_buffer(*bench);
	const std::wstring streamed = view_text();
	if (scrolled_up)
		std::printf("Live burst: %zu lines from the test relay in one burst into the shown current buffer, scrolled up\n"
		            "to the top of 300 lines (first byte to the answer of a ping behind them, plus the paint), against\n"
		            "one RTF document of the same lines streamed into the same view; \"kept\": the view showed what it\n"
		            "showed before, scrolled up; then Ctrl+End (the newest part) in %.3f s; seconds.\n", count, to_end);
	else
		std::printf("Live burst: %zu lines from the test relay in one burst into the shown, following current buffer\n"
		            "(first byte to the answer of a ping behind them, plus the paint), against one RTF document of\n"
		            "the same lines streamed into the same view; seconds.\n", count);
	std::printf("%8s %9s %9s %9s %9s %9s %8s %9s %9s %6s\n", "lines", "live", "lines/s", "rtf", "stream", "lines/s",
		"ratio", "longest", scrolled_up ? "kept" : "followed", "same");
	std::printf("%8zu %9.3f %9.0f %9.3f %9.3f %9.0f %8.2f %7.0fms %9s %6s\n", count, live, double(count) / live,
		times.total, times.stream, double(count) / times.total, live / times.total, longest_wait * 1000,
		(scrolled_up ? kept && followed : followed) ? "yes" : "NO", shows_end_of(shown, streamed) ? "yes" : "NO");
	close_relay();
	return 0;
}

// ---- Where the backlog's time goes, without the socket --------------------------------------

// The line that the backlog's relay streams into buffer `b`, item for item.
std::unique_ptr<Relay::EventData_BufferLine> backlog_line(unsigned long b) {
	auto line = std::make_unique<Relay::EventData_BufferLine>();
	line->buffer_name = L"#chan" + std::to_wstring(b);
	line->rendition = Relay::Rendition::BARE;
	line->when = 1709251200000ULL;
	auto text = [&](const std::wstring &t) {
		auto item = std::make_unique<Relay::ItemData_Text>();
		item->text = t;
		line->items.push_back(std::move(item));
	};
	auto fg = std::make_unique<Relay::ItemData_FgColor>();
	fg->color = short(2 + b % 12);
	line->items.push_back(std::move(fg));
	text(L"nick" + std::to_wstring(b));
	line->items.push_back(std::make_unique<Relay::ItemData_Reset>());
	text(L": backlog line in buffer " + std::to_wstring(b) + L", the quick brown ");
	line->items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	text(L"fox");
	line->items.push_back(std::make_unique<Relay::ItemData_FlipBold>());
	text(L" jumps over the lazy d\u00F6g, caf\u00E9 \u2014 https://example.org/x");
	return line;
}

void append_frame(std::vector<uint8_t> &bytes, uint32_t seq, std::unique_ptr<Relay::EventData> data) {
	Relay::EventMessage message;
	message.event_seq = seq;
	message.data = std::move(data);
	CorvidXDR::Writer writer;
	writer.append(uint32_t(0));
	message.serialize(writer);
	const uint32_t size = uint32_t(writer.data.size() - 4);
	for (int i = 0; i < 4; i++) writer.data[size_t(i)] = uint8_t(size >> (24 - 8 * i));
	bytes.insert(bytes.end(), writer.data.begin(), writer.data.end());
}

// Empty buffers #chan1 to #chanN made by their BUFFER_UPDATEs, none current.
void fresh_buffers(unsigned long buffers) {
	mirror.buffers.clear();
	mirror.buffer_current.clear();
	SendMessageW(g.buffer_list, LB_RESETCONTENT, 0, 0);
	for (unsigned long b = 1; b <= buffers; b++) {
		auto update = std::make_unique<Relay::EventData_BufferUpdate>();
		update->buffer_name = L"#chan" + std::to_wstring(b);
		Relay::EventMessage message;
		message.data = std::move(update);
		relay_process_message(message);
	}
}

int run_store(unsigned long lines, unsigned long buffers, int repeats) {
	// In the order the relay streams them: every line of #chan1, then of #chan2, ...
	std::vector<uint8_t> frames;
	uint32_t seq = 0;
	for (unsigned long b = 1; b <= buffers; b++) {
		std::vector<uint8_t> one;
		append_frame(one, 0, backlog_line(b));
		const unsigned long count = lines / buffers + (b <= lines % buffers ? 1 : 0);
		for (unsigned long n = 0; n < count; n++) {
			frames.insert(frames.end(), one.begin(), one.end());
			++seq;
			for (int i = 0; i < 4; i++) frames[frames.size() - one.size() + 4 + size_t(i)] = uint8_t(seq >> (24 - 8 * i));
		}
	}

	std::printf("Storing the backlog from memory: %lu BUFFER_LINE frames (%zu bytes) over %lu buffers, cut and\n"
	            "decoded as the connection does (relay_link_process_frames; stored: relay_process_buffer), each step\n"
	            "from fresh buffers, best of %d; seconds, lines per second, allocations per line (operator new; the\n"
	            "small blocks that events and items reuse from their free lists are not allocations).\n",
		lines, frames.size(), buffers, repeats);
	auto measure = [&](const char *what, const MessageHandler &handler, bool with_current = false) {
		double best = 1e30, allocated_per_line = 0;
		bool ok = true;
		for (int r = 0; r < repeats; r++) {
			fresh_buffers(buffers);
			if (with_current) {
				// A current buffer that gets none of the lines: each line is counted and the list redrawn.
				auto update = std::make_unique<Relay::EventData_BufferUpdate>();
				update->buffer_name = L"#quiet";
				Relay::EventMessage message;
				message.data = std::move(update);
				relay_process_message(message);
				mirror.buffer_current = L"#quiet";
			}
			pump();
			// Stored ones go through the program's own processing of what it has read.
			RelayLink link;
			(handler ? link.read_buffer : relay_link.read_buffer) = frames;
			std::wstring failure;
			const unsigned long long allocated = allocations;
			const auto start = Clock::now();
			ok = (handler ? relay_link_process_frames(link, handler, failure) : relay_process_buffer(failure)) && ok;
			const double seconds = seconds_since(start);
			allocated_per_line = double(allocations - allocated) / double(lines);
			best = std::min(best, seconds);
		}
		std::printf("  %-52s %7.3f s %9.0f lines/s %6.1f allocations%s\n", what, best, double(lines) / best,
			allocated_per_line, ok ? "" : " (FAILED)");
		std::fflush(stdout);
	};
	measure("decoded", [](const Relay::EventMessage &) {});
	measure("decoded and converted", [](const Relay::EventMessage &message) {
		if (auto line = dynamic_cast<const Relay::EventData_BufferLine *>(message.data.get()))
			(void)convert_buffer_line(*line);
	});
	measure("decoded and stored (no current buffer)", {});
	measure("decoded and stored, another buffer current", {}, true);
	size_t held = 0;
	for (const Buffer &b : mirror.buffers) held += b.lines.size();
	std::printf("  lines held after the last step: %zu\n", held);
	return 0;
}

// ---- Finding in a long buffer --------------------------------------------------------------

// The yardstick: the same lines' texts gathered and scanned with a plain, case-sensitive search.
size_t plain_scan(const Buffer &buffer, const std::wstring &query) {
	size_t found = 0;
	std::wstring text;
	for (const BufferLine &line : buffer.lines) {
		text.clear();
		line.items.text().append_to(text);
		for (size_t at = text.find(query); at != std::wstring::npos; at = text.find(query, at + query.size())) found++;
	}
	return found;
}

// The other way: the system's own case-insensitive search, line by line.
size_t system_search(const Buffer &buffer, const std::wstring &query) {
	size_t found = 0;
	std::wstring text;
	for (const BufferLine &line : buffer.lines) {
		text = find_line_text(line);
		for (size_t at = 0; at < text.size();) {
			int length = 0;
			const int index = FindNLSStringEx(LOCALE_NAME_USER_DEFAULT, FIND_FROMSTART | LINGUISTIC_IGNORECASE,
				text.data() + at, int(text.size() - at), query.data(), int(query.size()), &length, nullptr, nullptr, 0);
			if (index < 0) break;
			found++;
			at += size_t(index) + size_t(length > 0 ? length : 1);
		}
	}
	return found;
}

int run_find(size_t count) {
	mirror.buffers.clear();
	mirror.buffers.resize(1);
	Buffer &buffer = mirror.buffers[0];
	buffer.name = L"#bench";
	for (size_t n = 0; n < count; n++) buffer.lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));

	struct Query {
		const wchar_t *text;
		const wchar_t *plain;  // the same in the case the lines have, for the yardstick
		const char *what;
	};
	const Query queries[] = {
		{L"FOX", L"fox", "in a quarter of the lines"},
		{L"LINE 4242,", L"line 4242,", "in one line"},
		{L"CAF\u00C9", L"caf\u00E9", "non-ASCII, in a quarter"},
		{L"zebra", L"zebra", "in none"},
	};
	std::printf("Finding in a buffer of %zu chat lines: the find bar's search (find_in_buffer), a plain\n"
	            "case-sensitive scan of the same texts, the system's search line by line; best of 3, ms.\n", count);
	std::printf("%-26s %8s %10s %10s %8s %12s %9s\n", "query", "matches", "find", "plain", "ratio", "by system",
		"ratio");
	for (const Query &query : queries) {
		double best = 1e9, best_plain = 1e9;
		size_t matches = 0, plain = 0;
		for (int i = 0; i < 3; i++) {
			auto start = Clock::now();
			matches = find_in_buffer(buffer, query.text).size();
			best = std::min(best, seconds_since(start));
			start = Clock::now();
			plain = plain_scan(buffer, query.plain);
			best_plain = std::min(best_plain, seconds_since(start));
		}
		const auto start = Clock::now();
		const size_t by_system = system_search(buffer, query.text);
		const double system = seconds_since(start);
		std::printf("%-26s %8zu %8.1f %s %10.1f %8.2f %10.0f %s %9.2f\n", query.what, matches, best * 1000,
			best < 0.1 ? "  " : "!!", best_plain * 1000, best / best_plain, system * 1000,
			by_system == matches ? "  " : "!=", system / best);
		if (matches != plain) std::printf("  the plain scan found %zu\n", plain);
	}
	std::printf("(!! marks a search over 100 ms; != a count by the system that differs from the find bar's)\n");
	return 0;
}


// ---- Find as you type ------------------------------------------------------------------------

// The view's selected text.
std::wstring selected_text() {
	CHARRANGE range = {};
	SendMessageW(g.buffer_view, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
	if (range.cpMax <= range.cpMin) return {};
	std::wstring text(size_t(range.cpMax - range.cpMin) + 1, L'\0');
	TEXTRANGEW part = {range, &text[0]};
	text.resize(size_t(SendMessageW(g.buffer_view, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&part))));
	return text;
}

// Handles messages until the view selects `wanted` (the find bar shows its match), at most 5 s.
bool until_selected(const std::wstring &wanted) {
	const auto start = Clock::now();
	while (seconds_since(start) < 5) {
		pump();
		if (selected_text() == wanted) return true;
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
	}
	return false;
}

int run_typing(size_t count) {
	switch_to_chat_buffer(count);
	find_bar_open();
	pump();

	// One match, far back in the history: every keystroke searches all lines, and the view goes to it.
	const std::wstring query = L"line 4242, note";
	double longest_key = 0, total_keys = 0;
	Clock::time_point last = Clock::now();
	for (wchar_t c : query) {
		const auto start = Clock::now();
		// The field's own handling of the character, its change notification and the search.
		SendMessageW(g.find_field, WM_CHAR, c, 1);
		pump();
		const double took = seconds_since(start);
		longest_key = std::max(longest_key, took);
		total_keys += took;
		last = Clock::now();
	}
	const bool shown = until_selected(query);
	const double follow = seconds_since(last);
	const size_t first_shown = buffer_first_shown_line();

	// F3 and Shift+F3 through matches spread over the whole history: each outside what the view holds.
	SetWindowTextW(g.find_field, L"4242,");
	until_selected(L"4242,");
	const size_t step_from = buffer_first_shown_line();
	double longest_step = 0, total_steps = 0;
	int steps = 0;
	for (bool older : {true, true, true, true, true, true, false, false, false, false}) {
		const auto start = Clock::now();
		find_bar_step(older);
		pump();
		UpdateWindow(g.main_window);
		const double took = seconds_since(start);
		longest_step = std::max(longest_step, took);
		total_steps += took;
		steps++;

	}
	std::printf("Find as you type in a buffer of %zu lines: \"%ls\" typed a character at a time into the find field\n"
	            "(WM_CHAR to the field, each timed until the queue is empty), then the time until the view selects\n"
	            "the match (one line, far outside what the view held); then F3 and Shift+F3 between matches of\n"
	            "\"4242,\" (lines 4242, 14242 ... 94242) spread over the history, each timed with its paint; seconds.\n", count, query.c_str());
	std::printf("  keystroke, longest     %.3f s (mean %.3f s over %zu)\n", longest_key, total_keys / double(query.size()),
		query.size());
	std::printf("  match shown after      %.3f s from the last keystroke%s (view from line %zu)\n", follow,
		shown ? "" : " -- NOT SHOWN", first_shown);
	std::printf("  F3 step, longest       %.3f s (mean %.3f s over %d; the view from line %zu, then from %zu)\n",
		longest_step, total_steps / steps, steps, step_from, buffer_first_shown_line());
	return shown ? 0 : 1;
}

// ---- The reader's place in a long buffer ------------------------------------------------------

// The text at the view's top-left, up to the end of its line.
std::wstring top_row() {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, LPARAM(&text));
	POINTL corner = {text.left, text.top};
	const LONG at = LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, LPARAM(&corner)));
	wchar_t row[64] = {};
	TEXTRANGEW range = {{at, at + 40}, row};
	SendMessageW(g.buffer_view, EM_GETTEXTRANGE, 0, LPARAM(&range));
	std::wstring text_of_row(row);
	return text_of_row.substr(0, text_of_row.find(L'\r'));
}

size_t lines_held() { return buffer_end_of_shown_lines() - buffer_first_shown_line(); }

// The view holds the buffer's first line and shows its very beginning at the top-left (the date line
// that leads the first line).
bool shows_first_line() {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, LPARAM(&text));
	POINTL corner = {text.left, text.top};
	return buffer_first_shown_line() == 0 && buffer_history_span().top == 0 &&
		SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, LPARAM(&corner)) == 0;
}

// Set while the thumb is dragged: the first history bar message after which the view shows the
// buffer's first line at its top ends the clock, with the view painted.
struct DragWatch {
	Clock::time_point start;
	double shown = -1;
	int messages = 0;
} drag_watch;

LRESULT CALLBACK watch_drag(int code, WPARAM wparam, LPARAM lparam) {
	const auto *sent = reinterpret_cast<const CWPRETSTRUCT *>(lparam);
	if (code == HC_ACTION && sent->message == WM_VSCROLL && sent->hwnd == g.main_window &&
	    reinterpret_cast<HWND>(sent->lParam) == g.history_bar) {
		drag_watch.messages++;
		if (drag_watch.shown < 0 && shows_first_line()) {
			UpdateWindow(g.buffer_view);
			drag_watch.shown = seconds_since(drag_watch.start);
		}
	}
	return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Pumps for `ms` milliseconds, or until `done`.
template <typename Done> void pump_for(DWORD ms, Done done) {
	const auto until = Clock::now() + std::chrono::milliseconds(ms);
	while (Clock::now() < until && !done()) {
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
		pump();
	}
}

// The left button pressed on the thumb, the mouse moved above the bar and let go, through the system's
// input: the scroll bar's own drag. Seconds until the first line was shown and painted (-1: never),
// and until the drag was over.
double drag_thumb_to_top(double &whole, int &messages) {
	SCROLLBARINFO bar = {};
	bar.cbSize = sizeof bar;
	if (!GetScrollBarInfo(g.history_bar, OBJID_CLIENT, &bar)) return -1;
	const int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
	const int thumb = bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
	SetForegroundWindow(g.main_window);
	SetCursorPos(x, thumb);
	pump_for(50, [] { return false; });
	INPUT inputs[3] = {};
	for (INPUT &input : inputs) input.type = INPUT_MOUSE;
	inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
	// Absolute moves are in 65 536ths of the primary screen.
	const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
	inputs[1].mi.dx = LONG(x * 65536LL / width);
	inputs[1].mi.dy = LONG((bar.rcScrollBar.top - 20) * 65536LL / height);
	inputs[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
	inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
	HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, watch_drag, nullptr, GetCurrentThreadId());
	drag_watch = DragWatch();
	drag_watch.start = Clock::now();
	SendInput(3, inputs, sizeof(INPUT));
	// The drag's own loop runs in here, from the button's press to its release.
	pump_for(3000, [] { return drag_watch.shown >= 0 && GetCapture() == nullptr; });
	whole = seconds_since(drag_watch.start);
	UnhookWindowsHookEx(hook);
	messages = drag_watch.messages;
	return drag_watch.shown;
}

// Back to the newest lines, followed.
void to_end() {
	buffer_show_end();
	pump();
}

// One message to the view, then what the window does before it waits again; its seconds.
double one_step(UINT message, WPARAM wparam, LPARAM lparam) {
	const auto start = Clock::now();
	SendMessageW(g.buffer_view, message, wparam, lparam);
	pump();
	return seconds_since(start);
}

struct Climb {
	size_t steps = 0, from = 0, to = 0, blocks = 0, most_held = 0, slow = 0;
	double total = 0, longest = 0, waited = 0, longest_unfull = 0;
};

// From the newest lines as a switch shows them, up through the history by `climb` shown lines, one
// wheel notch or one Page Up at a time, each with its paint, while a second thread asks the window
// for answers.
Climb climb_up(bool wheel, size_t climb) {
	switch_to(L"#other");
	switch_to(L"#bench");
	Climb c;
	c.from = buffer_history_span().top;
	size_t first = buffer_first_shown_line();
	AnswerProbe probe;
	probe.start();
	size_t stuck = 0;
	while (c.steps < 200000) {
		const size_t before = buffer_history_span().top;
		const bool full = lines_held() >= buffer_view_most_lines;
		const double t = wheel ? one_step(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0)
		                       : one_step(WM_KEYDOWN, VK_PRIOR, 0);
		if (!wheel) SendMessageW(g.buffer_view, WM_KEYUP, VK_PRIOR, 0);
		c.steps++;
		c.total += t;
		c.longest = std::max(c.longest, t);
		if (t >= 0.1) c.slow++;
		if (!full) c.longest_unfull = std::max(c.longest_unfull, t);
		if (buffer_first_shown_line() != first) {
			c.blocks++;
			first = buffer_first_shown_line();
		}
		c.most_held = std::max(c.most_held, lines_held());
		const size_t now = buffer_history_span().top;
		if (now == 0 || c.from - std::min(c.from, now) >= climb) break;
		stuck = now < before ? 0 : stuck + 1;
		if (stuck > 20) break;
	}
	c.waited = probe.stop();
	c.to = buffer_history_span().top;
	return c;
}

// Turns of the main loop until the ping sent last is answered; the longest turn and the probe's
// longest wait are kept by the caller.
bool burst(RelayControl &relay, size_t count, double &seconds) {
	if (!relay_steps(relay, {"stall writes",
		    "stream " + std::to_string(count) + " line \"#bench\" fg 4 \"alice\" reset \": burst line {n}, the quick \" "
		    "bold \"brown\" bold \" fox jumps over the lazy d\\u{00F6}g\"",
		    "ping", "resume writes"}))
		return false;
	return until_answered(relay, seconds);
}

int run_place(size_t count, size_t climb) {
	RelayControl relay;
	if (!open_relay(relay)) return 1;
	if (!relay_steps(relay, {"buffer_update \"#other\" channel", "buffer_update \"#bench\" channel",
		    "buffer_activate \"#other\"", "ping"}))
		return 1;
	double ignored = 0;
	if (!until_answered(relay, ignored)) return 1;
	Buffer *bench = buffer_by_name(L"#bench");
	if (!bench) return 1;
	for (size_t n = 0; n < count; n++) bench->lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));
	pump();
	const double switched = switch_to(L"#bench");
	std::printf("The reader's place: a buffer of %zu chat lines, switched to in %.3f s (the view holds lines %zu to %zu,\n"
	            "at most %zu); in one window, against the test relay; seconds unless said.\n", count, switched,
		buffer_first_shown_line(), buffer_end_of_shown_lines(), buffer_view_most_lines);

	// 1. The thumb from the newest lines to the first, three times, each from the newest lines; the
	// same through the bar's messages, as the drag's release and the bar's top send them.
	std::printf("  %-26s %9s %9s %9s %9s %9s %9s\n", "to the first line", "drag", "(whole)", "messages",
		"POSITION", "SB_TOP", "drag/TOP");
	size_t held_cut = 0;
	bool cut = false;
	for (int round = 0; round < 3; round++) {
		to_end();
		double whole = 0;
		int messages = 0;
		const double dragged = drag_thumb_to_top(whole, messages);
		const bool drag_first = dragged >= 0 && shows_first_line();
		held_cut = lines_held();
		cut = buffer_view_cut();
		to_end();
		SetScrollPos(g.history_bar, SB_CTL, 0, FALSE);
		auto start = Clock::now();
		SendMessageW(g.main_window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), LPARAM(g.history_bar));
		UpdateWindow(g.buffer_view);
		const double by_position = seconds_since(start);
		const bool position_first = shows_first_line();
		to_end();
		start = Clock::now();
		SendMessageW(g.main_window, WM_VSCROLL, SB_TOP, LPARAM(g.history_bar));
		UpdateWindow(g.buffer_view);
		const double by_top = seconds_since(start);
		const bool top_first = shows_first_line();
		std::printf("  %-26s %7.3f%s %9.3f %9d %7.3f%s %7.3f%s %9.2f\n", round == 0 ? "thumb, shown and painted" : "",
			dragged, drag_first ? (dragged < 0.3 ? "  " : "!!") : "no", whole, messages, by_position,
			position_first ? (by_position < 0.3 ? "  " : "!!") : "no", by_top, top_first ? (by_top < 0.3 ? "  " : "!!") : "no",
			dragged >= 0 ? dragged / by_top : 0.0);
	}
	std::printf("  (drag: SendInput of the button pressed on the thumb, a move above the bar and the release, until the\n"
	            "  first bar message after which the view shows the first line at its top, painted; POSITION:\n"
	            "  WM_VSCROLL SB_THUMBPOSITION at 0; SB_TOP; each with the paint; !! over 0.3 s, no: the first line not\n"
	            "  shown)\n");
	// The view is left where the bar's top put it: cut short at the buffer's start.

	// Memory: a burst into a view cut short at the buffer's start, read there.
	double seconds = 0;
	longest_turn = 0;
	if (!burst(relay, 5000, seconds)) return 1;
	pump();
	const size_t held_cut_burst = lines_held();
	const bool cut_kept = buffer_view_cut() && shows_first_line();

	// 2. Up through the history, bringing older blocks in; "held" is the most the view held meanwhile,
	// ">=100 ms" how many steps took that long, "not full" the longest step while the view held fewer
	// lines than its limit (so that bringing in dropped none).
	Climb climbs[2];
	for (int i = 0; i < 2; i++) climbs[i] = climb_up(i == 0, climb);
	std::printf("  %-26s %7s %7s %9s %7s %9s %9s %10s %9s %11s\n", "scrolling up from the end", "steps", "lines", "blocks in",
		"held", "mean ms", "longest", "unanswered", ">=100 ms", "not full");
	for (int i = 0; i < 2; i++) {
		const Climb &c = climbs[i];
		std::printf("  %-26s %7zu %7zu %9zu %7zu %9.2f %7.0fms %8.0fms %9zu %9.0fms\n", i == 0 ? "wheel (one notch a step)" :
			"Page Up", c.steps, c.from - c.to, c.blocks, c.most_held, c.total * 1000 / double(c.steps ? c.steps : 1),
			c.longest * 1000, c.waited * 1000, c.slow, c.longest_unfull * 1000);
	}

	// Memory: a burst into the view scrolled up where Page Up left it.
	const std::wstring up_row = top_row();
	longest_turn = 0;
	if (!burst(relay, 5000, seconds)) return 1;
	pump();
	const size_t held_up = lines_held();
	const bool up_kept = top_row() == up_row && !buffer_at_bottom();

	// 3. Minimize and restore, scrolled up with the view holding the most it holds (older blocks brought
	// in up to it), then following.
	// As many blocks as the view holds, and one more: the view then holds the most it keeps.
	for (size_t block = 0, first = buffer_first_shown_line();
	     block <= buffer_view_most_lines / std::max<size_t>(1, buffer_view_block_lines) && first > 0; block++) {
		buffer_bring_in_older();
		pump();
		if (buffer_first_shown_line() == first) break;
		first = buffer_first_shown_line();
	}
	Clock::time_point start;
	struct Sizing {
		size_t held;
		double minimize, restore;
		bool kept;
	} sizings[2];
	for (int i = 0; i < 2; i++) {
		if (i == 1) to_end();
		const std::wstring row = top_row();
		Sizing &s = sizings[i];
		s.held = lines_held();
		start = Clock::now();
		SendMessageW(g.main_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
		pump();
		s.minimize = seconds_since(start);
		const bool iconic = IsIconic(g.main_window) != 0;
		start = Clock::now();
		SendMessageW(g.main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
		pump();
		UpdateWindow(g.main_window);
		s.restore = seconds_since(start);
		s.kept = iconic && !IsIconic(g.main_window) && top_row() == row;
	}
	for (int i = 0; i < 2; i++)
		std::printf("  minimize, restore         %s, the view holding %zu lines: %.3f s, %.3f s%s%s\n",
			i == 0 ? "scrolled up" : "following", sizings[i].held, sizings[i].minimize, sizings[i].restore,
			std::max(sizings[i].minimize, sizings[i].restore) < 0.1 ? "" : " (over 100 ms)",
			sizings[i].kept ? "" : " (NOT minimized, or the place NOT kept)");

	// 2b. A steady flood into the following view: 13 repeats of one line every 10 ms.
	to_end();
	const size_t flood_lines = 13000;
	const size_t before_flood = bench->lines.size();
	std::vector<std::string> steps;
	for (int r = 0; r < 13; r++)
		steps.push_back("repeat every=10ms count=" + std::to_string(flood_lines / 13) +
			" line \"#bench\" fg 4 \"bob\" reset \": steady line {n}, the quick brown fox jumps over the lazy dog\"");
	AnswerProbe probe;
	longest_turn = 0;
	probe.start();
	start = Clock::now();
	if (!relay_steps(relay, steps)) return 1;
	bool ok = true;
	double flood_turn = 0;
	int slow_turns = 0;
	while (ok && bench->lines.size() < before_flood + flood_lines && seconds_since(start) < 60) {
		const auto turn_start = Clock::now();
		ok = turn(5);
		const double t = seconds_since(turn_start);
		flood_turn = std::max(flood_turn, t);
		if (t >= 0.1) slow_turns++;
	}
	const double flood_time = seconds_since(start);
	const double flood_wait = probe.stop();
	// Whatever the relay still had under way comes in before the ping's answer.
	if (!relay_steps(relay, {"repeat off", "ping"}) || !until_answered(relay, seconds)) return 1;
	pump();
	const size_t flooded = bench->lines.size() - before_flood;
	std::printf("  steady flood, following   %zu lines in %.2f s (%.0f lines/s): longest unanswered %.0f ms, longest "
	            "turn of the loop %.0f ms%s, %d turns of 100 ms or more; followed %s\n", flooded, flood_time,
		double(flooded) / flood_time, flood_wait * 1000, flood_turn * 1000,
		std::max(flood_wait, flood_turn) < 0.1 ? "" : " (over 100 ms)", slow_turns, buffer_at_bottom() ? "yes" : "NO");
	const size_t held_flood = lines_held();
	longest_turn = 0;
	if (!burst(relay, 5000, seconds)) return 1;
	pump();
	const size_t held_follow = lines_held();

	// 4. What the control holds in each state after the floods.
	std::printf("  lines the view holds      cut short at the start: %zu before, %zu after a burst of 5 000%s;\n"
	            "                            scrolled up: %zu after a burst of 5 000%s; following: %zu after the steady\n"
	            "                            flood, %zu after a burst of 5 000; the most while scrolling up %zu; "
	            "limit %zu%s\n", held_cut, held_cut_burst, cut && cut_kept ? "" : " (NOT cut short at line 0)", held_up,
		up_kept ? "" : " (the place NOT kept)", held_flood, held_follow,
		std::max(climbs[0].most_held, climbs[1].most_held), buffer_view_most_lines,
		std::max({held_cut, held_cut_burst, held_up, held_flood, held_follow, climbs[0].most_held, climbs[1].most_held}) <=
				buffer_view_most_lines ? "" : " (OVER THE LIMIT)");
	close_relay();
	return 0;
}

// ---- The reader's steps and place, row by row -------------------------------------------------

// Lines that say their number first ("S<n>:") and wrap into several rows when `words` is large.
void make_step_buffers(size_t count, int words) {
	mirror.buffers.clear();
	mirror.buffers.resize(2);
	mirror.buffers[0].name = L"#other";
	mirror.buffers[1].name = L"#bench";
	for (size_t n = 0; n < count; n++) {
		auto line = chat_line(L"#bench", n);
		line->items.clear();
		std::wstring text = L"S" + std::to_wstring(n) + L":";
		for (int i = 0; i < words; i++) text += i % 7 == 6 ? L" dolor," : L" lorem";
		auto item = std::make_unique<Relay::ItemData_Text>();
		item->text = text;
		line->items.push_back(std::move(item));
		mirror.buffers[1].lines.push_back(convert_buffer_line(*line));
	}
}

struct StepPlace {
	long line = -1;
	LONG offset = 0;
	bool operator==(const StepPlace &o) const { return line == o.line && offset == o.offset; }
};

LONG step_top_character() {
	RECT text = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, LPARAM(&text));
	POINTL corner = {text.left + 1, text.top + 1};
	return LONG(SendMessageW(g.buffer_view, EM_CHARFROMPOS, 0, LPARAM(&corner)));
}

// The line (by its number in its text) and the offset into its paragraph of view character `at`.
StepPlace step_place_of(const std::wstring &all, LONG at) {
	const size_t start = at > 0 ? all.rfind(L'\r', size_t(at - 1)) : std::wstring::npos;
	const size_t paragraph = start == std::wstring::npos ? 0 : start + 1;
	const size_t tag = all.find(L'S', paragraph);
	StepPlace place;
	if (tag == std::wstring::npos) return place;
	place.line = std::wcstol(all.c_str() + tag + 1, nullptr, 10);
	place.offset = LONG(size_t(at) - paragraph);
	return place;
}

// Where a place is in the view now, -1 when its line is not there.
LONG step_position_of(const std::wstring &all, const StepPlace &place) {
	const std::wstring tag = L"S" + std::to_wstring(place.line) + L":";
	for (size_t at = all.find(tag); at != std::wstring::npos; at = all.find(tag, at + 1)) {
		const size_t paragraph = at == 0 ? 0 : all.rfind(L'\r', at) + 1;
		if (all.find(L'S', paragraph) == at) return LONG(paragraph) + place.offset;
	}
	return -1;
}

LONG step_row_of(LONG at) { return LONG(SendMessageW(g.buffer_view, EM_LINEFROMCHAR, WPARAM(at), 0)); }
LONG step_row_top(LONG row) {
	POINTL point = {};
	SendMessageW(g.buffer_view, EM_POSFROMCHAR, WPARAM(&point), SendMessageW(g.buffer_view, EM_LINEINDEX, WPARAM(row), 0));
	return point.y;
}

// A page: the rows whose bottom is within the view, from its top row, less one.
LONG step_page_rows() {
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, LPARAM(&rect));
	const LONG top = step_row_of(step_top_character()), count = LONG(SendMessageW(g.buffer_view, EM_GETLINECOUNT, 0, 0));
	LONG rows = 0;
	while (top + rows + 1 < count && step_row_top(top + rows + 1) - step_row_top(top) <= rect.bottom - rect.top) rows++;
	if (top + rows + 1 >= count) rows += (rect.bottom - rect.top - (step_row_top(top + rows) - step_row_top(top))) / g.font_height;
	return rows - 1;
}

// From the newest line up to the first, one Page Up (from the input field) or one wheel notch at a time,
// each step's rows measured against a page or the system's wheel lines, and the character at the
// top-left checked again once the lines beyond the view's limit went (a moment later).
int run_steps(size_t count, int words, size_t most_steps) {
	make_step_buffers(count, words);
	remake_window();
	mirror.buffer_current.clear();
	activate(L"#other");
	pump();
	switch_to(L"#bench");
	UINT wheel = 3;
	SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &wheel, 0);
	RECT rect = {};
	SendMessageW(g.buffer_view, EM_GETRECT, 0, LPARAM(&rect));
	std::printf("The reader's steps at %u DPI: a buffer of %zu lines of %d words (the view %ld pixels tall, rows of %d\n"
	            "pixels, a page %ld rows, a notch %u rows); from the newest line up to the first, at most %zu steps.\n",
		g.dpi, count, words, long(rect.bottom - rect.top), g.font_height, long(step_page_rows()), wheel, most_steps);
	std::printf("  %-8s %7s %7s %9s %11s %11s %9s %9s %8s\n", "step", "steps", "blocks", "wrong", "wrong at", "rows min",
		"rows max", "place", "reached");
	std::printf("  %-8s %7s %7s %9s %11s %11s %9s %9s %8s\n", "", "", "in", "size", "block edge", "", "", "lost", "line 0");
	for (const bool notch : {false, true}) {
		to_end();
		size_t steps = 0, blocks = 0, wrong = 0, wrong_at_edge = 0, lost = 0;
		LONG fewest = 1 << 30, most = 0;
		bool reached = false;
		while (steps < most_steps) {
			std::wstring all = view_text();
			const StepPlace before = step_place_of(all, step_top_character());
			if (before.line == 0 && before.offset == 0) {
				reached = true;
				break;
			}
			const LONG rows = notch ? LONG(wheel) : step_page_rows();
			const size_t first = buffer_first_shown_line();
			if (notch)
				SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
			else
				SendMessageW(g.input_field, WM_KEYDOWN, VK_PRIOR, 0);
			steps++;
			const bool block = buffer_first_shown_line() != first;
			if (block) blocks++;
			all = view_text();
			const StepPlace after = step_place_of(all, step_top_character());
			const LONG from = step_position_of(all, before), to = step_position_of(all, after);
			const LONG moved = from >= 0 && to >= 0 ? step_row_of(from) - step_row_of(to) : -1;
			fewest = std::min(fewest, moved);
			most = std::max(most, moved);
			// The last step may be short: it stops at the first line.
			if (moved != rows && !(after.line == 0 && after.offset == 0 && moved < rows)) {
				wrong++;
				if (block) wrong_at_edge++;
			}
			pump();
			if (!(step_place_of(view_text(), step_top_character()) == after)) lost++;
		}
		std::printf("  %-8s %7zu %7zu %9zu %11zu %11ld %9ld %9zu %8s\n", notch ? "notch" : "page", steps, blocks, wrong,
			wrong_at_edge, long(fewest), long(most), lost, reached ? "yes" : "NO");
	}
	std::printf("  (wrong size: a step of other than a page or a notch of rows, the last one at the first line aside;\n"
	            "  place lost: the character at the top-left changed when the lines beyond the limit went)\n");
	return 0;
}

// ---- The theme switched -----------------------------------------------------------------------

// The user's choice of dark apps as the bench sets it; the registry is left alone.
DWORD bench_apps_use_light_theme = 1;
bool bench_light_theme(DWORD &value) {
	value = bench_apps_use_light_theme;
	return true;
}

// The user switches between light and dark apps with a buffer of N lines all in the view: Windows
// sends WM_SETTINGCHANGE with "ImmersiveColorSet", and the window answers again once it has handled it
// and painted (the queue is empty). Once with the reader scrolled up into the middle, once following
// the end.
int run_theme(size_t count) {
	theme_system().apps_use_light_theme = bench_light_theme;
	std::printf("Theme switched with a buffer of %zu lines in the view (WM_SETTINGCHANGE \"ImmersiveColorSet\" until the\n"
	            "window has repainted and its queue is empty; each a rebuild in place); seconds.\n", count);
	std::printf("%-12s %8s %9s %9s %9s %9s %6s\n", "reader", "in view", "to dark", "to light", "to dark", "after", "place");
	for (bool scrolled_up : {true, false}) {
		bench_apps_use_light_theme = 1;
		remake_window();
		theme_decide();
		make_chat_buffers(count);
		mirror.buffer_current.clear();
		activate(L"#bench");
		pump();
		// Every line brought into the view, as a reader scrolling up through them would.
		const size_t most = buffer_view_most_lines;
		buffer_view_most_lines = std::max(most, count);
		while (buffer_bring_in_older()) pump();
		const size_t before = lines_held();
		if (scrolled_up) {
			for (int i = 0; i < 40; i++) SendMessageW(g.buffer_view, WM_VSCROLL, SB_PAGEUP, 0);
			pump();
		} else {
			buffer_show_end();
			pump();
		}
		const std::wstring place = top_row();
		double times[3] = {};
		for (double &time : times) {
			bench_apps_use_light_theme = bench_apps_use_light_theme ? 0 : 1;
			const auto start = Clock::now();
			SendMessageW(g.main_window, WM_SETTINGCHANGE, 0, LPARAM(L"ImmersiveColorSet"));
			pump();
			time = seconds_since(start);
		}
		const bool kept = top_row() == place;
		std::printf("%-12s %8zu %9.3f %9.3f %9.3f %9zu %6s\n", scrolled_up ? "scrolled up" : "at the end", before,
			times[0], times[1], times[2], lines_held(), kept ? "kept" : "MOVED");
		std::fflush(stdout);
		buffer_view_most_lines = most;
	}
	bench_apps_use_light_theme = 1;
	theme_decide();
	return 0;
}

// ---- What keeps the window from answering ----------------------------------------------------

// Turns of the main loop for `seconds`, one keystroke or key into the window every `every` seconds
// (`act`, timed with what the window does before it waits again); the longest keystroke's seconds.
double keys_while_serving(double seconds, double every, const std::function<void(size_t)> &act, bool &ok) {
	double longest = 0;
	size_t n = 0;
	const auto start = Clock::now();
	auto next = start;
	while (ok && seconds_since(start) < seconds) {
		if (Clock::now() >= next) {
			const auto key = Clock::now();
			act(n++);
			pump();
			longest = std::max(longest, seconds_since(key));
			next += std::chrono::microseconds(long(every * 1e6));
		}
		ok = turn(2);
	}
	return longest;
}

// A steady flood of `per_second` chat lines a second into "#bench", ten repeats every 10 ms.
bool start_flood(RelayControl &relay, size_t per_second, size_t lines) {
	std::vector<std::string> steps;
	for (size_t r = 0; r < per_second / 100; r++)
		steps.push_back("repeat every=10ms count=" + std::to_string(lines / (per_second / 100)) +
			" line \"#bench\" fg 4 \"bob\" reset \": steady line {n}, the quick brown fox jumps over the lazy dog\"");
	return relay_steps(relay, steps);
}

// The window's longest unanswered time where the issue found it over 100 ms: resizes with `held`
// lines stored, typing into the find field (without and during a flood of 1 000 lines/s), and a
// flood while the reader scrolls.
int run_freeze(size_t held) {
	RelayControl relay;
	if (!open_relay(relay)) return 1;
	if (!relay_steps(relay, {"buffer_update \"#other\" channel", "buffer_update \"#bench\" channel",
		    "buffer_activate \"#other\"", "ping"}))
		return 1;
	double seconds = 0;
	if (!until_answered(relay, seconds)) return 1;
	Buffer *bench = buffer_by_name(L"#bench");
	if (!bench) return 1;
	for (size_t n = 0; n < held; n++) bench->lines.push_back(convert_buffer_line(*chat_line(L"#bench", n)));
	pump();
	const double switched = switch_to(L"#bench");
	std::printf("What keeps the window from answering, a buffer of %zu chat lines (switched to in %.3f s), against the\n"
	            "test relay; \"unanswered\" is the longest wait of WM_NULL sent every 10 ms from a second thread.\n",
		held, switched);

	// 1. Four resizes in a row, following and scrolled up; each SetWindowPos with what the window then
	// does before it waits.
	const SIZE sizes[] = {{700, 500}, {600, 400}, {820, 580}, {640, 420}};
	for (bool up : {false, true}) {
		to_end();
		if (up) {
			for (int i = 0; i < 10; i++) one_step(WM_KEYDOWN, VK_PRIOR, 0);
		}
		const std::wstring row = top_row();
		AnswerProbe probe;
		probe.start();
		double longest = 0;
		std::string each;
		for (int round = 0; round < 2; round++)
			for (const SIZE &size : sizes) {
				const auto start = Clock::now();
				SetWindowPos(g.main_window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
				pump();
				UpdateWindow(g.main_window);
				const double took = seconds_since(start);
				longest = std::max(longest, took);
				each += " " + std::to_string(int(took * 1000 + 0.5));
				Sleep(20);
				pump();
			}
		const double waited = probe.stop();
		std::printf("  resizes, %-11s       8 in a row (ms:%s): unanswered %.0f ms%s; the place %s\n",
			up ? "scrolled up" : "following", each.c_str(), waited * 1000, waited < 0.1 ? "" : " (over 100 ms)",
			up ? (top_row() == row ? "kept" : "MOVED") : (buffer_at_bottom() ? "at the end" : "NOT at the end"));
		std::fflush(stdout);
	}
	to_end();

	// 2. Typing into the find field: a query that matches many lines, typed and taken back a character
	// at a time, one every 60 ms.
	const std::wstring query = L"steady line 1";
	const auto type = [&](size_t n) {
		const size_t at = n % (2 * query.size());
		SendMessageW(g.find_field, WM_CHAR, at < query.size() ? query[at] : VK_BACK, 1);
	};
	find_bar_open();
	pump();
	for (bool flood : {false, true}) {
		const size_t before = bench->lines.size();
		if (flood && !start_flood(relay, 1000, 20000)) return 1;
		AnswerProbe probe;
		probe.start();
		bool ok = true;
		const double key = keys_while_serving(6, 0.06, type, ok);
		const double waited = probe.stop();
		if (!ok || !relay_steps(relay, {"repeat off", "ping"}) || !until_answered(relay, seconds)) return 1;
		pump();
		std::printf("  typing in find, %-12s keystrokes every 60 ms for 6 s: longest keystroke %.0f ms, unanswered "
		            "%.0f ms%s (%zu lines came)\n", flood ? "flood" : "no flood", key * 1000, waited * 1000,
			waited < 0.1 ? "" : " (over 100 ms)", bench->lines.size() - before);
		std::fflush(stdout);
	}
	find_bar_close();
	pump();

	// 3. A flood while the reader scrolls: Page Up every 100 ms for 3 s, then a wheel notch down every
	// 50 ms for 3 s.
	to_end();
	{
		const size_t before = bench->lines.size();
		if (!start_flood(relay, 1000, 20000)) return 1;
		AnswerProbe probe;
		probe.start();
		bool ok = true;
		const double up = keys_while_serving(3, 0.1, [](size_t) {
			SendMessageW(g.buffer_view, WM_KEYDOWN, VK_PRIOR, 0);
			SendMessageW(g.buffer_view, WM_KEYUP, VK_PRIOR, 0);
		}, ok);
		const double down = keys_while_serving(3, 0.05, [](size_t) {
			SendMessageW(g.buffer_view, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
		}, ok);
		const double waited = probe.stop();
		if (!ok || !relay_steps(relay, {"repeat off", "ping"}) || !until_answered(relay, seconds)) return 1;
		pump();
		std::printf("  flood, scrolling          Page Up, then the wheel down: longest step %.0f / %.0f ms, unanswered "
		            "%.0f ms%s (%zu lines came)\n", up * 1000, down * 1000, waited * 1000,
			waited < 0.1 ? "" : " (over 100 ms)", bench->lines.size() - before);
	}
	close_relay();
	return 0;
}

}  // namespace

int main(int argc, char **argv) {
	std::string mode = argc > 1 ? argv[1] : "";
	std::vector<size_t> numbers;
	for (int i = 2; i < argc; i++) numbers.push_back(std::strtoul(argv[i], nullptr, 10));
	if (!make_window()) {
		std::fprintf(stderr, "app_bench: the main window could not be made\n");
		return 1;
	}
	pump();
	if (mode == "backlog")
		return run_backlog(numbers.size() > 0 ? numbers[0] : 100000, numbers.size() > 1 ? numbers[1] : 50);
	const char *repeats_text = std::getenv("LUMO_BENCH_REPEATS");
	const int repeats = repeats_text ? std::max(1, std::atoi(repeats_text)) : 1;
	if (mode == "switch") {
		return run_switch(numbers.empty() ? std::vector<size_t>{1000, 10000, 100000} : numbers, repeats);
	}
	if (mode == "profile") return run_profile(numbers.empty() ? 10000 : numbers[0]);
	if (mode == "store")
		return run_store(numbers.size() > 0 ? numbers[0] : 100000, numbers.size() > 1 ? numbers[1] : 50, repeats);
	if (mode == "live") return run_live(numbers.empty() ? 10000 : numbers[0], numbers.size() > 1 && numbers[1]);
	if (mode == "older")
		return run_older(numbers.size() > 0 ? numbers[0] : 100000, numbers.size() > 1 ? numbers[1] : 20,
			numbers.size() > 2 ? numbers[2] : 0);
	if (mode == "find") return run_find(numbers.empty() ? 100000 : numbers[0]);
	if (mode == "typing") return run_typing(numbers.empty() ? 100000 : numbers[0]);
	if (mode == "place")
		return run_place(numbers.size() > 0 ? numbers[0] : 100000, numbers.size() > 1 ? numbers[1] : 20000);
	if (mode == "theme") return run_theme(numbers.empty() ? 3000 : numbers[0]);
	if (mode == "freeze") return run_freeze(numbers.empty() ? 500000 : numbers[0]);
	if (mode == "steps")
		return run_steps(numbers.size() > 0 ? numbers[0] : 5000, numbers.size() > 1 ? int(numbers[1]) : 40,
			numbers.size() > 2 ? numbers[2] : 1000000);
	std::fprintf(stderr, "usage: app_bench backlog [LINES [BUFFERS]] | switch N... | profile N | store [LINES [BUFFERS]] | "
	                     "live N | older N [BLOCKS] | find N | typing N | place [N [CLIMB]] | theme [N] | freeze [N] | "
	                     "steps [N [WORDS [STEPS]]]\n");
	return 2;
}
