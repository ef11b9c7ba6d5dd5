#include "app/korvath_zintra.h"
#include "app/main_window.h"

int main(int, char** argv)
{
    ignoreFileSizeLimitSignal();
    // The program takes no options: not even the toolkit's own are read.
    int noArguments = 1;
    KorvathZintra app(noArguments, argv);
    start::instance(); // creates and opens the one main window
    const int exitCode = app.exec();
    start::discardInstance();
    return exitCode;
}
