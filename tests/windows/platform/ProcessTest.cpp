// The process table (WMI) and the kill service on real processes: children
// of the test running kv-wintest-child.exe. Kill goes through the program's
// own rule: the identifier must still name the process listed, by its start
// time.
#include <gtest/gtest.h>

#include <algorithm>

#include "actions/ProcessKill.h"
#include "platform/ProcessControl.h"
#include "platform/ProcessTable.h"
#include "support/WinTestSupport.h"

namespace kv::platform {
namespace {

using test::Child;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

std::optional<ProcessRow> FindRow(uint32_t processId) {
  std::vector<ProcessRow> rows;
  if (const Status listed = MakeProcessTable()->ListProcesses(&rows); !listed) {
    ADD_FAILURE() << "Error " << listed.number() << " (" << listed.text() << ")";
    return std::nullopt;
  }
  for (const ProcessRow& row : rows) {
    if (row.ProcessId == processId) return row;
  }
  return std::nullopt;
}

TEST(ProcessTable, ListsAChildWithItsNameAndPathAndItselfToo) {
  Child child("kv-wintest-child.exe", {});
  ASSERT_TRUE(child.ok());
  const std::optional<ProcessRow> row = FindRow(child.Id());
  ASSERT_TRUE(row.has_value()) << "process " << child.Id() << " is not listed";
  EXPECT_EQ(row->Name, "kv-wintest-child.exe");
  // Wine's WMI gives no ExecutablePath; the process itself is asked then.
  ASSERT_TRUE(row->ExecutablePath.has_value());
  EXPECT_EQ(Lower(*row->ExecutablePath),
            Lower(test::ProgramDirectory() + "\\kv-wintest-child.exe"));

  EXPECT_TRUE(row->StartTime.has_value());

  const std::optional<ProcessRow> self = FindRow(GetCurrentProcessId());
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->Name, "kv_wintest_platform.exe");
}

TEST(ProcessTable, AnEndedProcessIsNoLongerListed) {
  Child child("kv-wintest-child.exe", {});
  ASSERT_TRUE(child.ok());
  TerminateProcess(child.Handle(), 1);
  ASSERT_TRUE(child.Wait(5000).has_value());
  // The test still holds a handle, so the identifier is not given to another
  // process meanwhile.
  EXPECT_FALSE(FindRow(child.Id()).has_value());
}

TEST(ProcessControl, TheListedProcessIsKilledAndAReusedIdentifierIsNot) {
  Child child("kv-wintest-child.exe", {});
  ASSERT_TRUE(child.ok());
  const std::optional<ProcessRow> row = FindRow(child.Id());
  ASSERT_TRUE(row.has_value() && row->StartTime.has_value());
  const auto control = MakeProcessControl();
  const int32_t id = static_cast<int32_t>(child.Id());
  {
    const auto process = control->Open(id);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->StartTime(), row->StartTime) << "the table and the handle disagree";
  }
  // The identifier now names a process started at another time: one that
  // took the identifier of the process listed. Nothing is terminated.
  for (const std::optional<uint64_t> other :
       {std::optional<uint64_t>(*row->StartTime + 1), std::optional<uint64_t>()}) {
    EXPECT_EQ(actions::KillProcessById(*control, id, other), actions::KillOutcome::Gone);
    EXPECT_FALSE(child.Wait(0).has_value()) << "the child was ended";
  }
  EXPECT_EQ(actions::KillProcessById(*control, id, row->StartTime), actions::KillOutcome::Done);
  EXPECT_EQ(child.Wait(5000), 1u) << "the child did not end with the code of a termination";
}

TEST(ProcessControl, AnEndedProcessCannotBeOpenedEvenWhileItsObjectLives) {
  Child child("kv-wintest-child.exe", {});
  ASSERT_TRUE(child.ok());
  TerminateProcess(child.Handle(), 7);
  ASSERT_EQ(child.Wait(5000), 7u);
  // Our handle keeps the process object: opening it would succeed, but it
  // is no running process.
  OpenFailure why = OpenFailure::Refused;
  EXPECT_EQ(MakeProcessControl()->Open(static_cast<int32_t>(child.Id()), &why), nullptr);
  EXPECT_EQ(why, OpenFailure::Ended);
}

TEST(ProcessControl, AHandleKeepsReferringToItsOwnProcess) {
  Child child("kv-wintest-child.exe", {});
  ASSERT_TRUE(child.ok());
  const auto process = MakeProcessControl()->Open(static_cast<int32_t>(child.Id()));
  ASSERT_NE(process, nullptr);
  // Ended by someone else after it was opened: the handle still refers to
  // that process, never to one that took its identifier since.
  TerminateProcess(child.Handle(), 3);
  ASSERT_EQ(child.Wait(5000), 3u);
  EXPECT_EQ(process->StartTime(), std::nullopt) << "an ended process has no start time";
  process->Terminate();
  EXPECT_EQ(child.Wait(0), 3u) << "a second termination changed the ended process";
}

TEST(ProcessControl, IdentifiersOfNoUserProcessAreNeverOpened) {
  for (const int32_t processId : {0, -1, -4}) {
    EXPECT_EQ(MakeProcessControl()->Open(processId), nullptr) << processId;
  }
}

}  // namespace
}  // namespace kv::platform
