// Exports one function under its unmangled C name, returning 42.
extern "C" int loaderTestProvided() {
    return 42;
}
