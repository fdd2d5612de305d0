// Each thread's message queue: posted messages, the quit request, paint requests and, when all
// of that is done, the person at the screen (for the thread the program started on) or the
// other threads' turn.
#include <cstdio>
#include <deque>
#include <map>
#include <optional>

#include "simpc/clock.h"
#include "user_internal.h"

namespace hostwin::user {
namespace {

struct Queued {
    MSG msg;
    std::optional<bool> shiftDown;  // input messages carry the keyboard state they were made in
};

struct Queue {
    std::deque<Queued> messages;
    std::optional<int> quitCode;
};

// Never destroyed: another thread may still wait on its queue as the process ends.
Queue& queue_of(DWORD thread) {
    static auto& queues = *new std::map<DWORD, Queue>;
    return queues[thread];
}

Queue& own_queue() {
    return queue_of(hostwin::threads::current());
}

// Puts the message in the queue of `thread`, which gets its turn at once when it is another.
void post(DWORD thread, Queued queued) {
    queue_of(thread).messages.push_back(std::move(queued));
    if (thread != hostwin::threads::current()) hostwin::threads::let_others_run();
}

DWORD thread_of(HWND hwnd) {
    auto window = find(hwnd);
    return window ? window->thread : hostwin::threads::current();
}

bool in_range(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool for_window(HWND target, HWND filter) {
    return filter == nullptr || target == filter;
}

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<DWORD>(simpc::now_ms());
    return msg;
}

// The other threads ask on a waiting thread's behalf, so the thread is named.
std::optional<MSG> take_posted(DWORD thread, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    auto& messages = queue_of(thread).messages;
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!for_window(it->msg.hwnd, filter) || !in_range(it->msg.message, filterMin, filterMax)) continue;
        MSG msg = it->msg;
        if (remove) {
            if (it->shiftDown) set_shift_down(*it->shiftDown);
            messages.erase(it);
        }
        return msg;
    }
    return std::nullopt;
}

std::optional<MSG> take_quit(DWORD thread, UINT filterMin, UINT filterMax, bool remove) {
    auto& quitCode = queue_of(thread).quitCode;
    if (!quitCode || !in_range(WM_QUIT, filterMin, filterMax)) return std::nullopt;
    MSG msg = make_msg(nullptr, WM_QUIT, static_cast<WPARAM>(*quitCode), 0);
    if (remove) quitCode.reset();
    return msg;
}

// WM_PAINT is never queued: it is made while a visible window needs painting.
std::optional<MSG> take_paint(DWORD thread, HWND filter, UINT filterMin, UINT filterMax) {
    if (!in_range(WM_PAINT, filterMin, filterMax)) return std::nullopt;
    for (const auto& window : all_windows()) {
        if (window->invalid && window->thread == thread && for_window(window->handle, filter) && IsWindowVisible(window->handle)) {
            return make_msg(window->handle, WM_PAINT, 0, 0);
        }
    }
    return std::nullopt;
}

std::optional<MSG> take(DWORD thread, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    if (auto msg = take_posted(thread, filter, filterMin, filterMax, remove)) return msg;
    if (auto msg = take_quit(thread, filterMin, filterMax, remove)) return msg;
    return take_paint(thread, filter, filterMin, filterMax);
}

char char_of_key(WPARAM key, bool shift) {
    switch (key) {
    case VK_TAB: return '\t';
    case VK_RETURN: return '\r';
    case VK_ESCAPE: return 0x1B;
    case VK_BACK: return '\b';
    case VK_SPACE: return ' ';
    default: break;
    }
    if (key >= '0' && key <= '9') return static_cast<char>(key);
    if (key >= 'A' && key <= 'Z') return static_cast<char>(shift ? key : key - 'A' + 'a');
    return 0;
}

}  // namespace

void post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shiftDown) {
    post(thread_of(hwnd), Queued{make_msg(hwnd, message, wParam, lParam), shiftDown});
}

}  // namespace hostwin::user

using namespace hostwin::user;

BOOL WINAPI PostMessageA(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && !find(hWnd)) return FALSE;
    post(thread_of(hWnd), Queued{make_msg(hWnd, message, wParam, lParam), std::nullopt});
    return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hostwin::threads::is_alive(idThread)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    post(idThread, Queued{make_msg(nullptr, message, wParam, lParam), std::nullopt});
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    own_queue().quitCode = exitCode;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
    if (msg == nullptr || (hWnd != nullptr && !find(hWnd))) return -1;
    const DWORD self = hostwin::threads::current();
    for (;;) {
        if (auto next = take(self, hWnd, filterMin, filterMax, true)) {
            *msg = *next;
            return msg->message == WM_QUIT ? FALSE : TRUE;
        }
        // Another thread waits for its next message as long as it takes.
        if (hostwin::threads::wait_until([&] { return take(self, hWnd, filterMin, filterMax, false).has_value(); })) continue;
        if (dialog_idle()) continue;
        // On the platform this call would wait for ever: nothing is shown that could get input.
        std::fprintf(stderr, "simpc: the program waits for a message, but no dialog is shown; ending it\n");
        if (!in_range(WM_QUIT, filterMin, filterMax)) return -1;
        PostQuitMessage(1);
    }
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr) return FALSE;
    auto next = take(hostwin::threads::current(), hWnd, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0);
    if (!next) return FALSE;
    *msg = *next;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
    const char ch = char_of_key(msg->wParam, GetKeyState(VK_SHIFT) < 0);
    if (ch == 0) return FALSE;
    // The character comes next, before anything posted later.
    own_queue().messages.push_front(Queued{make_msg(msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), msg->lParam),
                              std::nullopt});
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    auto window = find(msg->hwnd);
    if (!window) return 0;
    LRESULT result = CallWindowProcA(window->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // A window whose procedure paints nothing is not asked again.
    if (msg->message == WM_PAINT) window->invalid = false;
    return result;
}
