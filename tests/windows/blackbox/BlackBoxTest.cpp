// vantrel.exe as a user meets it on Windows: started with its own TEMP and
// driven by clicks at its controls' places, the help text read back through
// the clipboard as a user would copy it.
#include <gtest/gtest.h>
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <string>

#include "platform/windows/WindowsText.h"
#include "support/WinTestSupport.h"
#include "ui/HelpText.h"

namespace kv::test {
namespace {

constexpr int kNarrowTwips = 2440;
constexpr int kWideTwips = 10820;

// Verdict colours of the window, as Windows colour values (0x00BBGGRR).
constexpr COLORREF kGreen = RGB(0, 0xC0, 0);
constexpr COLORREF kYellow = RGB(0xC0, 0xC0, 0);

// The window was drawn in twips; the scale is read off the change of width
// between the two views, so the window's border does not count.
struct Scale {
  double pixelsPerTwip;
  int X(int twips) const { return static_cast<int>(twips * pixelsPerTwip + 0.5); }
};

struct Search {
  DWORD processId;
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  if (owner == search->processId && IsWindowVisible(window) && search->caption == caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The shown top-level window of processId with that caption.
HWND FindWindowOf(DWORD processId, const wchar_t* caption, DWORD timeoutMs) {
  Search search{processId, caption};
  WaitUntil(
      [&] {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeoutMs);
  return search.found;
}

int ClientWidth(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client.right - client.left;
}

int ClientHeight(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client.bottom - client.top;
}

// A left click at a point of the window's client area, through the system's
// input queue as a mouse would make it.
void Click(HWND window, int x, int y) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(at.x * 65535.0 / (width - 1) + 0.5);
    input.mi.dy = static_cast<LONG>(at.y * 65535.0 / (height - 1) + 0.5);
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  inputs[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  inputs[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  SetForegroundWindow(window);
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof(INPUT));
    Sleep(50);
  }
}

COLORREF PixelAt(HWND window, int x, int y) {
  const HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return colour;
}

void Key(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// Ctrl+A then Ctrl+C, typed into the focused window.
void SelectAllAndCopy() {
  Key(VK_CONTROL, true);
  for (const WORD letter : {WORD{'A'}, WORD{'C'}}) {
    Key(letter, true);
    Key(letter, false);
  }
  Key(VK_CONTROL, false);
}

std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void ClearClipboard() {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

std::wstring WithoutCarriageReturns(std::wstring text) {
  std::erase(text, L'\r');
  return text;
}

// A TCP socket listening on 127.0.0.1.
class LoopbackListener {
 public:
  LoopbackListener() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
    started_ = true;
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = socket_ != INVALID_SOCKET &&
          bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(socket_, 1) == 0;
  }
  ~LoopbackListener() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  bool ok() const { return ok_; }

 private:
  bool started_ = false;
  bool ok_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

class BlackBox : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    // A start-up probe of 0.0.0.0 is never sent: the program starts offline
    // without asking any machine.
    ScopedVariable temp("TEMP", temp_.path().c_str());
    ScopedVariable reference("KV_REFERENCE_HOST", "0.0.0.0");
    program_ = std::make_unique<Child>("vantrel.exe", std::vector<std::string>{});
    ASSERT_TRUE(program_->ok()) << "vantrel.exe did not start";
  }

  TempDir temp_{"kv black box é"};
  std::unique_ptr<Child> program_;
};

TEST_F(BlackBox, StartsNarrowAndTopmostWidensPaintsAVerdictHelpsAndQuits) {
  const HWND window = FindWindowOf(program_->Id(), L"KV 3.3.1", 30000);
  ASSERT_NE(window, nullptr) << "no window captioned \"KV 3.3.1\" appeared";
  // The window shows before its load step makes it topmost and narrow: the
  // narrow view is about as wide as high, the wide one four times that.
  EXPECT_TRUE(
      WaitUntil([&] { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }, 10000))
      << "the main window is not kept on top";
  ASSERT_TRUE(WaitUntil([&] { return ClientWidth(window) < 2 * ClientHeight(window); }, 10000))
      << "the main window did not start narrow";

  // ">" widens the window; it is tall enough to be hit with a
  // rough scale.
  const int narrow = ClientWidth(window);
  const Scale rough{static_cast<double>(narrow) / kNarrowTwips};
  Click(window, rough.X(2145 + 120), rough.X(435 + 600));
  ASSERT_TRUE(WaitUntil([&] { return ClientWidth(window) > narrow; }, 10000))
      << "the window did not widen on \">\"";
  const Scale scale{static_cast<double>(ClientWidth(window) - narrow) /
                    (kWideTwips - kNarrowTwips)};
  EXPECT_NEAR(scale.pixelsPerTwip * 1440, 96, 30) << "the widths do not match the two views";

  // The capture file is in the TEMP the program was given.
  EXPECT_TRUE(WaitUntil([&] { return ReadIfThere(temp_.File("list.txt")).has_value(); }, 10000));

  // "ON" runs a verification at once: the window takes the green
  // or the yellow verdict, depending on what this machine is connected to.
  // A listening socket of the test makes sure the table has a TCP row (a
  // private network may have none at all, and an empty table is no verdict).
  const LoopbackListener listener;
  ASSERT_TRUE(listener.ok());
  Click(window, scale.X(15 + 217), scale.X(915 + 180));
  COLORREF colour = CLR_INVALID;
  WaitUntil(
      [&] {
        // The bare strip of window between "Quit" and the black panel.
        colour = PixelAt(window, scale.X(1000), scale.X(1680));
        return colour == kGreen || colour == kYellow;
      },
      10000);
  EXPECT_TRUE(colour == kGreen || colour == kYellow) << "window colour " << std::hex << colour;

  // "?" opens the help window; its text, copied as a user copies
  // it, is the French text with its accents.
  Click(window, scale.X(10290 + 210), scale.X(1980 + 142));
  const HWND help = FindWindowOf(program_->Id(), L"Help", 10000);
  ASSERT_NE(help, nullptr) << "no help window appeared on \"?\"";
  ClearClipboard();
  std::optional<std::wstring> copied;
  WaitUntil(
      [&] {
        SetForegroundWindow(help);
        // Into the lower part of the help text, below the topmost main window.
        Click(help, scale.X(45 + 2000), scale.X(1845 + 4800));
        Sleep(100);
        SelectAllAndCopy();
        Sleep(100);
        copied = ClipboardText();
        return copied.has_value();
      },
      10000);
  ASSERT_TRUE(copied.has_value()) << "nothing could be copied from the help text";
  EXPECT_EQ(WithoutCarriageReturns(*copied),
            WithoutCarriageReturns(platform::Widen(ui::kHelpText)));

  // "Quit" (wide view) ends the program.
  Click(window, scale.X(10275 + 217), scale.X(2265 + 157));
  EXPECT_TRUE(program_->Wait(5000).has_value()) << "vantrel.exe still runs after Quit";
}

}  // namespace
}  // namespace kv::test
