// The bundled sample game as it ships, run by the client in a process of its
// own: offline on the fixed time line (the same picture on every machine),
// and against its game server on 127.0.0.1 until SIGTERM ends it.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "MGNetStream.h"
#include "SampleProtocol.h"
#include "support/NetLoopbackServer.h"

#include "support/EventWait.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/linux/ChildProcess.h"
#include "support/linux/PrivateXServer.h"
#include "support/linux/XWindowDriver.h"

namespace {

struct Sample {
    int x, y; // from the top left of the picture
    int rgb[3];
    const char* what;
};

const int kTolerance = 6;

// Points well inside flat or slowly changing areas, so that a rasteriser a
// little different from this one still lands within the tolerance, while a
// sprite moved, turned or tinted differently does not.
const Sample kOfflineLastFrame[] = {
    { 20, 20, { 21, 30, 72 }, "sky, top left" },
    { 620, 20, { 21, 30, 72 }, "sky, top right" },
    { 320, 190, { 28, 42, 88 }, "sky between the row and the panel" },
    { 200, 75, { 255, 200, 40 }, "the title's rule, opened out by the time line" },
    { 320, 75, { 255, 200, 40 }, "the title's rule" },
    { 440, 75, { 255, 200, 40 }, "the title's rule" },
    { 160, 75, { 23, 34, 77 }, "sky beside the rule" },
    { 480, 75, { 23, 34, 77 }, "sky beside the rule" },
    { 600, 400, { 37, 58, 108 }, "sky above the field" },
    { 30, 450, { 39, 62, 112 }, "sky above the field" },
    { 320, 860, { 56, 92, 151 }, "sky below the field" },
    { 320, 900, { 57, 95, 154 }, "sky between the menu items" },
    { 40, 940, { 59, 98, 158 }, "sky, bottom left" },
    { 600, 940, { 59, 98, 158 }, "sky, bottom right" },
    { 80, 140, { 211, 159, 130 }, "turning ball" },
    { 195, 160, { 38, 151, 179 }, "flipping gem" },
    { 320, 110, { 255, 190, 38 }, "pulsing star" },
    { 440, 140, { 133, 60, 99 }, "fading heart" },
    { 560, 140, { 74, 61, 31 }, "tinted crate" },
    { 60, 245, { 128, 128, 128 }, "the lamp: offline" },
    { 600, 300, { 14, 20, 48 }, "panel" },
    { 560, 345, { 14, 20, 48 }, "panel" },
    { 320, 750, { 247, 145, 190 }, "the player's sprite" },
    { 263, 548, { 247, 247, 255 }, "batched sprite" },
    { 151, 568, { 247, 247, 255 }, "batched sprite" },
    { 189, 610, { 247, 247, 255 }, "batched sprite" },
    { 262, 645, { 247, 247, 255 }, "batched sprite" },
    { 575, 680, { 247, 247, 255 }, "batched sprite" },
    { 470, 810, { 247, 247, 255 }, "batched sprite" },
};

// On the system clock the sprites are anywhere; these points stay clear of
// them.
const Sample kOnlineLastFrame[] = {
    { 620, 20, { 21, 30, 72 }, "sky, top right" },
    { 320, 190, { 28, 42, 88 }, "sky between the row and the panel" },
    { 320, 75, { 255, 200, 40 }, "the title's rule" },
    { 600, 300, { 14, 20, 48 }, "panel" },
    { 60, 245, { 60, 220, 90 }, "the lamp: logged in" },
    { 320, 900, { 57, 95, 154 }, "sky between the menu items" },
    { 600, 940, { 59, 98, 158 }, "sky, bottom right" },
};

// In a window scaled to fit a small screen: points clear of the sprites, as
// on the system clock, with the lamp offline.
const Sample kScaledLastFrame[] = {
    { 620, 20, { 21, 30, 72 }, "sky, top right" },
    { 320, 190, { 28, 42, 88 }, "sky between the row and the panel" },
    { 600, 300, { 14, 20, 48 }, "panel" },
    { 60, 245, { 128, 128, 128 }, "the lamp: offline" },
    { 320, 900, { 57, 95, 154 }, "sky between the menu items" },
    { 40, 940, { 59, 98, 158 }, "sky, bottom left" },
    { 600, 940, { 59, 98, 158 }, "sky, bottom right" },
};

// The samples' points are the design's; a picture `scale` times its size
// has them that much nearer its top left.
template <size_t N>
void expectPixels(const std::string& shot, const Sample (&samples)[N], double scale = 1.0)
{
    std::vector<unsigned char> pixels;
    unsigned int width = 0;
    unsigned int height = 0;
    ASSERT_TRUE(readPngFile(shot, &width, &height, &pixels)) << shot;
    ASSERT_EQ(width, static_cast<unsigned>(640 * scale));
    ASSERT_EQ(height, static_cast<unsigned>(960 * scale));
    for (const Sample& s : samples) {
        const size_t x = static_cast<size_t>(s.x * scale);
        const size_t y = static_cast<size_t>(s.y * scale);
        const unsigned char* p = pixels.data() + (y * width + x) * 4;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(p[c], s.rgb[c], kTolerance) << s.what << " at " << s.x << "," << s.y << ", channel " << c;
        }
    }
}

// The client on the sample game; its writable folder under tmp.
std::vector<std::string> clientEnvironment(const TempDir& tmp, const std::string& server)
{
    return { "XDG_DATA_HOME=" + tmp.path() + "home", "STAGE2D_SAMPLE_SERVER=" + server };
}

bool logContains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The sample's server on a port the system picks; port() once it listens.
class SampleServer : public ChildProcess {
public:
    explicit SampleServer(const TempDir& tmp)
        : ChildProcess(STAGE2D_SAMPLE_SERVER_PROGRAM, { "--port", "0" }, tmp.path() + "server-")
    {
    }

    std::string port() const
    {
        const std::string listening = "sample_server: listening on 127.0.0.1:";
        if (!waitForOutput("\n")) {
            return std::string();
        }
        const std::string first = out();
        if (first.compare(0, listening.size(), listening) != 0) {
            return std::string();
        }
        return first.substr(listening.size(), first.find('\n') - listening.size());
    }
};

// A client of the game server speaking raw frames; every wait is bounded.
class RawClient {
public:
    explicit RawClient(const std::string& port)
        : m_socket(m_io)
    {
        boost::asio::ip::tcp::resolver resolver(m_io);
        boost::asio::connect(m_socket, resolver.resolve("127.0.0.1", port));
    }

    void send(const std::string& bytes) { boost::asio::write(m_socket, boost::asio::buffer(bytes)); }

    void request(uint32_t id, uint32_t serial, const MGNetStream& body)
    {
        send(stage2d_test::netFrame(id, serial, EMGNetMsgType_Request, body.GetBuffer()));
    }

    // The next frame; false when none comes within the time or the server
    // closed the connection.
    bool receive(stage2d_test::NetFrame* frame)
    {
        MGNetMsg msg;
        if (!read(&msg.m_header, sizeof(msg.m_header)) || !msg.DecodeHeader() ||
            !read(&msg.m_body[0], msg.m_body.size())) {
            return false;
        }
        frame->id = msg.m_header.msg_id;
        frame->serial = msg.m_header.msg_serial;
        frame->type = msg.m_header.msg_type;
        frame->body = msg.m_body;
        m_lastBytes = std::string(reinterpret_cast<const char*>(&msg.m_header), sizeof(msg.m_header)) + msg.m_body;
        return true;
    }

    // The bytes of the frame receive() gave last, as they came.
    const std::string& lastBytes() const { return m_lastBytes; }

    // True when the server closes the connection within the time.
    bool closedByServer()
    {
        char byte;
        return !read(&byte, 1) && m_error == boost::asio::error::eof;
    }

private:
    bool read(void* into, size_t n)
    {
        if (n == 0) {
            return true;
        }
        bool done = false;
        m_error = boost::asio::error::timed_out;
        boost::asio::async_read(m_socket, boost::asio::buffer(into, n),
                                [&](const boost::system::error_code& error, size_t) {
                                    m_error = error;
                                    done = true;
                                });
        m_io.restart();
        m_io.run_for(stage2d_test::kEventDeadline);
        if (!done) {
            m_socket.cancel();
            m_io.restart();
            m_io.run();
            m_error = boost::asio::error::timed_out;
        }
        return !m_error;
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket;
    boost::system::error_code m_error;
    std::string m_lastBytes;
};

} // namespace

TEST(SampleGame, OfflineItDrawsTheSameLastFrameOnEveryMachine)
{
    TempDir tmp;
    const std::string shot = tmp.path() + "last.png";
    ChildProcess client(STAGE2D_CLIENT_PROGRAM, { "--frames", "30", "--screenshot", shot, STAGE2D_SAMPLE_GAME },
                        tmp.path(), clientEnvironment(tmp, ""));
    ChildRun run = client.wait();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "sample: offline: no game server given\n"
                       "sample: started\n"
                       "sample: goodbye\n")
        << run.err;
    expectPixels(shot, kOfflineLastFrame);
}

// On a screen too small for the 640 x 960 window (800 x 600, a server of
// its own), the window is scaled down to fit and shows the whole game: its
// Quit button, near the bottom, is within reach of the mouse and ends the
// game in order.
TEST(SampleGame, OnASmallScreenItsQuitButtonIsWithinReach)
{
    PrivateXServer screen({ "-screen", "0", "800x600x24" });
    ASSERT_TRUE(screen.available());
    TempDir tmp;
    const std::string shot = tmp.path() + "last.png";
    std::vector<std::string> env = clientEnvironment(tmp, "");
    env.push_back("DISPLAY=" + screen.display());
    // (Mesa's X11 driver leaves an allocation the leak check cannot name)
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    ChildProcess client(STAGE2D_CLIENT_PROGRAM, { "--window", "--verbose", "--screenshot", shot, STAGE2D_SAMPLE_GAME },
                        tmp.path(), env);
    // the scene takes touches from its first frame on
    ASSERT_TRUE(stage2d_test::waitUntil(
        [&] { return client.err().find("first frame presented") != std::string::npos; }, stage2d_test::kEventDeadline,
        std::chrono::milliseconds(20)))
        << client.err();
    Display* display = XOpenDisplay(screen.display().c_str());
    ASSERT_NE(display, nullptr);
    const Window window = waitForShownWindow(display);
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    ASSERT_EQ(attributes.width, 400);
    ASSERT_EQ(attributes.height, 600);
    // Quit sits at (440, 60) of the design, from the bottom left
    ASSERT_TRUE(clickInWindow(display, window, 275, 562)) << "the X server has no XTest";
    XCloseDisplay(display);

    ChildRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(logContains(run.out, "sample: started\nsample: quit\nsample: goodbye\n")) << run.out << run.err;
    EXPECT_TRUE(logContains(run.err, "the window is scaled down to 400 x 600 to fit the screen: 640 x 960 is larger "
                                     "than the screen's 800 x 600"))
        << run.err;
    expectPixels(shot, kScaledLastFrame, 400.0 / 640.0);
}

// The whole way: the server starts, the game logs in, pings, hears the
// server's news and draws it; SIGTERM ends the client in order (it says
// goodbye and disconnects), then SIGTERM ends the server.
TEST(SampleGame, PlaysAgainstItsServerAndEndsInOrder)
{
    TempDir tmp;
    SampleServer server(tmp);
    const std::string port = server.port();
    ASSERT_FALSE(port.empty()) << server.out() << server.err();

    const std::string shot = tmp.path() + "last.png";
    ChildProcess client(STAGE2D_CLIENT_PROGRAM, { "--screenshot", shot, STAGE2D_SAMPLE_GAME }, tmp.path() + "client-",
                        clientEnvironment(tmp, "127.0.0.1:" + port));
    ASSERT_TRUE(client.waitForOutput("sample: logged in as guest (player 1): welcome, guest\n")) << client.out()
                                                                                                  << client.err();
    ASSERT_TRUE(client.waitForOutput("sample: news 1: 1 player online\n")) << client.out();
    ASSERT_TRUE(client.waitForOutput("sample: ping 1 answered\n")) << client.out();
    // a frame drawn after the last of them
    ASSERT_TRUE(client.waitForOutput("sample: news 2: 1 player online\n")) << client.out();

    kill(client.pid(), SIGTERM);
    ChildRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(logContains(run.out, "sample: connecting to 127.0.0.1:" + port + "\n")) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 16), "sample: goodbye\n") << run.out;
    EXPECT_TRUE(logContains(run.err, "ending on signal 15")) << run.err;
    expectPixels(shot, kOnlineLastFrame);

    ASSERT_TRUE(server.waitForOutput("sample_server: client 1 left\n")) << server.out();
    const std::string log = server.out();
    EXPECT_TRUE(logContains(log, "sample_server: client 1: guest logged in as player 1 (client sample 1.0)\n")) << log;
    EXPECT_TRUE(logContains(log, "sample_server: client 1: ping 1 answered\n")) << log;
    EXPECT_TRUE(logContains(log, "sample_server: news 1 pushed to 1 player(s)\n")) << log;
    kill(server.pid(), SIGTERM);
    ChildRun stopped = server.wait();
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_TRUE(logContains(stopped.out, "sample_server: stopping on signal 15\nsample_server: stopped\n")) << stopped.out;
}

// What a client sends is outside input: a refused login is answered with
// the refusal, frames that are not requests and requests of unknown ids go
// unanswered, and a frame announcing too long a body ends only that
// client's connection.
TEST(SampleGame, TheServerTakesOnlyWhatItCanAnswer)
{
    TempDir tmp;
    SampleServer server(tmp);
    const std::string port = server.port();
    ASSERT_FALSE(port.empty()) << server.out() << server.err();
    RawClient a(port);
    RawClient b(port);

    const std::string names[] = { "", std::string(33, 'x'), "tab\there" };
    uint32_t serial = 0;
    for (const std::string& name : names) {
        MGNetStream login;
        login.WriteString(name);
        login.WriteString("test");
        a.request(1001, ++serial, login);
        stage2d_test::NetFrame answer;
        ASSERT_TRUE(a.receive(&answer)) << "a login of '" << name << "'";
        EXPECT_EQ(answer.id, 1001u);
        EXPECT_EQ(answer.serial, serial);
        EXPECT_EQ(answer.type, EMGNetMsgType_Response);
        MGNetStream fields(answer.body);
        EXPECT_EQ(fields.ReadInt(), 1) << "refused: '" << name << "'";
        EXPECT_EQ(fields.ReadUInt(), 0u);
        EXPECT_EQ(fields.ReadString(), "a name is 1 to 32 characters");
    }

    // unanswered: a push, a response, a request without a serial, an
    // unknown id; the ping after them is the next answer
    MGNetStream empty;
    a.send(stage2d_test::netPush(1002, ""));
    a.send(stage2d_test::netResponse(1002, 7, ""));
    a.request(1002, 0, empty);
    a.request(999, ++serial, empty);
    MGNetStream ping;
    ping.WriteUInt(41);
    a.request(1002, ++serial, ping);
    stage2d_test::NetFrame pong;
    ASSERT_TRUE(a.receive(&pong));
    EXPECT_EQ(pong.id, 1002u);
    EXPECT_EQ(pong.serial, serial);
    MGNetStream pongFields(pong.body);
    EXPECT_EQ(pongFields.ReadUInt(), 41u);
    EXPECT_EQ(pongFields.ReadUInt(), 1u) << "pings of this player";

    a.send(stage2d_test::netHeader(MGNetMsg::kMaxBodyLength + 1, 1002, ++serial, EMGNetMsgType_Request));
    EXPECT_TRUE(a.closedByServer());

    MGNetStream login;
    login.WriteString("guest");
    login.WriteString("test");
    b.request(1001, 1, login);
    stage2d_test::NetFrame welcome;
    ASSERT_TRUE(b.receive(&welcome));
    MGNetStream fields(welcome.body);
    EXPECT_EQ(fields.ReadInt(), 0);
    EXPECT_EQ(fields.ReadUInt(), 2u) << "the second client";
    EXPECT_EQ(fields.ReadString(), "welcome, guest");

    kill(server.pid(), SIGTERM);
    ChildRun stopped = server.wait();
    EXPECT_EQ(stopped.status, 0) << stopped.err;
    EXPECT_TRUE(logContains(stopped.out, "client 1 sent request 4 with id 999; not answered\n")) << stopped.out;
    EXPECT_TRUE(logContains(stopped.out, "client 1 announced a body of 1048577 bytes; closing\n")) << stopped.out;
    EXPECT_TRUE(logContains(stopped.out, "client 2: guest logged in as player 2 (client test)\n")) << stopped.out;
}

// The mutation test's frame seeds (fuzz/seeds/netframe/sample-*) are this
// game's own messages: its login and ping requests, the server's answers to
// them as it sends them, and its news push. STAGE2D_WRITE_SEEDS=1 writes
// them again after a change of the messages.
TEST(SampleGame, TheFrameSeedsAreItsOwnMessages)
{
    TempDir tmp;
    SampleServer server(tmp);
    const std::string port = server.port();
    ASSERT_FALSE(port.empty()) << server.out() << server.err();
    RawClient client(port);
    stage2d_test::NetFrame frame;

    const std::string login = sample::loginRequest(1, "guest", "sample 1.0");
    client.send(login);
    ASSERT_TRUE(client.receive(&frame));
    const std::string welcome = client.lastBytes();
    EXPECT_EQ(welcome, sample::loginAnswer(1, sample::kLoginWelcome, 1, "welcome, guest"));

    const std::string ping = sample::pingRequest(2, 1);
    client.send(ping);
    ASSERT_TRUE(client.receive(&frame));
    const std::string pong = client.lastBytes();
    EXPECT_EQ(pong, sample::pingAnswer(2, 1, 1));

    // the news comes once a second; its sequence counts the seconds
    ASSERT_TRUE(client.receive(&frame));
    ASSERT_EQ(frame.id, static_cast<uint32_t>(sample::kMsgNews));
    MGNetStream news(frame.body);
    const uint32_t sequence = news.ReadUInt();
    EXPECT_EQ(client.lastBytes(), sample::newsPush(sequence, "1 player online"));

    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        { "sample-login-request", login },
        { "sample-login-answer", welcome },
        { "sample-login-refused", sample::loginAnswer(1, sample::kLoginRefused, 0, "a name is 1 to 32 characters") },
        { "sample-ping-request", ping },
        { "sample-ping-answer", pong },
        { "sample-news-push", sample::newsPush(1, "1 player online") },
    };
    const bool write = getenv("STAGE2D_WRITE_SEEDS") && std::string(getenv("STAGE2D_WRITE_SEEDS")) == "1";
    for (const auto& seed : seeds) {
        const std::string path = std::string(STAGE2D_NETFRAME_SEEDS) + "/" + seed.name;
        if (write) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << seed.bytes;
        }
        EXPECT_EQ(TempDir::read(path), seed.bytes) << path << " (STAGE2D_WRITE_SEEDS=1 writes it)";
    }

    kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait().status, 0);
}

// Text from the server is shown (and logged) a line's worth at most: a
// greeting of nearly 1 MiB, news of any length, of several lines or of
// characters of several bytes each. The game goes on and ends in order.
TEST(SampleGame, ShowsALinesWorthOfServerText)
{
    TempDir tmp;
    const std::string greeting = std::string(MGNetMsg::kMaxBodyLength - 100, 'x') + "\nand more";
    stage2d_test::NetLoopbackServer server([&](const stage2d_test::NetFrame& request) {
        if (request.id == sample::kMsgLogin) {
            return sample::loginAnswer(request.serial, sample::kLoginWelcome, 1, greeting);
        }
        return std::string(); // pings go unanswered
    });
    ChildProcess client(STAGE2D_CLIENT_PROGRAM, { STAGE2D_SAMPLE_GAME }, tmp.path() + "client-",
                        clientEnvironment(tmp, "127.0.0.1:" + server.port()));
    ASSERT_TRUE(client.waitForOutput("sample: logged in as guest (player 1): " + std::string(32, 'x') + "...\n"))
        << client.out().substr(0, 2000) << client.err();

    const std::string eAcute = "\xc3\xa9";
    std::string eAcutes;
    for (int i = 0; i < 40; ++i) {
        eAcutes += eAcute;
    }
    const struct {
        std::string text;
        std::string shown;
    } news[] = {
        { std::string(MGNetMsg::kMaxBodyLength - 100, 'n'), std::string(40, 'n') + "..." },
        { eAcutes + eAcutes, eAcutes + "..." },
        { "first line\nsecond line", "first line..." },
        { "a\ttab", "a tab" },
        { std::string(40, 'w'), std::string(40, 'w') },
        { "", "" },
    };
    uint32_t sequence = 0;
    for (const auto& n : news) {
        server.send(sample::newsPush(++sequence, n.text));
        const std::string line = "sample: news " + std::to_string(sequence) + ": " + n.shown + "\n";
        EXPECT_TRUE(client.waitForOutput(line)) << line << client.out().substr(0, 2000);
    }

    kill(client.pid(), SIGTERM);
    ChildRun run = client.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.out.size(), 16u);
    EXPECT_EQ(run.out.substr(run.out.size() - 16), "sample: goodbye\n");
    EXPECT_LT(run.out.size(), 4000u) << "the whole texts were logged";
}
