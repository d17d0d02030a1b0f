#pragma once

#include <string>
#include <vector>

// Identifiers as the log lines list them: ["public.url", "public.plain-text"].
std::string typeIdentifierList(const std::vector<std::string>& identifiers);
