#include "core/EvidenceText.h"

#include "core/JsonText.h"

namespace kv::core {

std::string ConnectionJson(const ConnectionFacts& facts) {
  JsonObject object;
  object.Add("name", facts.name)
      .Add("path", facts.path)
      .Add("sha256", facts.sha256)
      .Add("package", facts.package)
      .Add("start_time", facts.startTime)
      .Add("user", facts.user)
      .Add("command_line", facts.commandLine)
      .Add("pid", static_cast<int64_t>(facts.pid))
      .Add("remote_address", facts.remoteAddress)
      .Add("remote_port", static_cast<int64_t>(facts.remotePort));
  return object.Text() + "\n";
}

std::string ManifestText(const std::vector<std::pair<std::string, std::string>>& namesAndDigests) {
  std::string text;
  for (const auto& [name, digest] : namesAndDigests) text += digest + "  " + name + "\n";
  return text;
}

}  // namespace kv::core
