#pragma once

// Which level operations of the log sink a program carries. The programs differ only in this;
// each program's targets choose theirs at compile time with BM_LOG_PROGRAM (CMake helper
// bm_log_program), so calling a level the program lacks does not compile.
struct LogLevelSet {
    bool info;
    bool debug;
    bool error;
    bool fault;
};

namespace LogPrograms {

inline constexpr LogLevelSet widgetExtension{
    .info = true, .debug = false, .error = true, .fault = true};
inline constexpr LogLevelSet shareExtension{
    .info = true, .debug = true, .error = true, .fault = false};
inline constexpr LogLevelSet restartDaemon{
    .info = true, .debug = false, .error = true, .fault = false};
// Shared libraries are linked into every program, so they may use only what all programs carry.
inline constexpr LogLevelSet library{.info = true, .debug = false, .error = true, .fault = false};
// The log component's own tests exercise every level.
inline constexpr LogLevelSet all{.info = true, .debug = true, .error = true, .fault = true};

}  // namespace LogPrograms

#ifndef BM_LOG_PROGRAM
#define BM_LOG_PROGRAM library
#endif

inline constexpr LogLevelSet kProgramLogLevels = LogPrograms::BM_LOG_PROGRAM;
