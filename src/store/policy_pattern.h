#pragma once
// Address patterns as administrators write them for pop-up policies, in the
// form today's browsers read: [scheme://][[*.]host][:port][/path].
//   example.com                 that host, any scheme, any port, any path
//   [*.]example.com             the host and every host below it
//   https://intranet.example:8443/app/   that scheme, host and port, paths from /app/
//   *                           every page
// A pattern without a scheme matches web pages (http and https) only; one
// without a port matches any port; a path is a prefix of the page's path.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace zemla {

struct UrlPattern {
    std::string scheme;  // lower case; empty: http or https
    enum class Hosts { Every, Subdomains, Exact } hosts = Hosts::Every;
    std::string host;  // as SiteHost keys it; empty for Every
    std::optional<int> port;
    std::string path;  // empty: any

    friend bool operator==(const UrlPattern&, const UrlPattern&) = default;
};

// The longest pattern read, in characters: a longer one is skipped.
inline constexpr std::size_t kMaxPatternLength = 2083;

struct PatternParse {
    std::optional<UrlPattern> pattern;
    std::string error;  // why the text is not a pattern, when it is not
};

PatternParse ParsePolicyPattern(std::string_view text);

bool PatternMatches(const UrlPattern& pattern, std::string_view url);

// A page's address split once into what the patterns look at, so that many
// patterns are held against one page without reading it again. A page whose
// scheme reads but whose host, port or path does not (a port past 65535, an
// escaped host, a label over 63 octets) is still a page: every-host patterns
// without a port or path reach it, and nothing else does.
struct PatternSubject {
    std::string scheme;  // lower case
    bool read = true;    // whether host, port and path could be read
    std::string host;    // as SiteHost keys it
    int port = -1;       // the scheme's own when none is given
    std::string path;    // "/" at least, without query and fragment
};
std::optional<PatternSubject> SubjectOf(std::string_view url);
bool PatternMatches(const UrlPattern& pattern, const PatternSubject& page);

// How specific a pattern is: a named host before a host and its subdomains
// (the longer name first) before every host, then the longer path, then a
// named scheme, then a named port. Greater is more specific.
using PatternWeight = std::tuple<int, std::size_t, std::size_t, bool, bool>;
PatternWeight Weight(const UrlPattern& pattern);

}  // namespace zemla
