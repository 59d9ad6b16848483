// qx-simd as a child process, spoken to over its loopback protocol.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hid_daemon.h"
#include "sim/tests/host.h"
#include "sim/wire.h"

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

class Daemon : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/qx-simd-test.XXXXXX";
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        dir_ = dirTemplate;
        portFile_ = dir_ + "/port";
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            std::vector<std::string> args = {"qx-simd", "--port-file", portFile_, "--devices", "2", "--identity",
                                             "72e:90d4", "--other", "046D:C077"};
            for (const std::string& a : extraArgs()) args.push_back(a);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(QX_SIMD_PATH, argv.data());
            _exit(127);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            std::ifstream in(portFile_);
            if (in >> port_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(port_, 0) << "qx-simd did not write its port";
    }

    // Options beyond the two readers and the other device every test gets.
    virtual std::vector<std::string> extraArgs() { return {}; }

    void TearDown() override {
        if (pid_ > 0) stop();
        std::remove(portFile_.c_str());
        rmdir(dir_.c_str());
    }

    // SIGTERM, then wait a bounded time; SIGKILL if it hangs.
    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int connectToDaemon() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    struct Answer {
        bool received = false;
        bool ok = false;
        Bytes payload;
    };

    static bool readAll(int fd, std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t got = recv(fd, p, n, 0);
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    static Answer ask(int fd, char op, std::uint8_t device, const Bytes& payload) {
        Bytes req = {static_cast<std::uint8_t>(op), device, static_cast<std::uint8_t>(payload.size() & 0xFF),
                     static_cast<std::uint8_t>(payload.size() >> 8)};
        req.insert(req.end(), payload.begin(), payload.end());
        Answer a;
        if (send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return a;
        std::uint8_t head[3];
        if (!readAll(fd, head, 3)) return a;
        a.payload.resize(head[1] | (head[2] << 8));
        if (!a.payload.empty() && !readAll(fd, a.payload.data(), a.payload.size())) return a;
        a.received = true;
        a.ok = head[0] == 1;
        return a;
    }

    static std::string control(int fd, std::uint8_t device, const std::string& line, bool expectOk = true) {
        const Answer a = ask(fd, sim::wire::kControl, device, Bytes(line.begin(), line.end()));
        EXPECT_TRUE(a.received) << line;
        EXPECT_EQ(a.ok, expectOk) << line;
        return std::string(a.payload.begin(), a.payload.end());
    }

    std::string dir_, portFile_;
    pid_t pid_ = -1;
    int port_ = 0;
};

TEST_F(Daemon, ListsSetsGetsAndControlsOverSequentialConnections) {
    int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    const Answer list = ask(fd, sim::wire::kList, 0, {});
    ASSERT_TRUE(list.ok);
    EXPECT_EQ(list.payload, (Bytes{3, 0x2E, 0x07, 0xD4, 0x90, 0x2F, 0x07, 0xD5, 0x90, 0x6D, 0x04, 0x77, 0xC0}));

    // CancelInput to the second reader.
    Bytes report = frame({0xB3, 0x02});
    report.resize(33);
    EXPECT_TRUE(ask(fd, sim::wire::kSetFeature, 1, report).ok);
    const Answer got = ask(fd, sim::wire::kGetFeature, 1, {});
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.payload.size(), 33u);
    EXPECT_EQ(got.payload[2], 0x02);
    EXPECT_EQ(got.payload[3], 0x00);
    EXPECT_EQ(control(fd, 1, "cancels?"), "1 2");
    EXPECT_EQ(control(fd, 0, "cancels?"), "0 0");
    EXPECT_EQ(control(fd, 1, "busy 1"), "ok");
    control(fd, 1, "no such line", false);

    // What the daemon refuses without dropping the client.
    EXPECT_FALSE(ask(fd, sim::wire::kSetFeature, 1, Bytes(32, 0)).ok) << "a report is 33 bytes";
    EXPECT_FALSE(ask(fd, sim::wire::kGetFeature, 9, {}).ok) << "no device 9";
    EXPECT_FALSE(ask(fd, sim::wire::kControl, 2, Bytes{'r', 'f', '?'}).ok) << "device 2 is not a reader";
    const Answer odd = ask(fd, 'Z', 0, {});
    EXPECT_TRUE(odd.received);
    EXPECT_FALSE(odd.ok);
    close(fd);

    // The next client finds the readers as the last one left them.
    fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ask(fd, sim::wire::kSetFeature, 1, report).ok);
    const Answer busy = ask(fd, sim::wire::kGetFeature, 1, {});
    ASSERT_EQ(busy.payload.size(), 33u);
    EXPECT_EQ(busy.payload[3], 0x16);
    EXPECT_EQ(control(fd, 1, "cancels?"), "2 2");
    close(fd);

    EXPECT_EQ(stop(), 0);
}

TEST_F(Daemon, OversizedPayloadClosesTheConnectionOnly) {
    int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    const std::uint16_t tooLong = sim::wire::kMaxPayload + 1;
    const std::uint8_t head[4] = {'S', 0, static_cast<std::uint8_t>(tooLong & 0xFF),
                                  static_cast<std::uint8_t>(tooLong >> 8)};
    ASSERT_EQ(send(fd, head, sizeof head, MSG_NOSIGNAL), 4);
    std::uint8_t byte = 0;
    EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "the daemon hangs up";
    close(fd);

    fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ask(fd, sim::wire::kList, 0, {}).ok);
    close(fd);
}

TEST_F(Daemon, ServesSeveralClientsAtOnce) {
    // A driver keeps its connection while a test scripts the reader on another.
    int driver = connectToDaemon();
    int script = connectToDaemon();
    ASSERT_GE(driver, 0);
    ASSERT_GE(script, 0);
    EXPECT_EQ(control(script, 1, "remove-card"), "ok");
    EXPECT_TRUE(ask(driver, sim::wire::kList, 0, {}).ok);
    EXPECT_EQ(control(script, 1, "slot? card"), "empty 11");
    close(script);
    EXPECT_TRUE(ask(driver, sim::wire::kList, 0, {}).ok) << "one client leaving does not end another";
    close(driver);
}

// The native HID layer's own client of the daemon (platform/hid_daemon.h).
TEST_F(Daemon, TheNativeHidLayerOpensItsDevicesByName) {
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    const std::string name = "sim:" + address;
    setenv(platform::kDaemonAddressVariable, address.c_str(), 1);
    platform::HidBackend& hid = platform::osHidBackend();
    std::vector<std::string> listed = hid.enumerate();
    unsetenv(platform::kDaemonAddressVariable);
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(listed.end() - 3, listed.end()),
              (std::vector<std::string>{name + "#0", name + "#1", name + "#2"}));

    for (const char* bad : {"#7", "#x", "#", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(hid.open(name + bad + (std::string(bad).empty() ? ":" : "")), platform::kNoHidHandle);
    }
    EXPECT_EQ(hid.open("sim:localhost:" + std::to_string(port_)), platform::kNoHidHandle) << "numeric hosts only";
    EXPECT_EQ(hid.open("sim:127.0.0.1:1"), platform::kNoHidHandle) << "nobody listens there";

    const platform::HidHandle h = hid.open(name + "#1");
    ASSERT_NE(h, platform::kNoHidHandle);
    platform::HidIdentity id;
    ASSERT_TRUE(hid.identity(h, id));
    EXPECT_EQ(id.vendor, 0x072F);
    EXPECT_EQ(id.product, 0x90D5);
    Bytes report = frame({0x74, 0x0C, 0x13});
    report.resize(33);
    ASSERT_TRUE(hid.setFeature(h, report.data()));
    std::uint8_t reply[33] = {};
    ASSERT_TRUE(hid.getFeature(h, reply));
    EXPECT_EQ(reply[2], 0x02);
    EXPECT_EQ(reply[3], 0x00) << "the sample card answered its power-on";

    // Scripting goes on beside the open device.
    std::string answer;
    EXPECT_TRUE(platform::daemonControl(name + "#1", "slot? card", answer));
    EXPECT_EQ(answer.substr(0, 7), "powered");
    EXPECT_FALSE(platform::daemonControl(name + "#1", "no such line", answer));

    // The daemon gone: every call fails at once, none hangs.
    EXPECT_EQ(stop(), 0);
    EXPECT_FALSE(hid.setFeature(h, report.data()));
    EXPECT_FALSE(hid.getFeature(h, reply));
    EXPECT_FALSE(hid.identity(h, id));
    EXPECT_TRUE(hid.close(h));
    EXPECT_FALSE(hid.close(h));
}

// Both readers start with the card of an image file and run on the real
// clock with one millisecond per card character.
class DaemonWithCard : public Daemon {
protected:
    std::vector<std::string> extraArgs() override {
        image_ = testing::TempDir() + "qx-simd-test.card";
        std::ofstream out(image_);
        out << "[card]\natr 3B 02 51 52\n";
        return {"--card", image_, "--timing", "0:1000"};
    }
    void TearDown() override {
        Daemon::TearDown();
        std::remove(image_.c_str());
    }
    std::string image_;
};

TEST_F(DaemonWithCard, ReadersHoldTheImagesCardAndAnswerBusyWhileItWorks) {
    const int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    Bytes report = frame({0x74, 0x0C, 0x13});
    report.resize(33);
    EXPECT_TRUE(ask(fd, sim::wire::kSetFeature, 1, report).ok);
    const Answer atr = ask(fd, sim::wire::kGetFeature, 1, {});
    ASSERT_EQ(atr.payload.size(), 33u);
    EXPECT_EQ(atr.payload[3], 0x00);
    EXPECT_EQ(Bytes(atr.payload.begin() + 4, atr.payload.begin() + 9), (Bytes{4, 0x3B, 0x02, 0x51, 0x52}));
    EXPECT_EQ(control(fd, 1, "slot? psam"), "present 11") << "the image has no PSAM: the sample's stays";

    // A 200-byte APDU and its 2-byte answer: 202 ms of card time.
    Bytes body = {0x72, 0x0C, 0x00, 0x00, 0xCA, 0x00, 0x00, 0xC3};
    body.resize(203, 0x00);
    const auto reports = split(frame(body));
    const auto start = Clock::now();
    for (const auto& r : reports) EXPECT_TRUE(ask(fd, sim::wire::kSetFeature, 1, Bytes(r.begin(), r.end())).ok);
    Answer got = ask(fd, sim::wire::kGetFeature, 1, {});
    ASSERT_EQ(got.payload.size(), 33u);
    EXPECT_EQ(got.payload[3], 0x16) << "the card is still working";
    while (got.payload.size() == 33u && got.payload[3] == 0x16 && Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = ask(fd, sim::wire::kGetFeature, 1, {});
    }
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_EQ(got.payload.size(), 33u);
    EXPECT_EQ(Bytes(got.payload.begin() + 3, got.payload.begin() + 8), (Bytes{0x00, 2, 0, 0x6D, 0x00}));
    close(fd);
}

// Clients may load images from the card directory named at start, and from
// nowhere else.
class DaemonWithCardDir : public Daemon {
protected:
    void SetUp() override {
        root_ = testing::TempDir() + "qx-simd-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ + "/cards");
        std::ofstream(root_ + "/cards/psam.card") << "[psam]\natr 3B 00\n";
        std::ofstream(root_ + "/secret.txt") << "[card] top-secret-first-line\n";
        std::filesystem::create_symlink(root_ + "/secret.txt", root_ + "/cards/link.card");
        Daemon::SetUp();
    }
    void TearDown() override {
        Daemon::TearDown();
        std::filesystem::remove_all(root_);
    }
    std::vector<std::string> extraArgs() override { return {"--card-dir", root_ + "/cards"}; }
    std::string root_;
};

TEST_F(DaemonWithCardDir, LoadsImagesFromItsCardDirectoryOnly) {
    const int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(control(fd, 0, "load-card psam.card"), "ok");
    for (const std::string& name : std::vector<std::string>{"../secret.txt", "link.card", root_ + "/secret.txt", "/etc/passwd"}) {
        const std::string reply = control(fd, 0, "load-card " + name, false);
        EXPECT_EQ(reply, "no card image '" + name + "' in the card directory");
        EXPECT_EQ(reply.find("top-secret"), std::string::npos);
    }
    close(fd);
}

TEST_F(Daemon, RefusesLoadCardWithoutACardDirectory) {
    const int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(control(fd, 0, "load-card /etc/passwd", false), "load-card is off: no card directory was given");
    close(fd);
}

// Control lines given at start script every reader, e.g. its PIN pad.
class DaemonWithControl : public Daemon {
protected:
    std::vector<std::string> extraArgs() override { return {"--control", "pinpad cancel 22", "--control", "lights?"}; }
};

TEST_F(DaemonWithControl, ScriptsTheReadersFromTheStart) {
    const int fd = connectToDaemon();
    ASSERT_GE(fd, 0);
    for (std::uint8_t device : {0, 1}) {
        Bytes report = frame({0x6C, 60, 0x01, 0x00}, 3);
        report.resize(33);
        EXPECT_TRUE(ask(fd, sim::wire::kSetFeature, device, report).ok);
        Answer got = ask(fd, sim::wire::kGetFeature, device, {});
        ASSERT_EQ(got.payload.size(), 33u);
        EXPECT_EQ(got.payload[3], 0x16);
        for (int i = 0; i < 10 && got.payload.size() == 33u && got.payload[3] == 0x16; ++i)
            got = ask(fd, sim::wire::kGetFeature, device, {});
        ASSERT_EQ(got.payload.size(), 33u);
        EXPECT_EQ(got.payload[3], 0x22) << "the holder cancels";
        EXPECT_EQ(control(fd, device, "pinpad?"), "aborted 3C 01 00");
    }
    close(fd);
}

TEST(DaemonOptions, BadArgumentsAreRefused) {
    for (const char* arg : {"--devices", "--identity", "--port"}) {
        for (const char* value : {"x", "-1", "1:2:3"}) {
            SCOPED_TRACE(std::string(arg) + " " + value);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                execl(QX_SIMD_PATH, "qx-simd", "--port-file", "/nonexistent/dir/port", arg, value,
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 2);
        }
    }
}

TEST(DaemonOptions, ABadCardImageStopsTheDaemon) {
    const std::string image = testing::TempDir() + "qx-simd-bad.card";
    {
        std::ofstream out(image);
        out << "[card]\natr 3B 02 51\n";
    }
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--card", image}, {"--card", image + ".missing"}, {"--timing", "1"}, {"--timing", "1:x"},
             {"--timing", "1:2:"}, {"--timing", "1:2:3:4"},
             {"--control", "pinpad digits 12x"}, {"--card-dir", image}, {"--card-dir", image + ".missing"}}) {
        SCOPED_TRACE(extra[0] + " " + extra[1]);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(QX_SIMD_PATH, "qx-simd", "--port-file", "/nonexistent/dir/port", extra[0].c_str(), extra[1].c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    std::remove(image.c_str());
}

}  // namespace
