#ifndef STAGE2D_TESTS_SUPPORT_LINUX_HTTPFIXTURESERVER_H
#define STAGE2D_TESTS_SUPPORT_LINUX_HTTPFIXTURESERVER_H

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/EventWait.h"

extern char** environ;

namespace stage2d_test {

// The HTTP(S) server of support/http_fixture_server.py (its paths are listed
// there), run by Python on 127.0.0.1 at a port the system picks, for as long
// as this object lives. The script's path and the Python interpreter come
// from the build (STAGE2D_HTTP_FIXTURE, STAGE2D_PYTHON).
class HttpFixtureServer {
public:
    // With a certificate and key the server speaks HTTPS. The server gets
    // a pipe for its standard input and one for its standard output, whose
    // first line is its port.
    explicit HttpFixtureServer(const std::string& certFile = std::string(), const std::string& keyFile = std::string())
        : m_scheme(certFile.empty() ? "http" : "https")
    {
        std::vector<std::string> argv = { STAGE2D_PYTHON, STAGE2D_HTTP_FIXTURE };
        if (!certFile.empty()) {
            argv.insert(argv.end(), { "--cert", certFile, "--key", keyFile });
        }
        std::vector<char*> a;
        for (std::string& arg : argv) {
            a.push_back(&arg[0]);
        }
        a.push_back(nullptr);
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(output, O_CLOEXEC) != 0) {
            close(input[0]);
            close(input[1]);
            return;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, input[0], 0);
        posix_spawn_file_actions_adddup2(&files, output[1], 1);
        if (posix_spawn(&m_pid, a[0], &files, nullptr, a.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&files);
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        std::string line;
        char c = 0;
        struct pollfd ready = { output[0], POLLIN, 0 };
        const int deadline = static_cast<int>(std::chrono::milliseconds(kEventDeadline).count());
        while (m_pid > 0 && poll(&ready, 1, deadline) > 0 && read(output[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        m_output = output[0];
        m_port = c == '\n' ? std::atoi(line.c_str()) : 0;
    }

    ~HttpFixtureServer()
    {
        // The server ends when its input closes; a server that does not is
        // killed.
        if (m_input >= 0) {
            close(m_input);
        }
        if (m_pid > 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (m_output >= 0) {
            close(m_output);
        }
    }

    HttpFixtureServer(const HttpFixtureServer&) = delete;
    HttpFixtureServer& operator=(const HttpFixtureServer&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" (or https) followed by the path.
    std::string url(const std::string& path = std::string()) const
    {
        return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The body of a plain GET of the path, for the counters of the server;
    // "" when the request fails. Does not verify a test certificate.
    std::string fetch(const std::string& path) const
    {
        std::string body;
        CURL* handle = curl_easy_init();
        if (!handle) {
            return body;
        }
        const std::string target = url(path);
        curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(kEventDeadline.count()));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendTo);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(handle) != CURLE_OK) {
            body.clear();
        }
        curl_easy_cleanup(handle);
        return body;
    }

    // How many requests the server had for the path (with its query).
    int hits(const std::string& pathAndQuery) const
    {
        char* escaped = curl_easy_escape(nullptr, pathAndQuery.c_str(), static_cast<int>(pathAndQuery.size()));
        std::string count = fetch(std::string("/hits?path=") + (escaped ? escaped : ""));
        curl_free(escaped);
        return std::atoi(count.c_str());
    }

    // Makes a self-signed certificate for 127.0.0.1 (and nothing else) with
    // the openssl command (STAGE2D_OPENSSL, empty when the build found none)
    // into the folder: cert.pem and key.pem. False when it cannot.
    static bool makeCertificate(const std::string& folder)
    {
        const std::string openssl = STAGE2D_OPENSSL;
        if (openssl.empty()) {
            return false;
        }
        const std::string command = "'" + openssl + "' req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1" +
                                    " -addext subjectAltName=IP:127.0.0.1 -keyout '" + folder + "key.pem' -out '" +
                                    folder + "cert.pem' > /dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

private:
    static size_t appendTo(char* data, size_t size, size_t count, void* body)
    {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    }

    std::string m_scheme;
    int m_port = 0;
    pid_t m_pid = -1;
    int m_input = -1;  // the server's standard input
    int m_output = -1; // and its output, read no further than the port
};

} // namespace stage2d_test

#endif
