#pragma once

#include "zuvo-transport/src/client/message_codec.hpp"

#include <vector>

namespace zuvo::transport::fuzz {

// Valid frames of every shape, for the driver's first corpus.
std::vector<Bytes> seed_frames();

} // namespace zuvo::transport::fuzz
