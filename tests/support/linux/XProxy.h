#ifndef STAGE2D_TESTS_SUPPORT_LINUX_XPROXY_H
#define STAGE2D_TESTS_SUPPORT_LINUX_XPROXY_H

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// A display of a test's own in front of a real X server: each connection a
// client makes to it is forwarded to the server by a thread, until the
// clients have sent `requests` whole requests in all (the connection set-up
// counts as one); then every connection is closed, on both sides, and no new
// one is taken, as when the server dies. The last request goes through, so
// the server may have acted on it, but no answer to it comes back. A limit
// below 0 never cuts. display() is ":N" (empty when no display number was
// free), taken as an X server takes one: its lock file and its socket in the
// abstract namespace.
//
// With `hang`, the limit hangs the server instead: the connections stay
// open and the clients' bytes are read, but nothing more reaches the server
// and no answer comes back, nor to a connection made later. With `pause`, it
// holds everything until resume(): nothing is read or forwarded meanwhile,
// then all goes on as before.
//
// cutAt() makes it cut at a moment of the clients' own instead: when a
// connection of that number is made (before it reaches the server), or when
// a request of that major opcode (and minor, unless below 0) has gone
// through.
//
// It can also spoil requests, for a refusal on the server's side: every
// request of the major opcode (and minor opcode, unless it is below 0) gets
// 0 for the resource its bytes 4 to 7 name (a window to make or use, a
// segment to attach), which the server answers with an error.
class XProxy {
public:
    XProxy(const std::string& serverDisplay, long requests, int spoiledMajor = -1, int spoiledMinor = -1,
           bool hang = false, bool pause = false)
        : m_limit(requests), m_spoiledMajor(spoiledMajor), m_spoiledMinor(spoiledMinor), m_hang(hang), m_pause(pause)
    {
        m_serverPath = "/tmp/.X11-unix/X" + serverDisplay.substr(serverDisplay.find(':') + 1);
        for (int n = 2000; n < 3000 && m_listen < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            removeStaleLock(lock);
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd < 0) {
                continue;
            }
            char pid[16];
            snprintf(pid, sizeof(pid), "%10d\n", static_cast<int>(getpid()));
            const bool written = write(fd, pid, strlen(pid)) == static_cast<ssize_t>(strlen(pid));
            close(fd);
            const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            memcpy(address.sun_path + 1, name.data(), name.size());
            const socklen_t length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
            if (written && s >= 0 && bind(s, reinterpret_cast<struct sockaddr*>(&address), length) == 0 &&
                listen(s, 16) == 0) {
                m_listen = s;
                m_lockPath = lock;
                m_display = ":" + std::to_string(n);
            } else {
                if (s >= 0) {
                    close(s);
                }
                unlink(lock.c_str());
            }
        }
        if (m_listen < 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
            m_display.clear();
            return;
        }
        m_thread = std::thread(&XProxy::run, this);
    }

    ~XProxy()
    {
        if (m_thread.joinable()) {
            const char stop = 0;
            (void)!write(m_wake[1], &stop, 1);
            m_thread.join();
        }
        cutAll();
        for (int fd : m_wake) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!m_lockPath.empty()) {
            unlink(m_lockPath.c_str());
        }
    }

    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    // Set before the clients connect.
    void cutAtConnection(int number) { m_cutConnection = number; }
    void cutAtRequest(int major, int minor)
    {
        m_cutMajor = major;
        m_cutMinor = minor;
    }

    const std::string& display() const { return m_display; }
    // Whole requests the clients sent (set-ups included), connections taken,
    // and whether the connections were cut.
    long requests() const { return m_requests; }
    int connections() const { return m_connections; }
    bool cut() const { return m_cut; }
    bool hung() const { return m_hung; }
    bool paused() const { return m_paused; }

    // Lets a paused proxy go on.
    void resume()
    {
        const char go = 'r';
        (void)!write(m_wake[1], &go, 1);
    }

private:
    // One client's connection and where it is in its current request.
    struct Link {
        int client = -1;
        int server = -1;
        bool setUp = false;
        bool bigEndian = false;
        unsigned char header[12] = {};
        size_t at = 0;
        size_t total = 0;
        bool spoiling = false;
        // what came after the request that paused the proxy
        std::vector<unsigned char> held;
        bool cutting = false;
    };

    void run()
    {
        while (!m_cut) {
            std::vector<struct pollfd> fds = { { m_wake[0], POLLIN, 0 }, { m_listen, POLLIN, 0 } };
            const size_t polled = m_paused ? 0 : m_links.size();
            for (size_t i = 0; i < polled; ++i) {
                fds.push_back({ m_links[i].client, POLLIN, 0 });
                fds.push_back({ m_links[i].server, POLLIN, 0 });
            }
            if (poll(fds.data(), m_paused ? 1 : fds.size(), -1) < 0) {
                continue;
            }
            if (fds[0].revents) {
                char word = 0;
                if (read(m_wake[0], &word, 1) != 1 || word != 'r') {
                    return;
                }
                goOn();
                continue;
            }
            for (size_t i = 0; i < polled && !m_cut && !m_paused; ++i) {
                Link& link = m_links[i];
                bool open = !fds[2 + 2 * i].revents || forwardRequests(link);
                // (the last request may have cut every connection)
                if (m_cut) {
                    break;
                }
                open = open && (!fds[3 + 2 * i].revents || forwardAnswers(link));
                if (!open) {
                    close(link.client);
                    close(link.server);
                    link.client = link.server = -1;
                }
            }
            std::vector<Link> open;
            for (Link& link : m_links) {
                if (link.client >= 0) {
                    open.push_back(link);
                }
            }
            m_links.swap(open);
            if (!m_cut && (fds[1].revents & POLLIN)) {
                accept();
            }
        }
    }

    void accept()
    {
        Link link;
        link.client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (link.client < 0) {
            return;
        }
        link.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof(address.sun_path), "%s", m_serverPath.c_str());
        if (link.server < 0 || connect(link.server, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
            close(link.client);
            if (link.server >= 0) {
                close(link.server);
            }
            return;
        }
        ++m_connections;
        if (m_hung) {
            close(link.server);
            link.server = -1;
        }
        m_links.push_back(link);
        if (m_limit == 0 || m_connections == m_cutConnection) {
            reachLimit();
        }
    }

    // The client's bytes to the server, up to the end of the request that
    // reaches the limit; false once the client has gone.
    bool forwardRequests(Link& link)
    {
        unsigned char buffer[65536];
        const ssize_t got = read(link.client, buffer, sizeof(buffer));
        if (got <= 0) {
            return false;
        }
        if (m_hung) {
            return true;
        }
        size_t pass = static_cast<size_t>(got);
        bool cut = false;
        for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
            const bool cutting = link.cutting;
            if (step(link, buffer[i]) && (++m_requests == m_limit || cutting)) {
                pass = i + 1;
                cut = true;
                break;
            }
        }
        const bool sent = sendAll(link.server, buffer, pass);
        if (cut) {
            if (m_pause) {
                link.held.assign(buffer + pass, buffer + got);
            }
            reachLimit();
        }
        return sent;
    }

    bool forwardAnswers(Link& link)
    {
        unsigned char buffer[65536];
        const ssize_t got = read(link.server, buffer, sizeof(buffer));
        return got > 0 && (m_hung || sendAll(link.client, buffer, static_cast<size_t>(got)));
    }

    // Moves past one of the client's bytes (spoiling it when it is to be);
    // true when it ends a request. The set-up's length is in its bytes 6 to
    // 9, a request's in bytes 2 and 3 (4-byte units), or, when that is 0 (a
    // big request), in bytes 4 to 7.
    bool step(Link& link, unsigned char& byte)
    {
        const size_t at = link.at++;
        if (at < sizeof(link.header)) {
            link.header[at] = byte;
        }
        const unsigned char* h = link.header;
        auto card16 = [&](size_t i) {
            return static_cast<size_t>(link.bigEndian ? (h[i] << 8) | h[i + 1] : (h[i + 1] << 8) | h[i]);
        };
        if (!link.setUp) {
            link.bigEndian = h[0] == 'B';
            if (at == 11) {
                link.total = 12 + ((card16(6) + 3) & ~size_t(3)) + ((card16(8) + 3) & ~size_t(3));
            }
        } else {
            if (at == 1) {
                link.spoiling = static_cast<int>(h[0]) == m_spoiledMajor &&
                                (m_spoiledMinor < 0 || static_cast<int>(h[1]) == m_spoiledMinor);
                link.cutting = static_cast<int>(h[0]) == m_cutMajor &&
                               (m_cutMinor < 0 || static_cast<int>(h[1]) == m_cutMinor);
            }
            if (at == 3 && card16(2) != 0) {
                link.total = card16(2) * 4;
            } else if (at == 7 && link.total == 0) {
                link.total = (card16(link.bigEndian ? 4 : 6) << 16 | card16(link.bigEndian ? 6 : 4)) * 4;
            }
            if (link.spoiling && at >= 4 && at < 8 && link.total >= 8) {
                byte = 0;
            }
        }
        if (link.total == 0 || link.at < link.total) {
            return false;
        }
        link.setUp = true;
        link.at = link.total = 0;
        link.spoiling = false;
        link.cutting = false;
        return true;
    }

    static bool sendAll(int fd, const unsigned char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    // A lock whose process has ended (a test that crashed) goes, as an X
    // server clears it.
    static void removeStaleLock(const std::string& lock)
    {
        char pid[16] = "";
        const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const ssize_t got = read(fd, pid, sizeof(pid) - 1);
        close(fd);
        const long owner = got > 0 ? strtol(pid, nullptr, 10) : 0;
        if (owner > 0 && kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH) {
            unlink(lock.c_str());
        }
    }

    void reachLimit()
    {
        if (m_pause) {
            m_paused = true;
        } else if (m_hang) {
            m_hung = true;
        } else {
            cutAll();
        }
    }

    // A paused proxy goes on: what its clients sent after the request that
    // paused it goes first.
    void goOn()
    {
        if (!m_paused) {
            return;
        }
        m_paused = false;
        for (Link& link : m_links) {
            for (unsigned char& byte : link.held) {
                if (step(link, byte)) {
                    ++m_requests;
                }
            }
            sendAll(link.server, link.held.data(), link.held.size());
            link.held.clear();
        }
    }

    // The server "dies": every connection and the display's socket go.
    void cutAll()
    {
        m_cut = true;
        for (Link& link : m_links) {
            close(link.client);
            close(link.server);
        }
        m_links.clear();
        if (m_listen >= 0) {
            // A copy of the socket in another descriptor table (the engine
            // opens displays on a thread with a table of its own) would keep
            // it listening: shut down, it refuses new connections whoever
            // holds it, and those still waiting to be taken are closed.
            shutdown(m_listen, SHUT_RDWR);
            fcntl(m_listen, F_SETFL, fcntl(m_listen, F_GETFL) | O_NONBLOCK);
            for (int waiting; (waiting = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                close(waiting);
            }
            close(m_listen);
            m_listen = -1;
        }
    }

    long m_limit;
    int m_spoiledMajor;
    int m_spoiledMinor;
    bool m_hang;
    bool m_pause;
    std::string m_serverPath;
    std::string m_display;
    std::string m_lockPath;
    int m_listen = -1;
    int m_wake[2] = { -1, -1 };
    std::vector<Link> m_links;
    std::atomic<int> m_cutConnection{ -1 };
    std::atomic<int> m_cutMajor{ -1 };
    std::atomic<int> m_cutMinor{ -1 };
    std::atomic<long> m_requests{ 0 };
    std::atomic<int> m_connections{ 0 };
    std::atomic<bool> m_cut{ false };
    std::atomic<bool> m_hung{ false };
    std::atomic<bool> m_paused{ false };
    std::thread m_thread;
};

#endif
