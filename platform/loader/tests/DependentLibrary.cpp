// Calls into the library it needs as it loads, so it loads only when that one is there.
extern "C" int loaderTestNeeded();

namespace {

[[maybe_unused]] int needed = loaderTestNeeded();

} // namespace
