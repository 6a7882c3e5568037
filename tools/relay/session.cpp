/*
 * Runs scripted steps against one client at a time in a single-threaded poll loop. Scenario lines
 * and control lines share one queue; advance() starts them in order, and a step that has to wait
 * sits in running_ and holds back the rest until check_running() settles it. Sending steps put
 * frames into the client's queue of pieces, which pump_output() writes as pacing and stalls allow.
 * Incoming bytes are cut into commands, logged, kept for expect steps and, in auto mode, answered
 * from what note_sent() remembered. Losing the client destroys its buffers, so code must look at
 * client_ again after any call that may drop it.
 */
#include "session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace TestRelay {

using namespace Relay;

namespace {

// A signal handler may do little more than set a flag of this type. run() tests it each turn, and
// a poll lasts about a second at most, so a signal landing just before the poll is still noticed
// soon.
volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// The read loops go on until the socket reports EAGAIN; on a blocking socket they would hang the
// whole relay. The flags already set are kept.
bool set_nonblocking(int fd) {
	int flags = fcntl(fd, F_GETFL, 0);
	return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Wall-clock time, for the times put into events and logs. Deadlines, pacing and repeats go by
// Clock.
uint64_t now_ms() {
	return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
		std::chrono::system_clock::now().time_since_epoch()).count());
}

// %g drops trailing zeros: 1500 becomes "1.5s" and 10000 becomes "10s".
std::string seconds_text(int64_t ms) {
	char out[32];
	std::snprintf(out, sizeof out, "%g", static_cast<double>(ms) / 1000);
	return std::string(out) + "s";
}

// Steps that only put bytes on the wire: the ones a repeat or a stream may use.
bool is_send_step(const std::string &name) {
	return is_event_step(name) || name == "raw" || name == "frame" || name == "malformed";
}

// Frames generated per refill of a stream: large enough to keep the socket busy, small enough to
// keep memory flat for a million frames.
const size_t kStreamChunkBytes = 1 << 20;
// How much of a stream is made ahead while writes are stalled.
const size_t kStalledStreamBytes = 64 << 20;

}  // namespace

// auto_ is read from options_ because the parameter has been moved from by then.
Session::Session(Options options) : options_(std::move(options)) { auto_ = options_.auto_answer; }

// This also cleans up after the early returns of run(), when only some of the descriptors are
// open. stdout is borrowed and stays open.
Session::~Session() {
	if (client_)
		::close(client_->fd);
	for (Control &c : controls_)
		::close(c.fd);
	if (listen_fd_ >= 0)
		::close(listen_fd_);
	if (control_fd_ >= 0)
		::close(control_fd_);
	if (log_ && log_ != stdout)
		std::fclose(log_);
}

// Returns 2 when set-up or poll() fails and 1 when a scenario step fails outside loop mode.
int Session::run() {
	if (!options_.log_file.empty()) {
		log_ = std::fopen(options_.log_file.c_str(), "w");
		if (!log_) {
			std::fprintf(stderr, "lumo-test-relay: cannot write %s: %s\n", options_.log_file.c_str(),
			             std::strerror(errno));
			return 2;
		}
	} else {
		log_ = stdout;
	}
	struct sigaction action;
	std::memset(&action, 0, sizeof action);
	action.sa_handler = on_signal;
	sigaction(SIGTERM, &action, nullptr);
	sigaction(SIGINT, &action, nullptr);
	// Writing the log to a pipe whose reader has gone must give an error, not end the process.
	// Socket sends pass MSG_NOSIGNAL as well.
	signal(SIGPIPE, SIG_IGN);

	if (!open_listeners())
		return 2;
	queue_scenario();
	// Steps start first and their output is written next; only then is the end considered. Bytes
	// queued just before a quit thus get one attempt at the socket, and what it does not take is
	// dropped.
	while (!quit_ && !g_stop) {
		advance();
		pump_output();
		// client_gone() only raises the flag, because it is called from the middle of reading and
		// writing. Here nothing holds a reference into the client or the queue, so both can be
		// replaced.
		if (restart_) {
			restart_ = false;
			restart_scenario();
			continue;
		}
		if (quit_ || finished())
			break;
		poll_once();
		fire_repeats();
	}
	return exit_status_;
}

// ---- Set-up ---------------------------------------------------------------------------------

int Session::listen_on(int port, const std::string &where) {
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0) {
		std::fprintf(stderr, "lumo-test-relay: socket: %s\n", std::strerror(errno));
		return -1;
	}
	// Lets a relay bind again to a port that still has old connections in TIME_WAIT.
	int one = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
	sockaddr_in address;
	std::memset(&address, 0, sizeof address);
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	if (::inet_pton(AF_INET, where.c_str(), &address.sin_addr) != 1) {
		std::fprintf(stderr, "lumo-test-relay: %s is not an IPv4 address\n", where.c_str());
		::close(fd);
		return -1;
	}
	// listen() comes before anyone learns the port, so a client that has read the port file finds
	// its connection accepted into the backlog.
	if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
	    !set_nonblocking(fd)) {
		std::fprintf(stderr, "lumo-test-relay: cannot listen on %s:%d: %s\n", where.c_str(), port, std::strerror(errno));
		::close(fd);
		return -1;
	}
	return fd;
}

// With port 0 the kernel chose the number, so it has to be asked for; 0 here means the question
// failed.
static int bound_port(int fd) {
	sockaddr_in address;
	socklen_t size = sizeof address;
	if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
		return 0;
	return ntohs(address.sin_port);
}

bool Session::write_port_file(const std::string &path, int port) {
	// Written whole under another name first, so that a reader never sees half a number.
	std::string temporary = path + ".tmp";
	FILE *f = std::fopen(temporary.c_str(), "w");
	// fclose() is checked before the rename because buffered output may fail only when it is
	// flushed.
	if (!f || std::fprintf(f, "%d\n", port) < 0 || std::fclose(f) != 0 ||
	    std::rename(temporary.c_str(), path.c_str()) != 0) {
		std::fprintf(stderr, "lumo-test-relay: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
		return false;
	}
	return true;
}

bool Session::open_listeners() {
	listen_fd_ = listen_on(options_.port, options_.listen_address);
	if (listen_fd_ < 0)
		return false;
	listen_port_ = bound_port(listen_fd_);
	// Taken before any rcvbuf step can change it; reset_state() goes back to this size.
	socklen_t size = sizeof listen_rcvbuf_;
	getsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &listen_rcvbuf_, &size);
	if (options_.control) {
		// The control port stays on loopback even when the relay port listens elsewhere.
		control_fd_ = listen_on(options_.control_port, "127.0.0.1");
		if (control_fd_ < 0)
			return false;
	}
	if (options_.listen_address != "127.0.0.1")
		std::fprintf(stderr,
		             "lumo-test-relay: listening on %s:%d. The test relay has no authentication: anyone who can "
		             "reach this address can connect and read what it sends.\n",
		             options_.listen_address.c_str(), listen_port_);
	trace("listening on " + options_.listen_address + ":" + std::to_string(listen_port_) +
	      (options_.control ? ", control on 127.0.0.1:" + std::to_string(bound_port(control_fd_)) : std::string()));
	// The relay port first: whoever waits for the control port may rely on both.
	if (!options_.port_file.empty() && !write_port_file(options_.port_file, listen_port_))
		return false;
	if (options_.control && !options_.control_port_file.empty() &&
	    !write_port_file(options_.control_port_file, bound_port(control_fd_)))
		return false;
	return true;
}

// reply_to tells where a line came from: -1 is the scenario, -2 a control connection that has
// since closed, and anything else the id of the control connection waiting for the answer.
// Restarting and failing both go by the -1.
void Session::queue_scenario() {
	for (const Options::Line &line : options_.scenario)
		queue_.push_back(Pending{line.text, line.where, -1});
}

// ---- The loop -------------------------------------------------------------------------------

bool Session::finished() const {
	// With control or loop on, an empty queue does not end the run; that takes a quit, a signal or
	// an error. Otherwise a running wait or a queued step keeps it going.
	if (options_.control || options_.loop || running_ || !queue_.empty())
		return false;
	// The scenario is done: serve the client until it leaves (and wait for one if none came yet).
	return !client_ && accepted_ > 0;
}

// Starts steps until one has to wait, the queue is empty, or a quit or restart is due. Steps that
// finish at once therefore run back to back without a poll between them, and a step never
// overtakes the one before it.
void Session::advance() {
	for (;;) {
		if (running_ && !check_running())
			return;
		if (queue_.empty() || quit_ || restart_)
			return;
		Pending next = std::move(queue_.front());
		queue_.pop_front();
		start(std::move(next));
	}
}

int Session::poll_timeout_ms() const {
	Clock::time_point now = Clock::now();
	// An upper bound for the sleep even when no timer is set.
	Clock::time_point wake = now + std::chrono::seconds(1);
	if (running_)
		wake = std::min(wake, running_->deadline);
	// Only a paced piece at the front needs a timer. Unpaced output is woken by the socket
	// becoming writable, and stalled output must not wake the loop at all.
	if (client_ && !stall_writes_ && !client_->out.empty() && client_->out.front().split)
		wake = std::min(wake, next_write_);
	for (const Repeat &r : repeats_)
		wake = std::min(wake, r.next);
	if (wake <= now)
		return 0;
	// Round up, so that a timer is never polled for just before it is due.
	return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count()) + 1;
}

// The slots are fixed: 0 is the relay listener, 1 the client, 2 the control listener, and the
// control connections follow from 3. An absent descriptor is entered as -1, which poll() skips, so
// the indexes hold either way.
void Session::poll_once() {
	std::vector<pollfd> fds;
	auto add = [&](int fd, short events) {
		pollfd p;
		p.fd = fd;
		p.events = events;
		p.revents = 0;
		fds.push_back(p);
	};
	// Connections are taken one at a time: the next waits in the backlog until this one is gone.
	add(client_ ? -1 : listen_fd_, POLLIN);
	short client_events = 0;
	if (client_) {
		// While reads are stalled the bytes stay in the kernel, whose buffer fills until TCP holds
		// the sender back.
		if (!stall_reads_)
			client_events |= POLLIN;
		// Writability is asked for only when a write could happen now. An idle socket is nearly
		// always writable, so asking without need would make poll() return at once, over and over.
		if (!stall_writes_ && !client_->out.empty() &&
		    (!client_->out.front().split || next_write_ <= Clock::now()))
			client_events |= POLLOUT;
	}
	add(client_ ? client_->fd : -1, client_events);
	add(control_fd_, POLLIN);
	for (const Control &c : controls_)
		add(c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)));

	int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
	if (ready < 0) {
		// A signal interrupts poll(); run() then sees the flag. Any other error ends the run.
		if (errno != EINTR) {
			std::fprintf(stderr, "lumo-test-relay: poll: %s\n", std::strerror(errno));
			quit_ = true;
			exit_status_ = 2;
		}
		return;
	}
	if (fds[0].revents & POLLIN)
		accept_client();
	// A client accepted just above was not part of this poll. Its slot holds -1, so the comparison
	// fails and stale events are not applied to it.
	if (client_ && fds[1].fd == client_->fd) {
		if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
			read_client();
		if (client_ && (fds[1].revents & POLLOUT))
			pump_output();
	}
	if (fds[2].revents & POLLIN)
		accept_control();
	// Controls may be appended or closed while serving; go by the ids polled.
	std::vector<std::pair<int, short>> polled;
	// accept_control() may have appended a connection by now, but at the end, so the first entries
	// still line up with the polled slots.
	for (size_t i = 3; i < fds.size(); i++)
		polled.push_back({controls_[i - 3].id, fds[i].revents});
	for (auto [id, revents] : polled) {
		auto it = std::find_if(controls_.begin(), controls_.end(), [id = id](const Control &c) { return c.id == id; });
		if (it == controls_.end())
			continue;
		if (revents & (POLLIN | POLLHUP | POLLERR))
			read_control(*it);
		else if (revents & POLLOUT)
			flush_control(*it);
	}
	// Closed connections are only marked with fd -1 while they are being served and are removed
	// here, so that the loop above never works with a shifted element.
	controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](const Control &c) { return c.fd < 0; }),
	                controls_.end());
}

void Session::accept_client() {
	int fd = ::accept(listen_fd_, nullptr, nullptr);
	if (fd < 0)
		return;
	set_nonblocking(fd);
	int one = 1;
	// Paced output must leave as separate segments, not wait for the previous ACK.
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	// Input, output and event numbering live in Client, so none of them carries over from the
	// previous connection. The number counts connections over the whole run; a stream uses it to
	// recognise its own client.
	client_.emplace();
	client_->fd = fd;
	client_->number = ++accepted_;
	trace("client " + std::to_string(client_->number) + " connected");
}

void Session::accept_control() {
	int fd = ::accept(control_fd_, nullptr, nullptr);
	if (fd < 0)
		return;
	set_nonblocking(fd);
	int one = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
	Control c;
	c.fd = fd;
	c.id = next_control_id_++;
	controls_.push_back(c);
}

// Reads until the socket is dry, then queues each complete line. An unfinished line stays in `in`
// for the next call; if the connection has closed, it is dropped with the connection.
void Session::read_control(Control &control) {
	char chunk[4096];
	for (;;) {
		ssize_t n = ::recv(control.fd, chunk, sizeof chunk, 0);
		if (n > 0) {
			control.in.append(chunk, static_cast<size_t>(n));
			continue;
		}
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			break;
		// Closed: its steps still queued run without anyone to answer.
		::close(control.fd);
		control.fd = -1;
		break;
	}
	size_t end;
	while ((end = control.in.find('\n')) != std::string::npos) {
		std::string line = control.in.substr(0, end);
		control.in.erase(0, end + 1);
		// Accepts lines that end in CR LF as well.
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		queue_.push_back(Pending{line, "control", control.fd >= 0 ? control.id : -2});
	}
}

// What the socket does not take stays in `out`, and poll_once() asks for writability as long as
// something is left. An error closes the connection, which also ends the loop.
void Session::flush_control(Control &control) {
	while (!control.out.empty() && control.fd >= 0) {
		ssize_t n = ::send(control.fd, control.out.data(), control.out.size(), MSG_NOSIGNAL);
		if (n > 0) {
			control.out.erase(0, static_cast<size_t>(n));
		} else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			return;
		} else {
			::close(control.fd);
			control.fd = -1;
		}
	}
}

void Session::read_client() {
	uint8_t chunk[65536];
	for (;;) {
		ssize_t n = ::recv(client_->fd, chunk, sizeof chunk, 0);
		if (n > 0) {
			client_->in.insert(client_->in.end(), chunk, chunk + n);
			continue;
		}
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			break;
		// Commands that arrived together with the close still count, so they are processed before
		// the client is dropped.
		process_input();
		client_gone(n == 0 ? "closed the connection" : std::string("failed: ") + std::strerror(errno));
		return;
	}
	process_input();
}

// Each command is a 4-byte big-endian length, not counting itself, and that many bytes. 00 00 00
// 05 and five bytes move the offset by 9. An incomplete command stays in the buffer, and what was
// consumed is erased once at the end rather than per command.
void Session::process_input() {
	std::vector<uint8_t> &in = client_->in;
	size_t offset = 0;
	while (in.size() - offset >= 4) {
		uint32_t length = static_cast<uint32_t>(in[offset]) << 24 | static_cast<uint32_t>(in[offset + 1]) << 16 |
		                  static_cast<uint32_t>(in[offset + 2]) << 8 | in[offset + 3];
		if (in.size() - offset - 4 < length)
			break;
		received(decode_command(in.data() + offset + 4, length));
		offset += 4 + static_cast<size_t>(length);
		// `in` refers into the client, so it must not be touched once the client is gone.
		if (!client_)
			return;
	}
	in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The client left or its socket failed. `why` is taken by reference and must not point into the
// client, which is destroyed here. In loop mode this is what brings the scenario round again.
void Session::client_gone(const std::string &why) {
	trace("client " + std::to_string(client_->number) + " " + why);
	::close(client_->fd);
	client_.reset();
	if (options_.loop)
		restart_ = true;
}

// The relay's own close, which does nothing without a client. Unlike client_gone() it does not ask
// for a restart; reset_state() relies on that, or each restart would request another.
void Session::close_client(bool abort) {
	if (!client_)
		return;
	if (abort) {
		// Lingering for zero seconds makes close() send a reset and discard unsent data instead of
		// closing in an orderly way.
		linger hard;
		hard.l_onoff = 1;
		hard.l_linger = 0;
		setsockopt(client_->fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
	}
	trace("closing client " + std::to_string(client_->number) + (abort ? " (reset)" : ""));
	::close(client_->fd);
	client_.reset();
}

void Session::restart_scenario() {
	trace("starting the scenario again for the next client");
	// Only what belongs to the scenario is thrown away. Steps from control connections stay
	// queued, and their senders still get answers.
	queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Pending &p) { return p.reply_to == -1; }),
	             queue_.end());
	if (running_ && running_->pending.reply_to == -1)
		running_.reset();
	reset_state();
	queue_scenario();
}

// Writes pieces in order until the queue is empty, the socket is full or a paced piece has to
// wait. With a split of 3 and a gap of 10 ms, 8 bytes go out as 3, 3 and 2, at least 10 ms apart.
void Session::pump_output() {
	if (!client_ || stall_writes_)
		return;
	Clock::time_point now = Clock::now();
	std::deque<Piece> &out = client_->out;
	while (!out.empty()) {
		Piece &piece = out.front();
		if (piece.sent == piece.bytes.size()) {
			// A stream makes its next chunk only once the last has gone out completely, which
			// keeps memory bounded. A refill that returns false or nothing ends the stream, and
			// the piece is removed.
			if (piece.refill) {
				piece.bytes.clear();
				piece.sent = 0;
				if (piece.refill(piece.bytes) && !piece.bytes.empty())
					continue;
			}
			out.pop_front();
			continue;
		}
		size_t n = piece.bytes.size() - piece.sent;
		if (piece.split) {
			if (now < next_write_)
				return;
			n = std::min(n, piece.split);
		}
		ssize_t written = ::send(client_->fd, piece.bytes.data() + piece.sent, n, MSG_NOSIGNAL);
		if (written < 0) {
			// client_gone() destroys the queue that `out` and `piece` refer to, so nothing but a
			// return may follow.
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				client_gone(std::string("failed: ") + std::strerror(errno));
			return;
		}
		piece.sent += static_cast<size_t>(written);
		if (piece.split) {
			// next_write_ is shared by the paced pieces, so the gap also holds between the end of
			// one and the start of the next. With a gap of 0 the loop just carries on, still one
			// split at a time.
			next_write_ = now + std::chrono::milliseconds(piece.gap_ms);
			if (piece.gap_ms > 0)
				return;
		}
	}
}

void Session::fire_repeats() {
	Clock::time_point now = Clock::now();
	for (size_t i = 0; i < repeats_.size();) {
		Repeat &r = repeats_[i];
		if (r.next > now) {
			i++;
			continue;
		}
		// The next time is counted from the planned one, not from now, so small delays do not add
		// up.
		r.next += std::chrono::milliseconds(r.period_ms);
		if (r.next <= now)  // fell behind (a long stall): keep the pace, skip the backlog
			r.next = now + std::chrono::milliseconds(r.period_ms);
		bool done = false;
		// Without a client the timer moves on, but neither the step counter nor the count is used
		// up.
		if (client_) {
			// Several steps take turns. With two steps and n at 0, the first firing sends step 0
			// with {n} as 1, the second step 1 with {n} as 2, and the third step 0 with {n} as 3.
			const std::string &text = r.steps[r.n % r.steps.size()];
			r.n++;
			try {
				send_step(parse_step(substitute_counter(text, r.n)));
			} catch (const StepError &e) {
				std::fprintf(stderr, "lumo-test-relay: repeat stopped: %s: %s\n", text.c_str(), e.what());
				done = true;
			}
			// A `remaining` that is not above 0 is never counted down, so such a repeat goes on
			// until it is switched off, reset or stopped by an error.
			if (r.remaining > 0 && --r.remaining == 0)
				done = true;
		}
		if (done)
			repeats_.erase(repeats_.begin() + static_cast<std::ptrdiff_t>(i));
		else
			i++;
	}
}

// ---- Steps ----------------------------------------------------------------------------------

void Session::reply(const Pending &pending, const std::string &text) {
	if (options_.verbose)
		std::fprintf(stderr, "[%s] %s -> %s\n", pending.where.c_str(), pending.text.c_str(), text.c_str());
	// Scenario steps and steps of closed control connections have nobody to answer.
	if (pending.reply_to < 0)
		return;
	for (Control &c : controls_) {
		if (c.id == pending.reply_to && c.fd >= 0) {
			// An answer is one line, so `text` must not contain a newline. It is sent at once
			// where the socket allows, which lets the answer to quit leave before the loop ends.
			c.out += text + "\n";
			flush_control(c);
		}
	}
}

// A mistake in a control step goes back to its sender and the run continues. One in the scenario
// is printed; it ends the run with status 1, or in loop mode drops the remaining scenario steps.
void Session::fail(const Pending &pending, const std::string &text) {
	if (pending.reply_to != -1) {
		reply(pending, "error " + text);
		return;
	}
	std::fprintf(stderr, "%s: error %s\n", pending.where.c_str(), text.c_str());
	if (options_.loop) {
		// Give up on this run of the scenario; the next client gets a fresh one.
		queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Pending &p) { return p.reply_to == -1; }),
		             queue_.end());
		return;
	}
	quit_ = true;
	exit_status_ = 1;
}

static int64_t take_timeout(Args &args, int64_t fallback) {
	const Value *v = args.take({"timeout"});
	return v ? as_duration_ms(*v, "timeout") : fallback;
}

// Steps that may have to wait become the running step; the others are carried out and answered
// here. Whatever throws a StepError on the way ends up in fail(), so the step code can simply
// throw.
void Session::start(Pending pending) {
	Step step;
	try {
		// Only a repeat holds several steps; it takes its own line apart.
		std::vector<std::string> pieces = split_steps(pending.text);
		step = parse_step(pieces[0]);
		if (pieces.size() > 1 && step.name != "repeat")
			throw StepError("';' is only allowed between the steps of a repeat");
		// A blank line or comment still gets its "ok", so a control client can count one answer
		// per line.
		if (step.name.empty()) {
			reply(pending, "ok");
			return;
		}
		const std::string &n = step.name;
		Args args(step);
		if (n == "wait_client") {
			int64_t timeout = take_timeout(args, 10000);
			args.finish();
			start_wait(std::move(pending), Wait::CLIENT, step, timeout);
		} else if (n == "expect") {
			// The timeout is taken out first, so the positional argument and the fields remain.
			// finish() is not called, because the fields are not judged until a command arrives.
			int64_t timeout = take_timeout(args, 5000);
			// The kind is checked now; the fields only against the command that comes.
			std::string kind = as_text(args.next("a command kind"), "the command kind");
			Command known{};
			if (kind != "undecodable" && !parse_command_name(kind, known))
				throw StepError("unknown command kind " + kind);
			start_wait(std::move(pending), Wait::COMMAND, step, timeout);
		} else if (n == "sleep") {
			int64_t ms = as_duration_ms(args.next("a duration"), "the duration");
			args.finish();
			start_wait(std::move(pending), Wait::SLEEP, step, ms);
		} else if (n == "flush") {
			int64_t timeout = take_timeout(args, 10000);
			args.finish();
			need_client();
			start_wait(std::move(pending), Wait::FLUSH, step, timeout);
		} else if (n == "close" && !args.more()) {
			// A bare close waits for the queued bytes to leave; close with an argument acts at
			// once and is handled in run_step().
			args.finish();
			need_client();
			start_wait(std::move(pending), Wait::CLOSE, step, 10000);
		} else if (n == "shutdown") {
			args.finish();
			need_client();
			start_wait(std::move(pending), Wait::SHUTDOWN, step, 10000);
		} else {
			reply(pending, run_step(pending, step));
		}
	} catch (const StepError &e) {
		fail(pending, e.what());
	}
}

void Session::start_wait(Pending pending, Wait wait, const Step &step, int64_t timeout_ms) {
	if (timeout_ms < 0)
		throw StepError("a negative time");
	running_ = Running{std::move(pending), wait, Clock::now() + std::chrono::milliseconds(timeout_ms), step,
	                   timeout_ms};
	// Checked straight away, so a wait that is already satisfied, such as an expect whose command
	// has arrived, is answered without a poll.
	check_running();
}

// Hands out the commands in the order they came, each once; taken_ marks the first not yet looked
// at. Ignored kinds are passed over for good: changing the ignore list later does not bring them
// back.
bool Session::take_command(ReceivedCommand *&command) {
	while (taken_ < commands_.size()) {
		ReceivedCommand &c = commands_[taken_++];
		if (!ignored_.count(c.kind)) {
			command = &c;
			return true;
		}
	}
	return false;
}

// Settles the running step if it can be settled and returns true, or returns false to keep
// waiting. It must be called only while a step is running. Success is tested before the deadline
// in the waits for a client, a command or a flush, so something that has already arrived counts
// even when the time is up.
bool Session::check_running() {
	Running &r = *running_;
	bool expired = Clock::now() >= r.deadline;
	std::string result;
	bool failed = false;
	switch (r.wait) {
	case Wait::CLIENT:
		// claimed_ is how far earlier waits have come. With accepted_ at 2 and claimed_ at 1 the
		// step succeeds at once, even if that client has already left; the next wait then needs a
		// third connection. One wait claims everything accepted so far.
		if (accepted_ > claimed_) {
			claimed_ = accepted_;
			result = "ok";
		} else if (expired) {
			failed = true;
			result = "timeout: no client connected within " + seconds_text(r.timeout_ms);
		} else {
			return false;
		}
		break;
	case Wait::COMMAND: {
		ReceivedCommand *command = nullptr;
		// The command is used up even if it does not match, so the next expect looks at the one
		// after it.
		if (take_command(command)) {
			try {
				Args args(r.step);
				// The timeout was read in start(); it is taken out again so that match_command()
				// does not see it as a field.
				args.take({"timeout"});
				match_command(*command, args);
				result = command->line();
			} catch (const StepError &e) {
				failed = true;
				result = e.what();
			}
		} else if (expired) {
			failed = true;
			result = "timeout: no command within " + seconds_text(r.timeout_ms);
		} else {
			return false;
		}
		break;
	}
	case Wait::SLEEP:
		if (!expired)
			return false;
		result = "ok";
		break;
	case Wait::FLUSH:
		// A client that leaves with bytes pending makes a flush fail, whereas close and shutdown
		// below treat its absence as done.
		if (!client_) {
			failed = true;
			result = "the client disconnected";
		} else if (queued_bytes() == 0) {
			result = "ok";
		} else if (expired) {
			failed = true;
			result = "timeout: " + std::to_string(queued_bytes()) + " bytes still queued";
		} else {
			return false;
		}
		break;
	case Wait::CLOSE:
	case Wait::SHUTDOWN:
		// Waits for the queue to drain, but at the deadline it goes ahead with bytes still queued.
		if (client_ && queued_bytes() != 0 && !expired)
			return false;
		if (client_ && r.wait == Wait::CLOSE)
			close_client(false);
		else if (client_)
			::shutdown(client_->fd, SHUT_WR);
		result = "ok";
		break;
	}
	// `r` refers into running_, so the pending line is moved out before the reset. The slot is
	// freed before answering, which lets advance() start the next step.
	Pending pending = std::move(r.pending);
	running_.reset();
	if (failed)
		fail(pending, result);
	else
		reply(pending, result);
	return true;
}

Session::Client &Session::need_client() {
	if (!client_)
		throw StepError("no client is connected");
	return *client_;
}

// Carries out a step that needs no waiting and returns the text of its answer; a StepError becomes
// the error answer.
std::string Session::run_step(const Pending &pending, const Step &step) {
	const std::string &n = step.name;
	Args args(step);
	if (is_send_step(n)) {
		send_step(step);
		return "ok";
	}
	if (n == "repeat") {
		start_repeat(pending.text);
		return "ok";
	}
	if (n == "stream") {
		start_stream(pending.text, step);
		return "ok";
	}
	if (n == "close") {
		std::string how = as_text(args.next("now or abort"), "how");
		args.finish();
		if (how != "now" && how != "abort")
			throw StepError("close takes nothing, now or abort");
		need_client();
		close_client(how == "abort");
		return "ok";
	}
	if (n == "split") {
		// A size of 0 means the same as off. The new setting applies to pieces queued from now on;
		// those already queued keep the split and gap they were made with.
		const Value &v = args.next("a piece size, or off");
		size_t size = v.kind == Value::WORD && v.text == "off" ? 0
		                                                       : static_cast<size_t>(as_integer(v, 0, 1 << 30, "the size"));
		int64_t gap = gap_ms_;
		if (const Value *g = args.take({"gap"}))
			gap = as_duration_ms(*g, "gap");
		args.finish();
		if (gap < 0)
			throw StepError("a negative gap");
		split_ = size;
		// Turning the split off also puts the gap back to its default of 10 ms. Otherwise an
		// omitted gap keeps the previous one.
		gap_ms_ = size ? gap : 10;
		return "ok";
	}
	if (n == "stall" || n == "resume") {
		// Without an argument both directions are meant. Naming one leaves the other as it was.
		bool reads = true, writes = true;
		if (args.more()) {
			std::string which = as_text(args.next("reads or writes"), "which");
			if (which != "reads" && which != "writes")
				throw StepError(n + " takes reads, writes or nothing");
			reads = which == "reads";
			writes = which == "writes";
		}
		args.finish();
		bool stalled = n == "stall";
		if (reads)
			stall_reads_ = stalled;
		if (writes)
			stall_writes_ = stalled;
		return "ok";
	}
	if (n == "rcvbuf") {
		int size = static_cast<int>(as_integer(args.next("a size"), 1, 1 << 30, "the size"));
		args.finish();
		// On the listener too: a connection takes its window scale from the buffer it has at the SYN.
		setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
		// The buffer of the current connection is changed as well, next to that of connections
		// still to come.
		if (client_)
			setsockopt(client_->fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
		rcvbuf_changed_ = true;
		return "ok";
	}
	if (n == "ignore") {
		// The new list replaces the old one, and an empty one ignores nothing. It is stored only
		// after the whole step has been checked, so a misspelt kind leaves the old list in force.
		std::set<std::string> kinds;
		while (args.more()) {
			std::string kind = as_text(args.next("kinds"), "the kind");
			Command c{};
			if (kind != "undecodable" && !parse_command_name(kind, c))
				throw StepError("unknown command kind " + kind);
			kinds.insert(kind);
		}
		args.finish();
		ignored_ = kinds;
		return "ok";
	}
	if (n == "commands") {
		args.finish();
		std::string out;
		// Tabs separate the commands because an answer has to stay on one line. Commands already
		// taken by expect and ignored ones are listed too.
		for (const ReceivedCommand &c : commands_)
			out += (out.empty() ? "" : "\t") + c.line();
		return out;
	}
	if (n == "auto") {
		std::string state = as_text(args.next("on or off"), "the state");
		if (state != "on" && state != "off")
			throw StepError("auto takes on or off");
		if (const Value *v = args.take({"nick"}))
			nick_ = as_wide(*v, "the nick");
		args.finish();
		auto_ = state == "on";
		return "ok";
	}
	if (n == "words") {
		std::vector<std::string> words;
		while (args.more())
			words.push_back(as_text(args.next("words"), "a word"));
		args.finish();
		words_ = words;
		return "ok";
	}
	if (n == "answer") {
		std::string kind = as_text(args.next("a command kind"), "the kind");
		Command c{};
		if (!parse_command_name(kind, c))
			throw StepError("unknown command kind " + kind);
		std::string mode = as_text(args.next("ok, none or error"), "the answer");
		AnswerOverride answer;
		if (mode == "ok") {
			answer.mode = AnswerMode::OK;
		} else if (mode == "none") {
			answer.mode = AnswerMode::NONE;
		} else if (mode == "error") {
			answer.mode = AnswerMode::ERROR;
			answer.error = as_wide(args.next("the error text"), "the error text");
		} else {
			throw StepError("answer takes ok, none or error TEXT");
		}
		args.finish();
		// One override per kind, the latest winning; "ok" brings back the normal answer after
		// "none" or "error".
		answers_[kind] = answer;
		return "ok";
	}
	if (n == "reset") {
		args.finish();
		reset_state();
		return "ok";
	}
	if (n == "port") {
		args.finish();
		return std::to_string(listen_port_);
	}
	if (n == "client") {
		args.finish();
		if (!client_)
			throw StepError("no client");
		return std::to_string(client_->number);
	}
	if (n == "quit") {
		args.finish();
		quit_ = true;
		return "ok";
	}
	throw StepError("unknown step " + n);
}

// Builds and queues one sending step, for run_step(), repeats and streams alike. Events, raw and
// frame are built before a client is asked for, so a mistake in the step is reported even when
// nobody is connected.
void Session::send_step(const Step &step) {
	const std::string &n = step.name;
	if (is_event_step(n)) {
		EventStep event = build_event(step, build_context());
		need_client();
		queue_event(event);
	} else if (n == "raw") {
		std::vector<uint8_t> bytes = build_raw(step);
		need_client();
		queue_bytes(std::move(bytes));
	} else if (n == "frame") {
		std::vector<uint8_t> bytes = build_frame(step);
		need_client();
		queue_bytes(std::move(bytes));
	} else if (n == "malformed") {
		Args args(step);
		std::string kind = as_text(args.next("a kind"), "the kind");
		args.finish();
		Client &c = need_client();
		// The frame gets the next event number, but the counter moves only after the build has
		// succeeded.
		std::vector<uint8_t> bytes = malformed_frame(kind, c.event_seq + 1);
		// Each broken frame uses up an event number; short_length sends a second, correct frame.
		c.event_seq += kind == "short_length" ? 2 : 1;
		queue_bytes(std::move(bytes));
	} else {
		throw StepError(n + " does not send anything");
	}
}

void Session::start_repeat(const std::string &text) {
	std::vector<std::string> pieces = split_steps(text);
	Step head = parse_step(pieces[0]);
	Args args(head);
	if (args.take_word("off")) {
		args.finish();
		if (pieces.size() > 1)
			throw StepError("repeat off takes nothing more");
		// Switches off every repeat at once; they cannot be stopped one by one.
		repeats_.clear();
		return;
	}
	Repeat repeat;
	const Value *every = args.take({"every"});
	if (!every)
		throw StepError("repeat needs every=DURATION");
	repeat.period_ms = as_duration_ms(*every, "every");
	if (repeat.period_ms <= 0)
		throw StepError("every= must be more than 0");
	if (const Value *count = args.take({"count"}))
		repeat.remaining = as_integer(*count, 1, INT64_MAX, "count");
	// What follows the options is the first step to repeat.
	size_t first = std::string::npos;
	// The offset of the first positional argument is where the step's text begins. In `repeat
	// every=1s count=3 raw "x"` that is 24, and cutting there leaves `raw "x"`.
	for (const Arg &a : head.args) {
		if (a.key.empty()) {
			first = a.offset;
			break;
		}
	}
	if (first == std::string::npos)
		throw StepError("repeat needs a step to repeat");
	// args.take() finds these keys anywhere, so an option written after the step would otherwise
	// be read as the repeat's own and also stay in the step's text.
	for (const Arg &a : head.args)
		if (!a.key.empty() && a.offset > first && (a.key == "every" || a.key == "count"))
			throw StepError("repeat's every= and count= come before the step");
	pieces[0] = pieces[0].substr(first);
	for (const std::string &piece : pieces) {
		Step s = parse_step(piece);
		if (!is_send_step(s.name))
			throw StepError("repeat can only send (events, raw, frame, malformed), not " +
			                (s.name.empty() ? std::string("nothing") : s.name));
		// Built once now so that a mistake is reported to the one who asked.
		Step check = parse_step(substitute_counter(piece, 1));
		if (is_event_step(check.name))
			build_event(check, build_context());
		else if (check.name == "raw")
			build_raw(check);
		else if (check.name == "frame")
			build_frame(check);
		repeat.steps.push_back(piece);
	}
	// The first sending comes one period from now, not at once.
	repeat.next = Clock::now() + std::chrono::milliseconds(repeat.period_ms);
	repeats_.push_back(std::move(repeat));
}

// Queues a single piece that makes its own bytes as they are needed, so a long stream does not
// have to exist in memory. The step is cut from the line at its offset and tried with {n} as 1, so
// that mistakes in its syntax show up immediately.
void Session::start_stream(const std::string &text, const Step &step) {
	if (step.args.size() < 2 || !step.args[0].key.empty() || !step.args[1].key.empty())
		throw StepError("stream needs a count and a step: stream N STEP");
	auto count = static_cast<uint64_t>(as_integer(step.args[0].value, 1, INT64_MAX, "the count"));
	std::string body = text.substr(step.args[1].offset);
	Step first = parse_step(substitute_counter(body, 1));
	if (!is_send_step(first.name))
		throw StepError("stream can only send (events, raw, frame, malformed), not " + first.name);
	Client &client = need_client();
	int number = client.number;
	// Shared, because the function object is copied into the piece and all copies must count on
	// together.
	auto sent = std::make_shared<uint64_t>(0);

	std::function<bool(std::vector<uint8_t> &)> refill;
	// Without {n} an event is the same each time, apart from its number. The build context is then
	// taken once too, so a time such as "now" stays the same for the whole stream.
	bool varies = body.find("{n}") != std::string::npos;
	if (is_event_step(first.name) && !varies) {
		// The same event each time: encode it once and only renumber the frames.
		EventStep event = build_event(first, build_context());
		// One frame built in full (a bad length override fails here, not later); copies of it differ
		// only in the event number, bytes 4 to 7.
		auto frame = std::make_shared<std::vector<uint8_t>>();
		append_event_frame(*frame, 0, encode_event(*event.event), event.length);
		bool fixed_seq = event.fixed_seq;
		uint32_t fixed_number = event.event_seq;
		// Recorded once, however many copies follow: a streamed buffer line appears once in the
		// log that auto mode answers with.
		note_sent(*event.event);
		refill = [this, sent, count, frame, fixed_seq, fixed_number, number](std::vector<uint8_t> &out) {
			if (!client_ || client_->number != number)
				return false;
			// The + 1 gives progress even when a frame is larger than a chunk. Frames of 100 bytes
			// come as 1048576 / 100 + 1 = 10486 at a time. Once `sent` reaches `count` this is 0,
			// `out` stays empty and the stream ends.
			size_t frames = std::min<uint64_t>(count - *sent, kStreamChunkBytes / frame->size() + 1);
			out.reserve(frames * frame->size());
			for (size_t i = 0; i < frames; i++) {
				// Numbers are drawn when the frame is made, not when the stream is queued, so
				// events sent in the meantime do not collide with them.
				uint32_t seq = fixed_seq ? fixed_number : ++client_->event_seq;
				size_t at = out.size();
				out.insert(out.end(), frame->begin(), frame->end());
				for (int k = 0; k < 4; k++)
					out[at + 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(seq >> (24 - 8 * k));
			}
			*sent += frames;
			return !out.empty();
		};
	} else {
		refill = [this, sent, count, body, number](std::vector<uint8_t> &out) {
			if (!client_ || client_->number != number)
				return false;
			while (*sent < count && out.size() < kStreamChunkBytes) {
				// Counted before the text is filled in, so {n} runs from 1 to `count`.
				++*sent;
				Step s = parse_step(substitute_counter(body, *sent));
				// The step queues its own frame behind this piece; move it into the piece instead.
				std::deque<Piece> saved;
				// Swapping the deques leaves their elements where they are. `out` may be the bytes
				// of the piece at the front of this very queue, and that reference stays good
				// while the piece sits in `saved`.
				saved.swap(client_->out);
				try {
					send_step(s);
				} catch (const StepError &e) {
					std::fprintf(stderr, "lumo-test-relay: stream stopped at %llu: %s\n",
					             static_cast<unsigned long long>(*sent), e.what());
					*sent = count;
				}
				for (Piece &p : client_->out)
					out.insert(out.end(), p.bytes.begin() + static_cast<std::ptrdiff_t>(p.sent), p.bytes.end());
				client_->out.swap(saved);
			}
			return !out.empty();
		};
	}
	Piece piece;
	piece.split = split_;
	piece.gap_ms = gap_ms_;
	piece.refill = refill;
	// While writes are stalled the stream is made now, up to a bound, so that it goes out as fast as
	// the socket takes it once they resume: making frames of text steps is slower than Lumo takes them.
	if (stall_writes_) {
		// Each refill adds about 1 MiB and the bound is tested before it, so the total may pass 64
		// MiB by one chunk. Whatever is left of the stream is made later by pump_output().
		std::vector<uint8_t> chunk;
		while (piece.bytes.size() < kStalledStreamBytes && piece.refill(chunk)) {
			piece.bytes.insert(piece.bytes.end(), chunk.begin(), chunk.end());
			chunk.clear();
		}
	}
	client.out.push_back(std::move(piece));
}

// Back to the state at start-up, for the reset step and between runs in loop mode. Options, queued
// steps and the count of connections are kept.
void Session::reset_state() {
	close_client(false);
	commands_.clear();
	taken_ = 0;
	ignored_.clear();
	auto_ = options_.auto_answer;
	nick_ = L"lumo";
	words_.clear();
	answers_.clear();
	buffers_.clear();
	users_.clear();
	split_ = 0;
	gap_ms_ = 10;
	stall_reads_ = stall_writes_ = false;
	if (rcvbuf_changed_) {
		// The kernel reports twice what was asked for; ask for half of what it had at the start.
		int size = listen_rcvbuf_ / 2;
		// If 131072 was reported at the start, 65536 is asked for and the kernel doubles it to
		// 131072 again.
		setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
		rcvbuf_changed_ = false;
	}
	repeats_.clear();
	// Connections accepted so far no longer count, so the next wait_client needs a new one.
	claimed_ = accepted_;
}

// ---- Output ---------------------------------------------------------------------------------

size_t Session::queued_bytes() const {
	if (!client_)
		return 0;
	// The extra 1 for a stream matters between two chunks: its bytes may all be sent while more
	// are to come, and a flush must not finish then.
	size_t n = 0;
	for (const Piece &p : client_->out)
		n += p.bytes.size() - p.sent + (p.refill ? 1 : 0);  // a stream counts until it is exhausted
	return n;
}

void Session::queue_bytes(std::vector<uint8_t> bytes) {
	Client &c = need_client();
	if (options_.verbose)
		std::fprintf(stderr, "queued %zu bytes\n", bytes.size());
	// Unpaced bytes join the piece before them, so that what is queued while writes are stalled
	// leaves in one send().
	if (!split_ && !c.out.empty() && !c.out.back().split && !c.out.back().refill) {
		// Appending is fine even when part of the piece has gone out, because `sent` counts from
		// its beginning. A paced piece is left alone, as the bytes would take on its pace, and so
		// is a stream, whose refill clears its bytes.
		Piece &last = c.out.back();
		last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
		return;
	}
	Piece piece;
	piece.bytes = std::move(bytes);
	piece.split = split_;
	piece.gap_ms = gap_ms_;
	c.out.push_back(std::move(piece));
}

void Session::queue_event(EventStep &event) {
	Client &c = need_client();
	std::vector<uint8_t> encoded = encode_event(*event.event);
	// A number given in the step is used without moving the counter: after event 7, one sent with
	// a fixed 99 is followed by 8.
	uint32_t seq = event.fixed_seq ? event.event_seq : c.event_seq + 1;
	std::vector<uint8_t> frame;
	append_event_frame(frame, seq, encoded, event.length);
	// Moved on only after the frame has been built, so a step refused there leaves no hole in the
	// numbering.
	if (!event.fixed_seq)
		c.event_seq = seq;
	note_sent(*event.event);
	queue_bytes(std::move(frame));
}

// For the automatic answers. They may find the client gone, which is no error here, unlike in
// queue_event().
void Session::send_event(const EventData &event) {
	if (!client_)
		return;
	std::vector<uint8_t> encoded = encode_event(event);
	std::vector<uint8_t> frame;
	append_event_frame(frame, ++client_->event_seq, encoded);
	note_sent(event);
	queue_bytes(std::move(frame));
}

// Keeps what the automatic answers need to know about the buffers the client has been told about.
void Session::note_sent(const EventData &event) {
	if (auto *update = dynamic_cast<const EventData_BufferUpdate *>(&event)) {
		// Kept in encoded form, as toggled_update() takes it.
		buffers_[update->buffer_name].update = encode_event(event);
	} else if (auto *line = dynamic_cast<const EventData_BufferLine *>(&event)) {
		std::vector<LoggedLine> &lines = buffers_[line->buffer_name].lines;
		lines.push_back(LoggedLine{line->when, plain_text(line->items)});
		// Only the newest 1000 lines are kept; the oldest goes as a new one comes in.
		if (lines.size() > 1000)
			lines.erase(lines.begin());
	} else if (auto *rename = dynamic_cast<const EventData_BufferRename *>(&event)) {
		auto it = buffers_.find(rename->buffer_name);
		if (it != buffers_.end() && rename->new_name != rename->buffer_name) {
			Announced moved = std::move(it->second);
			buffers_.erase(it);
			// The stored update contains the buffer's name as well, so changing the map key is not
			// enough: it is decoded, renamed and encoded again. If no update was stored, the lines
			// move alone.
			std::unique_ptr<EventData> stored = decode_event(moved.update);
			if (auto *u = dynamic_cast<EventData_BufferUpdate *>(stored.get())) {
				u->buffer_name = rename->new_name;
				moved.update = encode_event(*u);
			}
			buffers_[rename->new_name] = std::move(moved);
		}
	} else if (auto *remove = dynamic_cast<const EventData_BufferRemove *>(&event)) {
		buffers_.erase(remove->buffer_name);
	} else if (auto *server = dynamic_cast<const EventData_ServerUpdate *>(&event)) {
		if (auto *registered = dynamic_cast<const ServerData_Registered *>(server->data.get())) {
			std::string user = utf8(registered->user);
			// Each user is kept once, so completion does not offer the same word twice for it.
			if (!user.empty() && std::find(users_.begin(), users_.end(), user) == users_.end())
				users_.push_back(user);
		}
	}
}

BuildContext Session::build_context() const {
	BuildContext context;
	context.now_ms = now_ms();
	// The newest command whose number is known; commands without one are skipped, so an
	// undecodable command does not hide the one before it.
	for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
		if (it->seq_known) {
			context.have_last = true;
			context.last_seq = it->seq;
			break;
		}
	}
	// Searches from the newest, so a number used twice finds the later command. The function holds
	// `this` and must not outlive the session.
	context.command_kind = [this](uint32_t seq, Command &kind) {
		for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
			if (it->data && it->seq == seq) {
				kind = it->data->command;
				return true;
			}
		}
		return false;
	};
	return context;
}

// ---- Commands -------------------------------------------------------------------------------

void Session::received(ReceivedCommand command) {
	// Logged and stored before it is answered. Ignoring a kind has no effect here; it only matters
	// when expect picks a command.
	log_line(command.line());
	commands_.push_back(std::move(command));
	if (auto_)
		answer_automatically(commands_.back());
}

// The words given by the step come first, then buffer names and users, gathered afresh for each
// completion so that renames and removals show.
std::vector<std::string> Session::completion_words() const {
	std::vector<std::string> words = words_;
	for (const auto &buffer : buffers_)
		words.push_back(utf8(buffer.first));
	words.insert(words.end(), users_.begin(), users_.end());
	return words;
}

// Answers as the session state dictates: an override of "none" or "error" cuts it short, and
// otherwise the events a command causes go out before its response. A command that could not be
// decoded gets no answer.
void Session::answer_automatically(const ReceivedCommand &command) {
	if (!command.data || !client_)
		return;
	Command kind = command.data->command;
	auto override = answers_.find(command.kind);
	if (override != answers_.end()) {
		if (override->second.mode == AnswerMode::NONE)
			return;
		if (override->second.mode == AnswerMode::ERROR) {
			EventData_Error error;
			error.command_seq = command.seq;
			error.error = override->second.error;
			send_event(error);
			return;
		}
	}
	try {
		EventData_Response response;
		response.command_seq = command.seq;
		// The casts below count on empty_response() giving the response type that belongs to this
		// kind; their results are used unchecked.
		response.data = empty_response(kind);
		if (auto *activate = dynamic_cast<const CommandData_BufferActivate *>(command.data.get())) {
			EventData_BufferActivate event;
			event.buffer_name = activate->buffer_name;
			send_event(event);
		} else if (auto *input = dynamic_cast<const CommandData_BufferInput *>(command.data.get())) {
			send_event(*echo_input(input->buffer_name, input->text, nick_, now_ms()));
		} else if (auto *toggle = dynamic_cast<const CommandData_BufferToggleUnimportant *>(command.data.get())) {
			// A buffer that has not been announced has no update to flip, so only the response
			// goes out. For a known one, send_event() stores the flipped update through
			// note_sent(), and the next toggle flips it back.
			auto it = buffers_.find(toggle->buffer_name);
			if (it != buffers_.end())
				if (auto update = toggled_update(it->second.update))
					send_event(*update);
		} else if (auto *complete = dynamic_cast<const CommandData_BufferComplete *>(command.data.get())) {
			Completion c = complete_word(complete->text, complete->position, completion_words());
			if (!c.ok) {
				EventData_Error error;
				error.command_seq = command.seq;
				// Widened byte by byte, which is right for ASCII text only.
				error.error = std::wstring(c.error.begin(), c.error.end());
				send_event(error);
				return;
			}
			auto *data = dynamic_cast<ResponseData_BufferComplete *>(response.data.get());
			data->start = c.start;
			data->completions = c.completions;
		} else if (auto *log = dynamic_cast<const CommandData_BufferLog *>(command.data.get())) {
			auto it = buffers_.find(log->buffer_name);
			std::string text = make_log(utf8(log->buffer_name),
			                            it != buffers_.end() ? it->second.lines : std::vector<LoggedLine>(), now_ms());
			dynamic_cast<ResponseData_BufferLog *>(response.data.get())->log.assign(text.begin(), text.end());
		}
		send_event(response);
	} catch (const StepError &e) {
		std::fprintf(stderr, "lumo-test-relay: cannot answer %s: %s\n", command.line().c_str(), e.what());
	}
}

void Session::log_line(const std::string &line) {
	std::fprintf(log_, "%s\n", line.c_str());
	// Flushed per line, so whoever follows the log sees a command as soon as it has been received.
	std::fflush(log_);
}

void Session::trace(const std::string &text) const {
	if (options_.verbose)
		std::fprintf(stderr, "lumo-test-relay: %s\n", text.c_str());
}

}  // namespace TestRelay
