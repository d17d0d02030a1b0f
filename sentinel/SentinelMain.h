#pragma once

#include <string>

// The daemon's Mach service name, set when the program starts.
extern std::string sentinelServiceName;

// The requirement a connecting GUI app must meet: a Developer ID chain with the team's OU.
inline constexpr const char* kSentinelRequirement =
    "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] and "
    "certificate leaf[field.1.2.840.113635.100.6.1.13] and certificate leaf[subject.OU] = "
    "Q8H2K6N4R0";

// Serves the service until the process is stopped; returns the exit status.
int sentinelMain();
