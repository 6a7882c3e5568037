// The test relay's one poll loop: Lumo's connection, the control connections, the steps of the
// scenario and of the control lines (one at a time), automatic answers, timed and paced output.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "answers.h"
#include "scenario.h"
#include "wire.h"

namespace TestRelay {

struct Options {
	int port = 0;
	// The IPv4 address the relay port listens on; the control port stays on loopback whatever it is.
	std::string listen_address = "127.0.0.1";
	std::string port_file;
	bool control = false;
	int control_port = 0;
	std::string control_port_file;
	std::string log_file;  // empty: stdout
	bool auto_answer = false;
	bool loop = false;
	bool verbose = false;

	struct Line {
		std::string where;  // FILE:LINE
		std::string text;
	};
	std::vector<Line> scenario;
};

class Session {
public:
	explicit Session(Options options);
	~Session();
	Session(const Session &) = delete;
	Session &operator=(const Session &) = delete;

	// Runs until the scenario is done (see README.md), `quit`, or SIGTERM/SIGINT; the exit status.
	int run();

private:
	using Clock = std::chrono::steady_clock;

	// Bytes queued for the client, with the pacing in force when they were queued.
	struct Piece {
		std::vector<uint8_t> bytes;
		size_t sent = 0;
		size_t split = 0;  // 0: as fast as the socket takes them
		int64_t gap_ms = 0;
		std::function<bool(std::vector<uint8_t> &)> refill;  // more bytes once these are sent (stream)
	};
	struct Client {
		int fd = -1;
		int number = 0;
		std::vector<uint8_t> in;
		std::deque<Piece> out;
		uint32_t event_seq = 0;  // of the last event sent
	};
	struct Control {
		int fd = -1;
		int id = 0;
		std::string in, out;
	};
	struct Pending {
		std::string text;
		std::string where;  // FILE:LINE, or "control"
		int reply_to = -1;  // a control connection's id; -1 for a scenario step
	};
	enum class Wait { CLIENT, COMMAND, SLEEP, FLUSH, CLOSE, SHUTDOWN };
	struct Running {
		Pending pending;
		Wait wait;
		Clock::time_point deadline;
		Step step;
		int64_t timeout_ms = 0;
	};
	struct Repeat {
		std::vector<std::string> steps;
		int64_t period_ms = 0;
		Clock::time_point next;
		int64_t remaining = -1;  // -1: without end
		uint64_t n = 0;
	};
	struct Announced {
		std::vector<uint8_t> update;  // the last BufferUpdate sent, encoded
		std::vector<LoggedLine> lines;
	};
	enum class AnswerMode { OK, NONE, ERROR };
	struct AnswerOverride {
		AnswerMode mode = AnswerMode::OK;
		std::wstring error;
	};

	// Set-up.
	bool open_listeners();
	int listen_on(int port, const std::string &address);
	bool write_port_file(const std::string &path, int port);
	void queue_scenario();

	// The loop.
	void advance();
	bool finished() const;
	void poll_once();
	int poll_timeout_ms() const;
	void accept_client();
	void accept_control();
	void read_client();
	void read_control(Control &control);
	void flush_control(Control &control);
	void pump_output();
	void fire_repeats();
	void client_gone(const std::string &why);
	void close_client(bool abort);
	void restart_scenario();

	// Steps.
	void start(Pending pending);
	bool check_running();
	void reply(const Pending &pending, const std::string &text);
	void fail(const Pending &pending, const std::string &text);
	void start_wait(Pending pending, Wait wait, const Step &step, int64_t timeout_ms);
	std::string run_step(const Pending &pending, const Step &step);  // immediate steps
	void send_step(const Step &step);
	void start_repeat(const std::string &text);
	void start_stream(const std::string &text, const Step &step);
	void reset_state();
	bool take_command(ReceivedCommand *&command);

	// Output.
	Client &need_client();
	void queue_bytes(std::vector<uint8_t> bytes);
	void queue_event(EventStep &event);
	void send_event(const Relay::EventData &event);
	void note_sent(const Relay::EventData &event);
	BuildContext build_context() const;
	size_t queued_bytes() const;

	// Commands.
	void process_input();
	void received(ReceivedCommand command);
	void answer_automatically(const ReceivedCommand &command);
	std::vector<std::string> completion_words() const;
	void log_line(const std::string &line);
	void trace(const std::string &text) const;

	Options options_;
	FILE *log_ = nullptr;
	int listen_fd_ = -1;
	int listen_port_ = 0;
	int control_fd_ = -1;
	std::optional<Client> client_;
	int accepted_ = 0;  // clients accepted so far; also the number of the newest
	int claimed_ = 0;   // the newest client a wait_client has returned for
	std::vector<Control> controls_;
	int next_control_id_ = 1;

	std::deque<Pending> queue_;
	std::optional<Running> running_;
	bool restart_ = false;
	bool quit_ = false;
	int exit_status_ = 0;

	std::vector<ReceivedCommand> commands_;
	size_t taken_ = 0;  // commands_ before this index have been handed to expect (or skipped)
	std::set<std::string> ignored_;

	bool auto_ = false;
	std::wstring nick_ = L"lumo";
	std::vector<std::string> words_;
	std::map<std::string, AnswerOverride> answers_;
	std::map<std::wstring, Announced> buffers_;
	std::vector<std::string> users_;

	size_t split_ = 0;
	int64_t gap_ms_ = 10;
	bool stall_reads_ = false;
	bool stall_writes_ = false;
	bool rcvbuf_changed_ = false;
	int listen_rcvbuf_ = 0;  // the listener's receive buffer before any `rcvbuf`
	Clock::time_point next_write_{};
	std::vector<Repeat> repeats_;
};

}  // namespace TestRelay
