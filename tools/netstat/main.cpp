// vantrel-netstat [PATH]: the machine's TCP and UDP sockets with their
// owning processes, in the layout of `netstat -ano`. With PATH the capture
// replaces that file whole (a reader sees the previous capture or this one,
// never a part), and the helper reports on its standard output what it
// wrote, with what the file's layout cannot say: who holds each socket, its
// network namespace, each holder's identity, and the file's digest. The
// program gives its verdict on that report, never on the file, which anyone
// running as the user could rewrite once it is in place. Without PATH the
// capture goes to standard output.
//
// The sockets of every network namespace on the machine are listed
// (containers keep theirs in namespaces of their own). The tests' remote
// computers are namespaces of this machine too: run by root with
// KELVARO_CAPTURE_SCOPE=own-namespace, the helper lists its own namespace
// alone. Nobody else can narrow what it sees.
//
// The installed helper may carry the rights to see every process's sockets
// and executable (on Linux cap_dac_read_search and cap_sys_ptrace), as
// netstat -ano shows every owner. It gives them up as soon as the tables and
// identities are read: the file is written with the rights of the user who
// started it.
//
// vantrel-netstat --hash PID VOLUME INDEX: the SHA-256 of the running image
// of process PID, which must be the file VOLUME INDEX (device and inode), as
// one line (core/ImageHashAnswer.h). The program cannot open another user's
// image; the helper opens it with its rights through the process's own link
// to its executable, checks it is that file, gives the rights up and hashes
// it; where that file is the loader run as the program, it hashes the
// program the loader runs instead, and names it. A process that /proc hides
// from the user, or that no longer runs that file, is refused.

#include <stdio.h>
#include <stdlib.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CaptureReport.h"
#include "core/ImageHashAnswer.h"
#include "platform/CaptureFormat.h"
#include "platform/CommandLineProgram.h"
#include "platform/ConnectionTable.h"
#include "platform/Digest.h"
#include "platform/Files.h"
#include "platform/ImageHash.h"
#include "platform/Privileges.h"
#include "platform/ProcessIdentity.h"

namespace {

int Fail(const std::string& message) {
  fprintf(stderr, "vantrel-netstat: %s\n", message.c_str());
  return 1;
}

kv::platform::CaptureScope Scope() {
  const char* scope = getenv("KELVARO_CAPTURE_SCOPE");
  const bool own =
      scope != nullptr && std::string(scope) == "own-namespace" && kv::platform::IsPrivilegedUser();
  return own ? kv::platform::CaptureScope::OwnNamespace
             : kv::platform::CaptureScope::EveryNamespace;
}

// The identities of the processes holding a TCP socket: those are the ones
// the program lists and judges.
std::vector<kv::core::ProcessRow> Holders(const std::vector<kv::platform::SocketRow>& rows) {
  std::set<uint32_t> ids;
  for (const auto& row : rows) {
    if (row.transport == kv::platform::Transport::Tcp && row.processId != 0) {
      ids.insert(row.processId);
    }
  }
  return kv::platform::ReadProcessIdentities({ids.begin(), ids.end()});
}

int AnswerHashRequest(const std::vector<std::string>& args) {
  const std::optional<kv::core::ImageHashRequest> request =
      args.size() == 5 ? kv::core::ParseImageHashRequest(args[2], args[3], args[4]) : std::nullopt;
  if (!request) {
    fprintf(stderr, "usage: vantrel-netstat --hash PID VOLUME INDEX\n");
    return 2;
  }
  kv::platform::ProcessImageFile image;
  kv::platform::Status opened =
      kv::platform::UserMaySeeProcess(request->pid)
          ? kv::platform::OpenProcessImage(request->pid, request->file, &image)
          : kv::platform::Status::Failure("process " + std::to_string(request->pid) +
                                          " has ended or is not visible to you");
  if (const kv::platform::Status dropped = kv::platform::DropExtraPrivileges(); !dropped) {
    return Fail(dropped.text());
  }
  if (!opened) return Fail(opened.text());
  kv::core::ImageDigest digest;
  digest.key = image.Key();
  digest.state = image.State();
  digest.loadedProgram = image.LoadedProgram();
  if (const auto hashed = kv::platform::Sha256OfImage(&image, &digest.sha256); !hashed) {
    return Fail(hashed.text());
  }
  if (!kv::platform::WriteStandardOutput(kv::core::FormatImageHashAnswer(digest))) {
    return Fail("cannot write the answer to standard output");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = kv::platform::ProgramArguments(argc, argv);
  if (args.size() >= 2 && args[1] == "--hash") return AnswerHashRequest(args);
  if (args.size() > 2) {
    fprintf(stderr, "usage: vantrel-netstat [PATH] | --hash PID VOLUME INDEX\n");
    return 2;
  }
  std::vector<kv::platform::SocketRow> rows;
  const kv::platform::Status read = kv::platform::ReadConnectionTable(&rows, Scope());
  std::vector<kv::core::ProcessRow> holders;
  if (read && args.size() == 2) holders = Holders(rows);
  if (const kv::platform::Status dropped = kv::platform::DropExtraPrivileges(); !dropped) {
    return Fail(dropped.text());
  }
  if (!read) return Fail("cannot read the connection table: " + read.text());
  std::string capture;
  kv::core::CaptureReport report = kv::platform::ReportCapture(std::move(rows), &capture);
  if (args.size() == 2) {
    if (const auto status = kv::platform::WriteFileAtomically(args[1], capture); !status) {
      return Fail(status.text());
    }
    report.processes = std::move(holders);
    report.digest = kv::platform::Sha256Hex(capture);
    if (report.digest.empty()) return Fail("cannot compute the capture's digest");
    if (!kv::platform::WriteStandardOutput(kv::core::FormatCaptureReport(report))) {
      return Fail("cannot report the capture on standard output");
    }
    return 0;
  }
  if (!kv::platform::WriteStandardOutput(capture)) return Fail("cannot write to standard output");
  return 0;
}
