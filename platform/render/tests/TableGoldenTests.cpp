// Lists and the photo picker as the renderer draws them, compared with golden images checked by
// eye: a grouped table with section headers and custom cells, an inset grouped one with its
// rounded sections, and the picker's grid.
#include <render/Renderer.h>

#include "RenderFixtures.h"
#include <testing/TemporaryDeviceRoot.h>

#include <Foundation/NSData.h>
#include <QuartzCore/CALayer.h>
#include <UIKit/UIImagePickerController.h>
#include <UIKit/UITableView.h>
#include <UIKit/UIWindow.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using testsupport::TemporaryDeviceRoot;

using namespace render::test;

// A cell of the wallpaper list's kind: a rounded thumbnail and a caption, laid out by the cell.
class ThumbnailCell : public UITableViewCell {
    OBJC_CLASS(ThumbnailCell, UITableViewCell)

public:
    // Null until the initialiser below has run; GoldenSource sets its image for each row.
    Ref<UIImageView> thumbnail;

    UITableViewCell* initWithStyle_reuseIdentifier(UITableViewCellStyle style,
                                                   std::optional<std::string> id) override {
        if (!UITableViewCell::initWithStyle_reuseIdentifier(style, std::move(id))) return nullptr;
        // With 8 points above and below, the 56 point height fills the 72 point row that
        // GoldenSource gives this section.
        thumbnail = UIImageView::alloc()->initWithFrame({{16, 8}, {40, 56}});
        thumbnail->setContentMode(UIViewContentModeScaleAspectFill);
        // Aspect fill can draw past the frame, so clipping is what crops the picture and gives it
        // the rounded corners.
        thumbnail->setClipsToBounds(true);
        thumbnail->layer()->setCornerRadius(6);
        contentView()->addSubview(thumbnail.get());
        return this;
    }
    // The base class lays out first, as it may place the label itself; setting the frame before
    // that call could be undone by it.
    void layoutSubviews() override {
        UITableViewCell::layoutSubviews();
        // The caption starts 12 points after the thumbnail (16 + 40 + 12 = 68) and stops 8 short
        // of the right edge: a content width of 200 gives 200 - 76 = 124, ending at 192.
        // Vertically 26 + 20 + 26 centres it in the 72 point row.
        textLabel()->setFrame({{68, 26}, {contentView()->bounds().size.width - 76, 20}});
    }
};

class GoldenSource : public NSObject {
    OBJC_CLASS(GoldenSource, NSObject)

public:
    std::vector<Ref<UIImage>> images;
    int64_t settingsRows = 2;
    int64_t numberOfSectionsInTableView(UITableView*) { return 2; }
    int64_t tableView_numberOfRowsInSection(UITableView*, int64_t section) {
        return section == 0 ? settingsRows : 3;
    }
    std::optional<std::string> tableView_titleForHeaderInSection(UITableView*, int64_t section) {
        return section == 0 ? "Settings" : "Wallpapers";
    }
    double tableView_heightForRowAtIndexPath(UITableView*, NSIndexPath* path) {
        return path->section() == 0 ? 44 : 72;
    }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, NSIndexPath* path) {
        if (path->section() == 0) {
            Ref<UITableViewCell> cell = UITableViewCell::alloc()->initWithStyle_reuseIdentifier(
                UITableViewCellStyleValue1, std::string("value"));
            cell->textLabel()->setText(path->row() == 0 ? "Enabled" : "Tutorial");
            cell->detailTextLabel()->setText(path->row() == 0 ? "On" : "");
            if (path->row() == 1)
                cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
            return cell;
        }
        Ref<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("thumb");
        auto* thumb = static_cast<ThumbnailCell*>(cell.get());
        thumb->thumbnail->setImage(images[static_cast<size_t>(path->row())].get());
        const char* names[] = {"Fallback", "Page 1", "Page 2"};
        cell->textLabel()->setText(names[path->row()]);
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
};

OBJC_IMPLEMENT(ThumbnailCell)
OBJC_IMPLEMENT_WITH_METHODS(GoldenSource)
void GoldenSource::objcMethods(Class cls) {
    objc::addMethod<&GoldenSource::numberOfSectionsInTableView>(cls,
                                                                "numberOfSectionsInTableView:");
    objc::addMethod<&GoldenSource::tableView_numberOfRowsInSection>(
        cls, "tableView:numberOfRowsInSection:");
    objc::addMethod<&GoldenSource::tableView_titleForHeaderInSection>(
        cls, "tableView:titleForHeaderInSection:");
    objc::addMethod<&GoldenSource::tableView_heightForRowAtIndexPath>(
        cls, "tableView:heightForRowAtIndexPath:");
    objc::addMethod<&GoldenSource::tableView_cellForRowAtIndexPath>(
        cls, "tableView:cellForRowAtIndexPath:");
}

namespace {

// Pixels per point: the 240 x 400 scene renders as 480 x 800, so changing this invalidates the
// golden images.
constexpr double kScale = 2;

void expectScene(UIView* root, const std::string& name) {
    // Layout has to settle before rendering, since cells and their frames come out of it.
    root->layoutIfNeeded();
    std::string error;
    std::optional<imageio::PixelBuffer> pixels = render::Renderer::renderView(root, kScale, &error);
    // A fatal assertion returns from this helper alone; the calling test carries on with its next
    // statement.
    ASSERT_TRUE(pixels) << error;
    expectMatchesGolden(*pixels, RENDER_GOLDEN_DIR, name);
}

Ref<GoldenSource> goldenSource(int64_t settingsRows) {
    Ref<GoldenSource> source = GoldenSource::alloc()->init();
    source->settingsRows = settingsRows;
    // In the order of the captions in the cell method. The shapes differ to exercise aspect fill
    // in the 40 x 56 thumbnail: 30 x 60 scales to 40 x 80 and loses height, 60 x 40 scales to 84 x
    // 56 and loses width.
    source->images = {solidJpeg(30, 60, rgb(88, 86, 214)), solidJpeg(60, 40, rgb(255, 149, 0)),
                      solidJpeg(40, 40, rgb(52, 199, 89))};
    return source;
}

// A window of `size` filled by a table of `style` showing `source` (which the caller keeps).
Ref<UIWindow> tableWindow(GoldenSource* source, UITableViewStyle style, CGSize size) {
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, size});
    Ref<UITableView> table = UITableView::alloc()->initWithFrame_style(window->bounds(), style);
    // Registration precedes any layout, because the first wallpaper row already dequeues by this
    // identifier.
    table->registerClass_forCellReuseIdentifier(ThumbnailCell::objcClass(), "thumb");
    table->setDataSource(source);
    table->setDelegate(source);
    // The window retains its subview, which keeps the table alive after the local reference goes.
    window->addSubview(table.get());
    window->setHidden(false);
    return window;
}

TEST(TableGoldenTest, GroupedTableWithSectionHeadersAndCustomCells) {
    Ref<GoldenSource> source = goldenSource(2);
    // The temporary window lasts until this full expression ends, so it covers the rendering, and
    // the source outlives it as a local.
    expectScene(tableWindow(source.get(), UITableViewStyleGrouped, {240, 400}).get(),
                "grouped_table");
}

TEST(TableGoldenTest, InsetGroupedSectionsAreRoundedCards) {
    // A section of one row (rounded all round) and one of three (rounded at its ends), over the
    // grouped background.
    Ref<GoldenSource> source = goldenSource(1);
    expectScene(tableWindow(source.get(), UITableViewStyleInsetGrouped, {240, 360}).get(),
                "inset_grouped_table");
}

TEST(TableGoldenTest, ImagePickerGrid) {
    TemporaryDeviceRoot root;
    std::filesystem::create_directories(root.host("/var/mobile/Media/DCIM/100APPLE"));
    const uint32_t hues[] = {
        rgb(255, 59, 48), rgb(255, 149, 0), rgb(255, 204, 0),  rgb(52, 199, 89), rgb(0, 199, 190),
        rgb(0, 122, 255), rgb(88, 86, 214), rgb(175, 82, 222), rgb(255, 45, 85), rgb(162, 132, 94)};
    int n = 0;
    for (uint32_t hue : hues) {
        ++n;
        // Landscape and portrait photos, each with a white band to show the aspect-fill crop.
        const int w = n % 2 ? 120 : 80, h = n % 2 ? 80 : 120;
        const Bytes jpeg =
            jpegOf(makePixels(w, h, [hue, w](int x, int) { return x < w / 6 ? kWhite : hue; }));
        char path[64];
        std::snprintf(path, sizeof path, "/var/mobile/Media/DCIM/100APPLE/IMG_%04d.JPG", n);
        ASSERT_TRUE(NSData::dataWithBuffer(jpeg)->writeToFile_atomically(path, false));
    }
    Ref<UIWindow> window = UIWindow::alloc()->initWithFrame({{0, 0}, {240, 300}});
    Ref<UIImagePickerController> picker = UIImagePickerController::alloc()->init();
    picker->view()->setFrame(window->bounds());
    window->addSubview(picker->view());
    window->setHidden(false);
    expectScene(window.get(), "picker_grid");
    EXPECT_EQ(picker->gridView()->photos().size(), 10u);
}

} // namespace
