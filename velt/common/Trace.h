// Diagnostic lines on the debugger output. Every format begins "\r\n%s:%d: " and takes the
// qualified routine name and the source line first.
#pragma once

void vTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where each line also goes (the run's log); null for nowhere.
using TraceSink = void (*)(const char* text);
void vSetTraceSink(TraceSink sink);
