// SPDX-License-Identifier: MIT
// quillane report's outputs from a log made in the test: the JSON holds every figure, the CSV the notes, the
// pictures show the notes where their deviations lie, the page holds its plots inline.
#include "host/report/ReportHtml.h"
#include "host/report/ReportPlots.h"
#include "host/report/ReportText.h"
#include "support/QtOffscreen.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// About 54.5 ms a block. Block times are therefore not round decimals, so the comparisons below
// work on figures with many digits.
constexpr double kBlock = 3.0 / 55.0;

// A log of `seconds` per note, each a steady reading at its deviation after a short silence.
std::vector<ReportBlock> logOf(const std::vector<std::pair<int, double>>& notes, double seconds) {
    // Each note adds three silent blocks and then its readings, all on one running clock. No notes
    // at all leave the log empty, which the table test uses for a file without notes.
    std::vector<ReportBlock> log;
    // The cast drops the fraction: 1.0 s / 0.0545 s is 18.33, so a note gets 18 blocks, or 0.98 s.
    const auto blocksPerNote = static_cast<std::size_t>(seconds / kBlock);
    for (const auto& [midi, cents] : notes) {
        for (int k = 0; k < 3; ++k) {
            ReportBlock silence;
            // A block's time is its end. The size is read before the push, so the first block gets
            // 1 * kBlock rather than 0.
            silence.time = kBlock * static_cast<double>(log.size() + 1);
            log.push_back(silence);
        }
        // Equal temperament from A4 at 440 Hz: MIDI 61 gives 440 * 2^(-8/12), about 277.18 Hz.
        const double ideal = 440.0 * std::exp2((midi - 69) / 12.0);
        for (std::size_t k = 0; k < blocksPerNote; ++k) {
            ReportBlock b;
            b.time = kBlock * static_cast<double>(log.size() + 1);
            b.midi = midi;
            b.locked = true;
            // Pitch and accepted must be the same value, since only then does the block count as
            // measured by itself and give figures; a difference would make it a held one.
            b.pitch = b.accepted = static_cast<float>(ideal * std::exp2(cents / 1200.0));
            // Stored as given, not worked back from the float pitch, so the medians carry no
            // rounding from it.
            b.deviation = cents;
            log.push_back(b);
        }
    }
    return log;
}

// Three notes in two pitch classes, as 61 and 73 are an octave apart. With 21 blocks to a note the
// log has 63 blocks, about 3.44 s. The quotes in the name make each output form show its own
// escaping.
IntonationReport sample() {
    return IntonationReport::build("scale \"one\".wav", logOf({{61, 20.0}, {64, -20.0}, {73, 0.0}}, 1.0),
                                   kBlock);
}

TEST(ReportText, JsonHoldsEveryFigure) {
    const IntonationReport r = sample();
    const std::string text = ReportText::json({r});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << text;
    const QJsonObject file = doc.object()["files"].toArray()[0].toObject();
    EXPECT_EQ(file["file"].toString().toStdString(), r.file);
    // EXPECT_DOUBLE_EQ allows only 4 units in the last place, so the JSON has to write numbers at
    // nearly full precision; a figure rounded to a few decimals, such as the ideal pitch, would
    // fail here.
    EXPECT_DOUBLE_EQ(file["held"].toDouble(), r.heldFraction);
    const QJsonArray notes = file["notes"].toArray();
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes[0].toObject()["note"].toString(), QString::fromUtf8("C\u266F4"));
    EXPECT_EQ(notes[1].toObject()["midi"].toInt(), 64);
    for (qsizetype k = 0; k < notes.size(); ++k) {
        const QJsonObject n = notes[k].toObject();
        const NoteFigures& f = r.notes[static_cast<std::size_t>(k)];
        EXPECT_DOUBLE_EQ(n["median"].toDouble(), f.cents.median);
        EXPECT_DOUBLE_EQ(n["ideal"].toDouble(), f.idealHz);
        EXPECT_DOUBLE_EQ(n["start"].toDouble(), f.span.start);
        // The number of blocks that gave figures, which leaves out the attack and so is smaller
        // than the note's span.
        EXPECT_EQ(n["blocks"].toInt(), static_cast<int>(f.cents.count));
    }
    const QJsonArray classes = file["pitchClasses"].toArray();
    ASSERT_EQ(classes.size(), 2); // C♯4 and C♯5 together, E
    EXPECT_EQ(classes[0].toObject()["notes"].toInt(), 2);
    EXPECT_DOUBLE_EQ(classes[0].toObject()["median"].toDouble(), r.pitchClasses[0].cents.median);
}

TEST(ReportText, JsonStringsEscapeAndMendBytes) {
    const struct {
        std::string in, out;
    } cases[] = {{"take \"1\"\\a.wav", "\"take \\\"1\\\"\\\\a.wav\""},
                 {"tab\there", "\"tab\\u0009here\""},
                 {"C\u266F4", "\"C\u266F4\""},
                 {"latin\xE9.wav", "\"latin\uFFFD.wav\""},
                 {"cut\xE2\x99", "\"cut\uFFFD\uFFFD\""},
                 {"overlong\xC0\xAF", "\"overlong\uFFFD\uFFFD\""}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportText::jsonString(c.in), c.out) << c.in;
}

TEST(ReportText, CsvHasARowPerNoteAndQuotesNames) {
    const std::string csv = ReportText::csv({sample()});
    // One header and three notes, each line ended by a newline, the last one too.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "file,start,duration,note,midi,ideal,median,spread,min,max,blocks");
    // A field holding quotes is itself quoted, with each inner quote doubled.
    EXPECT_NE(csv.find("\"scale \"\"one\"\".wav\","), std::string::npos) << csv;
    EXPECT_NE(csv.find(",E4,64,"), std::string::npos) << csv;
}

TEST(ReportText, TableNamesTheNotesAndAFileWithout) {
    IntonationReport empty = IntonationReport::build("quiet.wav", logOf({}, 0), kBlock);
    const std::string table = ReportText::table({sample(), empty});
    EXPECT_NE(table.find("C\u266F5"), std::string::npos) << table;
    EXPECT_NE(table.find("-20.00"), std::string::npos) << table;
    EXPECT_NE(table.find("quiet.wav: 0.00 s"), std::string::npos) << table;
    EXPECT_NE(table.find("no notes"), std::string::npos) << table;
}

// The picture's colour at a point, ignoring antialiasing's blends by asking for a clear majority nearby.
bool hasColourNear(const QImage& image, QPoint at, QColor colour, int radius) {
    // One pixel is enough: the search covers a square of 2 * radius + 1 a side and stops at the
    // first pixel whose red, green and blue differences add up to less than 30. The square must
    // lie inside the image.
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                30)
                return true;
        }
    return false;
}

TEST(ReportPlots, TimelineDrawsEachNoteAtItsDeviation) {
    // Qt needs an application object before it can draw text, so this comes before any plot is
    // made.
    quillane::test::qtOffscreenApplication();
    const IntonationReport r = sample();
    const QByteArray png = ReportPlots::timelinePng({r});
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    ASSERT_EQ(image.size(), QSize(ReportPlots::kWidth, ReportPlots::kTimelineHeight));
    // The plot's frame as drawTimeline lays it out; cents run over +-25 for deviations of +-20.
    const QRectF plot =
        QRectF(0, 0, ReportPlots::kWidth, ReportPlots::kTimelineHeight).adjusted(58, 34, -16, -40);
    // Time runs over the whole log: the first note's middle, 0.655 s of 3.436 s, lies 19 % of the
    // way across the frame.
    const auto x = [&](double t) { return static_cast<int>(plot.left() + plot.width() * t / r.seconds); };
    const auto y = [&](double c) {
        // Pixel rows grow downwards, hence the minus: +20 cents lies 0.8 of the half height above
        // the centre line.
        return static_cast<int>(plot.center().y() - plot.height() / 2 * c / 25.0);
    };
    // The two C♯ notes are expected in different colours, so colour does not go by pitch class.
    const QColor first(0x1f, 0x77, 0xb4), second(0xd6, 0x27, 0x28), third(0x2c, 0xa0, 0x2c);
    const double middle1 = (r.notes[0].span.start + r.notes[0].span.end) / 2;
    const double middle2 = (r.notes[1].span.start + r.notes[1].span.end) / 2;
    const double middle3 = (r.notes[2].span.start + r.notes[2].span.end) / 2;
    EXPECT_TRUE(hasColourNear(image, {x(middle1), y(20)}, first, 2));
    // The same column at the opposite deviation, so that a colour filling the whole height would
    // not pass.
    EXPECT_FALSE(hasColourNear(image, {x(middle1), y(-20)}, first, 2));
    EXPECT_TRUE(hasColourNear(image, {x(middle2), y(-20)}, second, 2));
    EXPECT_TRUE(hasColourNear(image, {x(middle3), y(0)}, third, 2));
    // The in-tune band is shaded, outside it the plot is white.
    const QColor band = image.pixelColor(x(middle1), y(3));
    EXPECT_LT(band.red(), 250);
    // The first note lies at +20, so this column is free of its line at 3 and at 12 cents. The
    // band's edge must fall between the two.
    EXPECT_EQ(image.pixelColor(x(middle1), y(12)), QColor(Qt::white));
}

TEST(ReportPlots, SvgAndPageCarryTheNamesAsText) {
    quillane::test::qtOffscreenApplication();
    const IntonationReport r = sample();
    const QByteArray svg = ReportPlots::timelineSvg({r});
    EXPECT_TRUE(svg.contains("<svg"));
    // Finding the name's UTF-8 bytes shows that it is written as text, not as glyph outlines.
    EXPECT_TRUE(svg.contains(QString::fromUtf8("C\u266F4").toUtf8())) << svg.left(2000).toStdString();
    const std::string page = ReportHtml::page({r});
    EXPECT_EQ(page.find("<?xml"), std::string::npos); // the SVGs are inline elements, not documents
    std::size_t svgs = 0;
    for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1))
        ++svgs;
    // One report gives two plots on the page.
    EXPECT_EQ(svgs, 2u);
    EXPECT_NE(page.find("scale &quot;one&quot;.wav"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos); // nothing to fetch
    EXPECT_EQ(page.find("href="), std::string::npos);
}

// File names are bytes: ESC, BEL and the like must not reach a document an XML parser refuses.
TEST(ReportPlots, SvgOfAnyFileNameParsesAsXml) {
    quillane::test::qtOffscreenApplication();
    for (const std::string name :
         {"bell\a and escape\x1b[31m.wav", "del\x7f c1\xc2\x85.wav", "latin\xe9 nonchar\xef\xbf\xbe.wav"}) {
        const IntonationReport r = IntonationReport::build(name, logOf({{61, 20.0}}, 1.0), kBlock);
        const QByteArray svg = ReportPlots::timelineSvg({r});
        QXmlStreamReader xml(svg);
        bool replaced = false;
        // The reader is also at its end after a parse error, so the loop stops either way and
        // hasError() tells the two apart.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::Characters)
                replaced = replaced || xml.text().contains(QChar(QChar::ReplacementCharacter));
        EXPECT_FALSE(xml.hasError()) << name << ": " << xml.errorString().toStdString();
        // Each name holds at least one character or byte to be replaced. Seeing U+FFFD in the text
        // shows that the name was drawn and the bad part marked, not silently dropped.
        EXPECT_TRUE(replaced) << name;
    }
}

// Tab and newline pass through, unlike in the JSON strings. A well-formed but unwanted character
// gives one U+FFFD however many bytes it takes, as U+0085 does with two; malformed bytes give one
// each, so the overlong pair gives two.
TEST(ReportHtml, EscapesMarkupAndReplacesWhatAPageMayNotHold) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a<b>&\"c\".wav", "a&lt;b&gt;&amp;&quot;c&quot;.wav"}, {"tab\tline\n", "tab\tline\n"},
        {"esc\x1b bel\a nul", "esc\uFFFD bel\uFFFD nul"},       {"del\x7f c1\xc2\x85", "del\uFFFD c1\uFFFD"},
        {"C\u266F4 \U0001D11E", "C\u266F4 \U0001D11E"},         {"latin\xE9.wav", "latin\uFFFD.wav"},
        {"overlong\xC0\xAF", "overlong\uFFFD\uFFFD"},           {"nonchar\xEF\xBF\xBF", "nonchar\uFFFD"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportHtml::escaped(c.in), c.out) << c.in;
}

} // namespace
