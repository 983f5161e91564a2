// A settings bundle's executable for the Settings app's tests: its principal class shows a label,
// and it holds a class that is not a view controller, for the refusal of such a principal class.
// Each instance's viewDidLoad appends a line to the file named by SAMPLE_PANE_RECORD, when set.
#include <UIKit/UIColor.h>
#include <UIKit/UILabel.h>
#include <UIKit/UIViewController.h>

#include <cstdlib>
#include <fstream>

class SamplePaneController : public UIViewController {
    OBJC_CLASS(SamplePaneController, UIViewController)

public:
    static constexpr const char* kText = "Sample pane content";

    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::systemBackgroundColor());
        Ref<UILabel> label = UILabel::alloc()->initWithFrame(CGRectMake(20, 120, 300, 40));
        label->setText(std::string(kText));
        view()->addSubview(label);
        if (const char* record = std::getenv("SAMPLE_PANE_RECORD"))
            std::ofstream(record, std::ios::app) << "viewDidLoad\n";
    }
};

OBJC_IMPLEMENT(SamplePaneController)

class SampleNotAController : public NSObject {
    OBJC_CLASS(SampleNotAController, NSObject)
};

OBJC_IMPLEMENT(SampleNotAController)
