// Fontconfig keeps its pattern and character-set caches for the life of the process where
// LeakSanitizer cannot see them (Pango reaches fontconfig for the labels drawn here). Only its
// allocations are not reported as leaks in this test binary; nothing allocated by our own code
// or by Pango, Cairo or GLib is suppressed. Read by LeakSanitizer only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
