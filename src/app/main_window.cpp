/*
 * Builds the program's single main window: a four-page panel with the login, instructions, task
 * and finish controls, plus a quit corner. The file-level pointer `g_window` holds the one
 * instance. `instance()` creates it on first use and then runs `openControls()`, which runs the
 * controls' open steps and shows the window. The constructor registers the window before any
 * control is made, and the destructor unregisters only itself. Controls are placed in window
 * coordinates and shifted onto the page panel.
 */
#include "app/main_window.h"

#include "app/screen_layout.h"
#include "screens/instruction_screen.h"
#include "screens/login_screen.h"
#include "screens/task_page.h"
#include "toolkit/guard.h"
#include "toolkit/platform.h"

namespace {
// The registered window; `instance()`, `exists()` and `discardInstance()` all work through this
// pointer.
start* g_window = nullptr;

// Controls on a page are placed in window coordinates at design; the page
// panel lies at 79, 58 in the window.
constexpr int kPanelLeft = 79;
constexpr int kPanelTop = 58;

// Converts a design position into page-panel coordinates: finBut at 519, 329 lands at 440, 271 on
// its page.
void placeOnPage(QWidget* w, int left, int top, int width, int height)
{
    tk::place(w, left - kPanelLeft, top - kPanelTop, width, height);
}

// The alignment always gets vertical centring added; a caller wanting another vertical alignment
// must set it again afterwards.
tk::Label* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                     Qt::Alignment horizontal, bool opaque)
{
    auto* label = new tk::Label(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setText(text);
    label->setTextColor(colour);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    label->setOpaque(opaque);
    return label;
}
} // namespace

start& start::instance()
{
    if (!g_window) {
        g_window = new start();  // the experiment state takes its initial values here
        // This runs after `g_window` is set, so the open steps that call `instance()` get this
        // window rather than creating a second one.
        g_window->openControls(); // registered first: the opening finds this window
    }
    return *g_window;
}

bool start::exists()
{
    return g_window != nullptr;
}

void start::discardInstance()
{
    // The destructor already clears the pointer when it is the registered window; the reset here
    // also covers any other case.
    delete g_window;
    g_window = nullptr;
}

start::start()
    : QWidget(nullptr)
    , workingFolder_(WorkingFolder::current())
{
    // This is set before the controls are created, so a call to `instance()` during construction
    // finds this window.
    g_window = this;
    CreateControls();
    Layout();
}

start::~start()
{
    // Clears the pointer only when it refers to this window, so destroying some other `start`
    // leaves the registered one in place.
    if (g_window == this)
        g_window = nullptr;
}

void start::Layout()
{
    setWindowTitle(QStringLiteral("Korvath Task"));
    setFixedSize(kDesignWidth, kDesignHeight); // not resizable by the user; the opening makes it the screen's size
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

void start::CreateControls()
{
    CreateControls0();
}

void start::CreateControls0()
{
    // Creation order is stacking order: each control lies above the ones
    // created before it, and the quit corner, created last, above all.
    PagePanel1_ = new tk::PagePanel(this, 4);
    PagePanel1_->setObjectName(QStringLiteral("PagePanel1"));
    tk::place(PagePanel1_, kPanelLeft, kPanelTop, 1000, kPagePanelHeight);
    // Pages are taken by their page constants; the panel was made with four pages.
    QWidget* loginPage = PagePanel1_->page(LoginPage);
    QWidget* instructionsPage = PagePanel1_->page(InstructionsPage);
    QWidget* taskPage = PagePanel1_->page(TaskPage);
    QWidget* finishPage = PagePanel1_->page(FinishPage);

    task_disp1_ = new task_disp(taskPage);
    task_disp1_->setObjectName(QStringLiteral("_start._wrapper_task_disp1"));
    placeOnPage(task_disp1_, 124, 240, 910, 436);

    // The countdown digits lie inside the task page, above its controls.
    clock_disp_ = makeLabel(task_disp1_, "clock_disp", QStringLiteral("3"), Qt::white, Qt::AlignHCenter, false);
    // The countdown label is a child of task_disp1, so its position is relative to that widget:
    // 479 − 124 = 355 and 348 − 240 = 108.
    tk::place(clock_disp_, 479 - 124, 348 - 240, 200, 220);
    clock_disp_->setVisible(false);

    instruc_ = new instruc_disp(instructionsPage);
    instruc_->setObjectName(kExampleHostName);
    placeOnPage(instruc_, 87, 95, 984, 706);

    score_lbl_ = makeLabel(taskPage, "score_lbl", QStringLiteral("Untitled"), Qt::black, Qt::AlignHCenter, true);
    placeOnPage(score_lbl_, 959, 95, 100, 50);

    ProgressBar1_ = new tk::ProgressBar(taskPage);
    ProgressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    placeOnPage(ProgressBar1_, 124, 121, 823, 20);
    ProgressBar1_->setMaximumValue(100);
    ProgressBar1_->setRealValue(50.0);

    const QColor lightGrey(0xCA, 0xCA, 0xCA);
    score_lbl1_ = makeLabel(taskPage, "score_lbl1", QStringLiteral("Score"), lightGrey, Qt::AlignHCenter, true);
    placeOnPage(score_lbl1_, 959, 67, 100, 25);

    score_lbl2_ = makeLabel(taskPage, "score_lbl2", QStringLiteral("Time left"), lightGrey, Qt::AlignLeft, true);
    placeOnPage(score_lbl2_, 124, 95, 100, 25);

    finMsg_ = makeLabel(finishPage, "finMsg", QStringLiteral("Finished!  Click OK to quit"), Qt::white,
                        Qt::AlignHCenter, false);
    finMsg_->setWordWrap(true);
    // This replaces makeLabel's vertical centring with top alignment, so wrapped lines start at
    // the top of the label.
    finMsg_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeOnPage(finMsg_, 205, 144, 748, 173);

    vers_ = makeLabel(loginPage, "vers", QStringLiteral("version"), Qt::white, Qt::AlignLeft, false);
    placeOnPage(vers_, 79, 833, 300, 25);

    finBut_ = new tk::Button(finishPage);
    finBut_->setObjectName(QStringLiteral("finBut"));
    placeOnPage(finBut_, 519, 329, 120, 40);
    finBut_->setCaption(QStringLiteral("OK"));
    // The handler forwards to a static member, which requests a quit with code 0.
    finBut_->onAction = [](tk::Button& b) { finBut_Action(b); };

    login_container1_ = new login_container(loginPage);
    login_container1_->setObjectName(QStringLiteral("_start._wrapper_login_container1"));
    placeOnPage(login_container1_, 449, 401, 300, 155);

    vers1_ = makeLabel(loginPage, "vers1", QStringLiteral("zintra-task.example.org"), QColor(0x5A, 0x5A, 0x5A),
                       Qt::AlignLeft, true);
    placeOnPage(vers1_, 99, 833, 300, 25);

    quitb_ = makeLabel(this, "quitb", QString(), Qt::black, Qt::AlignLeft, true);
    tk::place(quitb_, 1058, 0, 100, 46);
    // A click in the top-right corner ends the program the same way as the OK button.
    quitb_->onMouseDown = [](tk::Label& l, int x, int y) { return quitb_MouseDown(l, x, y); };
}

void start::openControls()
{
    // The open steps run in this order: finish button, login, instructions, task display, then the
    // window's own Event_Open.
    tk::guarded(QStringLiteral("opening the main window"), [this] {
        finBut_Open(finBut());
        login_container1().open();
        instruc().open();
        task_disp1().open();
        Event_Open();
    });
    // The window is shown once the open steps are done, unless it is already visible.
    if (!isVisible())
        show();
}

void start::finBut_Open(tk::Button& button)
{
    // Sets the OK button to 20-point bold.
    tk::setFontSize(&button, 20);
    tk::setBold(&button, true);
}

void start::finBut_Action(tk::Button&)
{
    tk::requestQuit(0);
}

bool start::quitb_MouseDown(tk::Label&, int, int)
{
    tk::requestQuit(0);
    return false;
}
