// SPDX-License-Identifier: MIT
// The basic types of the view side: objects, selectors, integers, time intervals and the result of a
// comparison. Plain declarations, any thread.
#pragma once

class NSObject;
class NSString;
class NSArray;
class NSNumber;
class ObjCClass;

using id = NSObject*;
using BOOL = bool;
constexpr BOOL YES = true;
constexpr BOOL NO = false;
using NSInteger = long;
using NSUInteger = unsigned long;
using NSTimeInterval = double;
using CGFloat = double;

// A selector is its name, as written in the class's registration ("QLNACallback:", "setToolTip:").
using SEL = const char*;
// A class is its record in the class registry (Foundation/ObjCClass.h).
using Class = const ObjCClass*;

enum NSComparisonResult : NSInteger { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };
