// SPDX-License-Identifier: MIT
// The sanitizer runtimes' defaults for our programs (bin/quillane, the tests, the fuzz targets), looked up by
// the runtimes at start-up; other builds never call them. Any thread, before main.

// fontconfig, under Qt's font database, keeps a cache for the life of the process that LeakSanitizer reports
// at exit; it is the font library's, not ours. So does libdbus, which Qt's X11 platform asks for the session
// bus when a window opens on a real display. And libjack's metadata store (Berkeley DB) keeps its
// environment when the server goes away under a client; that is JACK's, too.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libdb-5.3.so\n";
}

// ... without a report of the suppression on standard error, where a program's errors are one line each.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// Qt's X11 platform starts a thread of its own ("QDBusConnection") to ask the session bus about accessibility
// when a window opens on a real display. Qt, libjack and libpulse are not built with ThreadSanitizer, so
// their allocations and copies, seen through the runtime's interceptors, look like races between their own
// threads; our code's accesses are still checked, and the libraries' locks still order them.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}
