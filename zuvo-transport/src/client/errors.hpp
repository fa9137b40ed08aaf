#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

namespace zuvo::transport {

// The frame codec's error.
struct ProtocolError {
    struct Serialization {
        std::string text;
        bool operator==(const Serialization&) const = default;
    };
    struct Deserialization {
        std::string text;
        bool operator==(const Deserialization&) const = default;
    };
    struct Io {
        std::string text;
        bool operator==(const Io&) const = default;
    };
    struct VersionMismatch {
        std::uint32_t expected = 0;
        std::uint32_t received = 0;
        bool operator==(const VersionMismatch&) const = default;
    };
    struct MessageTooLarge {
        std::uint64_t size = 0;
        bool operator==(const MessageTooLarge&) const = default;
    };
    struct InvalidMessageFormat {
        bool operator==(const InvalidMessageFormat&) const = default;
    };

    std::variant<Serialization, Deserialization, Io, VersionMismatch, MessageTooLarge,
                 InvalidMessageFormat>
        value;
    bool operator==(const ProtocolError&) const = default;

    // "Serialization error: {}", "Deserialization error: {}", "I/O error: {}",
    // "Version mismatch: expected {}, received {}", "Message too large: {} bytes",
    // "Invalid message format".
    std::string display() const;
};

// The error of every transport operation.
struct TransportError {
    struct Io {
        std::string text;
        bool operator==(const Io&) const = default;
    };
    struct Protocol {
        std::string text;
        bool operator==(const Protocol&) const = default;
    };
    struct ConnectionLost {
        bool operator==(const ConnectionLost&) const = default;
    };
    struct Timeout {
        bool operator==(const Timeout&) const = default;
    };

    std::variant<Io, Protocol, ConnectionLost, Timeout> value;
    bool operator==(const TransportError&) const = default;

    // "I/O error: {}", "Protocol error: {}", "Connection lost", "Timeout".
    std::string display() const;

    // A codec error becomes `Protocol` holding the codec error's display text.
    static TransportError from(const ProtocolError& error);
    // A system error becomes `Io` holding the system's text, e.g.
    // "No such file or directory (os error 2)".
    static TransportError from(const std::error_code& error);
};

} // namespace zuvo::transport
