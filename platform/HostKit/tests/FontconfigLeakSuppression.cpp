// Fontconfig keeps its pattern and character-set caches for the life of the process where
// LeakSanitizer cannot see them (UIFont measures through Pango, which uses it). Only its
// allocations go unreported; nothing of our own, nor of Pango, Cairo or GLib, is suppressed.
// Read by LeakSanitizer only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
