#pragma once
// Move-only owners for Win32 handles, in the spirit of wil's unique_any.
#include <windows.h>

#include <utility>

namespace zemla::win {

template <typename T, auto Close, T Invalid = T{}>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Invalid)) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Invalid));
        return *this;
    }
    ~UniqueHandle() { reset(); }

    T get() const { return h_; }
    explicit operator bool() const { return h_ != Invalid; }
    // For out-parameters: frees what was held and hands out the slot.
    T* put() {
        reset();
        return &h_;
    }
    T release() { return std::exchange(h_, Invalid); }
    void reset(T h = Invalid) {
        if (h_ != Invalid) Close(h_);
        h_ = h;
    }

private:
    T h_ = Invalid;
};

using UniqueHkey = UniqueHandle<HKEY, &::RegCloseKey>;

// A kernel object's handle: an event, a thread, a pipe or a file.
inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseKernelHandle>;

// A file's or a pipe's handle as CreateFile and CreateNamedPipe hand it out:
// their failure, INVALID_HANDLE_VALUE rather than null, is held as none.
inline UniqueKernelHandle OwnFileHandle(HANDLE h) {
    return UniqueKernelHandle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

}  // namespace zemla::win

namespace zemla::win {

inline void DeleteFontHandle(HFONT h) { ::DeleteObject(h); }
inline void DeleteBrushHandle(HBRUSH h) { ::DeleteObject(h); }
inline void DeleteBitmapHandle(HBITMAP h) { ::DeleteObject(h); }
inline void DeletePenHandle(HPEN h) { ::DeleteObject(h); }
inline void DestroyIconHandle(HICON h) { ::DestroyIcon(h); }
inline void DestroyMenuHandle(HMENU h) { ::DestroyMenu(h); }
inline void DestroyWindowHandle(HWND h) { ::DestroyWindow(h); }

using UniqueFont = UniqueHandle<HFONT, &DeleteFontHandle>;
using UniqueBrush = UniqueHandle<HBRUSH, &DeleteBrushHandle>;
using UniqueBitmap = UniqueHandle<HBITMAP, &DeleteBitmapHandle>;
using UniquePen = UniqueHandle<HPEN, &DeletePenHandle>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIconHandle>;
using UniqueMenu = UniqueHandle<HMENU, &DestroyMenuHandle>;
using UniqueWindow = UniqueHandle<HWND, &DestroyWindowHandle>;

}  // namespace zemla::win
