/*
 * Builds connection.json from ConnectionFacts through JsonObject, putting a {"not_available":
 * reason} object where the start time or command line is empty, and builds a sha256sum manifest
 * from pairs of name and digest.
 */
#include "core/EvidenceText.h"

#include "core/JsonText.h"

namespace kv::core {

namespace {

// What stands where a value is not known: the reason, never a gap.
std::string NotAvailable(const std::string& why) {
  // An empty reason becomes "not known", so the object never holds an empty reason.
  return JsonObject().Add("not_available", why.empty() ? "not known" : why).Text();
}

}  // namespace

std::string ConnectionJson(const ConnectionFacts& facts) {
  JsonObject object;
  object.Add("name", facts.name)
      .Add("path", facts.path)
      .Add("sha256", facts.sha256)
      .Add("package", facts.package);
  if (!facts.startTime.empty()) {
    object.Add("start_time", facts.startTime);
  } else {
    object.AddJson("start_time", NotAvailable(facts.startTimeProblem));
  }
  // command_line is an array only when arguments are known; an empty vector gives the
  // not_available object built from commandLineProblem.
  object.Add("user", facts.user)
      .AddJson("command_line", facts.commandLine.empty() ? NotAvailable(facts.commandLineProblem)
                                                         : JsonArray(facts.commandLine))
      .Add("pid", static_cast<int64_t>(facts.pid))
      .Add("remote_address", facts.remoteAddress)
      .Add("remote_port", static_cast<int64_t>(facts.remotePort));
  return object.Text() + "\n";
}

std::string ManifestText(const std::vector<std::pair<std::string, std::string>>& namesAndDigests) {
  std::string text;
  // Two spaces between digest and name is the form sha256sum -c reads; names are written as given,
  // with no escaping.
  for (const auto& [name, digest] : namesAndDigests) text += digest + "  " + name + "\n";
  return text;
}

}  // namespace kv::core
