// SPDX-License-Identifier: MIT
// The callbacks for collections of CF objects (kCFTypeArrayCallBacks and the dictionary's): retain, release,
// describe, compare and hash through the objects' own calls. [any-thread]
#include "CoreFoundation/CFRuntime.h"

namespace {

const void* retainCallBack(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseCallBack(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalCallBack(const void* a, const void* b) {
    return CFEqual(a, b);
}
CFHashCode hashCallBack(const void* value) {
    return CFHash(value);
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainCallBack, releaseCallBack, CFCopyDescription,
                                                equalCallBack};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainCallBack, releaseCallBack, CFCopyDescription, equalCallBack, hashCallBack};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = kCFTypeDictionaryKeyCallBacks;
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainCallBack, releaseCallBack,
                                                                    CFCopyDescription, equalCallBack};
