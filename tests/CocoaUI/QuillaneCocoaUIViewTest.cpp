// SPDX-License-Identifier: MIT
// The tuner view's creation: initial state, the nine LED images from the view bundle (and one missing), and
// what the layout loader and the host reach by name. Main thread only.
#include "ViewFixture.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using quillane::test::builtViewBundle;
using quillane::test::TemporaryBundle;
using quillane::test::ViewFixture;

// Builds a view through the shared fixture for each test and compares its public variables, images
// and lookups by name with fixed expectations. The names below drive three parts: the size check,
// the copying of image files into a temporary bundle, and the parameter values of the
// missing-image suite. That suite swaps the fixture's bundle through mainBundle(), so the same
// view creation runs against a folder lacking one file. Tests that need a second view, such as the
// outlet test, ask makeView() for it and leave the fixture's own in place.
const char* const kImageNames[] = {"gray16x16", "green16x16", "red16x16",   "yellow16x16", "gray24x24",
                                   "red24x24",  "gray28x28",  "green28x28", "blue28x28"};

NSImage* imageNamed(QuillaneCocoaUIView* v, const std::string& name) {
    // This array runs parallel to kImageNames: entry i must be the variable for name i. A name
    // added or moved in one list alone would make every later lookup answer the wrong image.
    NSImage* const images[] = {v->mGray16x16, v->mGreen16x16, v->mRed16x16,   v->mYellow16x16, v->mGray24x24,
                               v->mRed24x24,  v->mGray28x28,  v->mGreen28x28, v->mBlue28x28};
    for (std::size_t i = 0; i < std::size(kImageNames); ++i)
        if (name == kImageNames[i]) return images[i];
    // A null answer has two causes, a name not in the list or a variable that holds no image.
    // Callers pass names from kImageNames, so for them it means the image was not loaded.
    return nullptr;
}

using QuillaneViewCreation = ViewFixture;

TEST_F(QuillaneViewCreation, StartsAt440HzWithEverythingElseZero) {
    QuillaneCocoaUIView* v = view.get();
    EXPECT_EQ(v->mReferencePitch, 440.0f);
    EXPECT_EQ(v->mFrequency, 440.0f);
    for (SInt32 n : {v->mTuning, v->mTonic, v->mTranspose, v->mPeak, v->mDisplayPeak, v->mPeakHold,
                     v->mDisplayPeakHold, v->mTemperamentCount})
        EXPECT_EQ(n, 0);
    // The variables have different floating types, and a braced list in a range-for needs a single
    // one, so the float members are widened to double. Zero survives that exactly.
    for (double x : {double(v->mSampleRate), double(v->mDisplayFrequency), v->mNextTunerUpdateTime,
                     v->mNextPeakHoldTime})
        EXPECT_EQ(x, 0.0);
    EXPECT_EQ(v->mAU, nullptr);
    EXPECT_EQ(v->mParameterListener, nullptr);
    EXPECT_EQ(v->mTemperamentTables, nullptr);
    EXPECT_EQ(v->mTemperaments, nullptr);
    for (const AudioUnitParameter& p : v->parameter) {
        EXPECT_EQ(p.mAudioUnit, nullptr);
        // The bitwise OR is zero only if the ID, scope and element are all zero, so one check
        // covers the three fields.
        EXPECT_EQ(p.mParameterID | p.mScope | p.mElement, 0u);
    }
}

TEST_F(QuillaneViewCreation, LoadsTheNineLedImagesOfTheirSizes) {
    for (const char* name : kImageNames) {
        NSImage* image = imageNamed(view.get(), name);
        ASSERT_NE(image, nullptr) << name;
        // The side is the number after the first 'x': "gray16x16" gives "16" and so 16.0. This
        // relies on no colour name containing an 'x'.
        const double side = std::stod(std::string(name).substr(std::string(name).find('x') + 1));
        EXPECT_EQ(image->size().width, side) << name;
        EXPECT_EQ(image->size().height, side) << name;
    }
}

TEST_F(QuillaneViewCreation, ParameterTemplateNamesTheFourParametersInGlobalScope) {
    for (UInt32 i = 0; i < 4; ++i) {
        const AudioUnitParameter& p = QuillaneCocoaUIView::kParameterTemplate[i];
        EXPECT_EQ(p.mAudioUnit, nullptr);
        EXPECT_EQ(p.mParameterID, i);
        EXPECT_EQ(p.mScope, 0u);
        EXPECT_EQ(p.mElement, 0u);
    }
}

TEST_F(QuillaneViewCreation, DetectPitchUsesTheViewsSampleRate) {
    // The signal is -1 except for single samples of +1 at 50, 150, 250 and so on, a period of 100
    // samples. At 48000 samples per second that is 48000 / 100 = 480 Hz.
    std::vector<float> block(1000, -1.0f);
    for (std::size_t i = 50; i < block.size(); i += 100)
        block[i] = 1.0f;
    NSData* data = NSData::dataWithBytes(block.data(), block.size() * 4);
    EXPECT_EQ(view->detectPitch(data), 0.0f); // a fresh view's rate is 0
    view->mSampleRate = 48000.0f;
    EXPECT_EQ(view->detectPitch(data), 480.0f);
    // The block holds whole samples only: trailing bytes of a partial one are not read.
    std::vector<unsigned char> bytes(block.size() * 4 + 3, 0x7F);
    // The buffer has 4003 bytes, of which the first 4000 are the 1000 samples. The last three keep
    // the filler 0x7F, so the same 480 Hz shows that they do not change the result.
    std::memcpy(bytes.data(), block.data(), block.size() * 4);
    EXPECT_EQ(view->detectPitch(NSData::dataWithBytes(bytes.data(), bytes.size())), 480.0f);
    EXPECT_EQ(QuillaneCocoaUIView::detectPitch(nullptr, 48000.0f), 0.0f);
}

// The layout loader connects outlets by name and the host reads state and sends messages by name.
TEST_F(QuillaneViewCreation, OutletsKeysAndMethodsAreReachableByName) {
    Class cls = QuillaneCocoaUIView::class_();
    ASSERT_EQ(objc_getClass("QuillaneCocoaUIView"), cls);
    EXPECT_TRUE(cls->isSubclassOfClass(NSView::class_()));

    // Each outlet takes a control of its kind into exactly its own variable, and refuses another kind.
    auto outletsOf = [](QuillaneCocoaUIView* x) {
        // Pairs each outlet name with the pointer now in the variable of that name. Called on two
        // views, it gives lists that can be compared whole, with the name shown beside any pointer
        // that differs.
        return std::vector<std::pair<std::string, NSView*>>{
            {"uiActualPitchText", x->uiActualPitchText},
            {"uiIdealPitchText", x->uiIdealPitchText},
            {"uiDiffPitchText", x->uiDiffPitchText},
            {"uiCentText", x->uiCentText},
            {"uiNoteText", x->uiNoteText},
            {"uiAccidentalText", x->uiAccidentalText},
            {"uiOctaveText", x->uiOctaveText},
            {"uiTransposeText", x->uiTransposeText},
            {"mLevel0", x->mLevel0},
            {"mLevel1", x->mLevel1},
            {"mLevel2", x->mLevel2},
            {"mLevel3", x->mLevel3},
            {"mLevel4", x->mLevel4},
            {"mLevel5", x->mLevel5},
            {"mLevel6", x->mLevel6},
            {"mLevel7", x->mLevel7},
            {"mFlat4", x->mFlat4},
            {"mFlat3", x->mFlat3},
            {"mFlat2", x->mFlat2},
            {"mFlat1", x->mFlat1},
            {"mFlat0", x->mFlat0},
            {"mNatural", x->mNatural},
            {"mSharp0", x->mSharp0},
            {"mSharp1", x->mSharp1},
            {"mSharp2", x->mSharp2},
            {"mSharp3", x->mSharp3},
            {"mSharp4", x->mSharp4},
            {"uiTuningPopUpButton", x->uiTuningPopUpButton},
            {"mTonicPopUpButton", x->mTonicPopUpButton},
            {"uiReferencePitchText", x->uiReferencePitchText},
            {"uiReferencePitchStepper", x->uiReferencePitchStepper},
            {"mTransposePopUpButton", x->mTransposePopUpButton}};
    };
    QuillaneCocoaUIView* v = view.get();
    // A second view receives the controls of the first. Its variables are compared after all
    // setters have run, so a setter that writes into a neighbour's variable shows up as well.
    auto fresh = makeView();
    for (auto& [name, control] : outletsOf(v)) {
        const ObjCClass::OutletSetter* setter = cls->outletNamed(name);
        ASSERT_NE(setter, nullptr) << name;
        EXPECT_TRUE((*setter)(fresh.get(), control)) << name;
    }
    EXPECT_EQ(outletsOf(fresh.get()), outletsOf(v));
    EXPECT_FALSE((*cls->outletNamed("uiNoteText"))(fresh.get(), v->mLevel0));
    EXPECT_FALSE((*cls->outletNamed("mLevel0"))(fresh.get(), v->uiTuningPopUpButton));

    v->mPeak = 87;
    v->mFrequency = 329.5f;
    v->mNextPeakHoldTime = 12.25;
    // The cast gives null both for a missing value and for one that is not a number, so a null
    // check must come before the value is read.
    auto number = [&](const char* key) { return dynamic_cast<NSNumber*>(v->valueForKey(key)); };
    ASSERT_NE(number("mPeak"), nullptr);
    EXPECT_EQ(number("mPeak")->intValue(), 87);
    EXPECT_EQ(number("mFrequency")->floatValue(), 329.5f);
    EXPECT_EQ(number("mNextPeakHoldTime")->doubleValue(), 12.25);
    for (const char* key :
         {"mReferencePitch", "mTuning", "mTonic", "mTranspose", "mSampleRate", "mDisplayFrequency",
          "mNextTunerUpdateTime", "mDisplayPeak", "mPeakHold", "mDisplayPeakHold", "mTemperamentCount"})
        EXPECT_NE(number(key), nullptr) << key;
    EXPECT_EQ(v->valueForKey("mGray16x16"), v->mGray16x16);

    for (SEL sel :
         {"detectPitch:", "setLevelMeter", "setTuningMeter:", "plusMinusValueString:", "updateTunerUI",
          "plusMinusFloatString:", "updateTonicMenu", "updateTransposeText", "setupTemperaments"})
        EXPECT_TRUE(v->respondsToSelector(sel)) << sel;
    // Numbers travel as NSNumber when the host sends a numeric method by name.
    auto* signedText =
        dynamic_cast<NSString*>(v->performSelector("plusMinusValueString:", NSNumber::numberWithInt(-7)));
    // The result is dereferenced on the next line, so this has to be an assertion that ends the
    // test, not an expectation that lets it go on.
    ASSERT_NE(signedText, nullptr);
    EXPECT_EQ(signedText->stdString(), "-7");
    // 0.1875 has an exact binary form, and a hundred times it is 18.75. The expected "+18"
    // therefore pins down that the fraction is dropped, where rounding would give "+19".
    v->performSelector("setTuningMeter:", NSNumber::numberWithFloat(0.1875f));
    EXPECT_EQ(quillane::test::text(v->uiCentText), "+18");
}

// One image file missing: only its variable is null, and the view is made all the same.
class QuillaneViewMissingImage : public ViewFixture, public testing::WithParamInterface<const char*> {
  protected:
    std::string mainBundle() const override {
        // Copies every image but the one named by the parameter. copy_file without options fails
        // if the target exists, so this override can run only once for each bundle_.
        for (const char* name : kImageNames)
            if (std::string(name) != GetParam())
                std::filesystem::copy_file(std::filesystem::path(builtViewBundle()) / "Contents/Resources" /
                                               (std::string(name) + ".tif"),
                                           bundle_.resources() / (std::string(name) + ".tif"));
        return bundle_.path();
    }

  private:
    TemporaryBundle bundle_;
};

TEST_P(QuillaneViewMissingImage, LeavesOnlyThatImageNull) {
    for (const char* name : kImageNames) {
        // Both branches matter: the missing file must give null, and the other eight must still
        // load, so one failure may not stop or shift the loading of the rest.
        if (std::string(name) == GetParam())
            EXPECT_EQ(imageNamed(view.get(), name), nullptr) << name;
        else
            EXPECT_NE(imageNamed(view.get(), name), nullptr) << name;
    }
    EXPECT_EQ(view->mReferencePitch, 440.0f);
    // The view works without it.
    view->setTuningMeter(0.0f);
    EXPECT_EQ(quillane::test::text(view->uiCentText), "\u00B10");
}

// Makes one test for each name, nine in all, each with its own fixture object and so its own
// temporary bundle.
INSTANTIATE_TEST_SUITE_P(EachImage, QuillaneViewMissingImage, testing::ValuesIn(kImageNames));

} // namespace
