// What the page sees, whichever store holds its values: built into both the test
// against a real Secret Service and the test without a session bus.
#include "common/json/writer.hpp"
#include "plugin_fixture.hpp"

namespace secure_storage_test {
namespace {

struct Entry {
    const char* name;
    std::string key;
    std::string value;
    friend void PrintTo(const Entry& c, std::ostream* out) { *out << c.name; }
};

class RoundTrip : public PluginFixture, public ::testing::WithParamInterface<Entry> {};

TEST_P(RoundTrip, SetGetOverwriteDelete) {
    const auto& [name, key, value] = GetParam();
    const std::string k = zuvo::json::quote(key);
    const std::string v = zuvo::json::quote(value);

    EXPECT_EQ(call("get", "{\"key\":" + k + "}"), "resolved:null");
    EXPECT_EQ(call("set", "{\"key\":" + k + ",\"value\":" + v + "}"), "resolved:null");
    EXPECT_EQ(call("get", "{\"key\":" + k + "}"), "resolved:" + v);

    const std::string newer = zuvo::json::quote(value + "-2");
    EXPECT_EQ(call("set", "{\"key\":" + k + ",\"value\":" + newer + "}"), "resolved:null");
    EXPECT_EQ(call("get", "{\"key\":" + k + "}"), "resolved:" + newer);

    EXPECT_EQ(call("delete", "{\"key\":" + k + "}"), "resolved:null");
    EXPECT_EQ(call("get", "{\"key\":" + k + "}"), "resolved:null");
    EXPECT_EQ(call("delete", "{\"key\":" + k + "}"), "resolved:null");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RoundTrip,
    ::testing::Values(
        Entry{"Token", "user.token", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"},
        Entry{"PresharedKey", "vpn.presharedKey", "mW3GFLSjyCzaIqRfz5XqMSO8XPIRQxC9cOhcWr6ArHM="},
        Entry{"EmptyKeyAndValue", "", ""},
        Entry{"NonAsciiKey", "schl\xc3\xbcssel/\xe2\x82\xac \"quoted\"", "v\xc3\xa4lue"},
        Entry{"ControlCharacters", "line\nbreak\ttab", "a\x01z"},
        Entry{"NulInsideTheValue", "binary", std::string("a\0b", 3)},
        Entry{"LongKeyAndValue", std::string(2000, 'k'), std::string(64 * 1024, 'v')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginFixture, KeysAreKeptApart) {
    EXPECT_EQ(call("set", R"({"key":"a","value":"1"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"A","value":"2"})"), "resolved:null");
    EXPECT_EQ(call("set", R"({"key":"a.b","value":"3"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"a"})"), "resolved:\"1\"");
    EXPECT_EQ(call("get", R"({"key":"A"})"), "resolved:\"2\"");
    EXPECT_EQ(call("get", R"({"key":"a.b"})"), "resolved:\"3\"");
    EXPECT_EQ(call("delete", R"({"key":"a"})"), "resolved:null");
    EXPECT_EQ(call("get", R"({"key":"A"})"), "resolved:\"2\"");
    EXPECT_EQ(call("delete", R"({"key":"A"})"), "resolved:null");
    EXPECT_EQ(call("delete", R"({"key":"a.b"})"), "resolved:null");
}

TEST_F(PluginFixture, CallsAreAnsweredInTheirOrder) {
    // The page may set and read again without waiting in between.
    std::vector<std::future<appshell::InvokeAnswer>> answers;
    auto start = [&](const std::string& command, const std::string& args) {
        auto promise = std::make_shared<std::promise<appshell::InvokeAnswer>>();
        answers.push_back(promise->get_future());
        plugin_->invoke(command,
                        {"plugin:secure-storage|" + command, appshell::JsonArgs{args}, "main",
                         appshell::Responder([promise](appshell::InvokeAnswer a) {
                             promise->set_value(std::move(a));
                         })},
                        app_.handle);
    };
    for (int i = 0; i < 5; ++i) {
        start("set", R"({"key":"order","value":")" + std::to_string(i) + "\"}");
        start("get", R"({"key":"order"})");
    }
    start("delete", R"({"key":"order"})");
    start("get", R"({"key":"order"})");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(describe(answers[2 * i].get()), "resolved:null");
        EXPECT_EQ(describe(answers[2 * i + 1].get()), "resolved:\"" + std::to_string(i) + "\"");
    }
    EXPECT_EQ(describe(answers[10].get()), "resolved:null");
    EXPECT_EQ(describe(answers[11].get()), "resolved:null");
}

struct Refusal {
    const char* name;
    std::string command;
    std::string args;
    std::string error;
    friend void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }
};

class RefusedCall : public PluginFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCall, AnswersWithAClearText) {
    EXPECT_EQ(call(GetParam().command, GetParam().args), "rejected:" + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedCall,
    ::testing::Values(
        Refusal{"KeyMissing", "get", "{}",
                "invalid args `key` for command `get`: command get missing required key key"},
        Refusal{"KeyANumber", "get", R"({"key":5})",
                "invalid args `key` for command `get`: invalid type: integer `5`, expected a "
                "string"},
        Refusal{"KeyNull", "delete", R"({"key":null})",
                "invalid args `key` for command `delete`: invalid type: null, expected a string"},
        Refusal{"ValueMissing", "set", R"({"key":"k"})",
                "invalid args `value` for command `set`: command set missing required key value"},
        Refusal{"ValueAnObject", "set", R"({"key":"k","value":{"v":1}})",
                "invalid args `value` for command `set`: invalid type: map, expected a string"},
        Refusal{"ValueABoolean", "set", R"({"key":"k","value":true})",
                "invalid args `value` for command `set`: invalid type: boolean, expected a "
                "string"},
        Refusal{"NotAnObject", "get", R"(["key"])",
                "invalid args `key` for command `get`: command get missing required key key"},
        Refusal{"NulInTheKey", "set", R"({"key":"a\u0000b","value":"v"})",
                "invalid args `key` for command `set`: a key must not contain the character "
                "U+0000"},
        // JSON.stringify writes half a surrogate pair as an escape that no text can hold.
        Refusal{"LoneSurrogateInTheValue", "set", R"({"key":"k","value":"\udc00"})",
                "invalid args `key` for command `set`: lone leading surrogate in hex escape at "
                "line 1 column 26"},
        Refusal{"UnknownCommand", "list", "{}", "Command plugin:secure-storage|list not found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginFixture, BytesPayloadIsRefused) {
    EXPECT_EQ(describe(call_payload("get", appshell::RawBytes{{1, 2, 3}})),
              "rejected:invalid args `key` for command `get`: command get expected a value for "
              "key key but the IPC call used a bytes payload");
}

TEST_F(PluginFixture, NoRefusalNamesTheValue) {
    for (const char* value : {"314159", "-314159", "3.14159", "[\"314159\"]"}) {
        const std::string answer = call("set", std::string(R"({"key":"k","value":)") + value + "}");
        EXPECT_TRUE(answer.starts_with("rejected:")) << answer;
        EXPECT_EQ(answer.find("314159"), std::string::npos) << answer;
    }
}

} // namespace
} // namespace secure_storage_test
