#include "ui/Colors.h"
#include "ui/Form10.h"
#include "ui/Layouts.h"

namespace kv::ui {

const WindowSpec kForm10Window{"Kelvaro - Forensic", 8805, 2325, 2970, 2325, kMsSansSerif825};

std::vector<ControlLayout> Form10Controls(Form10& f) {
  constexpr uint32_t none = kNoColor;
  constexpr uint32_t black = Rgb(0, 0, 0);
  constexpr uint32_t white = Rgb(255, 255, 255);
  // Make(member), name, container, {left, top, width, height}, caption or text,
  // state, back colour, text colour, font, tab index. The first row lies on top.
  // clang-format off
  return {
      {Make(f.Command4), "Command4", nullptr, {8235, 1290, 555, 555}, "save  Log", 0, none, none, kWindowFont, 18},
      {Make(f.Command3), "Command3", nullptr, {60, 15, 1095, 285}, "start", 0, none, none, kWindowFont, 15},
      {Make(f.Command2), "Command2", nullptr, {8235, 1890, 570, 420}, "Quit", 0, none, none, kMsSansSerif825Bold, 12},
      {Make(f.List1), "List1", nullptr, {-15, 345, 8220, 1980}, "", 0, black, white, kWindowFont, 4},
      {Make(f.Text2), "Text2", nullptr, {5955, 0, 2850, 360}, "LET US MAKE SAFE INTERNET*", 0, black, white, kComicSans825Bold, 11},
      {Make(f.Command1), "Command1", nullptr, {105, 285, 5430, 375}, "Trace the way used by this remote connection on to reach your computer", kHidden, none, none, kWindowFont, 10},
      {Make(f.Cmd_IPDNS), "Cmd_IPDNS", nullptr, {4470, 480, 1215, 375}, "IP et DNS", kHidden, none, none, kWindowFont, 8},
      {Make(f.CommandTrace), "CommandTrace", nullptr, {5055, 765, 1215, 375}, "Traceroute", kHidden, none, none, kWindowFont, 5},
      {Make(f.Cmd_DoPing), "Cmd_DoPing", nullptr, {3900, 720, 1095, 375}, "Pinger", kHidden, none, none, kWindowFont, 1},
      {Make(f.TextIP), "TextIP", nullptr, {6030, -60, 1695, 240}, "127.0.0.1", kHidden, none, none, kWindowFont, 0},
      {Make(f.Picture1), "Picture1", nullptr, {6675, 360, 2145, 885}, "", kPictureBox | kLogo, none, none, kWindowFont, 16},
      {Make(f.Label12), "Label12", "Picture1", {105, 240, 1440, 645}, "Label12", 0, black, none, kWindowFont, 17},
      {Make(f.Label6), "Label6", nullptr, {2490, 45, 4170, 225}, "Label6", 0, none, none, kMsSansSerif825Bold, 13},
      {Make(f.Label7), "Label7", nullptr, {1515, 45, 1365, 195}, "My computer", 0, none, none, kWindowFont, 14},
      {Make(f.Label5), "Label5", nullptr, {60, 465, 4125, 195}, "Name of the Intruder /Hacker /Remote server:", 0, none, none, kWindowFont, 9},
      {Make(f.Label4), "Label4", nullptr, {60, 705, 7425, 465}, "", 0, black, white, kSystem975Bold, 7},
      {Make(f.Label3), "Label3", nullptr, {3360, 1005, 1455, 255}, "", kHidden, none, none, kWindowFont, 6},
      {Make(f.Label2), "Label2", nullptr, {7200, 780, 1815, 255}, "IP ou nom de domaine :", kHidden, none, none, kWindowFont, 3},
      {Make(f.Label1), "Label1", nullptr, {5535, 1035, 735, 255}, "", kHidden | kAlignRight, none, none, kWindowFont, 2},
  };
  // clang-format on
}

}  // namespace kv::ui
