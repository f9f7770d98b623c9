#pragma once
#include <string>

namespace zemla {

struct CivilDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Today's date and the user's short date format.
class IClock {
public:
    virtual ~IClock() = default;
    virtual CivilDate Today() = 0;
    virtual std::string ShortDate(const CivilDate& date) = 0;
};

}  // namespace zemla
