// LUMWallpaperManager: the settings pane's one access to the wallpaper files. A key is a
// wallpaper name ("defaultWallpaper", "Wallpaper0", ...) and names the file "<key>.png" in the
// wallpaper directory, used unchanged. Files hold JPEG data at the image's full pixel size (no
// thumbnail is made, whatever the names say). Nothing is cached: a write is seen by the next
// read at once, by this process and by SpringBoard's.
//
// A write that cannot be made leaves things as they were and says so; a read that cannot be made
// gives nil. Main thread, but sharedInstance may be called from any thread.
#pragma once

#include <objc/NSObject.h>
#include <objc/Ref.h>

#include <string>

class UIImage;

class LUMWallpaperManager : public NSObject {
    OBJC_CLASS(LUMWallpaperManager, NSObject)

    // Made once per process, under dispatch_once, and never freed.
    static LUMWallpaperManager* sharedInstance();

    // Stores `image` as JPEG at quality 0.8 under the key's file. The earlier file stays until the
    // new one replaces it whole; a missing wallpaper directory is not created. True when the new
    // file is in place; false (nothing changed) when the image does not encode or the file
    // cannot be written (a full disk, a folder that refuses it).
    bool setThumbnailImage_forKey(UIImage* image, const std::string& key);
    // The image in the key's file, or nil when there is none or it cannot be decoded.
    Ref<UIImage> thumbnailImageForKey(const std::string& key);
    // True when the key has a file (whether or not it decodes).
    bool hasThumbnailImageForKey(const std::string& key);
    // Deletes the key's file; true when none is left. Nothing else in the directory changes.
    bool removeThumbnailImageForKey(const std::string& key);

private:
    static std::string pathForKey(const std::string& key);
};
