// The test build's two signing keys. The test build verifies with their public
// halves; cmake/BuildSettings.cmake holds both pairs and nothing else does.
#pragma once

#include <string>
#include <string_view>

namespace zuvo::fake_update {

// Bundle manifests: the verification key (base64 of the 32-byte Ed25519 public key).
std::string test_public_key();

// The base64 Ed25519 signature of `message` made with the bundle signing key.
std::string sign(std::string_view message);

// Program releases: the public-key file of the minisign pair, as base64 of the file.
std::string updater_test_public_key();

// The base64 text of a minisign signature file for `file`, made with the program
// release key: prehashed (Ed25519 over the file's BLAKE2b-512 digest), with
// `trusted_comment` under the global signature.
std::string minisign_signature(std::string_view file, std::string_view trusted_comment);

} // namespace zuvo::fake_update
