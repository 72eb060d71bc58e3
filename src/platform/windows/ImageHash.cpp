// The image a process runs, by the path the process itself gives
// (QueryFullProcessImageNameW), opened for reading with every sharing mode
// and checked to be the file expected. A running image cannot be deleted or
// replaced on Windows, so its path names it. The digest is streamed through
// CNG in 1 MiB blocks.

#include "platform/ImageHash.h"

// windows.h first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <vector>

#include "core/Hex.h"
#include "platform/windows/ProcessImage.h"
#include "platform/windows/WindowsText.h"

namespace kv::platform {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE OpenForReading(const std::string& path) {
  return CreateFileW(Widen(path).c_str(), GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool KeyOf(HANDLE file, core::ImageKey* key) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  key->file = {info.dwVolumeSerialNumber,
               (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  key->size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  key->changeTime = basic.ChangeTime.QuadPart;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The capture gives no image identity on Windows: none expected is any file.
bool IsExpected(const core::FileIdentity& file, const core::FileIdentity& expected) {
  return (expected.volume == 0 && expected.index == 0) || file == expected;
}

Status DigestOfHandle(HANDLE file, LPCWSTR algorithmName, std::string* hex, uint64_t* bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, algorithmName, nullptr, 0))) {
    return Status::Failure("cannot start a digest (CNG)");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD length = 0;
  ULONG got = 0;
  bool done = BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH,
                                               reinterpret_cast<PUCHAR>(&length), sizeof length,
                                               &got, 0)) &&
              BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  LARGE_INTEGER start{};
  done = done && SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  std::vector<unsigned char> block(1 << 20);
  uint64_t total = 0;
  DWORD readError = 0;
  while (done) {
    DWORD read = 0;
    if (!ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr)) {
      readError = GetLastError();
      done = false;
      break;
    }
    if (read == 0) break;
    done = BCRYPT_SUCCESS(BCryptHashData(hash, block.data(), read, 0));
    total += read;
  }
  std::vector<unsigned char> digest(length);
  done = done && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), length, 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (readError != 0) return SystemFailure("cannot read", readError);
  if (!done) return Status::Failure("cannot compute a digest (CNG)");
  *hex = core::HexText(digest.data(), digest.size());
  if (bytes != nullptr) *bytes = total;
  return {};
}

Status DigestOfImage(ProcessImageFile* file, HANDLE handle, LPCWSTR algorithm, std::string* hex) {
  if (!file->IsOpen()) return Status::Failure("the image is not open");
  uint64_t bytes = 0;
  if (Status read = DigestOfHandle(handle, algorithm, hex, &bytes); !read) return read;
  core::ImageKey after;
  if (!KeyOf(handle, &after) || !(after == file->Key()) || bytes != file->Key().size) {
    hex->clear();
    return Status::Failure("the image changed while it was read");
  }
  return {};
}

}  // namespace

void ProcessImageFile::Close() {
  if (handle_ != kClosed) CloseHandle(AsHandle(handle_));
  handle_ = kClosed;
}

Status OpenProcessImage(uint32_t pid, const core::FileIdentity& expected, ProcessImageFile* file) {
  *file = ProcessImageFile();
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER) {
      return Status::Failure("process " + std::to_string(pid) + " has ended",
                             static_cast<int>(error));
    }
    return SystemFailure("cannot open process " + std::to_string(pid), error);
  }
  const std::optional<std::string> path = ImagePathOf(process);
  CloseHandle(process);
  if (!path) return Status::Failure("process " + std::to_string(pid) + " names no image");
  const HANDLE handle = OpenForReading(*path);
  if (handle == INVALID_HANDLE_VALUE) return SystemFailure("cannot open " + *path, GetLastError());
  file->handle_ = reinterpret_cast<intptr_t>(handle);
  if (!KeyOf(handle, &file->key_)) {
    file->Close();
    return Status::Failure("the image of process " + std::to_string(pid) + " is no regular file");
  }
  if (!IsExpected(file->key_.file, expected)) {
    file->Close();
    return Status::Failure("process " + std::to_string(pid) +
                           " no longer runs the image it was listed with");
  }
  file->state_ = core::ImageFileState::File;
  return {};
}

Status Sha256OfImage(ProcessImageFile* file, std::string* hex) {
  return DigestOfImage(file, AsHandle(file->handle_), BCRYPT_SHA256_ALGORITHM, hex);
}

Status Md5OfImage(ProcessImageFile* file, std::string* hex) {
  return DigestOfImage(file, AsHandle(file->handle_), BCRYPT_MD5_ALGORITHM, hex);
}

Status ReadImageKeyByPath(const std::string& path, const core::FileIdentity& expected,
                          core::ImageKey* key) {
  const HANDLE handle = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return SystemFailure("cannot look at " + path, GetLastError());
  core::ImageKey found;
  const bool known = KeyOf(handle, &found);
  CloseHandle(handle);
  if (!known || !IsExpected(found.file, expected)) {
    return Status::Failure(path + " is no longer the file listed");
  }
  *key = found;
  return {};
}

Status Sha256OfFile(const std::string& path, std::string* hex) {
  const HANDLE handle = OpenForReading(path);
  if (handle == INVALID_HANDLE_VALUE) return SystemFailure("cannot open " + path, GetLastError());
  Status status = DigestOfHandle(handle, BCRYPT_SHA256_ALGORITHM, hex, nullptr);
  CloseHandle(handle);
  return status;
}

bool AccessDenied(const Status& status) {
  return !status && status.number() == static_cast<int>(ERROR_ACCESS_DENIED);
}

// Windows hides no process from a user the way hidepid does.
bool UserMaySeeProcess(uint32_t) { return true; }

}  // namespace kv::platform
