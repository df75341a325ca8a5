// SPDX-License-Identifier: MIT
// The stage view beside the editor in a run. The two windows are both made at the start and one of them is
// hidden, so that switching keeps each one's state (the stage window's size, full screen and history; the
// editor's fields). [main-thread]; post() [any-thread].
#include "host/commands/StageViews.h"

#include "host/analysis/OfflineView.h"
#include "host/engine/KeptSettings.h"

#include "text/ReplacingWriter.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

#include <vector>

namespace {

// The key that switches from either window to the other; the stage window also takes V.
const QKeySequence kSwitchKey(Qt::Key_F2);

// The temperaments as the view loads them, for the tables of the tuning it is told.
quillane::Temperaments temperamentsOf(HostEngine& engine) {
    const std::optional<std::string> bytes = OfflineView::temperamentsResource(engine);
    return quillane::Temperaments::load(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
}

} // namespace

std::optional<StageViews::View> StageViews::parse(const std::string& text) {
    if (text == "stage") return View::Stage;
    if (text == "editor") return View::Editor;
    return std::nullopt;
}

const char* StageViews::name(View view) {
    return view == View::Stage ? "stage" : "editor";
}

StageViews::StageViews(TunerHost& host, const HostOptions& options, std::function<double()> clock)
    : host_(host), clock_(std::move(clock)), temperaments_(temperamentsOf(host.engine())),
      self_(std::make_shared<StageViews*>(this)), link_(std::make_shared<Link>()),
      viewGiven_(options.view.has_value()) {
    link_->target = this;
    // The stage view reads with the precise estimator unless --estimator asks for the faithful one; without
    // a window the model only says the terminal line's "listening" and "no signal", and reads with the
    // estimator that line follows.
    const bool shown = options.gui || options.view;
    model_.setEstimator(options.settings.estimator.value_or(shown ? quillane::EstimatorChoice::Kind::Precise
                                                                  : host.estimator()));
    followParameters();
    // What was kept is what the kept settings restored and neither a preset nor an option replaced.
    const KeptSettings* store = host.keptSettings();
    const bool restored = store && store->restored() && options.settings.presetIn.empty();
    settings_.referenceKept = restored && !options.settings.referencePitch;
    settings_.temperamentKept = restored && !options.settings.tuning && !options.runTemperament;
    settings_.tonicKept = restored && !options.settings.tonic;
    settings_.transposeKept = restored && !options.settings.transpose;
}

StageViews::~StageViews() {
    *self_ = nullptr;
    {
        const std::lock_guard<std::mutex> hold(link_->lock);
        link_->target = nullptr;
    }
    // The clock may be gone with the run: it is not asked again.
    if (stoppedAt_ < 0) stoppedAt_ = 0;
    stop();
}

StageWindow& StageViews::window() {
    if (!window_) {
        window_ =
            std::make_unique<StageWindow>(model_, [this] { return stoppedAt_ >= 0 ? stoppedAt_ : clock_(); });
        window_->setSettingsInForce(settings_);
    }
    return *window_;
}

void StageViews::feed(const float* samples, std::uint32_t frames, float sampleRate) {
    model_.analyse(samples, frames, sampleRate, stoppedAt_ >= 0 ? stoppedAt_ : clock_());
}

void StageViews::post(const float* samples, std::uint32_t frames, float sampleRate) {
    // Made on the caller's thread, delivered on the main thread unless this has gone by then.
    QMetaObject::invokeMethod(
        &receiver_,
        [this, block = std::vector<float>(samples, samples + frames), sampleRate] {
            feed(block.data(), static_cast<std::uint32_t>(block.size()), sampleRate);
        },
        Qt::QueuedConnection);
}

std::function<void(const float*, std::uint32_t, float)> StageViews::poster() {
    return [link = link_](const float* samples, std::uint32_t frames, float sampleRate) {
        const std::lock_guard<std::mutex> hold(link->lock);
        if (link->target) link->target->post(samples, frames, sampleRate);
    };
}

std::function<void(const float*, std::uint32_t, float)> StageViews::feeder() {
    return [self = self_](const float* samples, std::uint32_t frames, float sampleRate) {
        if (*self) (*self)->feed(samples, frames, sampleRate);
    };
}

void StageViews::look() {
    followParameters();
    if (!window_ || !window_->isVisible()) model_.frame(stoppedAt_ >= 0 ? stoppedAt_ : clock_());
}

Hearing StageViews::hearing() const {
    switch (model_.reading().signal) {
    case StageReading::Signal::Listening:
        return Hearing::Listening;
    case StageReading::Signal::Heard:
        return Hearing::Heard;
    case StageReading::Signal::Silent:
        break;
    }
    return Hearing::Silent;
}

void StageViews::followParameters() {
    Editor& editor = host_.editor();
    const std::array<int, 3> ttt = editor.tuningTonicTranspose();
    const auto parameters =
        quillane::TunerParameters::fromUnitValues(editor.referencePitch(), static_cast<float>(ttt[0]),
                                                  static_cast<float>(ttt[1]), static_cast<float>(ttt[2]));
    if (followedOnce_ && parameters.referencePitch == followed_.referencePitch &&
        parameters.tuning == followed_.tuning && parameters.tonic == followed_.tonic &&
        parameters.transpose == followed_.transpose)
        return;
    // A value the user changes in the editor is this run's own from then on.
    if (followedOnce_) {
        if (parameters.referencePitch != followed_.referencePitch) settings_.referenceKept = false;
        if (parameters.tuning != followed_.tuning) settings_.temperamentKept = false;
        if (parameters.tonic != followed_.tonic) settings_.tonicKept = false;
        if (parameters.transpose != followed_.transpose) settings_.transposeKept = false;
    }
    followed_ = parameters;
    followedOnce_ = true;
    const float* table = temperaments_.table(parameters.tuning);
    model_.setParameters(parameters, table);
    settings_.referencePitch = parameters.referencePitch;
    settings_.tempered = table != nullptr;
    settings_.temperament =
        table ? temperaments_.entries()[static_cast<std::size_t>(parameters.tuning - 1)].name
              : "equal temperament";
    settings_.tonic = parameters.tonic;
    settings_.transpose = parameters.transpose;
    if (window_) window_->setSettingsInForce(settings_);
}

StageViews::View StageViews::keptView(View fallback) const {
    const KeptSettings* store = host_.keptSettings();
    const std::optional<View> kept = store ? parse(store->view()) : std::nullopt;
    return kept.value_or(fallback);
}

void StageViews::show(View view, bool keep) {
    shown_ = view;
    QWidget* editor = editor_->window()->qtWidget();
    if (view == View::Stage) {
        window().show();
        window().raise();
        window().activateWindow();
        editor->hide();
    } else {
        editor_->window()->makeKeyAndOrderFront();
        if (window_) window_->hide();
    }
    if (KeptSettings* store = host_.keptSettings(); store && keep) store->setView(name(view));
}

void StageViews::run(EditorWindow& editor, View view, const std::function<bool()>& look,
                     const std::function<void()>& shown) {
    editor_ = &editor;
    StageWindow& stage = window();
    stage.setTitle(QString::fromStdString(host_.editor().title() + " \u2014 stage"));
    stage.setSwitchAction([this] { show(View::Editor, true); });
    // The user closing the stage window ends the run as closing the editor's does.
    stage.setClosedAction([this] {
        if (shown_ == View::Stage) NSApplication::sharedApplication()->terminate();
    });
    QWidget* editorWidget = editor.window()->qtWidget();
    auto* toEditor = new QShortcut(kSwitchKey, &stage);
    QObject::connect(toEditor, &QShortcut::activated, [this] { show(View::Editor, true); });
    auto* toStage = new QShortcut(kSwitchKey, editorWidget);
    QObject::connect(toStage, &QShortcut::activated, [this] { show(View::Stage, true); });
    // The visible control of the editor window, in the room beneath its view.
    QPushButton* button = nullptr;
    if (editor.extraHeight() > 0) {
        button = new QPushButton(QStringLiteral("Stage view (F2)"), editor.content()->qtWidget());
        const int height = static_cast<int>(editor.extraHeight()) - 8;
        const int width = button->sizeHint().width() + 16;
        button->setGeometry(static_cast<int>(editor.content()->frame().size.width) - width - 8,
                            static_cast<int>(editor.editorHeight()) + 4, width, height);
        QObject::connect(button, &QPushButton::clicked, [this] { show(View::Stage, true); });
        button->show();
    }
    const auto always = [&] {
        this->look();
        return look();
    };
    const auto first = [&] {
        show(view, viewGiven_);
        if (shown) shown();
    };
    try {
        editor.run(always, first, view == View::Editor);
    } catch (...) {
        delete toStage;
        delete button;
        stop();
        throw;
    }
    delete toStage;
    delete button;
    stop();
}

void StageViews::stop() {
    if (stoppedAt_ < 0 && clock_) stoppedAt_ = clock_();
    if (window_) {
        window_->setClosedAction({});
        window_->stopTone();
        window_->hide();
    }
}

StageContent StageViews::picture(const std::string& path) {
    StageWindow& stage = window();
    stage.resize(kPictureWidth, kPictureHeight);
    const QPixmap pixmap = stage.grab();
    quillane::text::ReplacingWriter out("-o", path);
    if (!pixmap.save(QString::fromStdString(out.temporaryPath()), "PNG"))
        out.fail("the picture could not be encoded");
    out.commit();
    return stage.content();
}
