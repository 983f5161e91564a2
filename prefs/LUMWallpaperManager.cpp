#include "LUMWallpaperManager.h"

#include <shared/LumioraContract.h>

#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSFileManager.h>
#include <UIKit/UIImage.h>
#include <dispatch/dispatch.h>
#include <objc/message.h>

OBJC_IMPLEMENT_WITH_METHODS(LUMWallpaperManager)

void LUMWallpaperManager::objcMethods(Class cls) {
    objc::addMethod<&LUMWallpaperManager::setThumbnailImage_forKey>(cls,
                                                                    "setThumbnailImage:forKey:");
    objc::addMethod<&LUMWallpaperManager::thumbnailImageForKey>(cls, "thumbnailImageForKey:");
    objc::addMethod<&LUMWallpaperManager::hasThumbnailImageForKey>(cls, "hasThumbnailImageForKey:");
    objc::addMethod<&LUMWallpaperManager::removeThumbnailImageForKey>(
        cls, "removeThumbnailImageForKey:");
}

LUMWallpaperManager* LUMWallpaperManager::sharedInstance() {
    static dispatch_once_t once;
    static Ref<LUMWallpaperManager> shared;
    dispatch_once(&once, [] { shared = LUMWallpaperManager::alloc()->init(); });
    return shared.get();
}

std::string LUMWallpaperManager::pathForKey(const std::string& key) {
    return lumiora::wallpaperPath(key);
}

bool LUMWallpaperManager::setThumbnailImage_forKey(UIImage* image, const std::string& key) {
    const std::string path = pathForKey(key);
    // The new bytes are made before anything is touched, and the atomic write renames them over
    // the old file: a failed encode or write leaves the earlier wallpaper in place, and
    // SpringBoard never finds the page without a file in between (no remove-then-write).
    Ref<NSData> jpeg = UIImageJPEGRepresentation(image, lumiora::kWallpaperJPEGQuality);
    if (!jpeg) return false;
    return NSData::dataWithData(jpeg)->writeToFile_atomically(path, true);
}

Ref<UIImage> LUMWallpaperManager::thumbnailImageForKey(const std::string& key) {
    return UIImage::imageWithContentsOfFile(pathForKey(key));
}

bool LUMWallpaperManager::hasThumbnailImageForKey(const std::string& key) {
    bool directory = false;
    return NSFileManager::defaultManager()->fileExistsAtPath_isDirectory(pathForKey(key),
                                                                         &directory) &&
           !directory;
}

bool LUMWallpaperManager::removeThumbnailImageForKey(const std::string& key) {
    // A folder under a wallpaper's name is not a wallpaper: it is left alone.
    bool directory = false;
    if (NSFileManager::defaultManager()->fileExistsAtPath_isDirectory(pathForKey(key),
                                                                      &directory) &&
        directory)
        return false;
    Ref<NSError> error;
    if (NSFileManager::defaultManager()->removeItemAtPath_error(pathForKey(key), &error))
        return true;
    return error && error->code() == NSFileNoSuchFileError;
}
