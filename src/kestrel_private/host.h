// The platform of the current call.
#pragma once
#include "kestrel_private/call_workings.h"
