#include "core/UtcTime.h"

#include <chrono>
#include <cstdio>

namespace kv::core {
namespace {

struct Parts {
  int year;
  unsigned month, day, hour, minute, second;
};

Parts PartsOf(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          static_cast<unsigned>(time.hours().count()),
          static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count())};
}

std::string Format(const char* layout, int64_t seconds) {
  const Parts p = PartsOf(seconds);
  char text[48];
  std::snprintf(text, sizeof text, layout, p.year, p.month, p.day, p.hour, p.minute, p.second);
  return text;
}

bool Digits(std::string_view text, size_t at, size_t count, unsigned* value) {
  *value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

}  // namespace

std::string UtcText(int64_t seconds) { return Format("%04d-%02u-%02uT%02u:%02u:%02uZ", seconds); }

std::string UtcCompactText(int64_t seconds) {
  return Format("%04d%02u%02uT%02u%02u%02uZ", seconds);
}

bool ParseUtcText(std::string_view text, int64_t* seconds) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  unsigned year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) ||
      !Digits(text, 17, 2, &second) || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{static_cast<int>(year)}, std::chrono::month{month},
                            std::chrono::day{day}};
  if (!date.ok()) return false;
  *seconds = sys_days{date}.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

}  // namespace kv::core
