/*
 * Builds the addresses of the look-up pages: each is a fixed scheme, site and path, followed by
 * the argument passed through PercentEncode.
 */
#include "actions/WebAddress.h"

namespace kv::actions {

std::string PercentEncode(const std::string& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: a space (0x20) becomes "%20", and UTF-8 "é"
      // (bytes C3 A9) becomes "%C3%A9".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string GeolocationAddress(const std::string& remoteAddress) {
  // An IPv6 address such as "2001:db8::1" goes in as "2001%3Adb8%3A%3A1", since ":" is not
  // unreserved.
  return std::string("http://") + GeolocationSite + "/?ip=" + PercentEncode(remoteAddress);
}

std::string ProcessInfoAddress(const std::string& processName) {
  return std::string("http://") + ProcessInfoSite + "/fr/search/?q=" + PercentEncode(processName);
}

std::string HashLookUpAddress(const std::string& sha256) {
  return std::string("https://") + HashLookUpSite + "/gui/file/" + PercentEncode(sha256);
}

}  // namespace kv::actions
