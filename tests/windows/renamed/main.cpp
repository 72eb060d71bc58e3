// kv-wintest-renamed: a tiny program whose version resource says it was
// built as putty.exe, as a renamed copy of a known tool keeps saying. It
// waits a while (five minutes at most), so a test can find it running.

#include <windows.h>

int main() {
  Sleep(300000);
  return 0;
}
