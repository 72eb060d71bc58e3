// The version resource's string table, in the first language it declares
// (\VarFileInfo\Translation), else in the usual U.S. English / Unicode one.

#include "platform/OriginalFileName.h"

#include <windows.h>

#include <vector>

#include "platform/windows/WindowsText.h"

namespace kv::platform {

std::optional<std::string> OriginalFileName(const std::string& path) {
  const std::wstring wide = Widen(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) return std::nullopt;
  struct Translation {
    WORD language;
    WORD codePage;
  };
  std::vector<Translation> tables;
  Translation* declared = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&declared), &length)) {
    tables.assign(declared, declared + length / sizeof(Translation));
  }
  tables.push_back({0x0409, 1200});
  for (const Translation& table : tables) {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring key = L"\\StringFileInfo\\";
    for (const WORD part : {table.language, table.codePage}) {
      for (int shift = 12; shift >= 0; shift -= 4) key += kHex[(part >> shift) & 15];
    }
    key += L"\\OriginalFilename";
    wchar_t* value = nullptr;
    UINT characters = 0;
    if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &characters) &&
        value != nullptr && characters > 0) {
      std::wstring name(value, characters);
      while (!name.empty() && name.back() == L'\0') name.pop_back();
      if (!name.empty()) return Narrow(name);
    }
  }
  return std::nullopt;
}

}  // namespace kv::platform
