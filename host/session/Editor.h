// SPDX-License-Identifier: MIT
// The unit's editor as a host opens it: the Cocoa view property (31) names a bundle and a factory class; the
// host loads the bundle, finds the class in the class registry, makes one factory and asks it for a view.
// Everything the host shows or logs is read back from that view by name (key-value access to its state and
// outlets, methods sent by selector), never computed a second time. [main-thread]
#pragma once

#include "AppKit/AppKit.h"
#include "host/engine/HostEngine.h"

#include <array>
#include <string>
#include <vector>

// What an LED image view shows, by the view's own images.
enum class LedColour { None, Gray, Green, Yellow, Red, Blue };
const char* ledColourName(LedColour colour); // "none", "gray", ...

struct ViewState {
    int level = 0;                // mPeak
    Float32 frequency = 0;        // mFrequency, the accepted frequency
    Float32 displayFrequency = 0; // mDisplayFrequency, what the readout shows
    // The readout as its text fields show it.
    std::string note, accidental, octave, actual, ideal, diff, cents, transpose;
    std::array<LedColour, 8> levelMeter{};   // mLevel0 ... mLevel7
    std::array<LedColour, 11> tuningMeter{}; // mFlat4 ... mFlat0, mNatural, mSharp0 ... mSharp4
};

// The outlet names of the LEDs in the order of ViewState's meters.
extern const std::array<const char*, 8> kLevelLedNames;
extern const std::array<const char*, 11> kTuningLedNames;

class Editor {
  public:
    // Opens the editor of the engine's unit; throws HostError naming the step that failed.
    explicit Editor(HostEngine& engine);
    // Releases the view (which unregisters itself from the unit), then the factory.
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    NSView* view() const { return view_.get(); }
    // The factory's description, as hosts show it.
    std::string title() const { return title_; }

    ViewState state() const;
    // Parameter copies of the view: mReferencePitch, mTuning, mTonic, mTranspose.
    Float32 referencePitch() const;
    std::array<int, 3> tuningTonicTranspose() const;
    // The titles of the tuning pop-up, item by item.
    std::vector<std::string> tuningTitles() const;
    // The tuning value a title names (case-insensitive), or -1; a number 0 ... 31 stands for itself.
    int tuningForName(const std::string& name) const;

    // The estimator's result for a block, sent to the view by selector ("detectPitch:").
    Float32 detectPitch(const Float32* samples, UInt32 frames) const;

    // A number the view holds under a key ("mPeak"); HostError when it has none.
    double number(const char* key) const;
    // The text of a text-field outlet as it shows it; empty when the view has no such field.
    std::string text(const char* outlet) const;

    // The object an outlet or key of the view holds (null when the view has none by that name).
    NSObject* object(const char* key) const;
    // An LED's frame in the view's own coordinates (origin at its top left), and what it shows.
    NSRect frameInView(NSView* subview) const;
    LedColour ledColour(const char* outlet) const;
    // The resource name of the image an LED shows ("green16x16"), empty when it shows none of the view's.
    std::string ledImageName(const char* outlet) const;

  private:
    NSRef<NSObject> factory_;
    NSRef<NSView> view_;
    std::string title_;
    // The view's nine LED images, the colour each stands for and its resource name, read once.
    struct LedImage {
        NSImage* image;
        LedColour colour;
        const char* resource;
    };
    std::vector<LedImage> images_;
    const LedImage* ledImage(const char* outlet) const;
};
