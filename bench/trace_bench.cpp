// Route trace speed: TraceRoute against `traceroute -I -n -q 1` over the same
// path of test hosts in network namespaces (client, four routers, target),
// both run inside the client, alternately, several times; medians shown.
//
// TraceRoute runs in this process and also looks up each hop's name (from the
// client's hosts file); traceroute is a program started for each run, so the
// cost of starting a program alone is shown beside them.

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/EchoService.h"
#include "platform/MessageBox.h"
#include "platform/NameService.h"
#include "probe/Pinger.h"

#if __has_include("support/RoutePath.h")
#include "support/RoutePath.h"
#define KV_HAVE_TEST_HOSTS 1
#endif

namespace {

using kv::bench::Clock;
using kv::bench::Median;
using kv::bench::Milliseconds;
constexpr int kRuns = 15;
constexpr int kRouters = 4;

class CountingList : public kv::probe::TraceList {
 public:
  void Clear() override { rows.clear(); }
  void SetFontName(const std::string&) override {}
  void AddItem(const std::string& row) override { rows.push_back(row); }
  void SetListIndex(int) override {}
  void Yield() override {}
  bool StopRequested() const override { return false; }
  std::vector<std::string> rows;
};

class NoMessages : public kv::platform::MessageBoxService {
 public:
  void Show(const std::string& text, const std::string&, kv::platform::MessageIcon) override {
    fprintf(stderr, "message: %s\n", text.c_str());
  }
};

}  // namespace

int main() {
#ifndef KV_HAVE_TEST_HOSTS
  printf("trace_bench: skipped, built without the test support (network namespaces)\n");
  return 0;
#else
  std::string why;
  if (!kv::test::Netns::Available(&why)) {
    printf("trace_bench: skipped, %s\n", why.c_str());
    return 0;
  }
  kv::test::Netns net;
  const kv::test::RoutePath path = kv::test::BuildRoutePath(net, kRouters);
  if (!net.ok()) {
    fprintf(stderr, "trace_bench: cannot build the path: %s\n", net.error().c_str());
    return 1;
  }
  auto echo = kv::platform::MakeEchoService();
  auto names = kv::platform::MakeNameService();
  NoMessages messages;
  kv::probe::Pinger pinger(*echo, *names, messages);
  const std::vector<std::string> traceroute = {"traceroute", "-I", "-n",
                                               "-q",         "1",  path.targetAddress};

  std::vector<double> ours, theirs, startOnly;
  size_t ourRows = 0;
  std::string output;
  for (int run = 0; run <= kRuns; ++run) {  // run 0 warms up and is not counted
    CountingList list;
    Clock::time_point start = Clock::now();
    net.RunIn("client", [&] { pinger.TraceRoute(path.targetAddress, 50, list); });
    const double ourMs = Milliseconds(Clock::now() - start);
    ourRows = list.rows.size();

    start = Clock::now();
    const int status = net.Exec("client", traceroute, &output);
    const double theirMs = Milliseconds(Clock::now() - start);
    if (status != 0) {
      fprintf(stderr, "trace_bench: traceroute failed: %s\n", output.c_str());
      return 1;
    }

    start = Clock::now();
    net.Exec("client", {"true"});
    const double startMs = Milliseconds(Clock::now() - start);
    if (run > 0) {
      ours.push_back(ourMs);
      theirs.push_back(theirMs);
      startOnly.push_back(startMs);
    }
  }
  const size_t hops = path.routers.size() + 1;
  if (ourRows != hops) {
    fprintf(stderr, "trace_bench: TraceRoute gave %zu rows for %zu hops\n", ourRows, hops);
    return 1;
  }
  const double ourMedian = Median(ours);
  const double theirMedian = Median(theirs);
  printf("route trace over %zu hops in network namespaces, median of %d runs\n", hops, kRuns);
  printf("  TraceRoute (ours, with names)      %8.3f ms\n", ourMedian);
  printf("  traceroute -I -n -q 1 (reference)  %8.3f ms\n", theirMedian);
  printf("  starting a program alone (true)    %8.3f ms\n", Median(startOnly));
  printf("  ratio ours / reference             %8.2f\n", ourMedian / theirMedian);
  return 0;
#endif
}
