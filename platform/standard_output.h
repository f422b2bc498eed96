// The standard output of the command-line tools, checked once at their end:
// what they wrote there is flushed and the stream closed, so that a full
// disk or a broken pipe is said instead of passing for success.
#pragma once

#include <string>

// Flushes stdout, for a tool that shows a line as soon as it is written;
// the reason of a failure is kept for CloseStandardOutput to tell.
void FlushStandardOutput();

// Flushes std::cout and stdout, then closes stdout; false when any of what
// was written there was lost, which is said on stderr with the system's
// reason ("ti85-link: can't write the standard output: No space left on
// device"). Nothing may be written to the standard output afterwards.
bool CloseStandardOutput(const char* program);
