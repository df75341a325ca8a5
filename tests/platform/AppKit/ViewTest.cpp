// SPDX-License-Identifier: MIT
// Views: the subview tree and who owns whom, images read from files, and drawing off screen to PNG.
// [main-thread]
#include "AppKitTestSupport.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>

namespace {

NSString* S(const QString& s) {
    return NSString::stringWithStdString(s.toStdString());
}

TEST_F(AppKitTest, SubviewsAreOwnedByTheirSuperview) {
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    {
        auto parent = make<NSView>(NSMakeRect(0, 0, 100, 80));
        auto other = make<NSView>(NSMakeRect(0, 0, 100, 80));
        NSView* child = make<NSView>(NSMakeRect(10.5, 20, 30, 40)).detach(); // one reference: ours
        parent->addSubview(child);
        child->release(); // the superview's reference is the only one left
        EXPECT_EQ(child->retainCount(), 1u);
        EXPECT_EQ(child->superview(), parent.get());
        EXPECT_EQ(child->qtWidget()->parentWidget(), parent->qtWidget());
        {
            NSAutoreleasePool pool; // the list holds its views until it goes
            NSArray* list = parent->subviews();
            ASSERT_EQ(list->count(), 1u);
            EXPECT_EQ(list->objectAtIndex(0), child);
        }
        // The frame keeps its fractions; the widget gets whole pixels.
        EXPECT_EQ(child->frame().origin.x, 10.5);
        EXPECT_EQ(child->qtWidget()->geometry(), QRect(11, 20, 30, 40));

        // Moving to another superview keeps the view alive and leaves the first one.
        other->addSubview(child);
        {
            NSAutoreleasePool pool;
            EXPECT_EQ(parent->subviews()->count(), 0u);
        }
        EXPECT_EQ(child->superview(), other.get());
        EXPECT_EQ(child->retainCount(), 1u);

        // A view cannot take one of its ancestors.
        child->addSubview(other.get());
        EXPECT_EQ(other->superview(), nullptr);

        // A subview held elsewhere outlives its superview and keeps a working widget.
        auto held = NSRef<NSView>::retain(child);
        other = NSRef<NSView>();
        EXPECT_EQ(held->superview(), nullptr);
        ASSERT_NE(held->qtWidget(), nullptr);
        EXPECT_EQ(held->qtWidget()->parentWidget(), nullptr);
        held->removeFromSuperview(); // harmless without a superview
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore) << "every view's widget went with its view";
}

TEST_F(AppKitTest, FrameMustBeFinite) {
    auto v = NSRef<NSView>::adopt(new NSView());
    EXPECT_EQ(v->initWithFrame(NSMakeRect(0, NAN, 10, 10)), nullptr);
    EXPECT_EQ(v->initWithFrame(NSMakeRect(0, 0, INFINITY, 10)), nullptr);
    EXPECT_EQ(v->initWithFrame(NSMakeRect(0, 0, 10, 10)), v.get());
    v->setFrame(NSMakeRect(NAN, 0, 1, 1)); // ignored
    EXPECT_EQ(v->frame().size.width, 10);
}

TEST_F(AppKitTest, ToolTipAndHidden) {
    auto v = make<NSView>(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(v->toolTip(), nullptr);
    v->setToolTip(NSString::stringWithUTF8String("Level"));
    EXPECT_STREQ(v->toolTip()->UTF8String(), "Level");
    EXPECT_EQ(v->qtWidget()->toolTip(), "Level");
    EXPECT_FALSE(v->isHidden()); // not on screen, but not hidden either
    v->setHidden(true);
    EXPECT_TRUE(v->isHidden());
}

// ---- Images
// ------------------------------------------------------------------------------------------------

class AppKitImage : public AppKitTest {
  protected:
    void SetUp() override {
        AppKitTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }
    QString path(const char* name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(AppKitImage, ReadsTiff) {
    QImage written(4, 3, QImage::Format_RGB32);
    written.fill(Qt::red);
    written.setPixelColor(1, 2, Qt::blue);
    ASSERT_TRUE(written.save(path("lamp.tif"), "TIFF")) << "the TIFF image plug-in is missing";

    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::newWithContentsOfFile(S(path("lamp.tif"))));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->retainCount(), 1u);
    EXPECT_EQ(image->size().width, 4);
    EXPECT_EQ(image->size().height, 3);
    const auto* q = static_cast<const QImage*>(image->qtImage());
    EXPECT_EQ(q->pixelColor(1, 2), QColor(Qt::blue));
    EXPECT_EQ(q->pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(AppKitImage, UnreadableFilesGiveNull) {
    QFile garbage(path("garbage.tif"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("II*\0 this is no image");
    garbage.close();
    QFile empty(path("empty.tif"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (NSString* p : {S(path("missing.tif")), S(path("garbage.tif")), S(path("empty.tif")), S(dir_.path()),
                        NSString::string(), static_cast<NSString*>(nullptr)})
        EXPECT_EQ(NSImage::newWithContentsOfFile(p), nullptr) << (p ? p->UTF8String() : "(null)");
}

// ---- Drawing off screen
// ------------------------------------------------------------------------------------

TEST_F(AppKitImage, WritesTheViewTreeToPng) {
    QImage green(16, 16, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    ASSERT_TRUE(green.save(path("green16x16.tif"), "TIFF"));
    NSRef<NSImage> lamp = NSRef<NSImage>::adopt(NSImage::newWithContentsOfFile(S(path("green16x16.tif"))));
    ASSERT_TRUE(lamp);

    auto root = make<NSView>(NSMakeRect(0, 0, 60, 40));
    auto shown = make<NSImageView>(NSMakeRect(10, 5, 16, 16));
    auto hidden = make<NSImageView>(NSMakeRect(40, 20, 16, 16));
    shown->setImage(lamp.get());
    hidden->setImage(lamp.get());
    EXPECT_EQ(lamp->retainCount(), 3u); // each image view holds it
    hidden->setHidden(true);
    root->addSubview(shown.get());
    root->addSubview(hidden.get());

    ASSERT_TRUE(root->writePNGToFile(S(path("view.png"))));
    QImage png(path("view.png"), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(60, 40));
    const QColor lit(0, 200, 0);
    EXPECT_EQ(png.pixelColor(18, 13), lit);
    EXPECT_EQ(png.pixelColor(10, 5), lit);
    EXPECT_NE(png.pixelColor(9, 13), lit);  // beside the image view
    EXPECT_NE(png.pixelColor(48, 28), lit); // the hidden one is not drawn

    shown->setImage(nullptr);
    ASSERT_TRUE(root->writePNGToFile(S(path("dark.png"))));
    EXPECT_NE(QImage(path("dark.png"), "PNG").pixelColor(18, 13), lit);

    EXPECT_FALSE(root->writePNGToFile(S(path("no/such/folder/view.png"))));
    EXPECT_FALSE(root->writePNGToFile(nullptr));
}

TEST_F(AppKitImage, LargeImagesAreScaledIntoTheView) {
    QImage big(64, 32, QImage::Format_RGB32);
    big.fill(QColor(200, 0, 0));
    ASSERT_TRUE(big.save(path("big.tif"), "TIFF"));
    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::newWithContentsOfFile(S(path("big.tif"))));
    auto v = make<NSImageView>(NSMakeRect(0, 0, 16, 16));
    v->setImage(image.get());
    ASSERT_TRUE(v->writePNGToFile(S(path("small.png"))));
    QImage png(path("small.png"), "PNG");
    EXPECT_EQ(png.pixelColor(8, 8), QColor(200, 0, 0)); // centre row of the scaled 16x8 image
    EXPECT_NE(png.pixelColor(8, 1), QColor(200, 0, 0)); // above it: the aspect ratio is kept
}

} // namespace
