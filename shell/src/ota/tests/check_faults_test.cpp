// Every way an update check can fail, against the fake update server: each gives its
// text, keeps the manifest an earlier check held, and writes nothing anywhere.
#include "common/util/base64.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

#include <array>
#include <functional>
#include <gmock/gmock.h>

namespace zuvo::ota {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;

// Version 2.0.0 with hash bb, offered to checks that report 1.4.2. Only assets_url varies between
// callers, for the address tests.
Bundle offered_bundle(std::string assets_url = "bundles/bb") {
    return {.version = "2.0.0",
            .bundle_hash = "bb",
            .assets_url = std::move(assets_url),
            .files = {{"index.html", "<html>new</html>"}},
            .release_notes = "notes"};
}

// Builds the check response by hand, so a test can pair any manifest text with any signature text.
// Both go in as JSON-escaped strings.
std::string check_body(std::string_view manifest, std::string_view signature) {
    return "{\"manifest\":" + fake_update::json_string(manifest) +
           ",\"signature\":" + fake_update::json_string(signature) + "}";
}

// Base64 of `size` bytes, each of value 7. It is used where only the decoded length matters, not
// the content.
std::string base64_of_size(std::size_t size) {
    return base64_encode(std::vector<std::uint8_t>(size, 7));
}

// The signature with the group order added to its scalar S: the same signature, not reduced.
std::string with_scalar_not_reduced(std::string_view signature_base64) {
    constexpr std::array<std::uint8_t, 32> order = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                                    0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    // value() needs the text to decode. Bytes 32 to 63 are the second half of the signature, the
    // part the loop below changes.
    auto bytes = base64_decode(signature_base64).value();
    unsigned carry = 0;
    // Little-endian addition byte by byte. Each sum keeps its low eight bits in place and carries
    // the rest into the next byte; a carry out of the last byte is dropped.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const unsigned sum = bytes[32 + i] + order[i] + carry;
        bytes[32 + i] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
    }
    return base64_encode(bytes);
}

// R the identity and S zero, which verify for any text under a key of small order.
std::string identity_forgery() {
    std::vector<std::uint8_t> bytes(64);
    bytes[0] = 1;
    return base64_encode(bytes);
}

// One row of the parameterised fault table. Its name also names the generated case, through the
// name generator at the instantiation and through the printer.
struct CheckFault {
    const char* name;
    // Arranges the server's answer and, for some, the manager's settings.
    std::function<void(FakeUpdateServer&, OtaSettings&)> arrange;
    // The exact text check_update must fail with, or only its expected start when prefix is set.
    std::string error;
    // The error only has to begin with `error` (it ends in a system or client text).
    bool prefix = false;
    friend std::ostream& operator<<(std::ostream& out, const CheckFault& c) {
        return out << c.name;
    }
};

// A check answer with only a status and a body, neither cut off nor trickled.
void answer(FakeUpdateServer& server, int status, std::string body) {
    server.answer_check({.status = status, .body = std::move(body)});
}

// Built once, before the tests run. Every row that needs a well-formed manifest embeds or signs
// this same text.
const std::string manifest = offered_bundle().manifest_text();

// Each row's arrange runs on the fixture's settings before the manager is made, so a settings
// change reaches only that row's manager.
const CheckFault check_faults[] = {
    {"unparsable_base_address",
     [](FakeUpdateServer&, OtaSettings& s) { s.base_url = "not an address"; },
     "Invalid URL: ", true},
    {"nobody_listening",
     [](FakeUpdateServer&, OtaSettings& s) {
         // The server is destroyed when this lambda returns, so by the time the check runs nothing
         // answers at its address.
         const test_http::Server gone;
         s.base_url = gone.url("");
     },
     "Request failed: ", true},
    {"not_found", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 404, "missing"); },
     "Server returned 404 Not Found"},
    {"server_error", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 500, ""); },
     "Server returned 500 Internal Server Error"},
    {"not_modified", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 304, ""); },
     "Server returned 304 Not Modified"},
    {"status_without_phrase", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 599, ""); },
     "Server returned 599 <unknown status code>"},
    {"empty_body", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 200, ""); },
     "Failed to parse check response: error decoding response body"},
    {"not_json", [](FakeUpdateServer& f, OtaSettings&) { answer(f, 200, "<html>"); },
     "Failed to parse check response: error decoding response body"},
    {"no_manifest_key",
     [](FakeUpdateServer& f, OtaSettings&) { answer(f, 201, R"({"signature":"AA=="})"); },
     "Failed to parse check response: error decoding response body"},
    {"body_cut_off",
     [](FakeUpdateServer& f, OtaSettings&) {
         // cut_off ends the body partway, so the JSON never closes. The parse error then ends in
         // the client's own text after the prefix.
         f.answer_check({.status = 200, .body = check_body(manifest, "x"), .cut_off = true});
     },
     "Failed to parse check response: ", true},
    {"body_beyond_any_manifest",
     [](FakeUpdateServer& f, OtaSettings&) {
         // The body is well-formed JSON, only over five megabytes long. It fails at parsing rather
         // than at the signature, so its length alone stops it.
         answer(f, 200, check_body(std::string(5 * 1024 * 1024, ' ') + manifest, "x"));
     },
     "Failed to parse check response: ", true},
    {"no_signature",
     [](FakeUpdateServer& f, OtaSettings&) {
         // The manifest is well-formed, but the settings carry a verification key, so a missing
         // signature fails. The null row below must give this same text.
         answer(f, 200, "{\"manifest\":" + fake_update::json_string(manifest) + "}");
     },
     "OTA manifest missing signature (pubkey configured)"},
    {"null_signature",
     [](FakeUpdateServer& f, OtaSettings&) {
         answer(f, 200,
                "{\"manifest\":" + fake_update::json_string(manifest) + ",\"signature\":null}");
     },
     "OTA manifest missing signature (pubkey configured)"},
    {"key_not_base64",
     [](FakeUpdateServer& f, OtaSettings& s) {
         // The server signs correctly and only the configured key is broken. The failure comes
         // from decoding the key: "not base64!" has a space, byte 32, at offset 3, as the expected
         // text says.
         f.offer_signed(manifest);
         s.verification_key = "not base64!";
     },
     "Invalid pubkey base64: Invalid symbol 32, offset 3."},
    {"signature_not_base64",
     [](FakeUpdateServer& f, OtaSettings&) { answer(f, 200, check_body(manifest, "@@@@")); },
     "Invalid signature base64: Invalid symbol 64, offset 0."},
    {"signature_with_white_space",
     [](FakeUpdateServer& f, OtaSettings&) {
         // One leading space before a valid signature fails at offset 0 with symbol 32, so the
         // decoder does not skip white space. Likewise '@' in the row above is 64.
         answer(f, 200, check_body(manifest, " " + fake_update::sign(manifest)));
     },
     "Invalid signature base64: Invalid symbol 32, offset 0."},
    {"signature_over_other_text",
     [](FakeUpdateServer& f, OtaSettings&) {
         // A valid signature, but over another text. Decoding passes, and only verification fails.
         answer(f, 200, check_body(manifest, fake_update::sign("other")));
     },
     "OTA manifest signature verification failed"},
    {"signature_over_respaced_manifest",
     [](FakeUpdateServer& f, OtaSettings&) {
         // The signature covers the exact bytes of the manifest. One added leading space, harmless
         // to JSON, already fails verification.
         answer(f, 200, check_body(" " + manifest, fake_update::sign(manifest)));
     },
     "OTA manifest signature verification failed"},
    {"signature_of_63_bytes",
     [](FakeUpdateServer& f, OtaSettings&) {
         // Decodes to 63 bytes. The wrong length is reported as a failed verification, not as a
         // decode error.
         answer(f, 200, check_body(manifest, base64_of_size(63)));
     },
     "OTA manifest signature verification failed"},
    {"signature_of_65_bytes",
     [](FakeUpdateServer& f, OtaSettings&) {
         // The same for 65 bytes: one byte over is refused just like one byte under.
         answer(f, 200, check_body(manifest, base64_of_size(65)));
     },
     "OTA manifest signature verification failed"},
    {"key_of_31_bytes",
     [](FakeUpdateServer& f, OtaSettings& s) {
         f.offer_signed(manifest);
         // A 31-byte key is reported the same way as a signature that does not match.
         s.verification_key = base64_of_size(31);
     },
     "OTA manifest signature verification failed"},
    {"someone_elses_key",
     [](FakeUpdateServer& f, OtaSettings& s) {
         f.offer_signed(manifest);
         // A well-formed 32-byte key other than the one the fake server signs with, so only
         // verification can fail.
         s.verification_key = "FQYPKhN5Y3a+Xfcl3KHVAgjt5PGotubgZ0fCYgz5fG4=";
     },
     "OTA manifest signature verification failed"},
    {"signature_not_reduced",
     [](FakeUpdateServer& f, OtaSettings&) {
         // S is pushed past its reduced range while R stays the same. Verification must refuse it
         // rather than reduce it.
         answer(f, 200, check_body(manifest, with_scalar_not_reduced(fake_update::sign(manifest))));
     },
     "OTA manifest signature verification failed"},
    {"forgery_under_a_key_of_small_order",
     [](FakeUpdateServer& f, OtaSettings& s) {
         // Pairs the signature from identity_forgery with the key built below. That key has only
         // its first byte set to 1, and the check must refuse the pair.
         answer(f, 200, check_body(manifest, identity_forgery()));
         std::vector<std::uint8_t> identity(32);
         identity[0] = 1;
         s.verification_key = base64_encode(identity);
     },
     "OTA manifest signature verification failed"},
    {"signed_text_not_a_manifest", [](FakeUpdateServer& f, OtaSettings&) { f.offer_signed("{}"); },
     "Failed to parse manifest: missing field `version` at line 1 column 2"},
    {"signed_manifest_upper_case_key",
     [](FakeUpdateServer& f, OtaSettings&) {
         // Key names are case-sensitive, and an unknown key is skipped, not refused. The error
         // points at column 77, the closing brace, where the missing bundleHash is noticed, just
         // as "{}" above fails at column 2.
         f.offer_signed(
             R"({"version":"2","BundleHash":"bb","assetsUrl":"a","assets":[],"createdAt":"t"})");
     },
     "Failed to parse manifest: missing field `bundleHash` at line 1 column 77"},
};

// Each hostile assetsUrl is refused with the value as received.
const std::string hostile_assets_urls[] = {
    "/bundles", "../x", "a/../b", "a..b", "..", "//elsewhere.example/x",
    "http://elsewhere.example/x", "file:///etc/passwd", "x://y", "bundles/..%2f..",
    // The address would end at the NUL.
    std::string("bundles\0/x", 10), "bundles/\tx", "bundles\r\nHost: elsewhere"};

// gtest builds a fresh fixture for each row, so each row has its own server, temp folder and
// manager.
class CheckFaults : public UpdateFixture, public ::testing::WithParamInterface<CheckFault> {};

TEST_P(CheckFaults, AnswerTheirTextAndKeepTheHeldManifest) {
    // An earlier check found version 1.5.0.
    server.publish({.version = "1.5.0", .bundle_hash = "aa", .assets_url = "a", .files = {}});
    // The settings are built in a lambda that is invoked at once, so arrange edits a copy that
    // only this manager receives.
    auto manager = make({}, [&] {
        auto with = settings();
        GetParam().arrange(server, with);
        return with;
    }());
    // Puts the 1.5.0 manifest into the manager directly, as an earlier check would have, so the
    // test can see that the failed check keeps it.
    run_task(OtaManagerTestAccess::hold_manifest(
        *manager, OtaManifest{"1.5.0", "aa", server.base_url() + "/updates/a", {}, {}, "t"}));
    // The temp folder's whole tree before the check. A failed check must leave it identical.
    const auto before = tree_of(temp.path());

    const auto checked = run_task(manager->check_update("1.4.2"));
    ASSERT_FALSE(checked);
    // Rows whose text ends in a system or client message compare only the start.
    if (GetParam().prefix) {
        EXPECT_THAT(checked.error(), StartsWith(GetParam().error));
    } else {
        EXPECT_EQ(checked.error(), GetParam().error);
    }
    const auto status = run_task(manager->get_status());
    // has_update together with 1.5.0 shows that the held manifest outlived the failure.
    EXPECT_TRUE(status.has_update);
    EXPECT_EQ(status.pending_version, "1.5.0");
    EXPECT_EQ(tree_of(temp.path()), before);
}
INSTANTIATE_TEST_SUITE_P(Rows, CheckFaults, ::testing::ValuesIn(check_faults),
                         [](const auto& info) { return std::string(info.param.name); });

// The boot road's bound: a server that holds the check ends it within the bound, far
// below the client's own minute, with the text of the step it held.
struct HeldCheck {
    const char* name;
    fake_update::CheckFault::Kind kind;
    const char* error_prefix;
    friend std::ostream& operator<<(std::ostream& out, const HeldCheck& c) { return out << c.name; }
};

class HeldChecks : public UpdateFixture, public ::testing::WithParamInterface<HeldCheck> {};

TEST_P(HeldChecks, EndWithinTheirBoundAndKeepTheHeldManifest) {
    server.publish({.version = "1.5.0", .bundle_hash = "aa", .assets_url = "a", .files = {}});
    auto manager = make();
    // A first check without a bound succeeds, so there is a held manifest to keep.
    ASSERT_TRUE(run_task(manager->check_update("1.4.2")));
    // From here on the server meets checks with the row's fault: no answer at all, or a body that
    // stalls.
    server.set_check_fault({.kind = GetParam().kind});
    const auto before = tree_of(temp.path());

    const auto started = std::chrono::steady_clock::now();
    // The one-second bound is the second argument. The time-out text must come from this bound,
    // not from the client's own minute.
    const auto checked = run_task(manager->check_update("1.4.2", std::chrono::seconds(1)));
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error(), StartsWith(GetParam().error_prefix));
    EXPECT_THAT(checked.error(), HasSubstr("operation timed out"));
    // At least the bound, so the check does not give up early.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(30)) << "the client's own bound is a minute";
    EXPECT_EQ(run_task(manager->get_status()).pending_version, "1.5.0");
    EXPECT_EQ(tree_of(temp.path()), before);
}
INSTANTIATE_TEST_SUITE_P(
    Rows, HeldChecks,
    ::testing::Values(HeldCheck{"never_answered", fake_update::CheckFault::Kind::no_answer,
                                "Request failed: "},
                      HeldCheck{"body_stalled", fake_update::CheckFault::Kind::stall,
                                "Failed to parse check response: "}),
    [](const auto& info) { return std::string(info.param.name); });

class HostileAssetsUrl : public UpdateFixture, public ::testing::WithParamInterface<std::string> {};

// Each refused value appears in the error just as received, NUL and control characters included.
// No update is offered, because the manifest was never accepted.
TEST_P(HostileAssetsUrl, IsRefusedWithTheValueAsReceived) {
    server.publish(offered_bundle(GetParam()));
    auto manager = make();
    const auto checked = run_task(manager->check_update("1.4.2"));
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Invalid assetsUrl in manifest: " + GetParam());
    EXPECT_FALSE(run_task(manager->get_status()).has_update);
}
INSTANTIATE_TEST_SUITE_P(Values, HostileAssetsUrl, ::testing::ValuesIn(hostile_assets_urls));

// The assetsUrl values that pass become the base address, "/updates/" and the value, so the
// files are fetched there.
struct AcceptedAssetsUrl {
    const char* value;
    const char* file_path_prefix;
    friend std::ostream& operator<<(std::ostream& out, const AcceptedAssetsUrl& c) {
        // Quotes the value so that the empty row still prints visibly, as "".
        return out << '"' << c.value << '"';
    }
};
class AcceptedAssetsUrls : public UpdateFixture,
                           public ::testing::WithParamInterface<AcceptedAssetsUrl> {};

TEST_P(AcceptedAssetsUrls, AreCompletedUnderTheUpdatesFolder) {
    const auto bundle = offered_bundle(GetParam().value);
    server.publish(bundle);
    auto manager = make();
    ASSERT_TRUE(run_task(manager->check_update("1.4.2")));
    // The download runs after the accepted check. Its last request is a file fetch under the
    // completed address.
    const auto downloaded = run_task(manager->download_pending_bundle());
    ASSERT_TRUE(downloaded) << downloaded.error();
    // The path is the prefix, the file's digest and .html. For "a/b/c" and a digest D that is
    // /updates/a/b/c/D.html, and the empty value gives the doubled slash of /updates//D.html.
    EXPECT_EQ(server.requests().back().path,
              std::string(GetParam().file_path_prefix) + bundle.files[0].digest() + ".html");
}
INSTANTIATE_TEST_SUITE_P(Values, AcceptedAssetsUrls,
                         ::testing::Values(AcceptedAssetsUrl{"bundles/2024",
                                                             "/updates/bundles/2024/"},
                                           AcceptedAssetsUrl{"a/b/c", "/updates/a/b/c/"},
                                           AcceptedAssetsUrl{"", "/updates//"}));

// Once the server withdraws the bundle, the next check returns the default status: no update and
// every text absent, so the held manifest is gone.
TEST_F(UpdateFixture, ANoUpdateAnswerForgetsTheHeldManifest) {
    server.publish(offered_bundle());
    auto manager = make();
    ASSERT_TRUE(run_task(manager->check_update("1.4.2"))->has_update);
    server.withdraw();
    const auto status = run_task(manager->check_update("1.4.2"));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, OtaStatus{});
}

TEST_F(UpdateFixture, ASlowlyTrickledAnswerIsReadWhole) {
    const auto text = offered_bundle().manifest_text();
    // The body comes in five pieces with a 50 ms pause. The check has no bound here, so it must
    // wait for and read the whole body.
    server.answer_check({.status = 200,
                         .body = check_body(text, fake_update::sign(text)),
                         .pieces = 5,
                         .pause = std::chrono::milliseconds(50)});
    const auto status = run_task(make()->check_update("1.4.2"));
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->pending_version, "2.0.0");
    EXPECT_EQ(status->release_notes, "notes");
}

TEST_F(UpdateFixture, TheQuerySendsTheActiveBundlesVersionAndHashEncoded) {
    server.withdraw();
    // make(state) starts the manager with this stored state, so the query sends the stored active
    // version and hash instead of the version passed in.
    OtaState state;
    state.active_bundle_hash = "ab12";
    state.active_version = "1.5.0 beta+1";
    ASSERT_TRUE(run_task(make(state)->check_update("1.4.2")));
    ASSERT_TRUE(run_task(make()->check_update("1.4.2 +x")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, server.check_path());
    // Form encoding: a space becomes + and a literal + becomes %2B, so "1.5.0 beta+1" is sent as
    // 1.5.0+beta%2B1 in place of 1.4.2. binaryVersion and runtimeVersion match BINARY_VERSION and
    // RUNTIME_VERSION.
    EXPECT_EQ(requests[0].query, "jsVersion=1.5.0+beta%2B1&binaryVersion=0.9.0&currentBundleHash="
                                 "ab12&runtimeVersion=8&os=windows");
    // Without a stored state, the caller's "1.4.2 +x" is sent as 1.4.2+%2Bx, and currentBundleHash
    // is present but empty.
    EXPECT_EQ(requests[1].query, "jsVersion=1.4.2+%2Bx&binaryVersion=0.9.0&currentBundleHash=&"
                                 "runtimeVersion=8&os=windows");
    // The User-Agent carries the same binary version, 0.9.0, as the query.
    EXPECT_EQ(requests[1].header("User-Agent"), "ZUVO-Shell/0.9.0");
}

} // namespace
} // namespace zuvo::ota
