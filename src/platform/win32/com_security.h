#pragma once
// The process's COM security, set once at its start: who may call into its
// objects (see platform/com_access.h).
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zemla::win {

// The user's SID as text ("S-1-5-21-…"); empty when the token says nothing.
std::wstring CurrentUserSid();

// A security descriptor in the absolute form COM wants, with the parts it
// points into.
class AbsoluteDescriptor {
public:
    // Nothing when the text does not parse.
    static std::unique_ptr<AbsoluteDescriptor> FromSddl(const std::wstring& sddl);
    PSECURITY_DESCRIPTOR get() { return descriptor_.data(); }

private:
    // Pointer-sized words: the parts hold SIDs and ACLs, aligned.
    std::vector<std::uintptr_t> descriptor_, dacl_, sacl_, owner_, group_;
};

// Admits calls from the user's own processes, the system, and the user's
// sandboxed browser tabs (low integrity, app containers), locally only.
// Called after the thread's COM start and before anything is marshalled:
// COM takes the process's security once, and the first marshalled pointer
// fixes its defaults instead. Returns what CoInitializeSecurity said
// (RPC_E_TOO_LATE when the process's security was already set), or the
// failure to build the descriptor.
HRESULT AdmitSandboxedCallers();

}  // namespace zemla::win
