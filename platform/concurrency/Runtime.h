#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace platform::concurrency {

// The main actor: the context that the main thread runs. Created on first use and kept for the
// life of the process (it is never destroyed, so handlers still queued at exit are not run
// against objects that static destruction has already taken away).
boost::asio::io_context& mainContext();

using MainExecutor = boost::asio::io_context::executor_type;
MainExecutor mainExecutor();

// The one process-wide pool that actors and global queues run on: one thread per hardware
// thread, at least two. Created on first use; stopped and joined when the process exits.
boost::asio::thread_pool& sharedPool();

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
