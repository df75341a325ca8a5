// SPDX-License-Identifier: MIT
// Images read from files (TIFF, PNG, ...), shown by image views. [main-thread]
#pragma once

#include "Foundation/NSGeometry.h"
#include "Foundation/NSObject.h"

#include <memory>

class NSImage : public NSObject {
    QL_DECLARE_CLASS(NSImage)
  public:
    NSImage() = default;
    ~NSImage() override;
    // A new image (one reference, owned by the caller) from a file Qt can read (TIFF, PNG, ...), or null when
    // the file is missing or unreadable.
    static NSImage* newWithContentsOfFile(NSString* path);
    NSSize size() const;
    const void* qtImage() const; // the QImage behind it

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
