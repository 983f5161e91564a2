// ZVPrefsConfig: what a settings home screen shows of its tweak, filled by the pane and handed to
// ZVPrefsHomeViewController::updateWithPrefsConfig. A plain record: strong, nonatomic properties
// with plain accessors; nothing is checked or copied. Strings are nil (nullopt) until set, and
// nil differs from "". Main thread, as the screens that read it.
#pragma once

#include <UIKit/UIImage.h>
#include <objc/NSObject.h>

#include <optional>
#include <string>

class ZVPrefsConfig : public NSObject {
    OBJC_CLASS(ZVPrefsConfig, NSObject)

public:
    // The wide picture at the top of the screen; nil shows the primary colour.
    UIImage* heroCover() const { return _heroCover.get(); }
    void setHeroCover(UIImage* image) { _heroCover = image; }
    // The round icon over the cover's lower edge; nil shows none.
    UIImage* heroIcon() const { return _heroIcon.get(); }
    void setHeroIcon(UIImage* image) { _heroIcon = image; }

    const std::optional<std::string>& tweakName() const { return _tweakName; }
    void setTweakName(std::optional<std::string> name) { _tweakName = std::move(name); }
    const std::optional<std::string>& tweakVersion() const { return _tweakVersion; }
    void setTweakVersion(std::optional<std::string> version) { _tweakVersion = std::move(version); }
    // Kept for panes whose configuration is one preferences class; the home screen shows nothing
    // of it.
    const std::optional<std::string>& singlePrefsClassName() const { return _singlePrefsClassName; }
    void setSinglePrefsClassName(std::optional<std::string> name) {
        _singlePrefsClassName = std::move(name);
    }

    bool isCategoriesAvailable() const { return _isCategoriesAvailable; }
    void setIsCategoriesAvailable(bool available) { _isCategoriesAvailable = available; }
    // YES adds a "Video" entry to the home screen.
    bool isTutorialVideoAvailable() const { return _isTutorialVideoAvailable; }
    void setIsTutorialVideoAvailable(bool available) { _isTutorialVideoAvailable = available; }

private:
    Ref<UIImage> _heroCover;
    Ref<UIImage> _heroIcon;
    std::optional<std::string> _tweakName;
    std::optional<std::string> _tweakVersion;
    std::optional<std::string> _singlePrefsClassName;
    bool _isCategoriesAvailable = false;
    bool _isTutorialVideoAvailable = false;
};
