// SPDX-License-Identifier: MIT
// Everything of our Foundation stand-in in one include.
#pragma once

#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
