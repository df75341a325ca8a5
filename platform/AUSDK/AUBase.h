// SPDX-License-Identifier: MIT
// The Audio Unit base class: scopes and elements, parameters, property dispatch with listeners, the
// initialisation life cycle, rendering with render notifications and scheduled parameters, and class-info
// save and restore. Thread tags on each entry; the render path takes no lock and allocates nothing.
#pragma once

#include "AUSDK/AUScopeElement.h"
#include "AUSDK/ComponentBase.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class AUBase : public ComponentBase {
  public:
    // The most frames one render call may ask for until the host says otherwise.
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 4096;
    // Room for parameter events scheduled for one render cycle, and for render notifications.
    static constexpr UInt32 kMaxScheduledEvents = 256;
    static constexpr UInt32 kMaxRenderNotifications = 32;

    AUBase(AudioComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements,
           UInt32 numGroupElements = 0);
    ~AUBase() override;

    // Makes the elements (idempotent); PostConstructor calls it for units that did not.
    void CreateElements();
    void PostConstructor() override { CreateElements(); }
    // Uninitializes, so that the subclass's Cleanup runs while the object is still whole.
    void PreDestructor() override;

    // ---- Entry points, called by the dispatchers (AUPlugInDispatch, the older component entry) ----------

    // [main-thread] Checks formats (Initialize), then allocates the render buffers. noErr when initialized.
    OSStatus DoInitialize();
    // [main-thread] Releases render resources (Cleanup). Nothing when not initialized.
    void DoCleanup();
    // [main-thread] Clears render state: the subclass's Reset.
    OSStatus DoReset(AudioUnitScope inScope, AudioUnitElement inElement);

    // [main-thread] Size and writability, each copied only where the caller gave a place for it.
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable);
    // [main-thread] Writes the whole value to outData, which has room for the size reported by
    // DispatchGetPropertyInfo.
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);
    OSStatus DispatchRemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement);

    // [main-thread] The client calls' size rules: null ioDataSize or a zero size with data ->
    // kAudio_ParamError; null outData -> only the size; a smaller buffer gets the value cut to its size,
    // except a value that hands over references (class info, URLs, strings), which answers kAudio_ParamError;
    // on error the size is 0.
    OSStatus clientGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               void* outData, UInt32* ioDataSize);
    // [main-thread] Data and size -> set; no data and size 0 -> removal; any other mix -> kAudio_ParamError.
    // Failures raised inside come back as statuses, here and in clientGetProperty.
    // Listeners of the property are told after a successful set or removal.
    OSStatus clientSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               const void* inData, UInt32 inDataSize);

    // [main-thread] Listeners are called synchronously, in registration order, on the thread that set.
    OSStatus AddPropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                 void* inUserData);
    // Removes the registrations of (id, proc), and of userData too when matchUserData.
    OSStatus RemovePropertyListener(AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                                    void* inUserData, bool matchUserData);
    // [main-thread] Tells every listener of inID.
    void PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement);

    // [any-thread] Called before and after every render, (proc, refCon) identifying a registration.
    OSStatus AddRenderNotification(AURenderCallback inProc, void* inRefCon);
    OSStatus RemoveRenderNotification(AURenderCallback inProc, void* inRefCon);

    // [any-thread] Parameter read and write; no allocation, no lock.
    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue& outValue);
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames);
    // [render-thread] Events for the current render cycle only (schedule them before the render or from its
    // pre-render notification). kAudio_MemFullError when more than kMaxScheduledEvents are waiting.
    OSStatus ScheduleParameter(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents);

    // [render-thread] Checks the call, sends the pre-render notifications, renders (Render), sends the
    // post-render notifications. Null ioActionFlags stands for flags of 0.
    OSStatus DoRender(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);

    // ---- What subclasses override -----------------------------------------------------------------------

    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope /*inScope*/, AudioUnitElement /*inElement*/) { return noErr; }

    // Properties the base does not answer itself come here.
    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                                 const void* inData, UInt32 inDataSize);
    virtual OSStatus RemovePropertyValue(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement);

    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    // outStrings null only asks whether there are strings.
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);

    virtual bool SupportsTail() { return false; }
    virtual Float64 GetTailTime() { return 0.0; }
    virtual Float64 GetLatency() { return 0.0; }
    // A new reference to the unit's icon file, or null.
    virtual CFURLRef CopyIconLocation() { return nullptr; }
    // The channel configurations the unit publishes (kAudioUnitProperty_SupportedNumChannels); 0 for none.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** /*outInfo*/) { return 0; }

    virtual bool StreamFormatWritable(AudioUnitScope /*inScope*/, AudioUnitElement /*inElement*/) {
        return !IsInitialized();
    }
    // 32-bit float linear PCM only; any positive finite sample rate and channel count.
    virtual bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const AudioStreamBasicDescription& inFormat);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const AudioStreamBasicDescription& inPrevFormat,
                                        const AudioStreamBasicDescription& inNewFormat);

    // The class-info dictionary (+1), and restoring one.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef inData);

    // [render-thread] Renders inNumberFrames into ioData, whose buffers are all present.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                            UInt32 inNumberFrames, AudioBufferList& ioData);

    // ---- For subclasses ---------------------------------------------------------------------------------

    bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }
    UInt32 GetMaxFramesPerSlice() const { return maxFramesPerSlice_; }
    // Throws kAudioUnitErr_InvalidScope for a scope the unit does not have.
    AUScope& GetScope(AudioUnitScope inScope);
    AUElement* Globals() { return globalScope_.GetElement(0); }
    AUInputElement& Input(UInt32 inElement) {
        return static_cast<AUInputElement&>(inputScope_.GetIOElement(inElement));
    }
    AUIOElement& Output(UInt32 inElement) { return outputScope_.GetIOElement(inElement); }
    // Null when the scope or element does not exist; never throws.
    AUElement* elementOrNull(AudioUnitScope inScope, AudioUnitElement inElement) noexcept;

    // The name hosts see in the class-info dictionary and through kAudioUnitProperty_PresentPreset.
    CFStringRef presetName() const { return presetName_; }

  protected:
    // Applies the parameter events that fall on frame offset (those beyond the cycle are applied at its
    // end), in scheduling order. [render-thread]
    void applyScheduledEventsAt(UInt32 offset, UInt32 cycleFrames) noexcept;
    // Every distinct frame offset inside (0, frames) at which a scheduled event changes a value, ascending,
    // in the unit's pre-allocated scratch; returns their count. [render-thread]
    UInt32 scheduledSliceBoundaries(UInt32 frames, const UInt32*& outBoundaries) noexcept;
    bool hasScheduledEvents() const noexcept { return numScheduledEvents_ != 0; }
    // [render-thread] Whether a render call now would be the plain one: initialized, no render notification
    // slot ever claimed and no parameter change scheduled. A direct path may then skip what DoRender adds.
    bool rendersPlainly() const noexcept {
        return IsInitialized() && renderNotificationSlots_.load(std::memory_order_acquire) == 0 &&
               numScheduledEvents_ == 0;
    }

  private:
    OSStatus dispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize, bool& outWritable);
    void setPresetName(CFStringRef name);
    OSStatus checkParameterAddress(AudioUnitScope inScope, AudioUnitElement inElement,
                                   AudioUnitParameterID inID) noexcept;
    OSStatus restoreParameterData(CFDataRef data);
    void allocateRenderBuffers();
    // Marks a render-notification slot that is being filled; never called.
    static OSStatus claimedSlotMarker(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                      UInt32, AudioBufferList*);
    void deallocateRenderBuffers();

    struct PropertyListener {
        AudioUnitPropertyID propertyID;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    struct RenderNotification {
        std::atomic<AURenderCallback> proc{nullptr};
        std::atomic<void*> refCon{nullptr};
    };

    UInt32 numInputs_, numOutputs_, numGroups_;
    bool elementsCreated_ = false;
    std::atomic<bool> initialized_{false};
    UInt32 maxFramesPerSlice_ = kDefaultMaxFramesPerSlice;
    std::atomic<OSStatus> lastRenderError_{noErr};
    CFStringRef presetName_ = nullptr;

    AUScope globalScope_, inputScope_, outputScope_, groupScope_, partScope_;

    std::mutex listenersMutex_;
    std::vector<PropertyListener> listeners_;
    std::array<RenderNotification, kMaxRenderNotifications> renderNotifications_;
    // One past the highest slot ever claimed: the render thread scans no further. It only grows (a slot
    // freed below it is skipped as empty), so that an addition racing a removal can never be hidden from
    // the render thread; raised after the slot's pair is published, read with acquire.
    std::atomic<UInt32> renderNotificationSlots_{0};

    // Scheduled events and the scratch that slices a render cycle at them, sized once at construction.
    std::vector<AudioUnitParameterEvent> scheduledEvents_;
    UInt32 numScheduledEvents_ = 0;
    std::vector<UInt32> sliceBoundaries_;
};
