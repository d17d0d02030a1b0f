#pragma once

#include <boost/asio/io_context.hpp>

namespace platform::concurrency {

// The main actor: the context that the main thread runs. Created on first use and kept for the
// life of the process (it is never destroyed, so handlers still queued at exit are not run
// against objects that static destruction has already taken away).
boost::asio::io_context& mainContext();

using MainExecutor = boost::asio::io_context::executor_type;
MainExecutor mainExecutor();

// The one process-wide pool that actors and global queues run on: a context run by one thread
// per hardware thread, at least two. Created on first use and never destroyed; shutdown() (or,
// failing that, the process's exit) stops and joins it.
boost::asio::io_context& sharedPool();

using PoolExecutor = boost::asio::io_context::executor_type;

// An exception that escapes a handler on the main context or on the pool (main-actor work, an
// actor's, a queue's, a completion handler) is reported on standard error as
// "<where> failed: <what>" and the context carries on with the next handler.

// Ends the runtime before main returns: stops the main context, stops the pool and joins its
// threads (work still queued is dropped). Call it once every connection is invalidated, so
// that nothing runs on a pool thread while static destruction takes objects away. Idempotent;
// from a pool thread it joins every thread but the caller's.
void shutdown();

// True on the thread that runs (or last ran) runMain; before the first runMain, on the
// process's initial thread.
bool isMainThread();

// Runs the main context on the calling thread until stopMain(). It keeps running while idle,
// and may be called again after it returned. A stopMain() that comes while the main context is
// not running makes the next runMain() return at once.
void runMain();

// Makes runMain() return; callable from any thread, also from work on the main actor.
void stopMain();

}  // namespace platform::concurrency
