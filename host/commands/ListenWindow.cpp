// SPDX-License-Identifier: MIT
// The listen window: the editor window with a row of two pop-ups, device and channel, under the view. The
// pop-ups send their actions to a small chooser object. [main-thread]
#include "host/commands/ListenWindow.h"

#include "host/cli/ListenOptions.h"
#include "host/session/EditorWindow.h"

#include <memory>

namespace {

constexpr double kRowHeight = 32; // the chooser row under the editor view, points
constexpr double kMargin = 8;
// Room at the row's right end for the control that switches to the stage view, points.
constexpr double kSwitchWidth = 130;

// The stage window's chooser over the same run: each list as the server gives it when asked.
StageInput stageInput(ListenInput& input) {
    auto listed = std::make_shared<std::vector<InputDevice>>();
    StageInput s;
    s.devices = [&input, listed] {
        *listed = input.devices();
        std::vector<StageInput::Device> devices;
        for (const InputDevice& d : *listed)
            devices.push_back({d.name, d.channels});
        return devices;
    };
    s.current = [&input, listed] {
        for (std::size_t i = 0; i < listed->size(); ++i)
            if ((*listed)[i].id == input.device().id) return static_cast<int>(i);
        return -1;
    };
    s.channel = [&input] { return input.channel(); };
    s.chooseDevice = [&input, listed](std::size_t i) {
        if (i < listed->size() && (*listed)[i].id != input.device().id) input.chooseDevice((*listed)[i]);
    };
    s.chooseChannel = [&input](int channel) { input.chooseChannel(channel); };
    s.label = [&input] {
        return input.device().name + ", " + channelText(input.channel(), input.device().channels);
    };
    return s;
}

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

void showListenWindow(TunerHost& host, ListenInput& input, StageViews& stage, StageViews::View view) {
    EditorWindow window(host, input.device().name, kRowHeight);
    NSView* content = window.content();
    const double width = content->frame().size.width - kSwitchWidth, top = window.editorHeight();
    const double popUpWidth = (width - 3 * kMargin) * 0.65;
    NSRef<NSPopUpButton> devices = NSRef<NSPopUpButton>::adopt(new NSPopUpButton());
    devices->initWithFrame(NSMakeRect(kMargin, top + 4, popUpWidth, kRowHeight - 8));
    NSRef<NSPopUpButton> channels = NSRef<NSPopUpButton>::adopt(new NSPopUpButton());
    channels->initWithFrame(
        NSMakeRect(2 * kMargin + popUpWidth, top + 4, width - 3 * kMargin - popUpWidth, kRowHeight - 8));
    content->addSubview(devices.get());
    content->addSubview(channels.get());
    NSRef<ListenInputChooser> chooser = NSRef<ListenInputChooser>::adopt(new ListenInputChooser());
    chooser->bind(&input, devices.get(), channels.get());
    devices->setTarget(chooser.get());
    devices->setAction("iaDeviceChanged:");
    channels->setTarget(chooser.get());
    channels->setAction("iaChannelChanged:");
    stage.window().setInput(stageInput(input));
    // The reference tone played into the output this input records would be tuned instead of the instrument.
    stage.window().setFeedbackCheck(
        [&input](const std::string& output) { return !output.empty() && input.device().fedBy == output; });
    std::uint64_t changes = input.devicesChanged();
    const auto look = [&] {
        // A device plugged in or pulled out: the pop-up lists what there is now.
        if (const std::uint64_t now = input.devicesChanged(); now != changes) {
            changes = now;
            chooser->refresh();
        }
        return input.look();
    };
    try {
        stage.run(window, view, look);
    } catch (...) {
        devices->setTarget(nullptr);
        channels->setTarget(nullptr);
        throw;
    }
    devices->setTarget(nullptr);
    channels->setTarget(nullptr);
}
