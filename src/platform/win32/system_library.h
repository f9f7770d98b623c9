#pragma once
// A function of a system library, loaded when it is first needed. The
// libraries that only some paths use (parsing a web address, reaching a
// hosted engine, a sound, a crash report) stay out of the start-up, and are
// looked for in the system folder alone, never beside the program or in the
// current folder.
#include <windows.h>

namespace zemla::win {

template <class Fn>
Fn* SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = ::GetModuleHandleW(library);
    if (!module) module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    // Through void(*)(): a function pointer of one type to another.
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace zemla::win
