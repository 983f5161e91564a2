// ZVTutorialPageView: one page of the tutorial: its symbol, large in the accent colour, over its
// text, centred and wrapped to the page's width less the margins. Main thread.
#pragma once

#include <UIKit/UIImageView.h>
#include <UIKit/UILabel.h>
#include <ZentrovaKit/ZVTutorialData.h>

class ZVTutorialPageView : public UIView {
    OBJC_CLASS(ZVTutorialPageView, UIView)

public:
    ZVTutorialPageView* initWithTutorialData(ZVTutorialData* data);

    UIImageView* symbolView() const { return _symbolView.get(); }
    UILabel* textLabel() const { return _textLabel.get(); }

    void layoutSubviews() override;

private:
    Ref<UIImageView> _symbolView;
    Ref<UILabel> _textLabel;
};
