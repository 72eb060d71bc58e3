// The evidence's start time and command line, read of a real process: the
// start in UTC as the clock saw the process begin, the arguments apart, and
// the reason in their place for a process that ended or whose identifier a
// later process holds.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include "core/UtcTime.h"
#include "platform/ProcessDetails.h"
#include "platform/ProcessIdentity.h"
#include "support/ChildProcess.h"

namespace kv::platform {
namespace {

std::optional<uint64_t> StartOf(pid_t pid) {
  const auto rows = ReadProcessIdentities({static_cast<uint32_t>(pid)});
  return rows.empty() ? std::nullopt : rows.front().StartTime;
}

TEST(ProcessDetails, ARunningProcessHasItsStartInUtcAndItsArgumentsApart) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  test::ChildProcess child;  // sleep 300
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  const std::optional<uint64_t> start = StartOf(child.Id());
  ASSERT_TRUE(start.has_value());
  const ProcessDetails details = ReadProcessDetails(static_cast<uint32_t>(child.Id()), start);
  ASSERT_TRUE(details.startTime.has_value()) << details.startTimeProblem;
  int64_t started = 0;
  ASSERT_TRUE(core::ParseUtcText(*details.startTime, &started)) << *details.startTime;
  // The boot time is given to the second, the start in clock ticks.
  EXPECT_GE(started, before - 2) << *details.startTime;
  EXPECT_LE(started, after + 2) << *details.startTime;
  ASSERT_TRUE(details.commandLine.has_value()) << details.commandLineProblem;
  EXPECT_EQ(*details.commandLine, (std::vector<std::string>{"sleep", "300"}));
}

TEST(ProcessDetails, WhatCannotBeReadSaysWhy) {
  test::ChildProcess child;
  const auto pid = static_cast<uint32_t>(child.Id());
  const std::optional<uint64_t> start = StartOf(child.Id());
  ASSERT_TRUE(start.has_value());
  // Another process under the same identifier: its start tells them apart.
  ProcessDetails other = ReadProcessDetails(pid, *start + 1);
  EXPECT_FALSE(other.commandLine.has_value());
  EXPECT_NE(other.commandLineProblem.find("another"), std::string::npos)
      << other.commandLineProblem;
  EXPECT_TRUE(other.startTime.has_value()) << "the start is known without the process";
  // No start from the capture: neither can be given.
  ProcessDetails unknown = ReadProcessDetails(pid, std::nullopt);
  EXPECT_FALSE(unknown.startTime.has_value());
  EXPECT_FALSE(unknown.commandLine.has_value());
  EXPECT_NE(unknown.startTimeProblem.find("start"), std::string::npos);
  // Ended and reaped: its start is still known, its command line is gone.
  kill(child.Id(), SIGKILL);
  child.Reap();
  ProcessDetails ended = ReadProcessDetails(pid, start);
  EXPECT_TRUE(ended.startTime.has_value());
  EXPECT_FALSE(ended.commandLine.has_value());
  EXPECT_NE(ended.commandLineProblem.find("ended"), std::string::npos) << ended.commandLineProblem;
}

}  // namespace
}  // namespace kv::platform
