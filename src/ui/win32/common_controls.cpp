#include "ui/win32/common_controls.h"

#include "platform/win32/system_library.h"

namespace zemla::win {
namespace {

constexpr const wchar_t* kLibrary = L"comctl32.dll";

template <class Fn>
Fn* Function(const char* name) {
    return SystemFunction<Fn>(kLibrary, name);
}

}  // namespace

void NeedCommonControls() {
    static const bool done = [] {
        if (auto* init = Function<BOOL WINAPI(const INITCOMMONCONTROLSEX*)>("InitCommonControlsEx")) {
            const INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES};
            init(&icc);
        }
        return true;
    }();
    (void)done;
}

BOOL Subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    static auto* const set = Function<BOOL WINAPI(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR)>("SetWindowSubclass");
    return set ? set(window, proc, id, data) : FALSE;
}

BOOL Unsubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    static auto* const remove = Function<BOOL WINAPI(HWND, SUBCLASSPROC, UINT_PTR)>("RemoveWindowSubclass");
    return remove ? remove(window, proc, id) : FALSE;
}

LRESULT DefaultSubclass(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    static auto* const next = Function<LRESULT WINAPI(HWND, UINT, WPARAM, LPARAM)>("DefSubclassProc");
    return next ? next(window, msg, wp, lp) : ::DefWindowProcW(window, msg, wp, lp);
}

HICON LoadSmallIcon(HINSTANCE module, const wchar_t* name) {
    const int size = ::GetSystemMetrics(SM_CXSMICON);
    // The sizes the program's icons are drawn in.
    if (size != 16 && size != 32 && size != 48) {
        using LoadMetric = HRESULT WINAPI(HINSTANCE, PCWSTR, int, HICON*);
        HICON icon = nullptr;
        if (auto* load = Function<LoadMetric>("LoadIconMetric"); load && SUCCEEDED(load(module, name, LIM_SMALL, &icon))) {
            return icon;
        }
    }
    return static_cast<HICON>(::LoadImageW(module, name, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace zemla::win
