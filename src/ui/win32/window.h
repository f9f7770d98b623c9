#pragma once
// A window object behind its HWND: the static thunk finds the instance
// through GWLP_USERDATA and hands every message to HandleMessage.
#include <windows.h>

namespace zemla::win {

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND hwnd() const { return hwnd_; }

protected:
    // Registers the class once per process.
    static void Register(const wchar_t* className, HICON icon, HBRUSH background);
    bool CreateAs(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                  int width, int height, HWND owner);
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) {
        return ::DefWindowProcW(hwnd_, msg, wp, lp);
    }
    // Called after WM_NCDESTROY: the handle is gone.
    virtual void OnFinalMessage() {}

private:
    static LRESULT CALLBACK Thunk(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

}  // namespace zemla::win
