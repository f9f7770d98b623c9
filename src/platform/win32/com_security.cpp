#include "platform/win32/com_security.h"

#include <objbase.h>
#include <sddl.h>

#include "platform/com_access.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::win {

namespace {
using LocalText = UniqueHandle<wchar_t*, &::LocalFree>;
using LocalDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &::LocalFree>;
}  // namespace

std::wstring CurrentUserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    const UniqueKernelHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (!size || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    LocalText sid;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid.put())) return {};
    return sid.get();
}

std::unique_ptr<AbsoluteDescriptor> AbsoluteDescriptor::FromSddl(const std::wstring& sddl) {
    LocalDescriptor relative;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, relative.put(),
                                                                nullptr)) {
        return nullptr;
    }
    // Asked once for the sizes, then made into buffers of those sizes.
    DWORD descriptorSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    ::MakeAbsoluteSD(relative.get(), nullptr, &descriptorSize, nullptr, &daclSize, nullptr, &saclSize, nullptr,
                     &ownerSize, nullptr, &groupSize);
    if (descriptorSize < sizeof(SECURITY_DESCRIPTOR)) return nullptr;
    auto out = std::make_unique<AbsoluteDescriptor>();
    const auto sized = [](std::vector<std::uintptr_t>& buffer, DWORD size) -> void* {
        buffer.assign(size / sizeof(std::uintptr_t) + 1, 0);
        return size ? buffer.data() : nullptr;
    };
    auto* descriptor = sized(out->descriptor_, descriptorSize);
    auto* dacl = sized(out->dacl_, daclSize);
    auto* sacl = sized(out->sacl_, saclSize);
    auto* owner = sized(out->owner_, ownerSize);
    auto* group = sized(out->group_, groupSize);
    if (!::MakeAbsoluteSD(relative.get(), descriptor, &descriptorSize, reinterpret_cast<PACL>(dacl), &daclSize,
                          reinterpret_cast<PACL>(sacl), &saclSize, owner, &ownerSize, group, &groupSize)) {
        return nullptr;
    }
    return out;
}

HRESULT AdmitSandboxedCallers() {
    const std::string sddl = ComAccessSddl(Narrow(CurrentUserSid()));
    if (sddl.empty()) return E_UNEXPECTED;
    // Kept for the process's life: COM may refer to it rather than copy it.
    static std::unique_ptr<AbsoluteDescriptor> descriptor;
    if (descriptor) return RPC_E_TOO_LATE;
    descriptor = AbsoluteDescriptor::FromSddl(Widen(sddl));
    if (!descriptor) return HRESULT_FROM_WIN32(::GetLastError());
    // Authentication and impersonation as COM's own defaults have them
    // (connect, identify): this program calls browsers with no more rights
    // than it did before.
    return ::CoInitializeSecurity(descriptor->get(), -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                  RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NONE, nullptr);
}

}  // namespace zemla::win
