// Which capture may be given a verdict: the fresh report of our helper, read
// strictly.

#include <gtest/gtest.h>

#include "core/CaptureReport.h"
#include "core/CaptureState.h"

namespace kv::core {
namespace {

CaptureReport Sample() {
  CaptureReport report;
  report.lines = {
      {"", false, Holder::Process, ""},
      {"Active Connections", false, Holder::Process, ""},
      {"  TCP    10.0.0.2:1  203.0.113.5:22  ESTABLISHED  4444", true, Holder::Process, ""},
      {"  TCP    10.0.0.2:2  203.0.113.5:22  CLOSE_WAIT   0", true, Holder::None, "netns a box"},
      {"  TCP    10.0.0.2:3  203.0.113.5:22  FIN_WAIT_2   0", true, Holder::Orphan, "-"},
      {"  TCP    10.0.0.2:4  203.0.113.5:22  ESTABLISHED  0", true, Holder::Hidden, "%41"}};
  report.processes = {
      {"putty.exe", "/home/u/a dir/%x\n<b>", 4444, 99, 1000, FileIdentity{2049, 77},
       1765584000123456789},
      {std::nullopt, std::nullopt, 5, std::nullopt, std::nullopt, std::nullopt},
      {"-", "", 6, 1, 0, FileIdentity{0, 0}},
  };
  report.digest = std::string(64, 'a');
  return report;
}

bool SameReport(const CaptureReport& a, const CaptureReport& b) {
  if (a.lines.size() != b.lines.size() || a.processes.size() != b.processes.size() ||
      a.digest != b.digest) {
    return false;
  }
  for (size_t i = 0; i < a.lines.size(); ++i) {
    const CaptureLine& x = a.lines[i];
    const CaptureLine& y = b.lines[i];
    if (x.text != y.text || x.socket != y.socket || x.space != y.space ||
        (x.socket && x.holder != y.holder)) {
      return false;
    }
  }
  for (size_t i = 0; i < a.processes.size(); ++i) {
    const ProcessRow& x = a.processes[i];
    const ProcessRow& y = b.processes[i];
    if (x.Name != y.Name || x.ExecutablePath != y.ExecutablePath || x.ProcessId != y.ProcessId ||
        x.StartTime != y.StartTime || x.User != y.User || x.Image != y.Image ||
        x.ImageChanged != y.ImageChanged) {
      return false;
    }
  }
  return true;
}

TEST(CaptureReport, RoundTripsEveryFieldWhateverBytesTheNamesHold) {
  const CaptureReport report = Sample();
  const std::string text = FormatCaptureReport(report);
  EXPECT_TRUE(text.starts_with("kelvaro-capture 2\nline \nline Active Connections\nrow p - "));
  EXPECT_NE(text.find("process 4444 99 1000 2049 77 1765584000123456789 putty.exe "
                      "/home/u/a%20dir/%25x%0A<b>\n"),
            std::string::npos);
  EXPECT_NE(text.find("process 5 - - - - - - -\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("end 11\n"));
  std::string error;
  const auto parsed = ParseCaptureReport(text, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_TRUE(SameReport(*parsed, report));
}

TEST(CaptureReport, RefusesAnythingButAWholeReportOfThisVersion) {
  const std::string good = FormatCaptureReport(Sample());
  const std::string digestLine = "digest " + std::string(64, 'a') + "\n";
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"the old one-line report", "written 2049 77\n"},
      {"another version", replaced("kelvaro-capture 2", "kelvaro-capture 1")},
      {"a process line of the last version", replaced(" 1765584000123456789 ", " ")},
      {"cut short before the end", good.substr(0, good.find("end "))},
      {"cut inside a line", good.substr(0, good.size() - 3)},
      {"an end that counts wrong", replaced("end 11", "end 10")},
      {"more after the end", good + "line x\n"},
      {"a line after the processes", replaced(digestLine, "line x\n" + digestLine)},
      {"no digest", replaced(digestLine, "")},
      {"a short digest", replaced(digestLine, "digest abc\n")},
      {"an unknown holder", replaced("row p -", "row x -")},
      {"an unknown word", replaced(digestLine, "note hello\n" + digestLine)},
      {"a raw space in a path", replaced("a%20dir", "a dir")},
      {"a bad escape", replaced("%25x", "%zzx")},
      {"a process without identifier", replaced("process 5 ", "process - ")},
      {"a half image identity", replaced("process 5 - - - -", "process 5 - - 1 -")},
      {"a change time without a file", replaced("process 5 - - - - - ", "process 5 - - - - 7 ")},
      {"a carriage return", replaced("line Active", "line \rActive")},
  };
  for (const auto& [what, text] : cases) {
    std::string error;
    EXPECT_FALSE(ParseCaptureReport(text, &error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

TEST(CaptureState, OnlyAGoodCaptureYoungerThanTwoTicksIsUsable) {
  CaptureState state;
  std::string reason;
  EXPECT_EQ(state.Usable(0, &reason), nullptr);
  EXPECT_EQ(reason, "no connection list has been taken yet");

  const auto report = std::make_shared<const CaptureReport>(Sample());
  state.Finished({true, report, {}, nullptr}, 1000);
  ASSERT_NE(state.Usable(1000, &reason), nullptr);
  EXPECT_EQ(state.Usable(1000, &reason)->report, report);
  ASSERT_NE(state.Usable(3000, &reason), nullptr);  // two ticks exactly
  EXPECT_TRUE(state.Fresh(3000));
  EXPECT_EQ(state.Usable(3001, &reason), nullptr);
  EXPECT_FALSE(state.Fresh(3001));
  EXPECT_EQ(reason, "the connection list is 2 s old: no newer one could be taken");

  // A failure replaces the good capture: it is no longer this moment's.
  state.Finished({false, nullptr, "cannot replace /tmp/list.txt: Operation not permitted", nullptr},
                 4000);
  EXPECT_EQ(state.Usable(4000, &reason), nullptr);
  EXPECT_EQ(reason, "cannot replace /tmp/list.txt: Operation not permitted");
  EXPECT_FALSE(state.Fresh(4000));

  // A helper that ended well but said nothing gave no capture.
  state.Finished({true, nullptr, {}, nullptr}, 5000);
  EXPECT_EQ(state.Usable(5000, &reason), nullptr);
  EXPECT_EQ(reason, "the capture helper reported nothing");
}

}  // namespace
}  // namespace kv::core
