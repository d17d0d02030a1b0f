// Compiled once per program: what each program may call on its log sink.
#include "core/logging/BMLog.h"

// Asks whether the call would compile. Because the sink type is a template parameter, an unmet
// level constraint makes the concept false instead of stopping the build, which lets the
// assertions below also state what a program must lack.
template <class Sink>
concept HasInfo = requires(Sink& s) {
    s.info("m", LogTag::general);
};
template <class Sink>
concept HasDebug = requires(Sink& s) {
    s.debug("m", LogTag::general);
};
template <class Sink>
concept HasError = requires(Sink& s) {
    s.error("m");
};
template <class Sink>
concept HasFault = requires(Sink& s) {
    s.fault("m");
};

#if defined(BM_LOG_PROGRAM_IS_widgetExtension)
static_assert(HasInfo<LogSink> && !HasDebug<LogSink> && HasError<LogSink> && HasFault<LogSink>);
#elif defined(BM_LOG_PROGRAM_IS_shareExtension)
static_assert(HasInfo<LogSink> && HasDebug<LogSink> && HasError<LogSink> && !HasFault<LogSink>);
#elif defined(BM_LOG_PROGRAM_IS_restartDaemon) || defined(BM_LOG_PROGRAM_IS_library)
// Both programs have the same level set, so one assertion serves them.
static_assert(HasInfo<LogSink> && !HasDebug<LogSink> && HasError<LogSink> && !HasFault<LogSink>);
#else
#error "unknown program"
#endif
