// The progress bar ("msctls_progress32"): range, position and bar colour.
#include <algorithm>

#include "commctrl_internal.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

struct ProgressData : ClassData {
    HWND self = nullptr;
    int low = 0;
    int high = 100;
    int pos = 0;
    COLORREF barColor = CLR_DEFAULT;

    // The position stays inside the range, whichever way round the range was given.
    void clamp_pos() { pos = std::clamp(pos, std::min(low, high), std::max(low, high)); }
};

// PBM_SETRANGE and PBM_SETRANGE32 answer with the previous range in 16-bit halves.
LRESULT set_range(ProgressData& bar, int low, int high) {
    const LRESULT previous = MAKELONG(bar.low, bar.high);
    bar.low = low;
    bar.high = high;
    bar.clamp_pos();
    invalidate(bar.self);
    return previous;
}

LRESULT get_range(const ProgressData& bar, WPARAM wantLow, LPARAM range) {
    if (auto* out = reinterpret_cast<PBRANGE*>(range)) {
        out->iLow = bar.low;
        out->iHigh = bar.high;
    }
    return wantLow ? bar.low : bar.high;
}

LRESULT set_pos(ProgressData& bar, int pos) {
    const int previous = bar.pos;
    bar.pos = pos;
    bar.clamp_pos();
    invalidate(bar.self);
    return previous;
}

LRESULT set_bar_color(ProgressData& bar, LPARAM color) {
    const COLORREF previous = bar.barColor;
    bar.barColor = static_cast<COLORREF>(color);
    invalidate(bar.self);
    return static_cast<LRESULT>(previous);
}

LRESULT CALLBACK progress_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = find(hwnd);
    ProgressData* bar = window ? data_of<ProgressData>(*window) : nullptr;
    if (bar == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case PBM_SETRANGE: return set_range(*bar, LOWORD(lParam), HIWORD(lParam));
    case PBM_SETRANGE32: return set_range(*bar, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: return get_range(*bar, wParam, lParam);
    case PBM_SETPOS: return set_pos(*bar, static_cast<int>(wParam));
    case PBM_GETPOS: return bar->pos;
    case PBM_SETBARCOLOR: return set_bar_color(*bar, lParam);
    case PBM_GETBARCOLOR: return static_cast<LRESULT>(bar->barColor);
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

std::unique_ptr<ClassData> create_progress(Window& window, LPVOID) {
    auto bar = std::make_unique<ProgressData>();
    bar->self = window.handle;
    return bar;
}

}  // namespace

const WindowClass& progress_class() {
    static const WindowClass cls{PROGRESS_CLASSA, progress_proc, create_progress};
    return cls;
}

std::optional<ProgressView> progress_view(HWND hwnd) {
    const ProgressData* bar = data_of<ProgressData>(hwnd);
    if (bar == nullptr) return std::nullopt;
    return ProgressView{bar->low, bar->high, bar->pos, bar->barColor};
}

}  // namespace hostwin::user

// The classes are built in; the call only checks the record, as the platform does.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    return init != nullptr && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
