#include "app/korvath_zintra.h"
#include "app/main_window.h"

int main(int argc, char** argv)
{
    KorvathZintra app(argc, argv);
    start::instance(); // creates and opens the one main window
    const int exitCode = app.exec();
    start::discardInstance();
    return exitCode;
}
