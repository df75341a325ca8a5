// SPDX-License-Identifier: MIT
// LeakSanitizer's defaults for our programs, looked up by the sanitizer runtimes at start-up (other builds
// never call them). Any thread, before main.

// fontconfig, under Qt's font database, keeps a cache for the life of the process that LeakSanitizer reports
// at exit; it is the font library's, not ours. So does libdbus, which Qt's X11 platform asks for the session
// bus when a window opens on a real display.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

// ... without a report of the suppression on standard error, where a program's errors are one line each.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
