#pragma once
// A small text file read or written in one piece, for what the user takes
// along: the answer is empty when it worked, else why not, in words.
#include <cstddef>
#include <string>
#include <string_view>

namespace zemla::win {

// Files larger than this are not read: no file of the program's is.
inline constexpr std::size_t kWholeFileLimit = 64 * 1024 * 1024;

[[nodiscard]] std::string ReadWholeFile(const std::wstring& path, std::string& text);
// Written beside the file first and then put in its place, so that a write
// that fails half-way leaves the file there was.
[[nodiscard]] std::string WriteWholeFile(const std::wstring& path, std::string_view text);

// Windows's own words for an error code, without the line end.
std::string SystemErrorText(unsigned long error);

}  // namespace zemla::win
