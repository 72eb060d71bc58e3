#pragma once
// Where the program keeps what lasts: the journal's directory and the
// user's settings file.

#include <string>

#include "platform/Status.h"

namespace kv::platform {

// The journal's directory into *dir: on Linux $XDG_DATA_HOME/kelvaro, else
// ~/.local/share/kelvaro; on Windows %LOCALAPPDATA%\Kelvaro. Made (closed
// to everyone else) with every missing parent when missing. Refused, with
// the reason, when it is a link or no directory, belongs to another user,
// may be written by others, or when a directory on the way to it lets
// someone else put theirs in its place: the database opens its companion
// files there by name. *dir is always set.
Status JournalDirectory(std::string* dir);

// The user's settings file: on Linux $XDG_CONFIG_HOME/kelvaro/kelvaro.conf,
// else ~/.config/kelvaro/kelvaro.conf; on Windows kelvaro.conf in
// %LOCALAPPDATA%\Kelvaro. Empty when there is no home to find it in.
std::string SettingsFilePath();

}  // namespace kv::platform
