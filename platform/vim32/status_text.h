// The two texts that VIMStatusText gives for a status: a short one and a
// longer explanation.
#pragma once
#include <string>

#include "vim/vim_api.h"

namespace vim32 {

struct StatusTexts {
    std::string text;
    std::string explanation;
};

StatusTexts TextsOfStatus(VIMSTATUS status);

}  // namespace vim32
