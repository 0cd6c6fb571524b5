// SPDX-License-Identifier: GPL-3.0-or-later
// All text primitives at once, for files that use many of them; a file that
// needs one concern includes that concern's header instead.
#pragma once

#include "text/bytes.h"
#include "text/cut.h"
#include "text/date.h"
#include "text/folding.h"
#include "text/gbk.h"
#include "text/lists.h"
#include "text/numbers.h"
#include "text/search.h"
#include "text/types.h"
