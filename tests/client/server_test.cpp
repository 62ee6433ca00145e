// Where object managers listen, as people write it.

#include "client/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using client::parseServer;
using client::Server;

std::string refusal(const std::string& text) {
    try {
        return "taken: " + parseServer(text).url();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

TEST(ServerPlace, HasThePortOfItsSchemeAndTheSchemeOfItsPort) {
    EXPECT_EQ(parseServer("node1").url(), "https://node1:5989");
    EXPECT_EQ(parseServer("node1:5989").url(), "https://node1:5989");
    EXPECT_EQ(parseServer("node1:5988").url(), "http://node1:5988");
    EXPECT_EQ(parseServer("node1:8080").url(), "https://node1:8080") << "what is not said is not left open";
    EXPECT_EQ(parseServer("http://node1").url(), "http://node1:5988");
    EXPECT_EQ(parseServer("HTTPS://node1/").url(), "https://node1:5989");
    EXPECT_EQ(parseServer("https://node1:5988").url(), "https://node1:5988");
    EXPECT_EQ(parseServer("https://[::1]:1").url(), "https://[::1]:1");
    EXPECT_EQ(parseServer("[::1]").url(), "https://[::1]:5989");
    EXPECT_EQ(parseServer("[fe80::1%25eth0]:1").url(), "https://[fe80::1%25eth0]:1");
    EXPECT_EQ(parseServer("[fe80::1%eth0]").url(), "https://[fe80::1%25eth0]:5989");
}

TEST(ServerPlace, HasAUserButNoPassword) {
    EXPECT_EQ(parseServer("node1").user, "");
    EXPECT_EQ(parseServer("https://operator@node1").user, "operator");
    EXPECT_EQ(parseServer("operator@node1:5989").user, "operator");
    EXPECT_EQ(parseServer("https://a%40b@node1").user, "a@b");
    EXPECT_EQ(parseServer("operator@node1").url(), "https://node1:5989");
    for (const char* text : {"https://operator:secret@node1", "operator:secret@node1", "http://:secret@node1:1",
                             "https://operator:@node1", "a:secret@b:secret@node1"}) {
        EXPECT_THAT(refusal(text), testing::HasSubstr("a password may not stand here")) << text;
        EXPECT_THAT(refusal(text), testing::Not(testing::HasSubstr("secret"))) << text;
    }
}

TEST(ServerPlace, IsRefusedWhereItIsNone) {
    for (const char* text :
         {"", " ", "a b", "https://", "ftp://node1", "node1:0", "node1:65536", "node1:x", "node1/root",
          "http://node1?x", "http://node1#x", "node1\n", "https:///x", "[::1", "x\x01y"})
        EXPECT_THAT(refusal(text), testing::HasSubstr("names no server")) << text;
}

TEST(ServerPlace, IsThisMachineWhereNobodyElseCanBeMeant) {
    for (const char* text : {"localhost", "LOCALHOST:1", "127.0.0.1", "http://127.9.9.9", "[::1]"})
        EXPECT_TRUE(parseServer(text).isLoopback()) << text;
    for (const char* text : {"node1", "128.0.0.1", "127.0.0.1.example", "localhost.example", "[::2]", "0.0.0.0"})
        EXPECT_FALSE(parseServer(text).isLoopback()) << text;
}

}  // namespace
