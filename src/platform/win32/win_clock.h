#pragma once
#include "platform/clock.h"

namespace zemla::win {

// Local date, formatted with the user's short date format.
class WinClock final : public IClock {
public:
    CivilDate Today() override;
    std::string ShortDate(const CivilDate& date) override;
};

}  // namespace zemla::win
