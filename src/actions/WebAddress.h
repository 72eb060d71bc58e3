#pragma once
// The addresses of the two web look-ups: where a remote address is located,
// and what a program is.

#include <string>

namespace kv::actions {

// IP-geolocation site: takes the address in the key "ip" at the path "/".
inline constexpr const char* GeolocationSite = "www.geodatatool.com";
// Process-information site: takes a search text in the key "q" at the path
// "/fr/search/".
inline constexpr const char* ProcessInfoSite = "www.file.net";

// value as UTF-8, every byte other than letters, digits and "-._~" written
// %XX. Process names are chosen by whoever wrote the program, so none of
// their characters may end the query or start a new parameter.
std::string PercentEncode(const std::string& value);

// "http://" GeolocationSite "/?ip=" and the encoded address.
std::string GeolocationAddress(const std::string& remoteAddress);
// "http://" ProcessInfoSite "/fr/search/?q=" and the encoded process name.
std::string ProcessInfoAddress(const std::string& processName);
// A public malware database's page of a file, by its SHA-256 (64 hex digits,
// the only text that goes into the address).
inline constexpr const char* HashLookUpSite = "www.virustotal.com";
std::string HashLookUpAddress(const std::string& sha256);

}  // namespace kv::actions
