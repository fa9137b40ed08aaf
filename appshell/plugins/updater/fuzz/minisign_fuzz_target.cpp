// The self-update key and signature texts: base64 is read strictly (what decodes encodes to
// the same text), a fault names its cause, and a key or signature that is read writes back as
// a file of the same shape that reads back equal. A signature read from the input never
// verifies, neither under a foreign key nor under a key of small order (the identity).

#include "appshell/plugins/updater/minisign.hpp"
#include "common/fuzz/check.hpp"
#include "common/util/base64.hpp"

#include <string>
#include <vector>

namespace {

using namespace appshell::updater;
using zuvo::fuzz::check;

std::string base64_of(std::string_view text) {
    return zuvo::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

template <class... Parts> std::string line_of(const Parts&... parts) {
    std::vector<std::uint8_t> bytes;
    (bytes.insert(bytes.end(), std::begin(parts), std::end(parts)), ...);
    return zuvo::base64_encode(bytes);
}

void check_key(std::string_view input) {
    const auto key = decode_public_key(input);
    if (!key) {
        check(key.error().starts_with("Invalid update public key: ") && key.error().size() > 27,
              "a key fault names its cause");
        return;
    }
    const std::string id = key_id_text(key->key_id);
    check(id.size() == 16 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos,
          "a key id is 16 upper-case hexadecimal digits");
    const std::string file = "untrusted comment: minisign public key " + id + "\n" +
                             line_of(std::string_view("Ed"), key->key_id, key->key) + "\n";
    const auto again = decode_public_key(base64_of(file));
    check(again && again->key_id == key->key_id && again->key == key->key,
          "a key writes back and reads equal");
}

void check_signature(std::string_view input) {
    const auto signature = decode_signature(input);
    if (!signature) {
        check(signature.error().starts_with("Invalid update signature: ") &&
                  signature.error().size() > 26,
              "a signature fault names its cause");
        return;
    }
    // Line ends of "\r\n", as the reader takes one "\r" off each line.
    const std::string_view algorithm =
        signature->algorithm == SignatureAlgorithm::ed25519 ? "Ed" : "ED";
    const std::string file = "untrusted comment: signature\r\n" +
                             line_of(algorithm, signature->key_id, signature->signature) + "\r\n" +
                             "trusted comment: " + signature->trusted_comment + "\r\n" +
                             line_of(signature->global_signature) + "\r\n";
    const auto again = decode_signature(base64_of(file));
    check(again && again->algorithm == signature->algorithm && again->key_id == signature->key_id &&
              again->signature == signature->signature &&
              again->trusted_comment == signature->trusted_comment &&
              again->global_signature == signature->global_signature,
          "a signature writes back and reads equal");

    // No key of ours signed it: both checks refuse, with their texts.
    const PublicKey key{signature->key_id,
                        {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                         0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                         0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a}};
    const auto header = verify_signature_header(key, *signature);
    check(!header && !header.error().empty(), "a foreign signature's header does not verify");
    const std::uint8_t file_bytes[] = {'z', 'u', 'v', 'o'};
    const auto verified = verify_file(key, *signature, file_bytes);
    check(!verified && !verified.error().empty(), "a foreign signature does not verify");

    const PublicKey identity{signature->key_id, {1}};
    check(!verify_signature_header(identity, *signature) &&
              !verify_file(identity, *signature, file_bytes),
          "nothing verifies under a key of small order");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = zuvo::fuzz::text_of(data, size);
    if (const auto bytes = zuvo::base64_decode(input)) {
        check(zuvo::base64_encode(*bytes) == input, "base64 decodes only its own encoding");
    }
    check_key(input);
    check_signature(input);
    return 0;
}
