// Everything a door calls, in one include.
#pragma once
#include "kestrel/boxes.h"
#include "kestrel/call.h"
#include "kestrel/caller.h"
#include "kestrel/check.h"
#include "kestrel/door.h"
#include "kestrel/errors.h"
#include "kestrel/numbers.h"
#include "kestrel/progress.h"
#include "kestrel/program.h"
#include "kestrel/screens.h"
#include "kestrel/state.h"
