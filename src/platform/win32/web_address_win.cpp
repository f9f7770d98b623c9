#include "platform/win32/web_address_win.h"

#include <windows.h>
#include <shlwapi.h>
#include <urlmon.h>

#include "platform/web_address.h"
#include "platform/win32/com.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide.h"

namespace zemla::win {

CheckedAddress CheckWebAddress(std::string_view address) {
    if (std::string problem = WebAddressProblem(address); !problem.empty()) return {{}, std::move(problem)};
    static const auto createUri = SystemFunction<decltype(::CreateUri)>(L"urlmon.dll", "CreateUri");
    ComPtr<IUri> uri;
    if (!createUri || FAILED(createUri(Widen(address).c_str(), Uri_CREATE_CANONICALIZE, 0, uri.put())) || !uri) {
        return {{}, "The address is not a valid web address."};
    }
    // The scheme the parser found, not the one the text seems to start with.
    DWORD scheme = 0;
    if (FAILED(uri->GetScheme(&scheme)) || (scheme != URL_SCHEME_HTTP && scheme != URL_SCHEME_HTTPS)) {
        return {{}, "Only web addresses (http or https) are opened."};
    }
    UniqueBstr absolute;
    if (FAILED(uri->GetAbsoluteUri(absolute.put())) || !absolute.get()) {
        return {{}, "The address is not a valid web address."};
    }
    std::string canonical = Narrow(std::wstring_view(absolute.get(), ::SysStringLen(absolute.get())));
    // Canonicalising may lengthen the address or undo its escapes.
    if (std::string problem = WebAddressProblem(canonical); !problem.empty()) return {{}, std::move(problem)};
    return {std::move(canonical), {}};
}

}  // namespace zemla::win
