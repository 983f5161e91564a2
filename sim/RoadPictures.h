#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumsim {

// The pictures that sum up a walk through the device (`lumiora-sim contact-sheet --list`,
// `lumiora-sim animation`): screenshots scaled down to one width, laid in a captioned grid or
// played as an animated PNG. Inputs are PNG screenshots (render::PngFile); the one PNG writer
// makes every frame.
class RoadPictures {
public:
    struct Entry {
        std::filesystem::path image;
        // Sheet: the caption under the picture. Animation: how long it shows, in seconds, as text.
        std::string text;
    };

    // Reads a list file: one entry per line, "IMAGE<TAB>TEXT"; blank lines are skipped. Throws
    // SimError (kUsage) naming the file and line for a line without a tab or an empty image.
    static std::vector<Entry> readList(const std::filesystem::path& list);

    // Writes a sheet of `entries` in order, `columns` to a row, each scaled to `width` pixels
    // with its caption under it. Throws SimError naming the file at fault when an image does not
    // read or the sheet cannot be written.
    static void writeSheet(const std::vector<Entry>& entries, int columns, int width,
                           const std::filesystem::path& output);

    // Writes an animated PNG (APNG, looping) of `entries`, each frame scaled to `width` pixels
    // and shown for its seconds (at least 0.01). Throws SimError as writeSheet does, and for a
    // duration that is not a positive number.
    static void writeAnimation(const std::vector<Entry>& entries, int width,
                               const std::filesystem::path& output);
};

} // namespace lumsim
