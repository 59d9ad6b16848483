// The bridge over real loopback connections, on the in-process simulated
// reader: hostile requests get nothing, the allowed page gets its calls,
// and no PIN reaches a log.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "calls.h"
#include "gate.h"
#include "log.h"
#include "operator_console.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "server.h"
#include "sim/sim_backend.h"

namespace {

using nlohmann::json;
namespace asio = boost::asio;

constexpr const char* kPage = "https://counter.example.cn";

struct Reply {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    bool has(const std::string& header) const { return head.find("\r\n" + header) != std::string::npos; }
};

// One request as the bytes give it, on a connection of its own.
Reply send(unsigned short port, const std::string& raw) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    asio::write(s, asio::buffer(raw));
    std::string all;
    boost::system::error_code ec;
    char chunk[4096];
    for (;;) {
        std::size_t n = s.read_some(asio::buffer(chunk), ec);
        all.append(chunk, n);
        if (ec) break;
    }
    Reply r;
    std::size_t end = all.find("\r\n\r\n");
    r.head = all.substr(0, end);
    r.body = end == std::string::npos ? "" : all.substr(end + 4);
    if (all.size() > 12) r.status = std::atoi(all.c_str() + 9);
    return r;
}

std::string post(unsigned short port, const std::string& body, const std::string& origin,
                 const std::string& host = "", const std::string& type = "application/json") {
    std::string h = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    std::string raw = "POST /call HTTP/1.1\r\nHost: " + h + "\r\nConnection: close\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!origin.empty()) raw += "Origin: " + origin + "\r\n";
    return raw + "\r\n" + body;
}

std::string runs(const std::string& code, const std::string& data) {
    return json{{"object", "Pallum"}, {"member", "Runs"}, {"args", {code, data}}, {"id", 1}}.dump();
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        reader_.addReader();
        logPath_ = platform::createTempFile(".log");
        ASSERT_FALSE(logPath_.empty());
        log_ = std::make_unique<bridge::Log>(logPath_);
        server_ = std::make_unique<bridge::Server>(gate_, *log_, "web-missing");
        std::string error;
        ASSERT_TRUE(server_->listen(0, error)) << error;
        port_ = server_->port();
        gate_.allow(kPage);
        thread_ = std::thread([this] { server_->run(); });
    }
    void TearDown() override {
        server_->stop();
        thread_.join();
        server_.reset();
        log_.reset();
        platform::removeFile(logPath_);
    }
    Reply call(const std::string& body, const std::string& origin = kPage) {
        return send(port_, post(port_, body, origin));
    }
    json ok(const std::string& body) {
        Reply r = call(body);
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body, nullptr, false);
    }

    sim::SimHidBackend reader_;
    sim::ScopedHidBackend installed_{reader_};
    platform::VirtualClock clock_;
    platform::ScopedClock clockInstalled_{clock_};
    bridge::Gate gate_{0};
    std::string logPath_;
    std::unique_ptr<bridge::Log> log_;
    std::unique_ptr<bridge::Server> server_;
    unsigned short port_ = 0;
    std::thread thread_;
};

TEST_F(Bridge, HostileRequestsGetNothing) {
    const std::string body = runs("1001", "");
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    struct Row {
        const char* label;
        std::string raw;
    } rows[] = {
        {"no Origin", post(port_, body, "")},
        {"another page", post(port_, body, "https://evil.example")},
        {"a file or sandboxed frame", post(port_, body, "null")},
        {"wildcard", post(port_, body, "*")},
        {"rebound DNS name", post(port_, body, kPage, "evil.example:" + std::to_string(port_))},
        {"preflight of another page",
         "OPTIONS /call HTTP/1.1\r\nHost: " + self +
             "\r\nOrigin: https://evil.example\r\nAccess-Control-Request-Method: POST\r\nConnection: close\r\n\r\n"},
        {"demo page by a rebound name", "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
                                            "\r\nConnection: close\r\n\r\n"},
    };
    for (const Row& r : rows) {
        Reply reply = send(port_, r.raw);
        EXPECT_EQ(reply.status, 403) << r.label;
        EXPECT_FALSE(reply.has("Access-Control-Allow-Origin")) << r.label;
        EXPECT_EQ(reply.body.find("<DATA>"), std::string::npos) << r.label;
    }
    // None of them reached the reader: the reader library never opened it.
    EXPECT_EQ(reader_.openHandles(), 0u);
    EXPECT_EQ(readAll(logPath_).find(" call origin="), std::string::npos);
}

TEST_F(Bridge, ListensOnTheLoopbackAddressOnly) {
    // 127.0.0.2 is this machine too; a bridge bound to every address would
    // answer there, and so on the network.
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect({asio::ip::make_address_v4("127.0.0.2"), port_}, ec);
    EXPECT_TRUE(ec) << "connected on 127.0.0.2";
}

TEST_F(Bridge, AnswersTheAllowedPageWithItsOwnOriginOnly) {
    Reply pre = send(port_, "OPTIONS /call HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) + "\r\nOrigin: " +
                                    kPage +
                                    "\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Private-"
                                    "Network: true\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(pre.status, 204);
    EXPECT_TRUE(pre.has("Access-Control-Allow-Origin: " + std::string(kPage)));
    EXPECT_TRUE(pre.has("Access-Control-Allow-Private-Network: true"));
    Reply r = call(runs("0", ""));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.has("Access-Control-Allow-Origin: " + std::string(kPage)));
    EXPECT_EQ(r.head.find("Access-Control-Allow-Origin: *"), std::string::npos);
    json a = json::parse(r.body);
    EXPECT_EQ(a["result"], 0);
    EXPECT_EQ(a["data"], "<DATA>QX</DATA>");
    EXPECT_EQ(a["id"], 1);
}

TEST_F(Bridge, AnotherOriginWorksOnlyAfterTheOperatorApprovesIt) {
    const std::string other = "http://127.0.0.1:9000";
    EXPECT_EQ(call(runs("0", ""), other).status, 403);
    bridge::OperatorConsole console(gate_, "");
    bool quit = false;
    EXPECT_EQ(console.command("pending", quit), "1  " + other);
    // A page cannot approve itself: there is no such request.
    EXPECT_EQ(call(json{{"object", "Bridge"}, {"member", "approve"}, {"args", {1}}}.dump(), other).status, 403);
    EXPECT_EQ(console.command("approve 1", quit), "allowed " + other);
    EXPECT_EQ(call(runs("0", ""), other).status, 200);
}

TEST_F(Bridge, RunsASessionWithThePinOnThePadAndNoPinInTheLog) {
    std::string traceBefore = readAll("Debugqx.txt");
    EXPECT_EQ(ok(runs("1001", ""))["result"], 0);
    EXPECT_EQ(ok(runs("1000", ""))["result"], 0);
    json holder = ok(runs("2005", ""));
    EXPECT_EQ(holder["result"], 0);
    EXPECT_NE(holder["data"].get<std::string>().find("程远舟"), std::string::npos) << holder["data"];
    // The simulated pad types 1 2 3 4 5 6, the sample card's PIN.
    json region = ok(runs("2008", ""));
    EXPECT_EQ(region["result"], 0) << region["errMsg"];
    EXPECT_EQ(region["data"].get<std::string>().rfind("<DATA><C01>", 0), 0u);
    // A PIN that would come from or go to the page is refused before the card.
    for (const char* code : {"4001", "4002", "4004", "9999"}) {
        Reply r = call(runs(code, "<DATA>123456</DATA>"));
        EXPECT_EQ(r.status, 400) << code;
        EXPECT_NE(r.body.find("pad"), std::string::npos) << code;
    }
    json photo = ok(json{{"object", "IDCard"}, {"member", "ReadIDPhoto"}, {"args", json::array()}}.dump());
    EXPECT_EQ(photo["result"], 0) << photo["message"];
    EXPECT_GT(photo["photo"].get<std::string>().size(), 1000u);
    EXPECT_EQ(ok(runs("1002", ""))["result"], 0);

    const std::string log = readAll(logPath_);
    EXPECT_NE(log.find("Pallum.Runs 2008 -> 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("123456"), std::string::npos) << log;
    std::string trace = readAll("Debugqx.txt");
    EXPECT_EQ(trace.substr(std::min(traceBefore.size(), trace.size())).find("123456"), std::string::npos);
}

TEST_F(Bridge, RefusesCallsItCannotCarryWhole) {
    struct Row {
        const char* label;
        std::string body;
        int status;
    } rows[] = {
        {"not JSON", "{\"object\":", 400},
        {"nested too deep", "{\"object\":\"Pallum\",\"member\":\"Runs\",\"args\":[[[[\"1\"]]]]}", 400},
        {"code with a tail", runs("1001abc", ""), 400},
        {"code with a sign", runs("+1001", ""), 400},
        {"input longer than the data buffer", runs("2006", std::string(bridge::kRunDataSize, 'x')), 400},
        {"text without GBK form", runs("2006", "\xF0\x9F\x98\x80"), 400},
        {"text with a NUL", runs("2006", std::string("a\0b", 3)), 400},
        {"unknown member", json{{"object", "Pallum"}, {"member", "Eval"}, {"args", json::array()}}.dump(), 400},
        {"SSCARD method with too few arguments",
         json{{"object", "SSCARD"}, {"member", "iReadCard"}, {"args", {1, 1, "x"}}}.dump(), 400},
        {"SSCARD integer as text", json{{"object", "SSCARD"}, {"member", "iReadCardBas"}, {"args", {"1"}}}.dump(),
         400},
        {"SSCARD text past 1023 bytes",
         json{{"object", "SSCARD"}, {"member", "iReadCardBas_HSM_Step2"}, {"args", {std::string(1024, 'k')}}}.dump(),
         400},
    };
    for (const Row& r : rows) EXPECT_EQ(call(r.body).status, r.status) << r.label;
    Reply wrongType = send(port_, post(port_, runs("0", ""), kPage, "", "text/plain"));
    EXPECT_EQ(wrongType.status, 415);
    EXPECT_EQ(reader_.openHandles(), 0u);
}

TEST_F(Bridge, CallsTheNationalInterfaceWithItsOutputText) {
    json a = ok(json{{"object", "SSCARD"}, {"member", "iReadCardBas"}, {"args", {1}}}.dump());
    ASSERT_EQ(a["hr"], 0) << "Kestrin beside the test program";
    EXPECT_EQ(a["result"], 0);
    EXPECT_NE(a["pOutInfo"].get<std::string>().find("|张三|"), std::string::npos) << a["pOutInfo"];
    json wrong = ok(json{{"object", "SSCARD"}, {"member", "iReadCard"}, {"args", {9, 1, "", ""}}}.dump());
    EXPECT_EQ(wrong["result"], -11);
    EXPECT_EQ(wrong["pOutInfo"], "卡类型错误");
    // The longest text a method takes is 1023 bytes; it arrives whole.
    json longKey =
        ok(json{{"object", "SSCARD"}, {"member", "iReadCardBas_HSM_Step2"}, {"args", {std::string(1023, 'k')}}}.dump());
    EXPECT_EQ(longKey["result"], -20);
}

}  // namespace
