// The texts the window shows about a file, in Russian, one table per kind of
// message, each a switch without a default so that a new case cannot be
// missed.
#pragma once

#include <QString>

#include "convert/batch.h"

namespace ui {

// Why the batch left a file alone, as its report lists it.
QString SkipReasonText(convert::SkipReason reason);

// Why a name that is not UTF-8 stayed as it was, as the batch's report lists it.
QString NameKeptText(convert::NameKept kept);

}  // namespace ui
