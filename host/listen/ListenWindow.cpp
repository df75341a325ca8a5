// SPDX-License-Identifier: MIT
// The listen window: a content view holding the editor view at the top and a row of two pop-ups, device
// and channel, under it. The pop-ups send their actions to a small chooser object; the look at the run is a
// message of the run loop in the default, modal-panel and event-tracking modes, so that it goes on while a
// pop-up's menu is open. [main-thread]
#include "host/listen/ListenWindow.h"

#include "host/listen/ListenOptions.h"

#include <memory>

namespace {

constexpr double kTurnSeconds = 0.02;
constexpr double kRowHeight = 32; // the chooser row under the editor view, points
constexpr double kMargin = 8;

} // namespace

// Target of the two pop-ups. Fills them from the run, and carries a choice back to it.
class ListenInputChooser : public NSObject {
    QL_DECLARE_CLASS(ListenInputChooser)
  public:
    void bind(ListenInput* input, NSPopUpButton* devices, NSPopUpButton* channels) {
        input_ = input;
        devicePopUp_ = devices;
        channelPopUp_ = channels;
        refresh();
    }

    void refresh() {
        devices_ = input_->devices();
        devicePopUp_->removeAllItems();
        for (const InputDevice& d : devices_)
            devicePopUp_->addItemWithTitle(NSString::stringWithStdString(d.name));
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].id == input_->device().id) devicePopUp_->selectItemAtIndex(NSInteger(i));
        channelPopUp_->removeAllItems();
        const int channels = input_->device().channels;
        channelPopUp_->addItemWithTitle(
            NSString::stringWithStdString(channels == 1 ? "Channel 1" : "Mix of all channels"));
        for (int c = 1; c <= channels && channels > 1; ++c)
            channelPopUp_->addItemWithTitle(NSString::stringWithStdString("Channel " + std::to_string(c)));
        channelPopUp_->selectItemAtIndex(channels > 1 ? input_->channel() : 0);
    }

    void iaDeviceChanged(id) {
        const NSInteger i = devicePopUp_->indexOfSelectedItem();
        if (i < 0 || std::size_t(i) >= devices_.size()) return;
        if (devices_[std::size_t(i)].id != input_->device().id)
            input_->chooseDevice(devices_[std::size_t(i)]);
        refresh();
    }

    void iaChannelChanged(id) {
        const NSInteger i = channelPopUp_->indexOfSelectedItem();
        if (i >= 0 && input_->device().channels > 1) input_->chooseChannel(int(i));
    }

  private:
    ListenInput* input_ = nullptr;
    NSPopUpButton* devicePopUp_ = nullptr;
    NSPopUpButton* channelPopUp_ = nullptr;
    std::vector<InputDevice> devices_;
};

QL_CLASS(ListenInputChooser, NSObject, ql::action("iaDeviceChanged:", &ListenInputChooser::iaDeviceChanged),
         ql::action("iaChannelChanged:", &ListenInputChooser::iaChannelChanged));

namespace {

void scheduleLook(ListenInput& input, NSApplication* app, NSArray* modes, std::shared_ptr<bool> alive) {
    NSRunLoop::mainRunLoop()->performAfterDelay(
        kTurnSeconds,
        [&input, app, modes, alive] {
            if (!*alive) return;
            NSAutoreleasePool pool;
            if (input.look())
                scheduleLook(input, app, modes, alive);
            else
                app->terminate();
        },
        modes);
}

} // namespace

void showListenWindow(TunerHost& host, ListenInput& input) {
    NSApplication* app = NSApplication::sharedApplication();
    NSView* editorView = host.editor().view();
    const NSRect frame = editorView->frame();
    const double width = frame.size.width, height = frame.size.height + kRowHeight;

    NSRef<NSView> content = NSRef<NSView>::adopt(new NSView());
    content->initWithFrame(NSMakeRect(0, 0, width, height));
    editorView->setFrame(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    content->addSubview(editorView);
    const double popUpWidth = (width - 3 * kMargin) * 0.65;
    NSRef<NSPopUpButton> devices = NSRef<NSPopUpButton>::adopt(new NSPopUpButton());
    devices->initWithFrame(NSMakeRect(kMargin, frame.size.height + 4, popUpWidth, kRowHeight - 8));
    NSRef<NSPopUpButton> channels = NSRef<NSPopUpButton>::adopt(new NSPopUpButton());
    channels->initWithFrame(NSMakeRect(2 * kMargin + popUpWidth, frame.size.height + 4,
                                       width - 3 * kMargin - popUpWidth, kRowHeight - 8));
    content->addSubview(devices.get());
    content->addSubview(channels.get());
    NSRef<ListenInputChooser> chooser = NSRef<ListenInputChooser>::adopt(new ListenInputChooser());
    chooser->bind(&input, devices.get(), channels.get());
    devices->setTarget(chooser.get());
    devices->setAction("iaDeviceChanged:");
    channels->setTarget(chooser.get());
    channels->setAction("iaChannelChanged:");

    NSRef<NSWindow> window = NSRef<NSWindow>::adopt(new NSWindow());
    const std::string title = host.editor().title() + " \u2014 " + input.device().name;
    if (!window->initWithContentRect(NSMakeRect(120, 120, width, height),
                                     NSString::stringWithStdString(title)))
        throw HostError("cannot make a window for the editor view");
    window->setContentView(content.get());
    app->setTerminatesAfterLastWindowClosed(true);
    NSArray* modes = NSArray::arrayWithObjects(
        {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode});
    modes->retain();
    auto alive = std::make_shared<bool>(true);
    window->makeKeyAndOrderFront();
    scheduleLook(input, app, modes, alive);
    app->run();
    *alive = false;
    devices->setTarget(nullptr);
    channels->setTarget(nullptr);
    editorView->removeFromSuperview(); // the editor keeps its view; the window's content goes
    window->setContentView(nullptr);
    window->close();
    modes->release();
}
