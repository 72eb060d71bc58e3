/*
 * Fuzz entry points that view raw bytes as a text line, file or packet, run one parser or
 * formatter on them, and call std::abort when the result breaks a property the code is expected to
 * keep, so the fuzzer records a crash. Each target returns 0 otherwise and keeps no state between
 * calls. Some only check that parsing survives any input. Others check the output's shape or that
 * parsing then formatting gives back the exact input.
 */
#include "FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/CaptureRow.h"
#include "core/ImageHashAnswer.h"
#include "core/KnownTools.h"
#include "core/LoaderRun.h"
#include "core/MappedFiles.h"
#include "core/Text.h"
#include "platform/linux/ConnectionTableLinux.h"
#include "platform/linux/EchoHelperProtocol.h"
#include "platform/linux/IcmpPacket.h"

namespace kv::fuzz {

int FuzzCaptureRow(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const core::ConnectionRow row = core::CutCaptureLine(line);
  // An open row must be TCP, with a remote endpoint and a process id made of digits only. A
  // loopback row must also be open.
  if (row.IsOpen) {
    if (!row.IsTcp || row.ScanProcessId.empty() || row.ScanRemoteEndpoint.empty()) std::abort();
    if (row.ScanProcessId.find_first_not_of("0123456789") != std::string::npos) std::abort();
  }
  if (row.IsLoopback && !row.IsOpen) std::abort();
  return 0;
}

int FuzzProcNet(const uint8_t* data, size_t size) {
  // Empty input has no option byte, so there is nothing to parse.
  if (size == 0) return 0;
  // The first byte holds the options and the rest is the line. Bit 0 selects UDP over TCP and bit
  // 1 is the flag argument, so pick 3 parses as UDP with the flag set.
  const uint8_t pick = data[0];
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto transport = (pick & 1) != 0 ? platform::Transport::Udp : platform::Transport::Tcp;
  platform::KernelSocket socket;
  platform::ParseProcNetLine(line, transport, (pick & 2) != 0, &socket);
  return 0;
}

int FuzzIcmpReply(const uint8_t* data, size_t size) {
  // The readers' results are ignored: this target only checks that they survive any bytes.
  platform::icmp::ReadHeader(data, size);
  uint32_t source = 0;
  platform::icmp::ReadHeaderAfterIp(data, size, &source);
  platform::icmp::ReadReceived(data, size);
  return 0;
}

int FuzzEchoRequest(const uint8_t* data, size_t size) {
  namespace protocol = platform::echohelper;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto request = protocol::ParseRequest(line, 0, &why);
  // A rejected request must give a reason.
  if (!request) {
    if (why.empty()) std::abort();
  } else {
    // The address's low byte may not be 0 or 224 and above.
    const auto first = static_cast<uint8_t>(request->address & 0xFF);
    if (request->id == 0 || request->ttl < 1 || request->ttl > 255 || request->timeoutMs == 0 ||
        request->timeoutMs > protocol::kLongestTimeoutMs ||
        request->payload.size() > protocol::kLongestPayload || first == 0 || first >= 224) {
      std::abort();
    }
    // An accepted request must format back to exactly the input plus a newline, so parsing drops
    // and rewrites nothing.
    if (protocol::FormatRequest(*request) != std::string(line) + "\n") std::abort();
  }
  protocol::ParseReply(line);
  return 0;
}

int FuzzDisplayText(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string shown = core::EscapeForDisplay(raw);
  // Once escaped there is nothing left to escape: the text is its own
  // escape, so it is valid UTF-8 without a control character.
  if (core::EscapeForDisplay(shown) != shown) std::abort();
  // No byte below 0x20 and no 0x7f may survive escaping.
  for (const char c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
  }
  // Nothing invisible is left to hide a character between what shows.
  if (core::WithoutFormatCharacters(shown) != shown) std::abort();
  // Printable ASCII must pass through unchanged. For example, "ab\t" is not plain because of the
  // tab, so it may change.
  const bool plain = std::all_of(raw.begin(), raw.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  if (plain && shown != raw) std::abort();
  return 0;
}

int FuzzKnownTools(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const core::KnownToolsText parsed = core::ParseKnownTools(text, "kt");
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const core::KnownTool& tool : parsed.tools) {
    if (tool.line < 1 || tool.line > lines || tool.file != "kt") std::abort();
    if (tool.kind == core::KnownTool::Kind::Name && tool.name.empty()) std::abort();
    if (tool.kind == core::KnownTool::Kind::Sha256) {
      if (tool.label.empty() || tool.sha256.size() != 64 ||
          tool.sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
        std::abort();
      }
    }
  }
  for (const std::string& error : parsed.errors) {
    // Each error must start with the file name passed in and a colon.
    if (error.rfind("kt:", 0) != 0) std::abort();
  }
  const core::KnownTools tools(parsed.tools);
  // Match only has to not crash on arbitrary slices: the first 64 bytes twice, and the second
  // half.
  tools.Match(text.substr(0, 64), text.substr(0, 64), text.substr(size / 2));
  return 0;
}

int FuzzImageHashAnswer(const uint8_t* data, size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<core::ImageDigest> digest = core::ParseImageHashAnswer(output, &why);
  if (!digest) {
    if (why.empty()) std::abort();
  } else if (core::FormatImageHashAnswer(*digest) != output) {
    std::abort();
  }
  return 0;
}

int FuzzMappedFiles(const uint8_t* data, size_t size) {
  const std::string_view maps(reinterpret_cast<const char*>(data), size);
  const std::vector<core::MappedFile> files = core::ParseMappedFiles(maps);
  for (const core::MappedFile& file : files) {
    // Each mapping needs a nonzero inode and an absolute path without a newline that appears
    // verbatim in the input.
    if (file.file.inode == 0 || file.path.empty() || file.path.front() != '/' ||
        file.path.find('\n') != std::string::npos || maps.find(file.path) == std::string::npos) {
      std::abort();
    }
  }
  // The loader, every file an ELF program: the program is one of the
  // mappings, and no more than two are read to tell.
  int reads = 0;
  const core::ProgramOfProcess found = core::FindProgramOfProcess(
      core::ElfFacts{true, true, false}, core::MappedIdentity{}, files,
      [&reads](const core::MappedFile&) -> std::optional<core::ElfFacts> {
        ++reads;
        return core::ElfFacts{true, true, true};
      });
  // The loader's facts and every file's facts say ELF, so at most two files may be read.
  if (reads > 2) std::abort();
  // Unless the process runs its own image, the program found must be one of the mappings, matched
  // by both path and start.
  if (found.run != core::ProgramRun::OwnImage &&
      std::none_of(files.begin(), files.end(), [&found](const core::MappedFile& file) {
        return file.path == found.program.path && file.start == found.program.start;
      })) {
    std::abort();
  }
  return 0;
}

}  // namespace kv::fuzz
