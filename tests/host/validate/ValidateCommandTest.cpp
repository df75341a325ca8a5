// SPDX-License-Identifier: MIT
// quillane validate on the built unit bundle (every check passes, through both entry points), on broken
// copies of it and on a test unit with one deliberate fault (the fault is named on a FAIL line and the run
// fails). [test-thread]; each run is a child process of its own, since a run loads bundles and makes a Qt
// application.
#include "host/validate/ValidateCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test hands command-line arguments to validate(), which forks, runs runValidate in the child
// with both output streams sent to files in a Scratch folder, and returns the exit code and text
// as an Outcome. The fault tests are driven by the kFaulty table: a row's make function writes a
// bundle into the scratch folder, and the single parameterised test checks the report against the
// row's strings. The built bundle is shared by these tests, so the spoiling functions work on
// copies. A Scratch must outlive the validate() calls that use it.
const fs::path kBuiltBundle = fs::path(QUILLANE_BUNDLE_DIR) / "QuillaneAU.component";

struct Outcome {
    int exitCode = -1; // -1: the child died of a signal
    std::vector<std::string> lines;
    std::string err;

    // Both conditions must hold on the same line. An empty containing is found at position 0 of
    // whatever line, so leaving it out tests the start alone.
    bool hasLine(const std::string& start, const std::string& containing = "") const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.starts_with(start) && l.find(containing) != std::string::npos;
        });
    }
    std::string text() const {
        std::string t;
        for (const std::string& l : lines)
            t += l + "\n";
        return t + err;
    }
};

// Reads in binary because it also loads shared libraries, whose zero bytes must survive. A file
// that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the test's own, removed with it.
class Scratch {
  public:
    // The process id keeps test processes running side by side apart, and the test's name
    // separates tests within one process. current_test_info() is null outside a running test, so a
    // Scratch can only be made inside a test's body.
    Scratch() {
        std::string name = "quillane-validate-" + std::to_string(getpid()) + "-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised tests' names hold a slash
        path_ = fs::temp_directory_path() / name;
        // An earlier process with the same id may have left a folder behind; its files must not
        // mix with this run's.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

Outcome validate(const std::vector<std::string>& args, const Scratch& scratch) {
    const fs::path out = scratch.path() / "out.txt", err = scratch.path() / "err.txt";
    // Text still buffered here would be copied into the child and written a second time when
    // freopen closes the old stream.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // The default Outcome has exit code -1 and no lines, which matches none of the codes the tests
    // expect (0, 1 or 2).
    if (pid < 0) return {};
    if (pid == 0) {
        // Mode "w" empties the file, so several runs can share one Scratch without seeing each
        // other's output.
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        // exit, not _exit: a leak checker built in looks at the run's end.
        std::exit(runValidate(args));
    }
    int status = 0;
    // The files are read only after the child has ended, because its exit flushes the last
    // buffered lines.
    waitpid(pid, &status, 0);
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream text(slurp(out));
    for (std::string line; std::getline(text, line);)
        o.lines.push_back(line);
    o.err = slurp(err);
    return o;
}

TEST(ValidateCommand, PassesTheBuiltBundleThroughBothEntryPoints) {
    Scratch scratch;
    const Outcome o = validate({kBuiltBundle.string()}, scratch);
    ASSERT_EQ(o.exitCode, 0) << o.text();
    // back() on an empty vector is undefined, so the test has to stop here when nothing was
    // printed.
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back(), "PASS");
    // Written as i + 1 < size() to leave out the last line, the bare verdict. The check lines
    // before it carry two spaces after PASS.
    for (std::size_t i = 0; i + 1 < o.lines.size(); ++i)
        EXPECT_TRUE(o.lines[i].starts_with("PASS  ")) << o.lines[i];
    for (const char* route : {"factory", "older entry"})
        for (const char* check :
             {"register the bundle", "properties, initialized", "render out of place into the unit",
              "preset round trip", "32 instances at once", "editor view"})
            EXPECT_TRUE(o.hasLine(std::string("PASS  ") + route + ": " + check)) << route << ": " << check;
}

// A bundle with one fault, the FAIL line naming it, and a check that still passes.
struct FaultyBundle {
    const char* label;
    // A plain function pointer, so the makers are template instantiations rather than lambdas with
    // captures.
    fs::path (*make)(const fs::path& folder); // writes the bundle into folder, answers its path
    const char* failing;                      // start of the FAIL line
    const char* naming;                       // what that line says
    const char* stillPass;                    // start of a PASS line, or "" for none
};

// A copy of the built bundle, spoilt.
template <void (*Spoil)(const fs::path&)> fs::path spoiltCopy(const fs::path& folder) {
    const fs::path copy = folder / "QuillaneAU.component";
    fs::copy(kBuiltBundle, copy, fs::copy_options::recursive);
    Spoil(copy);
    return copy;
}

// Only the factory's name is changed. The entry function's name stays, which is why the row in
// kFaulty can still expect the older entry to register.
void missingFactoryFunction(const fs::path& bundle) {
    const fs::path plist = bundle / "Contents" / "Info.plist";
    std::string text = slurp(plist);
    const std::string from = "<string>TunerUnitFactory</string>";
    const auto at = text.find(from);
    // ASSERT macros need a function returning void, and they leave only that function: spoiltCopy
    // would carry on with the unspoilt copy, but the test is already marked failed.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), "<string>NoSuchFactory</string>");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(plist, std::ios::binary) << text;
}
void missingViewBundle(const fs::path& bundle) {
    fs::remove_all(bundle / "Contents" / "Resources" / "QuillaneCocoaUI.bundle");
}
// spoiltCopy still returns the path, which now leads nowhere.
void noBundleFolder(const fs::path& bundle) {
    fs::remove_all(bundle);
}
// An interrupted copy: the first 40000 bytes of the library, whose headers promise far more.
void cutShort(const fs::path& library) {
    std::string bytes = slurp(library);
    // On a shorter file resize() would pad with zeros up to 40000 bytes instead of cutting.
    ASSERT_GT(bytes.size(), 40000u);
    bytes.resize(40000);
    std::ofstream(library, std::ios::binary | std::ios::trunc) << bytes;
}
void truncatedUnitLibrary(const fs::path& bundle) {
    cutShort(bundle / "Contents" / "x86_64-linux" / "QuillaneAU.so");
}
void truncatedViewLibrary(const fs::path& bundle) {
    cutShort(bundle / "Contents" / "Resources" / "QuillaneCocoaUI.bundle" / "Contents" / "x86_64-linux" /
             "QuillaneCocoaUI.so");
}
void informationIsAFolder(const fs::path& bundle) {
    // The file has to go first, since a folder cannot be created under a name that a file holds.
    fs::remove(bundle / "Contents" / "Info.plist");
    fs::create_directory(bundle / "Contents" / "Info.plist");
}

// The test unit (FaultyUnit.cpp) registered with the subtype that names its fault.
template <char A, char B, char C, char D> fs::path faultyUnit(const fs::path& folder) {
    // The four characters become the subtype that FaultyUnit compares with its constants: 'd',
    // 'l', 'y', '1' gives "dly1" and the folder Faulty-dly1.component. A subtype matching none of
    // them would yield a unit without a fault, so the two files must agree.
    const std::string subtype{A, B, C, D};
    const fs::path bundle = folder / ("Faulty-" + subtype + ".component");
    fs::create_directories(bundle / "Contents" / "x86_64-linux");
    fs::copy_file(QUILLANE_FAULTY_UNIT, bundle / "Contents" / "x86_64-linux" / "FaultyUnit.so");
    // The executable must be the name the library was copied under, and the factory and entry
    // functions must be the names FaultyUnit.cpp exports.
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "<key>CFBundleExecutable</key><string>FaultyUnit.so</string>\n"
           "<key>CFBundleIdentifier</key><string>org.quillane.tests.FaultyUnit."
        << subtype
        << "</string>\n<key>AudioComponents</key>\n<array><dict>\n"
           "<key>type</key><string>aufx</string>\n<key>subtype</key><string>"
        << subtype
        << "</string>\n<key>manufacturer</key><string>Qtst</string>\n"
           "<key>name</key><string>Quillane tests: faulty unit</string>\n"
           "<key>version</key><integer>1</integer>\n"
           "<key>factoryFunction</key><string>FaultyUnitFactory</string>\n"
           "<key>entryFunction</key><string>FaultyUnitEntry</string>\n</dict></array>\n</dict>\n</plist>\n";
    return bundle;
}

// The expected texts follow from each fault. With "dly1" the kernel's last_ starts at 0, so frame
// 0 comes out as 0 while the input is 0.015669778. With "clmp" a value of 2 is clamped to 1 and
// reads back as 1. With "half" the kernel shortens the call only when source and destination
// differ, so rendering in place still passes.
const FaultyBundle kFaulty[] = {
    {"MissingFactoryFunction", spoiltCopy<missingFactoryFunction>,
     "FAIL  factory: register the bundle and open the unit through its factory function: ",
     "unresolvedComponentDLLErr (-3004): bundle", "PASS  older entry: register the bundle"},
    {"MissingViewBundle", spoiltCopy<missingViewBundle>, "FAIL  factory: editor view: ",
     "kAudio_FileNotFoundError (-43)", "PASS  factory: render in place into the host's buffers"},
    {"NoBundleFolder", spoiltCopy<noBundleFolder>,
     "FAIL  factory: register the bundle and open the unit through its factory function: ",
     "kAudio_FileNotFoundError (-43): no bundle folder at", ""},
    {"TruncatedUnitLibrary", spoiltCopy<truncatedUnitLibrary>,
     "FAIL  factory: register the bundle and open the unit through its factory function: ",
     "QuillaneAU.so: the plug-in library is damaged (truncated)", ""},
    {"TruncatedViewLibrary", spoiltCopy<truncatedViewLibrary>, "FAIL  factory: editor view: ",
     "QuillaneCocoaUI.so: the plug-in library is damaged (truncated)", "PASS  factory: preset round trip"},
    {"InformationIsAFolder", spoiltCopy<informationIsAFolder>,
     "FAIL  factory: register the bundle and open the unit through its factory function: ",
     "Info.plist: is a folder, not a file", ""},
    {"OutputDelayedByAFrame", faultyUnit<'d', 'l', 'y', '1'>,
     "FAIL  factory: render in place into the host's buffers: mono, a sine (a call of 1 frame): "
     "output channel 0, frame 0 (",
     "is 0 (0x00000000) where the input was 0.015669778 (0x3C805DE8)", "PASS  factory: preset round trip"},
    {"OutputHalfWrittenOutOfPlace", faultyUnit<'h', 'a', 'l', 'f'>,
     "FAIL  factory: render out of place into the host's buffers: ", "is unwritten where the input was",
     "PASS  factory: render in place into the host's buffers"},
    {"SoundMarkedSilent", faultyUnit<'m', 'u', 't', 'e'>,
     "FAIL  factory: render in place into the host's buffers: ", "the output of a sine is marked silent",
     "PASS  factory: preset round trip"},
    {"ParameterClamped", faultyUnit<'c', 'l', 'm', 'p'>, "FAIL  factory: parameter values: ",
     "parameter 0 \"Gain\" set to 2 reads back 1", "PASS  factory: render in place into the host's buffers"},
    {"LatencyOfAPassThrough", faultyUnit<'l', 'a', 't', 'e'>, "FAIL  factory: tail and latency: ",
     "uninitialized: the latency is 0.01 s", "PASS  factory: preset round trip"},
    {"UnreadableProperty", faultyUnit<'p', 'r', 'o', 'p'>, "FAIL  factory: properties, uninitialized: ",
     "property 64002 (kAudioUnitScope_Global, 0) is announced with 8 bytes, but reading it answered "
     "kAudioUnitErr_InvalidProperty (-10879)",
     "PASS  factory: preset round trip"},
};

class ValidateFaultyBundle : public testing::TestWithParam<FaultyBundle> {};

TEST_P(ValidateFaultyBundle, FailsWithALineNamingTheFault) {
    const FaultyBundle& faulty = GetParam();
    Scratch scratch;
    const fs::path bundle = faulty.make(scratch.path());
    const Outcome o = validate({bundle.string()}, scratch);
    // Exit code 1 means that a check failed; refused arguments give 2, as the last test expects.
    EXPECT_EQ(o.exitCode, 1) << o.text();
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back(), "FAIL");
    EXPECT_TRUE(o.hasLine(faulty.failing, faulty.naming)) << o.text();
    // An empty start would match whatever line was printed and prove nothing, so rows without a
    // surviving check skip this.
    if (*faulty.stillPass) {
        EXPECT_TRUE(o.hasLine(faulty.stillPass)) << o.text();
    }
}

// The label becomes the end of the test's name, so labels must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, ValidateFaultyBundle, testing::ValuesIn(kFaulty),
                         [](const auto& p) { return std::string(p.param.label); });

TEST(ValidateCommand, RefusesUnknownOptionsASecondBundleAndAnEmptyName) {
    Scratch scratch;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--loud"}, "unknown option \"--loud\""},
        {{"a.component", "b.component"}, "one bundle only, not also \"b.component\""},
        {{""}, "the bundle name is empty"},
    };
    for (const auto& [args, error] : cases) {
        const Outcome o = validate(args, scratch);
        EXPECT_EQ(o.exitCode, 2) << error;
        // A refusal is reported on the error stream alone: standard output carries neither check
        // lines nor a verdict.
        EXPECT_TRUE(o.lines.empty()) << o.text();
        EXPECT_NE(o.err.find(error), std::string::npos) << o.err;
    }
}

} // namespace
