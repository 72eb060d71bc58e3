// The exports are read back by Python's own csv and json modules: what a
// spreadsheet or a tool would make of them, not what our writer thinks.

#include <gtest/gtest.h>

#include <fstream>

#include "core/CsvText.h"
#include "core/JournalExport.h"
#include "core/JsonText.h"
#include "core/UtcTime.h"
#include "support/TempDir.h"
#include "support/XServer.h"

namespace kv::core {
namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

bool HavePython() {
  int status = -1;
  test::RunCommand("python3 -c 'import csv, json' 2>/dev/null", &status);
  return status == 0;
}

// Runs a Python script on file; what it printed.
std::string Python(const std::string& script, const std::string& file) {
  int status = -1;
  const std::string out =
      test::RunCommand("python3 -c '" + script + "' '" + file + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names an intruder could choose, each with what a reader must get back.
struct CellCase {
  const char* what;
  std::string program;
  std::string csvReadsAs;   // the cell as the csv module reads it
  std::string jsonReadsAs;  // the string as the json module reads it
};

const std::vector<CellCase> kCells = {
    {"plain", "firefox", "firefox", "firefox"},
    {"a formula", "=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")",
     "=HYPERLINK(\"http://x\")"},
    {"plus", "+1+1", "'+1+1", "+1+1"},
    {"minus", "-2+3", "'-2+3", "-2+3"},
    {"at", "@SUM(A1)", "'@SUM(A1)", "@SUM(A1)"},
    {"comma and quote", "a,\"b\"", "a,\"b\"", "a,\"b\""},
    {"line ends", "one\r\ntwo\nthree", "one\r\ntwo\nthree", "one\r\ntwo\nthree"},
    {"control characters",
     std::string("esc\x1b"
                 "bell\x07nul",
                 12) +
         std::string(1, '\0') + "end",
     std::string("esc\x1b"
                 "bell\x07nul",
                 12) +
         std::string(1, '\0') + "end",
     std::string("esc\x1b"
                 "bell\x07nul",
                 12) +
         std::string(1, '\0') + "end"},
    {"invalid UTF-8", "bad\xff\xc3(", "bad\xff\xc3(", "bad\xef\xbf\xbd\xef\xbf\xbd("},
    {"line separator", "a\xe2\x80\xa8z", "a\xe2\x80\xa8z", "a\xe2\x80\xa8z"},
    {"quote and backslash", "C:\\x\"y", "C:\\x\"y", "C:\\x\"y"},
};

std::vector<JournalRow> RowsOfCells() {
  std::vector<JournalRow> rows;
  for (const CellCase& c : kCells) {
    JournalRow row;
    row.firstSeen = UtcText(1'800'000'000);
    row.lastSeen = UtcText(1'800'000'060);
    row.record.program = c.program;
    row.record.path = "/usr/bin/" + c.program;
    row.record.pid = 4242;
    row.record.processStart = 987654321;
    row.record.remoteAddress = "203.0.113.9";
    row.record.remotePort = 443;
    row.record.localPort = 50000;
    row.record.suspicious = true;
    row.connections = 700;
    rows.push_back(row);
  }
  return rows;
}

TEST(JournalExport, CsvReadsBackWithEveryCellAsWrittenAndFormulasDisarmed) {
  if (!HavePython()) GTEST_SKIP() << "python3 with its csv module is needed to read the CSV back";
  test::TempDir dir("kv csv");
  const std::string file = dir.File("journal.csv");
  WriteFile(file, JournalCsv(RowsOfCells()));
  // Each record as its cells' bytes in hex, one record a line.
  const std::string out = Python(
      "import csv, sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\", errors=\"surrogateescape\") as f:\n"
      "  for r in csv.reader(f, strict=True):\n"
      "    print(\" \".join(c.encode(\"utf-8\", \"surrogateescape\").hex() for c in r))\n",
      file);
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  ASSERT_EQ(lines.size(), kCells.size() + 1) << out;
  std::string header;
  for (const char* column : kJournalColumns) header += (header.empty() ? "" : " ") + Hex(column);
  EXPECT_EQ(lines[0], header);
  for (size_t i = 0; i < kCells.size(); ++i) {
    const std::string expected = Hex(UtcText(1'800'000'000)) + " " + Hex(UtcText(1'800'000'060)) +
                                 " " + Hex(kCells[i].csvReadsAs) + " ";
    EXPECT_EQ(lines[i + 1].substr(0, expected.size()), expected) << kCells[i].what;
    EXPECT_NE(lines[i + 1].find(" " + Hex("700")), std::string::npos) << kCells[i].what;
  }
}

TEST(JournalExport, JsonLinesParseWithEveryStringAsWritten) {
  if (!HavePython())
    GTEST_SKIP() << "python3 with its json module is needed to read the lines back";
  test::TempDir dir("kv json");
  const std::string file = dir.File("journal.jsonl");
  const std::string text = JournalJsonLines(RowsOfCells());
  WriteFile(file, text);
  // One JSON object per line: no raw line end may hide inside a string.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kCells.size()));
  const std::string out = Python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
      "  o = json.loads(line)\n"
      "  assert o[\"pid\"] == 4242 and o[\"connections\"] == 700 and o[\"suspicious\"] is True\n"
      "  assert o[\"ended\"] is False and o[\"direction\"] == \"out\" and o[\"seen_by\"] == "
      "\"check\"\n"
      "  print(o[\"program\"].encode(\"utf-8\").hex())\n",
      file);
  std::string expected;
  for (const CellCase& c : kCells) expected += Hex(c.jsonReadsAs) + "\n";
  EXPECT_EQ(out, expected);
}

TEST(JournalExport, CsvCellsQuoteOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvCell("plain text"), "plain text");
  EXPECT_EQ(CsvCell(""), "");
  EXPECT_EQ(CsvCell("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(CsvCell("=1,2"), "\"'=1,2\"");
  EXPECT_EQ(CsvCell("1-2"), "1-2");  // only a leading sign can start a formula
  EXPECT_EQ(CsvRecord({"a", "b,c"}), "a,\"b,c\"\r\n");
}

TEST(UtcTime, WritesAndReadsIso8601) {
  struct Case {
    int64_t seconds;
    const char* text;
    const char* compact;
  };
  for (const Case& c : {Case{0, "1970-01-01T00:00:00Z", "19700101T000000Z"},
                        Case{951782400, "2000-02-29T00:00:00Z", "20000229T000000Z"},
                        Case{1'797'176'542, "2026-12-13T15:42:22Z", "20261213T154222Z"},
                        Case{-1, "1969-12-31T23:59:59Z", "19691231T235959Z"}}) {
    EXPECT_EQ(UtcText(c.seconds), c.text);
    EXPECT_EQ(UtcCompactText(c.seconds), c.compact);
    int64_t back = 0;
    EXPECT_TRUE(ParseUtcText(c.text, &back)) << c.text;
    EXPECT_EQ(back, c.seconds);
  }
  int64_t ignored = 0;
  for (const char* bad : {"2026-02-30T00:00:00Z", "2026-12-13T24:00:00Z", "2026-12-13 15:42:22Z",
                          "2026-12-13T15:42:22", ""}) {
    EXPECT_FALSE(ParseUtcText(bad, &ignored)) << bad;
  }
}

}  // namespace
}  // namespace kv::core
