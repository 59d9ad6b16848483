// Who the gate lets through: Host names the bridge, Origin is exactly one
// the operator allowed, and what pages send can only ever make an origin
// pending.
#include <gtest/gtest.h>

#include "gate.h"
#include "operator_console.h"

namespace {

using bridge::Gate;
using bridge::Verdict;

TEST(Origins, OnlySchemeHostAndPortAsBrowsersWriteThem) {
    struct Row {
        const char* text;
        bool origin;
    } rows[] = {
        {"http://127.0.0.1:8080", true},
        {"https://counter.example.cn", true},
        {"http://[::1]:80", true},
        {"null", false},
        {"*", false},
        {"", false},
        {"http://", false},
        {"file://", false},
        {"ftp://example.cn", false},
        {"https://example.cn/", false},
        {"https://example.cn/page", false},
        {"https://Example.cn", false},
        {"https://example.cn:0", false},
        {"https://example.cn:65536", false},
        {"https://example.cn:80x", false},
        {"https://user@example.cn", false},
        {"https://example.cn\r\nX: y", false},
    };
    for (const Row& r : rows) EXPECT_EQ(bridge::isOrigin(r.text), r.origin) << r.text;
}

TEST(Gate, JudgesHostThenOrigin) {
    Gate gate(17480);
    ASSERT_TRUE(gate.allow("https://counter.example.cn"));
    struct Row {
        const char* label;
        const char* host;
        const char* origin;
        Verdict verdict;
    } rows[] = {
        {"allowed page", "127.0.0.1:17480", "https://counter.example.cn", Verdict::Allowed},
        {"by localhost", "localhost:17480", "https://counter.example.cn", Verdict::Allowed},
        {"no Origin", "127.0.0.1:17480", "", Verdict::NoOrigin},
        {"other page", "127.0.0.1:17480", "https://evil.example", Verdict::OriginRefused},
        {"same host, other scheme", "127.0.0.1:17480", "http://counter.example.cn", Verdict::OriginRefused},
        {"same host, other port", "127.0.0.1:17480", "https://counter.example.cn:8443", Verdict::OriginRefused},
        {"suffix of the allowed", "127.0.0.1:17480", "https://counter.example.cn.evil.example",
         Verdict::OriginRefused},
        {"file or sandbox", "127.0.0.1:17480", "null", Verdict::OriginRefused},
        {"rebound DNS name", "evil.example:17480", "https://counter.example.cn", Verdict::BadHost},
        {"no port", "127.0.0.1", "https://counter.example.cn", Verdict::BadHost},
        {"other port", "127.0.0.1:17481", "https://counter.example.cn", Verdict::BadHost},
        {"no Host", "", "https://counter.example.cn", Verdict::BadHost},
        {"loopback in another form", "127.1:17480", "https://counter.example.cn", Verdict::BadHost},
    };
    for (const Row& r : rows) EXPECT_EQ(gate.judgeCall(r.host, r.origin), r.verdict) << r.label;
}

TEST(Gate, RefusedOriginsWaitForTheOperatorBoundedAndDeduplicated) {
    Gate gate(1);
    int told = 0;
    gate.onPending([](const std::string&, void* n) { ++*static_cast<int*>(n); }, &told);
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "https://a.example"), Verdict::OriginRefused);
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "https://a.example"), Verdict::OriginRefused);
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "null"), Verdict::OriginRefused);
    EXPECT_EQ(told, 1);
    ASSERT_EQ(gate.pending(), std::vector<std::string>{"https://a.example"});
    // A page that invents origins pushes out only what it invented before.
    for (int i = 0; i < 100; ++i) gate.judgeCall("127.0.0.1:1", "https://p" + std::to_string(i) + ".example");
    EXPECT_EQ(gate.pending().size(), Gate::kMaxPending);
    EXPECT_EQ(gate.pending().back(), "https://p99.example");
    EXPECT_TRUE(gate.allowed().empty());
}

TEST(OperatorConsole, ApprovesByNumberOrTextAndNothingElseAllows) {
    Gate gate(1);
    bridge::OperatorConsole console(gate, "");
    bool quit = false;
    gate.judgeCall("127.0.0.1:1", "https://a.example");
    gate.judgeCall("127.0.0.1:1", "https://b.example");
    EXPECT_EQ(console.command("pending", quit), "1  https://a.example\n2  https://b.example");
    EXPECT_EQ(console.command("approve 2", quit), "allowed https://b.example");
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "https://b.example"), Verdict::Allowed);
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "https://a.example"), Verdict::OriginRefused);
    EXPECT_EQ(console.command("approve 7", quit), "no pending origin 7 (see: pending)");
    EXPECT_EQ(console.command("deny https://a.example", quit), "forgotten");
    EXPECT_EQ(console.command("approve 1", quit), "no pending origin 1 (see: pending)");
    EXPECT_EQ(console.command("allow *", quit).rfind("not an origin", 0), 0u);
    EXPECT_EQ(console.command("allow null", quit).rfind("not an origin", 0), 0u);
    EXPECT_EQ(console.command("revoke https://b.example", quit), "revoked https://b.example");
    EXPECT_EQ(gate.judgeCall("127.0.0.1:1", "https://b.example"), Verdict::OriginRefused);
    EXPECT_FALSE(quit);
    console.command("quit", quit);
    EXPECT_TRUE(quit);
}

}  // namespace
