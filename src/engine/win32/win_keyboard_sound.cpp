#include "engine/win32/win_keyboard_sound.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/win32/system_library.h"
#include "platform/win32/wide.h"

namespace zemla::win {

std::uint16_t WinKeyboard::AsyncKeyState(int virtualKey) {
    return static_cast<std::uint16_t>(::GetAsyncKeyState(virtualKey));
}

void WinSound::PlayAsync(const std::string& path) {
    static const auto play = SystemFunction<decltype(::sndPlaySoundW)>(L"winmm.dll", "sndPlaySoundW");
    // Without SND_NODEFAULT a missing file still gives the system's sound.
    if (play) play(Widen(path).c_str(), SND_ASYNC);
}

}  // namespace zemla::win
