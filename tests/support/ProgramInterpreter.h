#pragma once
// The system's program interpreter (the dynamic loader), as a program names
// it in its PT_INTERP header, for the tests that start a program through it
// ("ld.so PROGRAM ARGS"): its path is never written into a test.

#include <string>

namespace kv::test {

// The interpreter program names; "" when it names none or cannot be read.
std::string InterpreterOf(const std::string& program);

}  // namespace kv::test
