// libarchive writes the zip; each file is read whole (the evidence files
// are small) and stored deflated under folder-name/file-name.

#include "platform/ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/ImageName.h"
#include "platform/Environment.h"

namespace kv::platform {
namespace {

bool ReadWhole(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string ArchiveFailure(archive* zip) {
  const char* text = archive_error_string(zip);
  return text != nullptr ? text : "the archive library gave no reason";
}

Status WriteEntries(archive* zip, const std::string& folder,
                    const std::vector<std::string>& names) {
  const std::string top(core::FileNameOf(folder));
  for (const std::string& name : names) {
    std::string content;
    if (!ReadWhole(JoinPath(folder, name), &content)) {
      return Status::Failure("cannot read " + JoinPath(folder, name) + " for the archive");
    }
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, (top + "/" + name).c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0600);
    archive_entry_set_mtime(entry, time(nullptr), 0);
    const bool written = archive_write_header(zip, entry) == ARCHIVE_OK &&
                         archive_write_data(zip, content.data(), content.size()) ==
                             static_cast<la_ssize_t>(content.size());
    archive_entry_free(entry);
    if (!written) return Status::Failure("cannot write the archive: " + ArchiveFailure(zip));
  }
  return {};
}

}  // namespace

Status ZipFolder(const std::string& folder, const std::vector<std::string>& names,
                 const std::string& zipPath) {
  const std::string partial = zipPath + ".partial";
  const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Failure("cannot make " + partial, errno);
  archive* zip = archive_write_new();
  Status status;
  if (archive_write_set_format_zip(zip) != ARCHIVE_OK ||
      archive_write_open_fd(zip, fd) != ARCHIVE_OK) {
    status = Status::Failure("cannot start the archive: " + ArchiveFailure(zip));
  } else {
    status = WriteEntries(zip, folder, names);
    if (archive_write_close(zip) != ARCHIVE_OK && status) {
      status = Status::Failure("cannot finish the archive: " + ArchiveFailure(zip));
    }
  }
  archive_write_free(zip);
  if (status && fsync(fd) != 0) status = Status::Failure("cannot write " + partial, errno);
  close(fd);
  if (status &&
      renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, zipPath.c_str(), RENAME_NOREPLACE) != 0) {
    status = Status::Failure("cannot put the archive at " + zipPath, errno);
  }
  if (!status) unlink(partial.c_str());
  return status;
}

}  // namespace kv::platform
