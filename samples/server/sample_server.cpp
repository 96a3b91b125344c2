// The sample game's server: a small game server speaking the client's binary
// TCP protocol (frames of an 18-byte header and a body of packed values, read
// and written with the networking library's own frame and stream classes).
//
//   sample_server [--host ADDRESS] [--port N]
//
// It listens on 127.0.0.1:47100 by default (--port 0: a port the system
// picks), prints "listening on HOST:PORT" once ready and runs until SIGINT
// or SIGTERM. Every event goes to standard output, one line each.
//
// Messages: see SampleProtocol.h; the news goes once a second to every player
// logged in. A request with another id is logged and left unanswered.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "GameServer.h"

namespace {

const char* const kProgram = "sample_server";
const unsigned short kDefaultPort = 47100;

const char* const kUsage = "Usage: sample_server [--host ADDRESS] [--port N]\n"
                           "  --host ADDRESS  the address to listen on (default: 127.0.0.1)\n"
                           "  --port N        the port, 0 for one the system picks (default: 47100)\n"
                           "Runs until SIGINT or SIGTERM.\n";

bool parsePort(const char* text, unsigned short* port)
{
    if (!*text || strlen(text) > 5 || strspn(text, "0123456789") != strlen(text)) {
        return false;
    }
    const unsigned long value = strtoul(text, nullptr, 10);
    if (value > 65535) {
        return false;
    }
    *port = static_cast<unsigned short>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    unsigned short port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!strcmp(argv[i], "--help")) {
            fputs(kUsage, stdout);
            return 0;
        } else if (!strcmp(argv[i], "--host") && hasValue) {
            host = argv[++i];
        } else if (!strcmp(argv[i], "--port") && hasValue && parsePort(argv[i + 1], &port)) {
            ++i;
        } else {
            fprintf(stderr, "%s: bad argument '%s'\n%s", kProgram, argv[i], kUsage);
            return 2;
        }
    }

    try {
        boost::asio::io_context io;
        sample::GameServer server(io, host, port);
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        const boost::asio::ip::tcp::endpoint endpoint = server.endpoint();
        sample::say("listening on %s:%u", endpoint.address().to_string().c_str(),
                    static_cast<unsigned int>(endpoint.port()));
        signals.async_wait([&](const boost::system::error_code& error, int signal) {
            if (!error) {
                sample::say("stopping on signal %d", signal);
                server.stop();
            }
        });
        server.start();
        io.run();
    } catch (const boost::system::system_error& error) {
        fprintf(stderr, "%s: cannot listen on %s:%u: %s\n", kProgram, host.c_str(), static_cast<unsigned int>(port),
                error.code().message().c_str());
        return 1;
    }
    sample::say("stopped");
    return 0;
}
