// CWnd: the objects attached to windows, the window procedure that routes messages to their
// handlers, and the thin wrappers over the window functions.
#include <map>
#include <memory>
#include <vector>

#include "afxwin.h"

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

std::map<HWND, CWnd*>& permanentMap() {
    static std::map<HWND, CWnd*> objects;
    return objects;
}

std::map<HWND, std::unique_ptr<CWnd>>& temporaryMap() {
    static std::map<HWND, std::unique_ptr<CWnd>> objects;
    return objects;
}

}  // namespace

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr) {
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    const MSG* outer = wnd->currentMsg_;
    wnd->currentMsg_ = &msg;
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (const CException& e) {
        // The framework reports what a handler left uncaught; the handler's remaining work is lost.
        e.ReportError();
    }
    wnd->currentMsg_ = outer;
    // The window is gone: the object lives on without it.
    if (message == WM_NCDESTROY && wnd->m_hWnd == hwnd) {
        wnd->Detach();
    }
    return result;
}

CWnd::CWnd() = default;

// A window still attached goes with its object; it no longer reaches this object's handlers.
CWnd::~CWnd() {
    if (m_hWnd != nullptr && !temporary_) {
        ::DestroyWindow(UnsubclassWindow());
    }
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) {
        return nullptr;
    }
    if (CWnd* wnd = FromHandlePermanent(hwnd)) {
        return wnd;
    }
    auto& temporaries = temporaryMap();
    auto& slot = temporaries[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
        slot->temporary_ = true;
    }
    return slot.get();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    auto it = permanentMap().find(hwnd);
    return it == permanentMap().end() ? nullptr : it->second;
}

void CWnd::DeleteTempMap() {
    temporaryMap().clear();
}

void CWnd::Detach() {
    permanentMap().erase(m_hWnd);
    m_hWnd = nullptr;
    superProc_ = nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

BOOL CWnd::ShowWindow(int showCommand) {
    return ::ShowWindow(m_hWnd, showCommand);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

void CWnd::SetWindowText(const char* text) {
    ::SetWindowTextA(m_hWnd, text);
}

void CWnd::GetWindowText(CString& text) const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
    text = buffer.data();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE));
}

// The flags would reposition the frame; no program here needs that.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT /*flags*/) {
    const DWORD style = GetStyle();
    const DWORD changed = (style & ~remove) | add;
    if (changed == style) {
        return FALSE;
    }
    ::SetWindowLongPtrA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    if (caption == nullptr && AfxGetApp() != nullptr) {
        caption = AfxGetApp()->m_pszAppName;
    }
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (m_hWnd != nullptr || hwnd == nullptr || !::IsWindow(hwnd) || FromHandlePermanent(hwnd) != nullptr) {
        return FALSE;
    }
    m_hWnd = hwnd;
    permanentMap()[hwnd] = this;
    PreSubclassWindow();
    superProc_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A window always has a procedure, so 0 is the failure: its messages would never reach us.
    if (superProc_ == nullptr) {
        Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent != nullptr && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (hwnd == nullptr) {
        return nullptr;
    }
    if (superProc_ != nullptr) {
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
    }
    Detach();
    return hwnd;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG* /*msg*/) {
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case WM_COMMAND: {
        // A control's notification goes back to the control first.
        CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control != this && control->OnChildNotify(message, wParam, lParam, &result)) {
            return result;
        }
        if (OnCommand(wParam, lParam)) {
            return 0;
        }
        break;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        CWnd* control = header != nullptr ? FromHandlePermanent(header->hwndFrom) : nullptr;
        if (control != nullptr && control != this && control->OnChildNotify(message, wParam, lParam, &result)) {
            return result;
        }
        if (OnNotify(wParam, lParam, &result)) {
            return result;
        }
        break;
    }
    case WM_PAINT: OnPaint(); return 0;
    case WM_QUERYDRAGICON: return reinterpret_cast<LRESULT>(OnQueryDragIcon());
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::Default() {
    if (currentMsg_ == nullptr) {
        return 0;
    }
    return DefWindowProc(currentMsg_->message, currentMsg_->wParam, currentMsg_->lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (superProc_ != nullptr) {
        return ::CallWindowProcA(superProc_, m_hWnd, message, wParam, lParam);
    }
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*result*/) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT* /*result*/) {
    return FALSE;
}

void CWnd::PreSubclassWindow() {}

void CWnd::DoDataExchange(CDataExchange* /*dx*/) {}

void CWnd::OnPaint() {
    Default();
}

HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}

void CWnd::OnClose() {
    Default();
}

void CWnd::OnDestroy() {
    Default();
}

CPaintDC::CPaintDC(CWnd* window) : window_(window) {
    dc_ = ::BeginPaint(window_->m_hWnd, &paint_);
}

CPaintDC::~CPaintDC() {
    ::EndPaint(window_->m_hWnd, &paint_);
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon) {
    return ::DrawIcon(dc_, x, y, icon);
}
