// Why a file was skipped, in the words tarvolin-recode prints.
#pragma once

#include <string>

#include "convert/batch.h"

namespace cli {

std::string ReasonText(const convert::RecodeResult& result, convert::Charset target);

}  // namespace cli
