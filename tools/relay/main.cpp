// lumo-test-relay: plays the relay's side of Lumo's connection, on loopback unless told otherwise (see README.md).
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "session.h"

namespace {

void usage() {
	std::fprintf(stderr,
	             "usage: lumo-test-relay [--listen ADDRESS] [--port N] [--port-file F] [--control-port N]\n"
	             "                       [--control-port-file F]\n"
	             "                       [--log F] [--auto] [--loop] [--verbose] [--exit-with-parent]\n"
	             "                       [SCENARIO_FILE...]\n"
	             "See tools/relay/README.md for the scenario language and the control protocol.\n");
}

// Accepts the text only when the number runs to its end: "80x" stops at the x and is refused, and
// the empty string is caught by the first test. 0 passes, and lets the kernel pick a free port. On
// failure `port` keeps its value.
bool parse_port(const char *text, int &port) {
	char *end = nullptr;
	long value = std::strtol(text, &end, 10);
	if (!*text || *end || value < 0 || value > 65535)
		return false;
	port = static_cast<int>(value);
	return true;
}

// Goes on after a bad line, so that one run reports the mistakes of the whole file.
bool load_scenario(const std::string &path, TestRelay::Options &options) {
	std::ifstream in(path);
	if (!in) {
		std::fprintf(stderr, "lumo-test-relay: cannot read %s\n", path.c_str());
		return false;
	}
	std::string line;
	int number = 0;
	bool ok = true;
	while (std::getline(in, line)) {
		number++;
		std::string where = path + ":" + std::to_string(number);
		// Syntax is checked before anything runs; the meaning of a step only when it runs.
		try {
			// For a repeat this covers the first piece only; its further steps are parsed when the
			// repeat starts.
			TestRelay::parse_step(TestRelay::split_steps(line)[0]);
		} catch (const TestRelay::StepError &e) {
			std::fprintf(stderr, "%s: error %s\n", where.c_str(), e.what());
			ok = false;
		}
		options.scenario.push_back({where, line});
	}
	return ok;
}

}  // namespace

int main(int argc, char **argv) {
	TestRelay::Options options;
	std::vector<std::string> files;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		// Moves `i` on to the value, so it must be called once per option; a second call would
		// swallow the next argument.
		auto value = [&](const char *name) -> const char * {
			if (i + 1 >= argc) {
				std::fprintf(stderr, "lumo-test-relay: %s needs a value\n", name);
				std::exit(2);
			}
			return argv[++i];
		};
		if (arg == "--listen") {
			// Loopback unless asked: the relay has no authentication.
			options.listen_address = value("--listen");
		} else if (arg == "--port") {
			if (!parse_port(value("--port"), options.port)) {
				usage();
				return 2;
			}
		} else if (arg == "--port-file") {
			options.port_file = value("--port-file");
		} else if (arg == "--control-port") {
			options.control = true;
			if (!parse_port(value("--control-port"), options.control_port)) {
				usage();
				return 2;
			}
		} else if (arg == "--control-port-file") {
			// Asking for the port file turns control on by itself; without a control port given,
			// the one preset in Options is used.
			options.control = true;
			options.control_port_file = value("--control-port-file");
		} else if (arg == "--log") {
			options.log_file = value("--log");
		} else if (arg == "--auto") {
			options.auto_answer = true;
		} else if (arg == "--loop") {
			options.loop = true;
		} else if (arg == "--verbose") {
			options.verbose = true;
		} else if (arg == "--exit-with-parent") {
			// A wrapper killed outright (a test timeout) must not leave its relay running.
			pid_t parent = getppid();
			prctl(PR_SET_PDEATHSIG, SIGTERM);
			// The signal is sent only for a parent that dies after the prctl() call. If it died
			// just before, this process already has another parent, and the changed id shows it.
			if (getppid() != parent)
				return 0;
		} else if (arg == "--help" || arg == "-h") {
			usage();
			return 0;
		} else if (!arg.empty() && arg[0] == '-') {
			std::fprintf(stderr, "lumo-test-relay: unknown option %s\n", arg.c_str());
			usage();
			return 2;
		} else {
			files.push_back(arg);
		}
	}
	bool ok = true;
	// load_scenario() stands left of the &&, so later files are still read and checked after one
	// has failed. Nothing listens until they have all passed.
	for (const std::string &file : files)
		ok = load_scenario(file, options) && ok;
	if (!ok)
		return 2;
	TestRelay::Session session(std::move(options));
	return session.run();
}
