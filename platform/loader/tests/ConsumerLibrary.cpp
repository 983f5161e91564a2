// Resolved only when the library loads: from a library loaded before it with RTLD_GLOBAL.
extern "C" int loaderTestProvided();

namespace {

[[maybe_unused]] int provided = loaderTestProvided();

} // namespace
