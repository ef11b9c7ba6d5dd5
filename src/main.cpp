#include "app/korvath_zintra.h"

int main(int argc, char** argv)
{
    KorvathZintra app(argc, argv);
    return 0;
}
