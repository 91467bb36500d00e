#pragma once

// The exit status a script acts on. A run interrupted by a signal ends with 128 + the
// signal's number, as a shell reports it.
enum class ReportExit : int {
    Success = 0,
    Internal = 1, // nothing of the below: a fault of the program itself
    BadArguments = 2,
    ConnectionFailed = 3,
    QueryFailed = 4,
    OutputFailed = 5,
};

constexpr int exitStatus(ReportExit exit) { return int(exit); }
