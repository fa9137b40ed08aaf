/*
 * Turns the two error types into readable text and converts codec and system errors into transport
 * errors. Each display visits the held alternative through an Overloaded set of lambdas, one per
 * alternative, and formats its fields with fmt. The from overloads keep only a finished string, so
 * the original alternative cannot be recovered from the result.
 */
#include "zuvo-transport/src/client/errors.hpp"

#include "common/util/os_error.hpp"
#include "common/util/overloaded.hpp"

#include <fmt/format.h>

namespace zuvo::transport {

std::string ProtocolError::display() const {
    return std::visit(
        Overloaded{
            [](const Serialization& e) { return fmt::format("Serialization error: {}", e.text); },
            [](const Deserialization& e) {
                return fmt::format("Deserialization error: {}", e.text);
            },
            [](const Io& e) { return fmt::format("I/O error: {}", e.text); },
            [](const VersionMismatch& e) {
                // Both numbers print in decimal, e.g. "Version mismatch: expected 3, received 2".
                return fmt::format("Version mismatch: expected {}, received {}", e.expected,
                                   e.received);
            },
            [](const MessageTooLarge& e) {
                return fmt::format("Message too large: {} bytes", e.size);
            },
            [](const InvalidMessageFormat&) { return std::string("Invalid message format"); },
        },
        value);
}

std::string TransportError::display() const {
    return std::visit(
        Overloaded{
            [](const Io& e) { return fmt::format("I/O error: {}", e.text); },
            [](const Protocol& e) { return fmt::format("Protocol error: {}", e.text); },
            [](const ConnectionLost&) { return std::string("Connection lost"); },
            [](const Timeout&) { return std::string("Timeout"); },
        },
        value);
}

TransportError TransportError::from(const ProtocolError& error) {
    // Only the text survives: MessageTooLarge{20000000} becomes Protocol holding "Message too
    // large: 20000000 bytes", and its own display adds "Protocol error: " in front.
    return TransportError{Protocol{error.display()}};
}

TransportError TransportError::from(const std::error_code& error) {
    return TransportError{Io{os_error_text(error)}};
}

} // namespace zuvo::transport
