// Windows keeps no list of which installer put which file where; what vouches
// for a program there is its signature: embedded in the file (Authenticode),
// or, for most of Windows' own programs, in a signed catalog that records
// the file's hash. A program signed neither way is the one to look at.
// Revocation is not checked: that would go to the network.

#include "platform/InstalledFiles.h"

// windows.h first.
// clang-format off
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#include <mscat.h>
// clang-format on

#include <vector>

#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

bool Verify(WINTRUST_DATA* data) {
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  data->cbStruct = sizeof *data;
  data->dwUIChoice = WTD_UI_NONE;
  data->fdwRevocationChecks = WTD_REVOKE_NONE;
  data->dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  data->dwStateAction = WTD_STATEACTION_VERIFY;
  const LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, data);
  data->dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, data);
  return result == ERROR_SUCCESS;
}

bool EmbeddedSignatureValid(const std::wstring& path) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  return Verify(&data);
}

bool CatalogSignatureValid(const std::wstring& path) {
  HCATADMIN admin = nullptr;
  if (!CryptCATAdminAcquireContext(&admin, nullptr, 0)) return false;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  bool valid = false;
  DWORD size = 0;
  if (file != INVALID_HANDLE_VALUE &&
      !CryptCATAdminCalcHashFromFileHandle(file, &size, nullptr, 0) && size > 0) {
    std::vector<BYTE> hash(size);
    if (CryptCATAdminCalcHashFromFileHandle(file, &size, hash.data(), 0)) {
      HCATINFO catalog = CryptCATAdminEnumCatalogFromHash(admin, hash.data(), size, 0, nullptr);
      CATALOG_INFO info{};
      info.cbStruct = sizeof info;
      if (catalog != nullptr && CryptCATCatalogInfoFromContext(catalog, &info, 0)) {
        std::wstring tag;
        static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
        for (const BYTE b : hash) {
          tag += kHex[b >> 4];
          tag += kHex[b & 15];
        }
        WINTRUST_CATALOG_INFO member{};
        member.cbStruct = sizeof member;
        member.pcwszCatalogFilePath = info.wszCatalogFile;
        member.pcwszMemberFilePath = path.c_str();
        member.pcwszMemberTag = tag.c_str();
        member.pbCalculatedFileHash = hash.data();
        member.cbCalculatedFileHash = size;
        member.hMemberFile = file;
        WINTRUST_DATA data{};
        data.dwUnionChoice = WTD_CHOICE_CATALOG;
        data.pCatalog = &member;
        valid = Verify(&data);
      }
      if (catalog != nullptr) CryptCATAdminReleaseCatalogContext(admin, catalog, 0);
    }
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  CryptCATAdminReleaseContext(admin, 0);
  return valid;
}

class Signatures : public InstalledFiles {
 public:
  InstalledState Check(const std::string& path, const core::FileIdentity&) const override {
    const std::wstring wide = Widen(path);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return InstalledState::Unknown;
    return EmbeddedSignatureValid(wide) || CatalogSignatureValid(wide) ? InstalledState::Installed
                                                                       : InstalledState::Unsigned;
  }
  size_t FileCount() const override { return 0; }
};

}  // namespace

Status LoadInstalledFiles(const std::string&, std::unique_ptr<InstalledFiles>* files) {
  *files = std::make_unique<Signatures>();
  return {};
}

}  // namespace kv::platform
