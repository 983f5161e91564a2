// A library a tweak needs by name (DT_NEEDED), found through the tweak's $ORIGIN run path.
extern "C" int loaderTestNeeded() {
    return 7;
}
