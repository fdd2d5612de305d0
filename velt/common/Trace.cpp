#include "common/Trace.h"

#include <cstdarg>
#include <cstdio>

#include "winplat.h"

namespace {

TraceSink g_sink = nullptr;

}  // namespace

void vTrace(const char* format, ...) {
    // Longer output is cut to the buffer.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // The sink first: the debugger line stays the last call before what the traced step does next.
    if (g_sink != nullptr) g_sink(buffer);
    OutputDebugStringA(buffer);
}

void vSetTraceSink(TraceSink sink) {
    g_sink = sink;
}
