#pragma once
// The program a process runs through the loader (core/LoaderRun.h), found in
// /proc/PID/maps. Its file is opened by the path the maps give (in the
// process's own view of the files, a container's included, else in ours)
// and must be the file mapped (device and inode): /proc/PID/map_files,
// which would open the mapping itself, is closed to all but CAP_SYS_ADMIN. A
// program deleted or replaced since is therefore not read at all, rather
// than read as another file. (A file written to in place is the mapped one
// still, and its pages in memory are what the process reads too.)

#include <sys/stat.h>

#include <string>

#include "core/ImageHashAnswer.h"
#include "core/LoaderRun.h"
#include "platform/Status.h"

namespace kv::platform {

struct LoadedProgram {
  core::ProgramRun run = core::ProgramRun::OwnImage;
  // ThroughLoader: the program, open for reading (the caller closes it), and
  // what fstat gave of it.
  int fd = -1;
  struct stat info {};
  // ThroughLoader and ProgramNotReadable: its path as the maps give it,
  // without the kernel's " (deleted)" when its file is gone.
  std::string path;
  // ProgramNotReadable: Deleted when its name is gone, Memory for a memfd,
  // else File (another file took its name, or it may not be read); and why
  // it could not be opened (an errno, 0 when another file is there now).
  core::ImageFileState state = core::ImageFileState::File;
  int error = 0;
};

// What the process whose /proc folder is open as processFd runs, its image
// open as imageFd (image: its fstat). Maps are read only for an image that
// may be a program interpreter. A failure when they cannot be read (with
// errno).
Status FindLoadedProgram(int processFd, int imageFd, const struct stat& image,
                         LoadedProgram* program);

}  // namespace kv::platform
