// The model of the lists: which row of which list names which connection.

#include <gtest/gtest.h>

#include "core/SeenConnections.h"

namespace kv::core {
namespace {

ListedConnection Row(const std::string& name, const std::string& id) {
  ListedConnection row;
  row.Name = name;
  row.ProcessId = id;
  row.Endpoint = "203.0.113.5:" + id;
  return row;
}

TEST(SeenConnections, EachListsRowsAsTheWindowShowsThem) {
  SeenConnections seen;
  seen.AddConnections({Row("firefox", "1"), Row("ssh", "2")});
  seen.AddLookedUpProcess("bash", "/usr/bin/bash");  // name and path lists only
  seen.AddConnections({Row("curl", "3")});
  EXPECT_EQ(seen.ConnectionCount(), 3u);
  const struct {
    int row;
    const char* connection;  // identifier and remote lists' row, "" for none
    const char* listed;      // program and path lists' row, "" for none
  } cases[] = {{0, "1", "firefox"}, {1, "2", "ssh"}, {2, "3", "bash"},
               {3, "", "curl"},     {-1, "", ""},    {4, "", ""}};
  for (const auto& c : cases) {
    const ListedConnection* connection = seen.ConnectionAt(c.row);
    const ListedConnection* listed = seen.ListedAt(c.row);
    EXPECT_EQ(connection != nullptr ? connection->ProcessId : "", c.connection) << c.row;
    EXPECT_EQ(listed != nullptr ? listed->Name : "", c.listed) << c.row;
  }
  seen.Clear();
  EXPECT_EQ(seen.ConnectionCount(), 0u);
  EXPECT_EQ(seen.ListedAt(0), nullptr);
}

}  // namespace
}  // namespace kv::core
