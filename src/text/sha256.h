// SHA-256 of a byte text, as a web page's Content-Security-Policy names what it allows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The 32 bytes of the SHA-256 digest of `bytes`.
std::array<uint8_t, 32> sha256(std::string_view bytes);
// `bytes` in base64 with its "=" padding.
std::string base64(std::string_view bytes);

}  // namespace text
