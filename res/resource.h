#pragma once
#define IDI_ZEMLA 101
#define IDI_ZEMLA_GREY 102
