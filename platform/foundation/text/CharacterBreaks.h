#pragma once

#include <unicode/brkiter.h>

namespace platform::foundation {

// This thread's iterator over user-perceived characters (root locale). Creating one loads ICU's
// rules and costs far more than a use, so each thread keeps one; callers set its text first.
icu::BreakIterator& characterBreaks();

}  // namespace platform::foundation
