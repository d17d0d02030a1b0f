#pragma once

#include <string>
#include <vector>

// The stand-in's widget side: carries out the requests the status widget queues, in order,
// against a small state file that stands for the tunnel, removes them from the queue, brings the
// status file back to the truth and asks for a timeline reload. Runs until SIGTERM or SIGINT
// (or, with --once, for one pass).
//   Brindlemesh --widget-queue [--tunnel-state PATH] [--transcript PATH] [--poll-ms N] [--once]
// The transcript gets one line per request carried out, e.g. "setConnected(true)".
int runWidgetQueueMode(const std::vector<std::string>& arguments);
