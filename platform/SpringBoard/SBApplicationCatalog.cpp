/*
 * Turns a bundle identifier into what its icon shows, and supplies the identifiers that fill a
 * fresh home screen. entryFor searches a built-in table first; on a miss it derives a name, a
 * letter and a colour from the identifier text alone, so it has an answer for any string. The page
 * and dock lists are written out separately from the table: an identifier added to a list but not
 * to the table still works, but gets a letter icon. Nothing here changes after the table is built
 * on first use.
 */
#include <SpringBoard/SBApplicationCatalog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace {

// A row of the table. The views point at string literals, which live as long as the program, so
// glyphs copied out of a row into an Entry stay valid.
struct Known {
    std::string_view bundleIdentifier;
    std::string_view displayName;
    CGColor color;
    std::vector<SBApplicationCatalog::Glyph> glyphs;
};

// Components are 0 to 255 and are not clamped; alpha is always 1. Dividing by 255.0 rather than
// 255 avoids integer division: rgb(255, 149, 0) gives about (1, 0.584, 0).
constexpr CGColor rgb(int r, int g, int b) {
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

constexpr CGColor kWhite = rgb(255, 255, 255);
constexpr CGColor kNight = rgb(28, 28, 30);
constexpr CGColor kGraphite = rgb(44, 44, 46);
constexpr CGColor kOrange = rgb(255, 149, 0);
constexpr CGColor kBlue = rgb(0, 122, 255);
constexpr CGColor kGreen = rgb(52, 199, 89);

using G = SBApplicationCatalog::Glyph;

// One white glyph of the default size.
std::vector<G> white(std::string_view symbol) {
    // The glyph keeps the view and not a copy of the text, so `symbol` must outlive it; the table
    // passes literals.
    return {G{symbol, kWhite}};
}

// Calendar's face is the date; it has no glyphs.
constexpr std::string_view kCalendar = "com.apple.mobilecal";

// Row order matters in two ways: entryFor takes the first row that matches, and systemApplications
// returns identifiers in this order.
const std::vector<Known>& known() {
    // Built once, on the first call; the language makes that initialisation safe when several
    // threads arrive together. The table is never deleted, so references into it hold even while
    // other static objects are being destroyed at exit. Within a row, glyphs are listed from
    // bottom to top: Wallet's three cards come before the pocket that covers them, with dy rising
    // from -10 to -2 so that a strip of each card shows.
    static const std::vector<Known>* const table = new std::vector<Known>{
        {"com.apple.mobilephone", "Phone", kGreen, white("phone.fill")},
        {"com.apple.mobilesafari", "Safari", rgb(10, 132, 255), {G{"safari", kWhite, 44}}},
        {"com.apple.MobileSMS", "Messages", rgb(48, 209, 88), {G{"message.fill", kWhite, 38}}},
        {"com.apple.Music", "Music", rgb(255, 45, 85), {G{"music.note", kWhite, 34}}},
        {"com.apple.facetime", "FaceTime", rgb(40, 205, 65), white("video.fill")},
        {kCalendar, "Calendar", kWhite, {}},
        {"com.apple.mobileslideshow", "Photos", kWhite, {G{"flower.fill", kOrange, 40}}},
        {"com.apple.camera", "Camera", rgb(209, 209, 214), {G{"camera.fill", kGraphite, 38}}},
        {"com.apple.mobilemail", "Mail", rgb(10, 132, 255), {G{"envelope.fill", kWhite, 38}}},
        {"com.apple.mobiletimer",
         "Clock",
         kNight,
         {G{"clock.fill", kWhite, 50}, G{"clock.secondhand", kOrange, 50}}},
        {"com.apple.Maps", "Maps", rgb(90, 200, 250), {G{"map.fill", kWhite, 38}}},
        {"com.apple.weather",
         "Weather",
         rgb(50, 173, 230),
         {G{"sun.max.fill", rgb(255, 214, 10), 26, -7, -7}, G{"cloud.fill", kWhite, 36, 3, 6}}},
        {"com.apple.reminders", "Reminders", kWhite, {G{"list.bullet", rgb(255, 159, 10)}}},
        {"com.apple.mobilenotes", "Notes", rgb(255, 204, 0), {G{"note.text", kWhite, 38}}},
        {"com.apple.stocks", "Stocks", kNight, white("chart.line.uptrend")},
        {"com.apple.news", "News", rgb(255, 55, 95), white("newspaper.fill")},
        {"com.apple.tv", "TV", kNight, {G{"tv", kWhite, 38}}},
        {"com.apple.podcasts", "Podcasts", rgb(175, 82, 222), {G{"podcast", kWhite, 38}}},
        {"com.apple.AppStore", "App Store", rgb(0, 132, 255), white("app.store")},
        {"com.apple.Health", "Health", kWhite, {G{"heart.fill", rgb(255, 45, 85), 34}}},
        {"com.apple.Home", "Home", rgb(255, 159, 10), white("house.fill")},
        {"com.apple.Passbook",
         "Wallet",
         kNight,
         {G{"creditcard.fill", kBlue, 40, 0, -10},
          G{"creditcard.fill", rgb(255, 159, 10), 40, 0, -6},
          G{"creditcard.fill", kGreen, 40, 0, -2},
          G{"wallet.pocket", rgb(142, 142, 147), 40, 0, 6}}},
        {"com.apple.Preferences",
         "Settings",
         rgb(142, 142, 147),
         {G{"gear.fill", rgb(242, 242, 247), 46}}},
        {"com.apple.calculator",
         "Calculator",
         kGraphite,
         {G{"calculator.keys", rgb(255, 159, 10), 34}}},
        {"com.apple.VoiceMemos", "Voice Memos", kNight, {G{"waveform", rgb(255, 59, 48), 38}}},
        {"com.apple.compass", "Compass", kNight, {G{"compass.dial", kWhite, 44}}},
        {"com.apple.MobileAddressBook",
         "Contacts",
         rgb(209, 209, 214),
         {G{"person.fill", rgb(142, 142, 147), 34, 0, 2}}},
        {"com.apple.findmy", "Find My", kGreen, white("target")},
        {"com.apple.tips", "Tips", rgb(255, 204, 0), white("lightbulb.fill")},
        {"com.apple.iBooks", "Books", kOrange, {G{"book.fill", kWhite, 38}}},
        {"com.apple.shortcuts", "Shortcuts", rgb(94, 92, 230), white("square.stack.rotated")},
        {"com.apple.measure", "Measure", kNight, {G{"ruler.fill", rgb(255, 214, 10), 38}}},
        {"com.apple.Translate",
         "Translate",
         kBlue,
         {G{"bubble.left.and.bubble.right.fill", kWhite, 38}}},
        {"com.apple.DocumentsApp", "Files", rgb(10, 132, 255), {G{"folder.fill", kWhite, 38}}},
        {"com.apple.Bridge", "Watch", kNight, white("watch.fill")},
        {"com.apple.MobileStore", "iTunes Store", rgb(252, 60, 140), white("star.fill")},
        {"com.apple.Magnifier", "Magnifier", kGraphite, white("magnifyingglass.plus")},
        {"com.apple.Fitness",
         "Fitness",
         kNight,
         {G{"activity.ring.outer", rgb(250, 17, 79), 46},
          G{"activity.ring.middle", rgb(146, 232, 42), 46},
          G{"activity.ring.inner", rgb(0, 199, 222), 46}}},
        {"com.apple.freeform", "Freeform", kWhite, {G{"scribble", kBlue}}},
        {"com.apple.journal", "Journal", rgb(175, 82, 222), white("book.closed.fill")},
        {"com.apple.clips", "Clips", kBlue, white("clapperboard.fill")},
        {"com.apple.iMovie", "iMovie", rgb(88, 86, 214), white("film.fill")},
        {"com.apple.mobilegarageband", "GarageBand", kOrange, white("guitar.fill")},
        {"com.apple.Keynote", "Keynote", kBlue, white("easel.fill")},
        {"com.apple.Numbers", "Numbers", kGreen, {G{"chart.bar.fill", kWhite, 32}}},
        {"com.apple.Pages", "Pages", kOrange, white("pencil.fill")},
    };
    // The pointer is set by the initialiser above and never reassigned, so it is not null here.
    return *table;
}

// Backgrounds for applications outside the table. The index is a hash modulo the number of
// colours, so adding, removing or reordering entries changes the colour of identifiers that
// already had one.
constexpr std::array kPalette{
    rgb(255, 59, 48),  rgb(255, 149, 0),  rgb(255, 204, 0),  rgb(52, 199, 89),
    rgb(0, 199, 190),  rgb(48, 176, 199), rgb(0, 122, 255),  rgb(88, 86, 214),
    rgb(175, 82, 222), rgb(255, 45, 85),  rgb(162, 132, 94), rgb(142, 142, 147),
};

// FNV-1a: stable across runs and builds, unlike std::hash.
uint64_t fnv1a(std::string_view text) {
    // The standard 64-bit offset basis, which is also the result for empty text.
    uint64_t h = 14695981039346656037ull;
    // Reading bytes as unsigned char keeps those above 0x7F from being sign-extended, which would
    // set the upper bits of the XOR operand and make the hash depend on whether char is signed.
    for (unsigned char c : text) {
        // The XOR comes before the multiplication; swapping the two gives the older FNV-1 variant
        // and different colours.
        h ^= c;
        // Unsigned overflow wraps modulo 2^64, which the algorithm relies on.
        h *= 1099511628211ull;
    }
    return h;
}

std::string nameFromIdentifier(std::string_view bundleIdentifier) {
    // For "com.example.app01" the last dot is at index 11, so the name starts at index 12:
    // "app01", then "App01". An identifier without a dot is used whole.
    const size_t dot = bundleIdentifier.rfind('.');
    std::string name(dot == std::string_view::npos ? bundleIdentifier
                                                   : bundleIdentifier.substr(dot + 1));
    // Reached for an empty identifier or one that ends in a dot. It also guarantees that name[0]
    // below exists.
    if (name.empty()) name = "App";
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first. Only one byte is changed, so a name that starts with a digit keeps it.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The first character of `name`, whole even when it takes several bytes of UTF-8.
std::string firstCharacter(const std::string& name) {
    // entryFor never gets this result, since nameFromIdentifier does not return an empty name.
    if (name.empty()) return "?";
    size_t length = 1;
    // UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For a
    // name starting with "é" (C3 A9), A9 matches and length becomes 2; a plain ASCII letter stops
    // at 1. The size check ends the loop when the text is cut short.
    while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        ++length;
    return name.substr(0, length);
}

} // namespace

// The lookup is a linear scan with an exact, case-sensitive comparison, so "com.apple.music" does
// not find "com.apple.Music" and gets a letter icon named "Music".
SBApplicationCatalog::Entry SBApplicationCatalog::entryFor(std::string_view bundleIdentifier) {
    for (const Known& app : known()) {
        if (app.bundleIdentifier != bundleIdentifier) continue;
        // Calendar is singled out by identifier, not by its empty glyph list; another row without
        // glyphs would show a bare background.
        const Face face = app.bundleIdentifier == kCalendar ? Face::Date : Face::Glyphs;
        return {std::string(app.displayName), app.color, face, {}, app.glyphs};
    }
    std::string name = nameFromIdentifier(bundleIdentifier);
    // The letter has to be taken before `name` is moved from in the return below.
    std::string letter = firstCharacter(name);
    // The colour comes from the whole identifier and not from the name, so two applications that
    // are both called "App01" can still differ in colour.
    return {std::move(name),
            kPalette[fnv1a(bundleIdentifier) % kPalette.size()],
            Face::Letter,
            std::move(letter),
            {}};
}

// Includes the dock's four applications, which the page lists below leave out.
std::vector<std::string> SBApplicationCatalog::systemApplications() {
    std::vector<std::string> identifiers;
    for (const Known& app : known())
        identifiers.emplace_back(app.bundleIdentifier);
    return identifiers;
}

// Pages of 20, 16 and 6 icons, 42 in all. The dock's applications are left out, since listing one
// here as well would show it twice on the home screen.
std::vector<std::vector<std::string>> SBApplicationCatalog::defaultIconLists() {
    return {
        {"com.apple.facetime",    "com.apple.mobilecal",  "com.apple.mobileslideshow",
         "com.apple.camera",      "com.apple.mobilemail", "com.apple.mobiletimer",
         "com.apple.Maps",        "com.apple.weather",    "com.apple.reminders",
         "com.apple.mobilenotes", "com.apple.stocks",     "com.apple.news",
         "com.apple.tv",          "com.apple.podcasts",   "com.apple.AppStore",
         "com.apple.Health",      "com.apple.Home",       "com.apple.Passbook",
         "com.apple.Preferences", "com.apple.calculator"},
        {"com.apple.VoiceMemos", "com.apple.compass", "com.apple.MobileAddressBook",
         "com.apple.findmy", "com.apple.tips", "com.apple.iBooks", "com.apple.shortcuts",
         "com.apple.measure", "com.apple.Translate", "com.apple.DocumentsApp", "com.apple.Bridge",
         "com.apple.MobileStore", "com.apple.Magnifier", "com.apple.Fitness", "com.apple.freeform",
         "com.apple.journal"},
        {"com.apple.clips", "com.apple.iMovie", "com.apple.mobilegarageband", "com.apple.Keynote",
         "com.apple.Numbers", "com.apple.Pages"},
    };
}

std::vector<std::vector<std::string>> SBApplicationCatalog::stockIconLists(int pageCount) {
    // The default pages joined in reading order, so the first 20 entries are again the default
    // first page, Settings included.
    std::vector<std::string> stock;
    for (const std::vector<std::string>& page : defaultIconLists())
        stock.insert(stock.end(), page.begin(), page.end());
    std::vector<std::vector<std::string>> pages;
    size_t next = 0;
    // A count of zero or less still yields one page.
    for (int page = 0; page < std::max(1, pageCount); ++page) {
        // Page capacities run 20, 12, 8, 4, 4 and so on. The lower bound of 4 also keeps the value
        // positive before the cast: page 5 would give 16 - 20 = -4, which as size_t is enormous.
        const size_t count = page == 0 ? 20 : size_t(std::max(4, 16 - 4 * page));
        std::vector<std::string> icons;
        // `next` carries over from page to page, so no identifier is used twice. With 42
        // identifiers, five pages hold 20, 12, 8, 2 and 0; with two pages the last 10 identifiers
        // are not placed.
        for (size_t i = 0; i < count && next < stock.size(); ++i)
            icons.push_back(stock[next++]);
        pages.push_back(std::move(icons));
    }
    return pages;
}

// Keep these out of defaultIconLists, from which stockIconLists also draws.
std::vector<std::string> SBApplicationCatalog::defaultDock() {
    return {"com.apple.mobilephone", "com.apple.mobilesafari", "com.apple.MobileSMS",
            "com.apple.Music"};
}
