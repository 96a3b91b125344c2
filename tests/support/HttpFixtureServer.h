#ifndef STAGE2D_TESTS_SUPPORT_HTTPFIXTURESERVER_H
#define STAGE2D_TESTS_SUPPORT_HTTPFIXTURESERVER_H

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/process.hpp>

#include "support/EventWait.h"

namespace stage2d_test {

// The HTTP(S) server of support/http_fixture_server.py (its paths are listed
// there), run by Python on 127.0.0.1 at a port the system picks, for as long
// as this object lives. The script's path and the Python interpreter come
// from the build (STAGE2D_HTTP_FIXTURE, STAGE2D_PYTHON).
class HttpFixtureServer {
public:
    // With a certificate and key the server speaks HTTPS.
    explicit HttpFixtureServer(const std::string& certFile = std::string(), const std::string& keyFile = std::string())
        : m_scheme(certFile.empty() ? "http" : "https")
    {
        namespace bp = boost::process;
        std::vector<std::string> args = { STAGE2D_HTTP_FIXTURE };
        if (!certFile.empty()) {
            args.insert(args.end(), { "--cert", certFile, "--key", keyFile });
        }
        m_child.reset(new bp::child(STAGE2D_PYTHON, bp::args(args), bp::std_in < m_in, bp::std_out > m_out));
        std::string line;
        if (std::getline(m_out, line)) {
            m_port = std::atoi(line.c_str());
        }
    }

    ~HttpFixtureServer()
    {
        // The server ends when its input closes; a server that does not is
        // killed.
        m_in.pipe().close();
        if (m_child && m_child->running() && !m_child->wait_for(std::chrono::seconds(5))) {
            m_child->terminate();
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
    boost::process::opstream m_in;
    boost::process::ipstream m_out;
    std::unique_ptr<boost::process::child> m_child;
};

} // namespace stage2d_test

#endif
