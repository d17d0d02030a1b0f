#pragma once

// Dispatch-style queues and work items in one include.
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/DispatchWorkItem.h"
