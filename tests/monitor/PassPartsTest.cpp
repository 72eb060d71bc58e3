// The Qt-free parts of a verification pass: reading the capture, the
// bounded log, the process index.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "monitor/CaptureReader.h"
#include "monitor/ProcessIndex.h"
#include "monitor/RunningLog.h"
#include "support/FakeProcessTable.h"
#include "support/TempDir.h"

namespace kv::monitor {
namespace {

std::vector<std::string> ReadAll(const std::string& path, bool* opened = nullptr) {
  CaptureReader reader;
  const bool ok = reader.Open(path);
  if (opened != nullptr) *opened = ok;
  std::vector<std::string> lines;
  if (!ok) return lines;
  // The way the verification reads: at least once, then until the end.
  std::string line;
  do {
    reader.ReadLine(&line);
    lines.push_back(line);
  } while (!reader.AtEnd());
  return lines;
}

std::string Write(const test::TempDir& dir, const std::string& bytes) {
  const std::string path = dir.File("list.txt");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

TEST(CaptureReader, SplitsLinesWhateverTheirEnds) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(CaptureReader::kMaxLineLength + 10000, 'x');
  const std::vector<Case> cases = {
      {"", {""}},  // an empty file is still read once
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},  // a last line without its end
      {"\r\n\r\n", {"", ""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      // An over-long line is kept cut short, and still counts as one line.
      {longLine + "\r\nnext\r\n", {longLine.substr(0, CaptureReader::kMaxLineLength), "next"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(Write(dir, c.bytes)), c.lines) << "bytes: " << c.bytes.substr(0, 40);
  }
}

TEST(CaptureReader, LinesLongerThanOneChunkAreCutAndCounted) {
  test::TempDir dir;
  // No line break for far longer than the read buffer.
  const std::string huge(3 * 1024 * 1024, 'y');
  const auto lines = ReadAll(Write(dir, "first\n" + huge + "\nlast"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), CaptureReader::kMaxLineLength);
  EXPECT_EQ(lines[2], "last");
}

TEST(CaptureReader, ReadsNothingButARegularFile) {
  test::TempDir dir;
  bool opened = true;
  ReadAll(dir.File("missing.txt"), &opened);
  EXPECT_FALSE(opened) << "missing file";

  ReadAll(dir.path(), &opened);
  EXPECT_FALSE(opened) << "directory";

  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ReadAll(fifo, &opened);  // opening it would wait for a writer forever
  EXPECT_FALSE(opened) << "fifo";

  const std::string real = Write(dir, "secret\r\n");
  const std::string link = dir.File("link");
  std::filesystem::create_symlink(real, link);
  ReadAll(link, &opened);
  EXPECT_FALSE(opened) << "symbolic link";
}

TEST(RunningLog, KeepsTheMostRecentWholeLinesAndSaysWhatChanged) {
  RunningLog log(20);
  struct Step {
    std::vector<std::string> lines;  // appended before the commit
    std::string text;                // the log after it
    bool replace;
    std::string added;
  };
  const std::vector<Step> steps = {
      {{}, "", false, ""},
      {{"one", "two"}, "\r\none\r\ntwo", false, "\r\none\r\ntwo"},
      {{"three"}, "\r\none\r\ntwo\r\nthree", false, "\r\nthree"},
      // Over the limit: whole lines go until at most half of it is left.
      {{"four"}, "\r\nfour", true, ""},
      {{"a", "b", "c", "d", "e"}, "\r\nc\r\nd\r\ne", true, ""},
      {{"f"}, "\r\nc\r\nd\r\ne\r\nf", false, "\r\nf"},
      // A line longer than half the limit cannot be kept at all.
      {{std::string(30, 'z')}, "", true, ""},
      {{""}, "\r\n", false, "\r\n"},
  };
  for (const Step& step : steps) {
    for (const auto& line : step.lines) log.Append(line);
    const RunningLog::Change change = log.Commit();
    EXPECT_EQ(log.Text(), step.text);
    EXPECT_EQ(change.replace, step.replace) << step.text;
    EXPECT_EQ(change.added, step.added) << step.text;
  }
}

TEST(RunningLog, StaysBoundedOverManyPasses) {
  RunningLog log;
  const std::string line(80, 'l');
  for (int pass = 0; pass < 50; ++pass) {
    for (int i = 0; i < 1000; ++i) log.Append(line);
    log.Commit();
    ASSERT_LE(log.Text().size(), RunningLog::kDefaultLimit);
  }
  EXPECT_GT(log.Text().size(), RunningLog::kDefaultLimit / 2 - 100);
  EXPECT_EQ(log.Text().substr(0, 2), "\r\n");
}

TEST(ProcessIndex, FindsByIdentifierText) {
  test::FakeProcessTable table;
  table.Add(884, "svchost", "/usr/bin/svchost");
  table.Add(4194303, "big", "/usr/bin/big");
  table.Add(884, "second", "/usr/bin/second");  // the first of a repeated identifier wins
  table.rows.push_back({std::string("noid"), std::nullopt, std::nullopt});
  ProcessIndex index;
  platform::PlatformError error;
  ASSERT_TRUE(index.Read(table, &error));
  EXPECT_EQ(table.reads, 1);

  struct Case {
    const char* text;
    const char* name;  // nullptr: not found
  };
  for (const Case& c :
       {Case{"884", "svchost"}, Case{" 884", "svchost"}, Case{"884 ", "svchost"},
        Case{"4194303", "big"}, Case{"885", nullptr}, Case{"", nullptr}, Case{"-884", nullptr},
        Case{"88 4", nullptr}, Case{"4294967297", nullptr}, Case{"0x374", nullptr}}) {
    const platform::ProcessRow* row = index.Find(c.text);
    if (c.name == nullptr) {
      EXPECT_EQ(row, nullptr) << c.text;
    } else {
      ASSERT_NE(row, nullptr) << c.text;
      EXPECT_EQ(row->Name, c.name) << c.text;
    }
  }
}

TEST(ProcessIndex, AFailedReadLeavesItEmpty) {
  test::FakeProcessTable table;
  table.Add(1, "init", "/sbin/init");
  ProcessIndex index;
  platform::PlatformError error;
  ASSERT_TRUE(index.Read(table, &error));
  table.failure = platform::PlatformError{13, "Permission denied"};
  EXPECT_FALSE(index.Read(table, &error));
  EXPECT_EQ(error.number, 13);
  EXPECT_EQ(index.Find("1"), nullptr);
}

}  // namespace
}  // namespace kv::monitor
