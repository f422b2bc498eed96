// Moments of a run, for finding where its time goes: when the environment
// variable TESSARO_PHASES names a file, each NotePhase appends one line to
// it, "SECONDS NAME", the time on the monotonic clock (which every process
// of the machine shares, so a benchmark can set it beside its own start and
// end of the run). Without the variable a note costs nothing.
#pragma once

void NotePhase(const char* name);
