#pragma once
// The bodies of the fuzz targets. libFuzzer drives them in the fuzz build;
// the regression test replays every saved input through them in the normal
// build, so a crash found once stays found.

#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Any line of a capture file cuts without a crash, and a row called
// established holds what the verification relies on.
int FuzzCaptureRow(const uint8_t* data, size_t size);
// Lines of /proc/net/tcp, tcp6, udp and udp6 (the first byte picks which).
int FuzzProcNet(const uint8_t* data, size_t size);
// Whatever arrives on an ICMP socket: a reply, an error report, garbage.
int FuzzIcmpReply(const uint8_t* data, size_t size);
// Whatever the program writes to the privileged echo helper: a request it
// takes must be one it could have been sent (it formats back to the same
// line), to a unicast address, within the limits.
int FuzzEchoRequest(const uint8_t* data, size_t size);
// A name from outside (a process or host name, any bytes) made fit to show:
// always valid UTF-8, one line, no control or format character left, and a
// text that needed no escape comes back unchanged.
int FuzzDisplayText(const uint8_t* data, size_t size);
// A known-tools file, any bytes: each entry is on a line of the file, a hash
// is 64 lower-case hexadecimal digits with a label, and each bad line is
// reported with the file and a line number.
int FuzzKnownTools(const uint8_t* data, size_t size);
// Whatever the capture helper answers to a request for an image's digest: an
// answer taken is one it could have written (it formats back to the same text).
int FuzzImageHashAnswer(const uint8_t* data, size_t size);
// A process's /proc/PID/maps, whose paths the process chooses: every
// mapping taken is of a file (an inode, an absolute path on one line)
// within its line, and the program found in them is one of them.
int FuzzMappedFiles(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
