// The platform of the current call.
#pragma once
#include "kestrel/call_workings.h"
